// The main road without editing an INI file, against the local stub server:
// a new list made through the list dialog's handlers, three years of daily
// bars fetched by the period download in 100-day chunks, then the real
// program run as "mb /update /silent". The program folder holds copies of mb,
// the Finam source (tarnfeed) and a format module that stores bars in files.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>

#include "app/engine/app_context.h"
#include "app/engine/list_update_worker.h"
#include "app/engine/plugin_host.h"
#include "app/engine/schedule.h"
#include "app/ui/list_properties_dialog.h"
#include "app/ui/list_tree.h"
#include "app/ui/main_window.h"
#include "app/ui/period_download_window.h"
#include "app/ui/ticker_dialogs.h"
#include "app/ui/update_control.h"
#include "base/ui/dialog_support.h"
#include "base/ui/messages.h"
#include "plugin_api/date_helpers.h"
#include "plugin_api/mbapi_helpers.h"
#include "tests/support/every_store.h"
#include "tests/support/info_record.h"
#include "tests/support/scoped_env.h"
#include "tests/support/stub_server.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The vendor's daily bars: every working day of 2019-01-01 to 2022-03-31.
std::map<TDateTime, float> VendorSeries() {
  std::map<TDateTime, float> bars;
  for (TDateTime d = EncodeDate(2019, 1, 1); d <= EncodeDate(2022, 3, 31); d += 1) {
    const int weekday = (static_cast<int>(d) + 5) % 7;  // 0 = Monday (day 0 was a Saturday)
    if (weekday < 5) bars[d] = 100.0f + static_cast<float>(static_cast<int>(d) % 50) * 0.25f;
  }
  return bars;
}

std::map<std::string, int> Query(const std::string& path) {
  std::map<std::string, int> q;
  std::string rest = path.substr(path.find('?') + 1);
  std::size_t start = 0;
  while (start < rest.size()) {
    std::size_t end = rest.find('&', start);
    if (end == std::string::npos) end = rest.size();
    const std::string pair = rest.substr(start, end - start);
    const std::size_t eq = pair.find('=');
    if (eq != std::string::npos) {
      int v = 0;
      const std::string value = pair.substr(eq + 1);
      std::from_chars(value.data(), value.data() + value.size(), v);
      q[pair.substr(0, eq)] = v;
    }
    start = end + 1;
  }
  return q;
}

// The export service: the series' bars of the asked days.
StubReply Export(const std::map<TDateTime, float>& series, const StubRequest& req) {
  auto q = Query(req.path);
  const TDateTime from = EncodeDate(q["yf"], q["mf"] + 1, q["df"]);
  const TDateTime to = EncodeDate(q["yt"], q["mt"] + 1, q["dt"]);
  std::string body = "<DATE>,<TIME>,<OPEN>,<HIGH>,<LOW>,<CLOSE>,<VOL>\r\n";
  for (auto it = series.lower_bound(from); it != series.end() && it->first <= to; ++it) {
    int y, m, d;
    DecodeDate(static_cast<std::int32_t>(it->first), y, m, d);
    char date[16], price[32];
    std::snprintf(date, sizeof date, "%02d/%02d/%02d", d, m, y % 100);
    const std::string p(price, std::to_chars(price, price + sizeof price, it->second).ptr);
    body += std::string(date) + ",00:00:00," + p + "," + p + "," + p + "," + p + ",1000\r\n";
  }
  StubReply r;
  r.body = body;
  return r;
}

// A format module and the name its info entry gives.
struct Store {
  std::string module;
  const char* name;
  const char* label;  // of the test
};

// The stores of the build and the test store.
std::vector<Store> Stores() {
  std::vector<Store> all = EveryStore([](const BuiltStore& s) {
    return Store{MB_BIN_DIR "/" + std::string(s.file), s.name, s.label};
  });
  all.push_back({MB_TEST_PLUGIN_DIR "/line_store.so", "LineStore", "LineStore"});
  return all;
}

void PrintTo(const Store& s, std::ostream* os) { *os << s.label; }

class EndToEnd : public ::testing::TestWithParam<Store> {
 protected:
  void SetUp() override {
    if (!fs::exists(GetParam().module)) GTEST_SKIP() << GetParam().module << " is not built";
    for (const std::string& f :
         {std::string(MB_BIN_DIR "/mb"), std::string(MB_BIN_DIR "/tarnfeed.so"), GetParam().module})
      fs::copy_file(f, prog.file(fs::path(f).filename().string()));
    series = VendorSeries();
    srv.on("/export", [this](const StubRequest& r) { return Export(series, r); });
    WriteFileBytes(prog.file("finam.ini"), "[main]\nurl=" +
                                               srv.url("/export?market=%d&em=%d&p=%d&df=%d&mf=%d&yf=%d&dt=%d"
                                                       "&mt=%d&yt=%d&code=%s&datf=%d") +
                                               "\nsite=" + srv.url("") + "\n");
    WriteFileBytes(prog.file("finam.dat"), "[Forex]\r\nEURUSD=83,Euro\r\nGBPUSD=84,Pound\r\n");
    WriteFileBytes(prog.file("mb.ini"),
                   "[main]\nrequest_delay=0\ndown_step_day=100\nmax_down_err=3\nupdate_back_day=1\n");
    ctx.SetProgramDir(prog.path());
    SetMessageHook([this](const QString& text, MsgKind kind) {
      messages << text;
      return kind == MsgKind::Question ? int(MsgYes) : int(MsgOk);
    });
  }
  void TearDown() override {
    // The names the source hung on its info record belong to it for good;
    // released here only so that the leak checker sees no loss.
    for (int i = 0; i < ctx.plugins.SourceCount(); ++i)
      ReleaseInfoRecord(const_cast<TSourceInfo&>(*ctx.plugins.SourceInfo(i)));
    SetMessageHook({});
    SetDialogHook({});
    SetFolderHook({});
  }
  // The bars the format module holds for the ticker, read through the module,
  // in its order: a bar stored twice would show twice.
  std::vector<std::pair<TDateTime, float>> Stored(int format) {
    TFormatRequest req{};
    CopyFixed255(req.Dir, prog.path() + "data");
    CopyFixed255(req.Ticker, "EURUSD");
    BarSeriesPtr bars(static_cast<TBarSeries*>(ctx.plugins.CallFormat(format, fcRead, &req)));
    std::vector<std::pair<TDateTime, float>> out;
    for (std::int32_t i = 0; bars && i < bars->Count; ++i) out.emplace_back(bars->Date[i], bars->Close[i]);
    return out;
  }
  std::vector<std::pair<TDateTime, float>> SeriesBetween(TDateTime from, TDateTime to) {
    return {series.lower_bound(from), series.upper_bound(to)};
  }

  TempDir prog;
  AppContext ctx;
  ScopedWorkingDir cwd{prog.path()};  // the plug-ins read their files from there
  StubServer srv;
  std::map<TDateTime, float> series;
  QStringList messages;
};

// The list dialog, as the user fills it: name, folder, source, section, time
// frame, format, and the ticker chosen from the source's list with "M".
int FillNewList(QDialog& d, const char* format) {
  if (auto* t = dynamic_cast<NewTickerDialog*>(&d)) {
    t->symbolBox->setCurrentIndex(t->symbolBox->findText("EURUSD"));
    return QDialog::Accepted;
  }
  auto& g = dynamic_cast<ListPropertiesDialog&>(d);
  g.nameEdit->setText("Forex");
  g.OnChooseFolder();
  for (auto [box, text] : {std::pair{g.sourceBox, "FINAM"}, std::pair{g.formatBox, format}}) {
    box->setCurrentIndex(box->findText(text));
    EXPECT_GE(box->currentIndex(), 0) << text;
  }
  g.OnSourceChanged();
  g.OnFormatChanged();
  g.platformBox->setCurrentIndex(g.platformBox->findText("Forex"));
  g.timeFrameBox->setCurrentIndex(g.timeFrameBox->findText("DAY"));
  g.OnNext();
  g.OnNewTicker();
  g.OnOk();
  return g.result();
}

TEST_P(EndToEnd, ANewListIsFilledByThePeriodDownloadAndKeptUpToDateByTheProgram) {
  const TDateTime first = EncodeDate(2019, 1, 1), last = EncodeDate(2021, 12, 31);
  int format = -1;
  {
    MainWindow form(ctx);
    ASSERT_EQ(ctx.plugins.SourceCount(), 1);
    format = ctx.plugins.FindFormat(GetParam().name);
    ASSERT_NE(format, kNoIndex);
    SetFolderHook(
        [this](const QString&, const QString&) { return QString::fromStdString(prog.path() + "data"); });
    SetDialogHook([name = GetParam().name](QDialog& d) { return FillNewList(d, name); });
    form.OnNewList();
    ASSERT_EQ(form.tree()->listCount(), 1u);
    ASSERT_EQ(form.updates().run()->TotalTickers(), 1);
    EXPECT_EQ(form.tree()->lists()[0]->Record.TimeFrame, tfDay);

    // Three years in chunks of 101 days, through the download window.
    QStringList log;
    SetDialogHook([&](QDialog& d) {
      auto& down = dynamic_cast<PeriodDownloadWindow&>(d);
      down.fromEdit->setDate(DateOf(first));
      down.toEdit->setDate(DateOf(last));
      down.OnDownload();
      EXPECT_TRUE(QTest::qWaitFor([&] { return !down.Running(); }, 60000));
      EXPECT_TRUE(QTest::qWaitFor([&] { return down.stopCloseButton->text() == MessageText(kMsgClose); }));
      log = down.logText->toPlainText().split('\n');
      down.OnStopOrClose();
      return down.result();
    });
    form.tree()->setCurrentItem(form.tree()->topLevelItem(0));
    form.OnDownloadList();
    const int chunks = static_cast<int>((last - first) / 101) + 1;
    ASSERT_EQ(chunks, 11);
    EXPECT_EQ(srv.requestCount("/export"), static_cast<std::size_t>(chunks));
    EXPECT_EQ(log.filter(" OK").size(), chunks) << log.join("\n").toStdString();
    EXPECT_EQ(Stored(format), SeriesBetween(first, last));
    const std::string node = form.tree()->topLevelItem(0)->child(0)->text(0).toStdString();
    EXPECT_EQ(node,
              TickerNodeText(series.begin()->first, SeriesBetween(first, last).rbegin()->first, "EURUSD"));
  }
  EXPECT_EQ(messages, QStringList{MessageText(kMsgReplaceStoredData)});

  // The program itself brings the list up to date and ends by itself.
  srv.forgetRequests();
  QProcess mb;
  mb.setWorkingDirectory(QString::fromStdString(prog.path()));
  mb.start(QString::fromStdString(prog.file("mb")), {"/update", "/silent"});
  ASSERT_TRUE(mb.waitForFinished(120000)) << mb.readAllStandardError().toStdString();
  EXPECT_EQ(mb.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(mb.exitCode(), 0);
  EXPECT_EQ(srv.requestCount("/export"), 1u);
  EXPECT_EQ(Stored(format), SeriesBetween(series.begin()->first, series.rbegin()->first));
}

INSTANTIATE_TEST_SUITE_P(Stores, EndToEnd, ::testing::ValuesIn(Stores()),
                         [](const auto& info) { return std::string(info.param.label); });

// A hundred lists of twenty tickers each, one serial run with no pause
// between requests: every ticker is brought up to date, one request at a time,
// and the run ends by itself.
TEST(EndToEndScale, HundredListsOfTwentyTickersInOneSerialRun) {
  if (!fs::exists(MB_BIN_DIR "/larchstore.so")) GTEST_SKIP() << "no text store in this build";
  TempDir prog;
  for (const char* f : {MB_BIN_DIR "/tarnfeed.so", MB_BIN_DIR "/larchstore.so"})
    fs::copy_file(f, prog.file(fs::path(f).filename().string()));
  ScopedWorkingDir cwd(prog.path());
  // The vendor has daily bars up to today.
  const TDateTime today = std::floor(SystemClock().Now());
  std::map<TDateTime, float> series;
  for (int i = 30; i >= 0; --i) series[today - i] = 50.0f + static_cast<float>(i);
  StubServer srv;
  // Each instrument its own prices: the source refuses an answer that repeats
  // the one before for another ticker.
  srv.on("/export", [&series](const StubRequest& r) {
    std::map<TDateTime, float> own = series;
    for (auto& [day, price] : own) price += static_cast<float>(Query(r.path)["em"]);
    return Export(own, r);
  });
  WriteFileBytes(prog.file("finam.ini"), "[main]\nurl=" +
                                             srv.url("/export?market=%d&em=%d&p=%d&df=%d&mf=%d&yf=%d&dt=%d"
                                                     "&mt=%d&yt=%d&code=%s&datf=%d") +
                                             "\nsite=" + srv.url("") + "\n");
  // Each ticker has bars stored up to five days ago.
  PluginHost writer;
  writer.LoadFormatPlugins(prog.path());
  ASSERT_EQ(writer.FormatCount(), 1);
  std::string lists, sections, dictionary = "[Forex]\r\n";
  for (int l = 0; l < 100; ++l) {
    const std::string name = "L" + std::to_string(l), dir = prog.file("data/" + name);
    fs::create_directories(dir);
    std::string tikers;
    for (int t = 0; t < 20; ++t) {
      const std::string ticker = name + "T" + std::to_string(t);
      BarSeriesPtr s(NewBarSeries(2));
      s->Date[0] = today - 6;
      s->Date[1] = today - 5;
      s->Close[0] = s->Close[1] = 1;
      TFormatRequest req{};
      CopyFixed255(req.Dir, dir);
      CopyFixed255(req.Ticker, ticker);
      req.Data = s.get();
      writer.CallFormat(0, fcWrite, &req);
      tikers += (t ? "," : "") + ticker;
      dictionary += ticker + "=" + std::to_string(1000 + l * 20 + t) + "," + ticker + "\r\n";
    }
    lists += (l ? "," : "") + name;
    sections += "[" + name + "]\ndir=" + dir + "\nsource=FINAM\nplatform=Forex\ntime_frame=DAY\n" +
                "format=" + writer.FormatInfo(0)->Name + "\ntikers=" + tikers + "\n";
  }
  WriteFileBytes(prog.file("finam.dat"), dictionary);
  WriteFileBytes(prog.file("mb.ini"),
                 "[main]\nrequest_delay=0\nserial_get=1\nlists=" + lists + "\n" + sections);
  AppContext ctx(prog.path());
  MainWindow form(ctx);
  ASSERT_EQ(form.updates().run()->TotalTickers(), 2000);
  const auto start = std::chrono::steady_clock::now();
  form.updates().OnUpdateButton();
  ASSERT_TRUE(WaitUntil(
      [&] {
        QCoreApplication::processEvents();
        return form.updates().AllResting();
      },
      std::chrono::minutes(10)));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  form.updates().OnRefreshTick();
  EXPECT_FALSE(form.updates().Running());
  std::fprintf(stderr, "2000 tickers in %.1f s\n", seconds);
  RecordProperty("seconds", std::to_string(seconds));
  EXPECT_EQ(srv.maxInFlight(), 1);
  EXPECT_EQ(srv.requestCount("/export"), 2000u);
  for (int l = 0; l < 100; l += 33)
    for (int t = 0; t < 20; t += 7) {
      TFormatRequest req{};
      CopyFixed255(req.Dir, prog.file("data/L" + std::to_string(l)));
      CopyFixed255(req.Ticker, "L" + std::to_string(l) + "T" + std::to_string(t));
      ctx.plugins.CallFormat(0, fcInfo, &req);
      std::free(req.Data);
      EXPECT_EQ(RoundDateTimeToSecond(req.Last), today) << l << " " << t;
    }
  for (int i = 0; i < ctx.plugins.SourceCount(); ++i)
    ReleaseInfoRecord(const_cast<TSourceInfo&>(*ctx.plugins.SourceInfo(i)));
}

}  // namespace
