// Whom an edit speaks to: only an office of this user's, and not for longer
// than it answers.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTimer>
#include <filesystem>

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
