// "mb /convert" end to end: the real program in a temporary program folder
// with the built stores and a convert.ini, no window, ending by itself.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <filesystem>
#include <vector>

#include "app/engine/plugin_calls.h"
#include "app/engine/plugin_host.h"
#include "built_plugins.h"
#include "plugin_api/date_helpers.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// finished stays false when the program outlived the wait; exitCode is -1 when it did not exit
// normally; err is all of its standard error.
struct Outcome {
  bool finished = false;
  int exitCode = -1;
  std::string err;
};

// Each test gets a fresh program folder holding the program, every built store and an empty src
// folder, plus a separate folder to run in.
class ConvertCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    // The started program finds its stores beside it in the program folder.
    fs::copy_file(MB_BIN_DIR "/mb", prog.file("mb"));
    for (const BuiltStore& s : kBuiltStores)
      fs::copy_file(MB_BIN_DIR "/" + std::string(s.file), prog.file(s.file));
    fs::create_directories(prog.file("src"));
  }
  // The stores of the build, bound in this process to write the source bars
  // and read what the program wrote.
  static PluginHost& Host() {
    // Built once on first use and shared by every test of the process.
    static PluginHost* host = [] {
      auto* h = new PluginHost;  // kept: a bound module stays loaded
      h->LoadFormatPlugins(MB_BIN_DIR "/");
      return h;
    }();
    return *host;
  }
  static BarSeriesPtr Stored(const char* format, const std::string& dir, const std::string& ticker) {
    // Stored returns null when no loaded store has the format name.
    const int i = Host().FindFormat(format);
    return i == kNoIndex ? nullptr : PluginCalls(Host()).Read(i, dir, ticker);
  }
  // The text store writes the source bars.
  void StoreBars(const std::string& ticker, int n) {
    const int text = Host().FindFormat("Text/CSV");
    ASSERT_NE(text, kNoIndex);
    // n daily bars from 1 Jan 2020 whose four prices rise by one per bar (10.5, 11.5, ...), each
    // with volume 100.
    BarSeriesPtr s(NewBarSeries(n));
    for (int i = 0; i < n; ++i) {
      s->Date[i] = EncodeDate(2020, 1, 1) + i;
      s->Close[i] = s->Open[i] = s->High[i] = s->Low[i] = 10.5f + static_cast<float>(i);
      s->Volume[i] = 100;
    }
    // Written into src, the folder that Folders() gives as src_dir.
    PluginCalls(Host()).Write(text, prog.file("src"), ticker, *s);
  }
  // convert.ini is replaced with the [autoconvert] section holding the given keys.
  void Job(const std::string& keys) { WriteFileBytes(prog.file("convert.ini"), "[autoconvert]\n" + keys); }
  std::string Folders() const {
    // dst_dir is out/dst under an out folder the tests remove first, so the program has to create
    // it.
    return "src_dir=" + prog.file("src") + "\ndst_dir=" + prog.file("out/dst") + "\n";
  }
  // Offscreen unless display says otherwise: "none" starts the program with
  // no display at all (as cron does), "empty" with DISPLAY set to nothing.
  Outcome Start(const QStringList& args, const std::string& display = "offscreen") {
    QProcess mb;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The default run is offscreen; for "none" and "empty" every display variable is removed
    // before the program starts.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    if (display != "offscreen") {
      for (const char* v : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) env.remove(v);
      if (display == "empty") env.insert("DISPLAY", "");
    }
    mb.setProcessEnvironment(env);
    // The program runs outside its own folder, so it has to find convert.ini beside itself; the
    // error checked later names that path.
    mb.setWorkingDirectory(QString::fromStdString(other.path()));
    mb.start(QString::fromStdString(prog.file("mb")), args);
    Outcome r;
    // Up to 60 s for the program; on a timeout it is killed and waited for, so it does not outlive
    // the test.
    r.finished = mb.waitForFinished(60000);
    if (!r.finished) {
      mb.kill();
      mb.waitForFinished(10000);
    }
    // A crash or a kill reads as -1, never as a real exit code.
    r.exitCode = mb.exitStatus() == QProcess::NormalExit ? mb.exitCode() : -1;
    r.err = mb.readAllStandardError().toStdString();
    return r;
  }

  TempDir prog, other;
};

TEST_F(ConvertCommand, ConvertsTheJobAndClosesFindingTheFormatWhateverItsCase) {
  StoreBars("GAZP", 30);
  StoreBars("SBER", 5);
  // The format names match Text/CSV only if case is ignored.
  Job("src_format=text/csv\ndst_format=TEXT/CSV\n" + Folders() + "tikers=GAZP, SBER\n");
  // The long switches and the short ones, in upper case, must behave alike.
  for (const QStringList& args : {QStringList{"/convert", "/close"}, QStringList{"/CV", "/S"}}) {
    fs::remove_all(prog.file("out"));
    const Outcome r = Start(args);
    SCOPED_TRACE(args.join(' ').toStdString() + "\n" + r.err);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0);
    // No line starting with "mb /convert" means no error was reported.
    EXPECT_EQ(r.err.find("mb /convert"), std::string::npos);
    // A Text/CSV to Text/CSV conversion must give files with the same bytes, named by ticker with
    // .txt.
    for (const char* t : {"GAZP", "SBER"})
      EXPECT_EQ(ReadFileBytes(prog.file(std::string("out/dst/") + t + ".txt")),
                ReadFileBytes(prog.file(std::string("src/") + t + ".txt")));
  }
}

TEST_F(ConvertCommand, ConvertsIntoAMetaStockFolderAndNamesWhatItCouldNotHold) {
  StoreBars("GAZP", 30);
  StoreBars("FOURTEENBYTES1", 5);  // one byte more than a MetaStock name holds
  // Only GAZP is listed, so the long name plays no part in the first run.
  Job("src_format=Text/CSV\ndst_format=meta stock\n" + Folders() + "tikers=GAZP\n");
  Outcome r = Start({"/convert", "/close"});
  ASSERT_TRUE(r.finished);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const BarSeriesPtr source = Stored("Text/CSV", prog.file("src"), "GAZP");
  const BarSeriesPtr converted = Stored("Meta Stock", prog.file("out/dst"), "GAZP");
  ASSERT_TRUE(HasBars(source.get()));
  ASSERT_TRUE(HasBars(converted.get()));
  ASSERT_EQ(converted->Count, source->Count);
  // Date, close and volume of each converted bar must equal the source's.
  for (int i = 0; i < source->Count; ++i) {
    EXPECT_EQ(converted->Date[i], source->Date[i]) << i;
    EXPECT_EQ(converted->Close[i], source->Close[i]) << i;
    EXPECT_EQ(converted->Volume[i], source->Volume[i]) << i;
  }

  // The second job adds the ticker the MetaStock folder cannot name.
  Job("src_format=Text/CSV\ndst_format=Meta Stock\n" + Folders() + "tikers=GAZP,FOURTEENBYTES1\n");
  r = Start({"/cv", "/s"});
  ASSERT_TRUE(r.finished);
  // One ticker that could not be stored makes the exit status 1.
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("mb /convert: FOURTEENBYTES1: конечный формат не сохранил данные"), std::string::npos)
      << r.err;
  // Only the failing ticker is named; GAZP is not.
  EXPECT_EQ(r.err.find("GAZP"), std::string::npos) << r.err;
  // GAZP's converted bars are still there after the other ticker failed.
  EXPECT_EQ(Stored("Meta Stock", prog.file("out/dst"), "GAZP")->Count, source->Count);
}

TEST_F(ConvertCommand, AnEmptyJobEndsAtOnceAndAFailedOneSaysWhyAndExitsNonZero) {
  StoreBars("GAZP", 3);
  const struct {
    const char* what;
    std::string job;  // empty: no convert.ini
    int exitCode;
    std::string err;
  } cases[] = {
      {"no tickers", "src_format=Text/CSV\ndst_format=Text/CSV\n" + Folders(), 0, ""},
      {"no convert.ini", "", 1,
       "mb /convert: Программа не нашла ни одного модуля обработки форматов данных."},
      {"equal folders", "src_format=Text/CSV\ndst_format=Text/CSV\nsrc_dir=/x\ndst_dir=/x\ntikers=A\n", 1,
       "mb /convert: Не заполнены все поля"},
      {"a ticker not there", "src_format=Text/CSV\ndst_format=Text/CSV\n" + Folders() + "tikers=GAZP,NONE\n",
       1, "mb /convert: NONE: "},
  };
  // convert.ini is removed first, so a case with no job never sees the previous case's file.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(prog.file("convert.ini"));
    if (!c.job.empty()) Job(c.job);
    const Outcome r = Start({"/cv", "/s"});
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    // Where no error is expected, stderr must hold no line starting with "mb /convert".
    if (c.err.empty())
      EXPECT_EQ(r.err.find("mb /convert"), std::string::npos) << r.err;
    else
      EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
  // Only the case with a missing ticker converts GAZP, so its file shows that one missing ticker
  // does not stop the others.
  EXPECT_TRUE(fs::exists(prog.file("out/dst/GAZP.txt")));
}

// Refused with "/close" but without "/silent", from cron (no display, or
// DISPLAY set to nothing) and with the automatic update on: the run still
// ends by itself, with a status and a line that say what was not found.
TEST_F(ConvertCommand, ARefusedRunThatShouldCloseEndsByItselfAndNamesWhatItDidNotFind) {
  StoreBars("GAZP", 3);
  // The automatic update is on with a period of 1 and a list from a source that is not there; the
  // run must end without starting it.
  WriteFileBytes(prog.file("mb.ini"),
                 "[main]\nauto_update=1\nauto_update_period=1\nlists=L\n[L]\ndir=" + prog.file("L") +
                     "\nsource=Nowhere\nformat=Text/CSV\ntikers=GAZP\n");
  const struct {
    const char* what;
    std::string job;  // empty: no convert.ini
    std::vector<std::string> named;
  } cases[] = {
      {"no convert.ini", "", {"Программа не нашла ни одного модуля", prog.file("convert.ini")}},
      {"unknown format",
       "src_format=Nothing\ndst_format=Text/CSV\n" + Folders() + "tikers=GAZP\n",
       {"«Nothing» (src_format", "Text/CSV", "Meta Stock"}},
      {"no source folder",
       "src_format=Text/CSV\ndst_format=Text/CSV\nsrc_dir=" + prog.file("gone") +
           "\ndst_dir=" + prog.file("out") + "\ntikers=GAZP\n",
       {"«" + prog.file("gone") + "» (src_dir"}},
  };
  for (const auto& c : cases) {
    fs::remove(prog.file("convert.ini"));
    if (!c.job.empty()) Job(c.job);
    // Each case runs twice, once with no display variables and once with DISPLAY set to nothing.
    for (const char* display : {"none", "empty"}) {
      const Outcome r = Start({"/convert", "/close"}, display);
      SCOPED_TRACE(std::string(c.what) + ", display " + display + "\n" + r.err);
      ASSERT_TRUE(r.finished);
      EXPECT_EQ(r.exitCode, 1);
      for (const std::string& n : c.named) EXPECT_NE(r.err.find(n), std::string::npos) << n;
      // No line from an update: the refused conversion ended the program before any update.
      EXPECT_EQ(r.err.find("mb /update"), std::string::npos);
    }
  }
  // None of the refused runs created the destination folder.
  EXPECT_FALSE(fs::exists(prog.file("out")));
}

TEST_F(ConvertCommand, UpdateThenConvertWithNoListsConvertsAndEnds) {
  StoreBars("LKOH", 4);
  Job("src_format=Text/CSV\ndst_format=Text/CSV\n" + Folders() + "tikers=LKOH\n");
  // No mb.ini is written, so the update has no lists, and the conversion still runs and exits 0.
  const Outcome r = Start({"/u", "/cv", "/silent"});
  ASSERT_TRUE(r.finished);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(fs::exists(prog.file("out/dst/LKOH.txt")));
}

}  // namespace
