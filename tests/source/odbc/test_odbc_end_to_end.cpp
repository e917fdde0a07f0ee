// "mb /update /silent" with the ODBC source: copies of the program, the
// source and the text store in a program folder, a list of tickers with
// stored history, and a SQLite table holding each ticker's current bar.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <filesystem>
#include <utility>
#include <vector>

#include "date_helpers.h"
#include "mbapi_helpers.h"
#include "module.h"
#include "odbc_test_util.h"

namespace {

namespace fs = std::filesystem;
using namespace odbc_test;

// The text store, loaded from the program folder, to write and read a
// ticker's bars as the program does.
class Store {
 public:
  explicit Store(const std::string& path) : module_(Module::Load(path)) {
    if (!module_) return;
    auto info = reinterpret_cast<TMbpfInfo>(module_.Symbol(kMbpfInfoName));
    handle_ = reinterpret_cast<TMbpfHandle>(module_.Symbol(kMbpfHandleName));
    TFormatInfo record{};
    if (info && info(&record)) name_ = record.Name;
    module_.Keep();
  }
  const std::string& name() const { return name_; }
  void Write(const std::string& dir, const std::string& ticker,
             const std::vector<std::pair<TDateTime, float>>& bars) {
    BarSeriesPtr s(NewBarSeries(static_cast<std::int32_t>(bars.size())));
    for (std::size_t i = 0; i < bars.size(); ++i) {
      s->Date[i] = bars[i].first;
      s->Open[i] = s->High[i] = s->Low[i] = s->Close[i] = bars[i].second;
    }
    TFormatRequest req = Request(dir, ticker);
    req.Data = s.get();
    handle_(fcWrite, &req);
  }
  std::vector<std::pair<TDateTime, float>> Read(const std::string& dir, const std::string& ticker) {
    TFormatRequest req = Request(dir, ticker);
    BarSeriesPtr s(static_cast<TBarSeries*>(handle_(fcRead, &req)));
    std::vector<std::pair<TDateTime, float>> out;
    for (std::int32_t i = 0; s && i < s->Count; ++i)
      out.emplace_back(RoundDateTimeToSecond(s->Date[i]), s->Close[i]);
    return out;
  }

 private:
  static TFormatRequest Request(const std::string& dir, const std::string& ticker) {
    TFormatRequest req{};
    CopyFixed255(req.Dir, dir);
    CopyFixed255(req.Ticker, ticker);
    return req;
  }
  Module module_;
  TMbpfHandle handle_ = nullptr;
  std::string name_;
};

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

  Store store(prog.file("larchstore.so"));
  ASSERT_FALSE(store.name().empty());
  const TDateTime jan1 = EncodeDate(2010, 1, 1), jan2 = jan1 + 1, jan3 = jan1 + 2;
  const std::vector<std::pair<TDateTime, float>> history = {{jan1, 1.0f}, {jan2, 2.0f}, {jan3, 3.0f}};
  for (const char* ticker : {"GAZP", "NODATE", "GAZPROM"}) store.Write(data, ticker, history);

  WriteOdbcIni(prog.path(), db.ConnectString(), "quotes", DefaultColumns(),
               "\n[alt_tickers]\nGAZPROM=GAZP\n");
  WriteFileBytes(prog.file("mb.ini"),
                 "[main]\nrequest_delay=0\nmax_down_err=2\nupdate_back_day=1\nlists=Odbc\n\n"
                 "[Odbc]\ndir=" + data + "\nsource=ODBC Source\nplatform=History\n"
                 "time_frame=DAY\nformat=" + store.name() + "\ntikers=GAZP,NODATE,GAZPROM\n");

  QProcess mb;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("XDG_CONFIG_HOME", QString::fromStdString(home.path()));
  mb.setProcessEnvironment(env);
  mb.setWorkingDirectory(QString::fromStdString(prog.path()));
  mb.start(QString::fromStdString(prog.file("mb")), {"/update", "/silent"});
  ASSERT_TRUE(mb.waitForFinished(120000)) << mb.readAllStandardError().toStdString();
  EXPECT_EQ(mb.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(mb.exitCode(), 0) << mb.readAllStandardError().toStdString();

  std::vector<std::pair<TDateTime, float>> updated = history;
  updated.emplace_back(EncodeDate(2010, 1, 4), 4.0f);
  EXPECT_EQ(store.Read(data, "GAZP"), updated);
  EXPECT_EQ(store.Read(data, "GAZPROM"), updated) << "the alias reads GAZP's row";
  EXPECT_EQ(store.Read(data, "NODATE"), history) << "a row without a date stores nothing";
}

}  // namespace
