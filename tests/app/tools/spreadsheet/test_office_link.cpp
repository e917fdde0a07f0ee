// Whom an edit speaks to: only an office of this user's, and not for longer
// than it answers.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTimer>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <com/sun/star/uno/Exception.hpp>

#include "app/tools/spreadsheet/calc/office_pipe.h"
#include "plugin_api/mbapi_helpers.h"
#include "tests/app/tools/spreadsheet/calc_fixture.h"
#include "tests/support/foreign_owner.h"
#include "tests/support/silent_listener.h"
#include "tests/support/temp_dir.h"

namespace {

using calc::CheckPipe;
using calc::PipeOwner;

TEST(OfficePipe, TheSocketIsWhereLibreOfficePutsItsPipes) {
  if (access("/tmp", W_OK) != 0) GTEST_SKIP() << "/tmp is not writable";
  EXPECT_EQ(calc::PipeSocketPath("mirabar_x", 1000), "/tmp/OSL_PIPE_1000_mirabar_x");
}

TEST(OfficePipe, OnlyASocketOfThisUserThatNobodyCanSwapIsSpokenTo) {
  enum class Make {
    Nothing,
    OurSocket,
    PlainFile,
    LinkToOurSocket,
    ForeignSocket,
    OpenFolder,
    StickyOpenFolder
  };
  const struct {
    Make make;
    PipeOwner expected;
  } cases[] = {
      {Make::Nothing, PipeOwner::None},          {Make::OurSocket, PipeOwner::Ours},
      {Make::PlainFile, PipeOwner::Foreign},     {Make::LinkToOurSocket, PipeOwner::Foreign},
      {Make::ForeignSocket, PipeOwner::Foreign}, {Make::OpenFolder, PipeOwner::Foreign},
      {Make::StickyOpenFolder, PipeOwner::Ours},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const std::string path = dir.file("OSL_PIPE_x");
    std::unique_ptr<SilentListener> listener;
    uid_t user = getuid();
    switch (c.make) {
      case Make::Nothing:
        break;
      case Make::PlainFile:
        WriteFileBytes(path, "");
        break;
      case Make::LinkToOurSocket:
        listener = std::make_unique<SilentListener>(dir.file("real"));
        std::filesystem::create_symlink(dir.file("real"), path);
        break;
      default:
        listener = std::make_unique<SilentListener>(path);
    }
    if (listener) {
      ASSERT_TRUE(listener->listening());
    }
    if (c.make == Make::ForeignSocket) user = UserForWhomItIsForeign(path);
    if (c.make == Make::OpenFolder) chmod(dir.path().c_str(), 0777);
    if (c.make == Make::StickyOpenFolder) chmod(dir.path().c_str(), 01777);
    EXPECT_EQ(CheckPipe(path, user), c.expected) << static_cast<int>(c.make);
    chmod(dir.path().c_str(), 0700);
  }
}

// Whose office serves a pipe: the process that listens, and whether it runs
// under the one an edit launched.
TEST(OfficePipe, TheListenerAndItsAncestryAreKnown) {
  TempDir dir;
  EXPECT_EQ(calc::PipeServer(dir.file("nobody")), 0);
  SilentListener listener(dir.file("OSL_PIPE_x"));
  ASSERT_TRUE(listener.listening());
  EXPECT_EQ(calc::PipeServer(listener.path()), getpid());
  EXPECT_TRUE(calc::RunsUnder(getpid(), getpid()));
  EXPECT_TRUE(calc::RunsUnder(getpid(), getppid()));
  EXPECT_FALSE(calc::RunsUnder(getppid(), getpid()));
  EXPECT_FALSE(calc::RunsUnder(getpid(), 0));
}

TEST(SpreadsheetLink, EachRunHasAPipeNameNobodyCanGuess) {
  const QString name = SpreadsheetSession::DefaultPipeName();
  const QString fixed = QStringLiteral("mirabar_calc_%1_").arg(getuid());
  EXPECT_TRUE(name.startsWith(fixed)) << name.toStdString();
  EXPECT_EQ(name.size(), fixed.size() + 16);
  EXPECT_EQ(SpreadsheetSession::DefaultPipeName(), name) << "later edits of the run reuse the office";
}

SpreadsheetTarget Ticker(const std::string& ticker) {
  SpreadsheetTarget t;
  t.node = {"Stocks", "/data/stocks/", ticker, 0};
  return t;
}

QString FreshPipe(const char* what) {
  return QStringLiteral("mirabar_%1_%2_%3").arg(what).arg(getpid()).arg(std::rand());
}

// Another user who listens at the pipe's socket first receives nothing.
TEST(SpreadsheetLink, AnotherUsersListenerAtThePipeGetsNothing) {
  if (getuid() != 0) GTEST_SKIP() << "needs a socket of another user";
  MessageScript messages;
  SpreadsheetOptions options = TheOffice().Options();
  options.pipeName = FreshPipe("foreign");
  SilentListener intruder(calc::PipeSocketPath(options.pipeName.toStdString(), getuid()));
  ASSERT_TRUE(intruder.listening());
  ASSERT_EQ(lchown(intruder.path().c_str(), kStrangerUid, kStrangerUid), 0);
  SpreadsheetSession session(nullptr, options, nullptr);
  BarSeriesPtr bars(NewBarSeries(2));
  bars->Date[0] = 40000;
  bars->Date[1] = 40001;
  EXPECT_FALSE(session.Start(Ticker("SBER"), *bars));
  EXPECT_EQ(
      messages.shown,
      std::vector<QString>{SpreadsheetSession::ForeignPipeText(QString::fromStdString(intruder.path()))});
  EXPECT_EQ(intruder.Connections(), 0);
  EXPECT_FALSE(session.IsOpen());
}

// A peer that accepts and then stalls: the edit gives up at the bound and
// says so, and the window went on painting meanwhile.
TEST(SpreadsheetLink, AnOfficeThatDoesNotAnswerIsLetGoWhileTheWindowGoesOn) {
  MessageScript messages;
  SpreadsheetOptions options = TheOffice().Options();
  options.pipeName = FreshPipe("silent");
  options.answerTimeoutMs = 700;
  SilentListener stalled(calc::PipeSocketPath(options.pipeName.toStdString(), getuid()));
  ASSERT_TRUE(stalled.listening());
  SpreadsheetSession session(nullptr, options, nullptr);
  BarSeriesPtr bars(NewBarSeries(1));
  bars->Date[0] = 40000;
  bool served = false;
  QTimer::singleShot(100, [&] { served = true; });
  EXPECT_FALSE(session.Start(Ticker("SBER"), *bars));
  EXPECT_TRUE(served) << "the event loop ran while the office was waited for";
  EXPECT_EQ(messages.shown, std::vector<QString>{SpreadsheetSession::NoAnswerText()});
  EXPECT_EQ(stalled.Connections(), 1);
  EXPECT_FALSE(session.IsOpen());
}

// The live processes whose command line holds text (a zombie has none).
std::vector<pid_t> ProcessesNaming(const std::string& text) {
  std::vector<pid_t> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    // Through the stream, which turns a process that ends while it is read
    // into a failed read; the buffer's iterators would throw instead.
    std::ifstream in(entry.path() / "cmdline");
    std::string cmdline;
    std::getline(in, cmdline, '\xff');
    if (cmdline.find(text) != std::string::npos) found.push_back(std::stoi(name));
  }
  return found;
}

// Gone, or a zombie waiting for whoever reaps orphans.
bool Ended(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  if (!std::getline(in, stat)) return true;
  const std::size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

bool AllEnded(const std::vector<pid_t>& pids) { return std::all_of(pids.begin(), pids.end(), Ended); }

// The office the edits started ends with them: not while its sheet is open
// (the document is the user's then), and within the deadline once the last
// session is gone.
TEST(SpreadsheetLink, AnOfficeTheEditsStartedEndsWithThem) {
  ASSERT_TRUE(TheOffice().started) << TheOffice().error;
  MessageScript messages;
  TempDir profile;
  SpreadsheetOptions options = TheOffice().Options();
  options.pipeName = FreshPipe("own");
  options.profileUrl = QString::fromStdString("file://" + profile.path() + "profile");
  const std::string pipe = options.pipeName.toStdString();
  BarSeriesPtr bars(NewBarSeries(1));
  bars->Date[0] = 40000;
  std::vector<pid_t> office;
  // What a failure leaves behind of this test's own office ends with it.
  struct Leftovers {
    const std::vector<pid_t>& pids;
    ~Leftovers() {
      for (pid_t pid : pids)
        if (!Ended(pid)) kill(pid, SIGKILL);
    }
  } leftovers{office};
  {
    SpreadsheetSession session(nullptr, options, nullptr);
    ASSERT_TRUE(session.Start(Ticker("OWN"), *bars)) << messages.shown.size();
    office = ProcessesNaming("pipe,name=" + pipe + ";");
    EXPECT_FALSE(office.empty()) << "oosplash and soffice.bin name the pipe";
    SpreadsheetSession::EndOffices();
    EXPECT_FALSE(AllEnded(office)) << "an office holding the sheet goes on";
    // The user closes the sheet from the office's window.
    CalcDriver user;
    std::string error;
    try {
      ASSERT_TRUE(user.Attach(kOfficeDir, pipe, &error)) << error;
      ASSERT_TRUE(user.HasDocument("OWN"));
      user.Dispatch("OWN", ".uno:CloseDoc");
    } catch (const com::sun::star::uno::Exception& e) {
      FAIL() << "the office: " << rtl::OUStringToOString(e.Message, RTL_TEXTENCODING_UTF8).getStr();
    }
    EXPECT_TRUE(WaitFor([&] { return !session.IsOpen(); }));
  }
  EXPECT_TRUE(WaitUntil([&] { return AllEnded(office); }, std::chrono::seconds(30)));
}

// An office that was running already (here the tests' own, which the
// office an edit launches on the same profile hands the pipe over to) is
// left running when the edits end.
TEST(SpreadsheetLink, AnOfficeTheUserHadRunningIsLeftAlone) {
  ASSERT_TRUE(TheOffice().started) << TheOffice().error;
  MessageScript messages;
  SpreadsheetOptions options = TheOffice().Options();
  options.pipeName = FreshPipe("users");
  const std::string pipe = options.pipeName.toStdString();
  BarSeriesPtr bars(NewBarSeries(1));
  bars->Date[0] = 40000;
  {
    SpreadsheetSession session(nullptr, options, nullptr);
    ASSERT_TRUE(session.Start(Ticker("USERS"), *bars));
    // What the edit launched handed the pipe over and ended.
    EXPECT_TRUE(WaitUntil([&] { return ProcessesNaming("pipe,name=" + pipe + ";").empty(); },
                          std::chrono::seconds(30)));
    TheOffice().driver.Dispatch("USERS", ".uno:CloseDoc");
    EXPECT_TRUE(WaitFor([&] { return !session.IsOpen(); }));
  }  // the session ends the offices the edits started
  EXPECT_FALSE(Ended(TheOffice().driver.pid()));
  EXPECT_FALSE(TheOffice().driver.HasDocument("USERS"));  // and it still answers
}

// An office built without windows cannot show the sheet: the edit says so
// instead of failing somewhere inside the office.
TEST(SpreadsheetLink, AnOfficeWithoutWindowsIsNamedAsSuch) {
  TempDir office;
  WriteFileBytes(office.file("soffice"), "#!/bin/sh\nexit 3\n");
  ASSERT_EQ(chmod(office.file("soffice").c_str(), 0755), 0);
  ASSERT_EQ(
      symlink((std::string(kOfficeDir) + "fundamentalrc").c_str(), office.file("fundamentalrc").c_str()), 0);
  SpreadsheetOptions options = TheOffice().Options();
  options.officeDir = QString::fromStdString(office.path());
  options.pipeName = FreshPipe("nowindows");
  options.headless = false;
  BarSeriesPtr bars(NewBarSeries(1));
  bars->Date[0] = 40000;
  {
    MessageScript messages;
    SpreadsheetSession session(nullptr, options, nullptr);
    EXPECT_FALSE(session.Start(Ticker("SBER"), *bars));
    EXPECT_EQ(messages.shown, std::vector<QString>{SpreadsheetSession::NoWindowsText(options.officeDir)});
  }
  // With a window-system plug-in it goes on to start the office (which here fails).
  WriteFileBytes(office.file("libvclplug_genlo.so"), "");
  MessageScript messages;
  SpreadsheetSession session(nullptr, options, nullptr);
  EXPECT_FALSE(session.Start(Ticker("SBER"), *bars));
  EXPECT_EQ(messages.shown, std::vector<QString>{SpreadsheetSession::ConnectionFailedText()});
}

}  // namespace
