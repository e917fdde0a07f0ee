// "mb /update /silent" with the ODBC source: copies of the program, the
// source and the text store in a program folder, a list of tickers with
// stored history, and a SQLite table holding each ticker's current bar.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <filesystem>

#include "plugin_api/date_helpers.h"
#include "tests/source/odbc/odbc_test_util.h"
#include "tests/support/format_module.h"

namespace {

namespace fs = std::filesystem;
using namespace odbc_test;

TEST(OdbcEndToEnd, TheProgramBringsEachTickerUpToDateFromItsRow) {
  for (const char* f : {MB_BIN_DIR "/mb", MB_BIN_DIR "/moorfeed.so", MB_BIN_DIR "/larchstore.so"})
    if (!fs::exists(f)) GTEST_SKIP() << f << " is not built";
  SqliteDb db;
  db.Exec("UPDATE quotes SET d='2010-01-04' WHERE tiker='GAZP'");  // a daily list's bar
  TempDir prog, home;
  for (const char* f : {MB_BIN_DIR "/mb", MB_BIN_DIR "/moorfeed.so", MB_BIN_DIR "/larchstore.so"})
    fs::copy_file(f, prog.file(fs::path(f).filename().string()));
  const std::string data = prog.file("data");
  fs::create_directories(data);

  FormatModule store(prog.file("larchstore.so"));
  ASSERT_TRUE(store.ok());
  const TDateTime jan1 = EncodeDate(2010, 1, 1), jan2 = jan1 + 1, jan3 = jan1 + 2;
  const DatedCloses history = {{jan1, 1.0f}, {jan2, 2.0f}, {jan3, 3.0f}};
  for (const char* ticker : {"GAZP", "NODATE", "GAZPROM"}) store.Write(data, ticker, history);

  WriteOdbcIni(prog.path(), db.ConnectString(), "quotes", DefaultColumns(),
               "\n[alt_tickers]\nGAZPROM=GAZP\n");
  WriteFileBytes(prog.file("mb.ini"),
                 "[main]\nrequest_delay=0\nmax_down_err=2\nupdate_back_day=1\nlists=Odbc\n\n"
                 "[Odbc]\ndir=" +
                     data +
                     "\nsource=ODBC Source\nplatform=History\n"
                     "time_frame=DAY\nformat=" +
                     store.name() + "\ntikers=GAZP,NODATE,GAZPROM\n");

  QProcess mb;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("XDG_CONFIG_HOME", QString::fromStdString(home.path()));
  mb.setProcessEnvironment(env);
  mb.setWorkingDirectory(QString::fromStdString(prog.path()));
  mb.start(QString::fromStdString(prog.file("mb")), {"/update", "/silent"});
  ASSERT_TRUE(mb.waitForFinished(120000)) << mb.readAllStandardError().toStdString();
  EXPECT_EQ(mb.exitStatus(), QProcess::NormalExit);
  // The row without a date leaves its ticker behind: a batch run says so.
  const std::string err = mb.readAllStandardError().toStdString();
  EXPECT_EQ(mb.exitCode(), 1) << err;
  EXPECT_NE(err.find("mb /update: Odbc: NODATE: нет ответа от источника\n"), std::string::npos) << err;

  DatedCloses updated = history;
  updated.emplace_back(EncodeDate(2010, 1, 4), 4.0f);
  EXPECT_EQ(store.Read(data, "GAZP"), updated);
  EXPECT_EQ(store.Read(data, "GAZPROM"), updated) << "the alias reads GAZP's row";
  EXPECT_EQ(store.Read(data, "NODATE"), history) << "a row without a date stores nothing";
}

}  // namespace
