// End to end: the program itself ("mb /update /silent") brings a list up to
// date from the user's own files, through the real source module and the
// real text store. The store holds bars up to a day; the vendor's folder has
// more; afterwards the store holds every vendor bar exactly once.
#include <gtest/gtest.h>

#include <QProcess>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "plugin_api/date_helpers.h"
#include "plugin_api/mbapi_helpers.h"
#include "tests/source/mt4/hst_fixture.h"
#include "tests/support/format_module.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

using Stored = DatedCloses;

// The vendor's daily bars: the weekdays of 4 to 29 January 2010.
Stored VendorBars() {
  Stored bars;
  for (int day = 4; day <= 29; ++day) {
    const TDateTime d = EncodeDate(2010, 1, day);
    const int weekday = (static_cast<int>(d) + 5) % 7;  // 0 = Monday
    if (weekday < 5) bars.emplace_back(d, 10.0f + static_cast<float>(day) * 0.5f);
  }
  return bars;
}

struct LocalSource {
  const char* module;
  const char* name;      // as the list names it
  const char* settings;  // its settings file
  // Writes the vendor's files for ticker ABC into the folder.
  std::function<void(const std::string& folder, const Stored& bars)> writeVendor;
  const char* label;
};

void WriteTextVendor(const std::string& folder, const Stored& bars) {
  WriteFileBytes(folder + "/_format_.ini",
                 "[main]\ncolumns_n=7\ncolumns=DTOHLCV\ndel_column=44\ndel_date=46\ndel_time=58\n"
                 "format_date=3\nformat_time=1\ndel_decimal=46\nskip_line=1\n");
  std::string file = "DATE,TIME,OPEN,HIGH,LOW,CLOSE,VOL\r\n";
  for (const auto& [date, close] : bars) {
    int y, m, d;
    DecodeDate(static_cast<std::int32_t>(date), y, m, d);
    char line[128];
    std::snprintf(line, sizeof line, "%02d.%02d.%04d,00:00:00,%.2f,%.2f,%.2f,%.2f,1000\r\n", d, m, y, close,
                  close + 1, close - 1, close);
    file += line;
  }
  WriteFileBytes(folder + "/ABC.txt", file);
}

void WriteHistoryVendor(const std::string& folder, const Stored& bars) {
  HstContent c{400, 1440, {}};
  for (const auto& [date, close] : bars)
    c.rows.push_back(
        {static_cast<std::int32_t>((date - 25569) * 86400), close, close + 1.0, close - 1.0, close, 1000});
  WriteHst(folder + "/ABC.hst", c);
}

const LocalSource kSources[] = {
    {MB_BIN_DIR "/lakefeed.so", "Text/CSV files", "text.ini", WriteTextVendor, "TextFiles"},
    {MB_BIN_DIR "/crowfeed.so", "MetaTrader 4", "mt4.ini", WriteHistoryVendor, "MetaTrader4"},
};

void PrintTo(const LocalSource& s, std::ostream* os) { *os << s.label; }

class LocalEndToEnd : public ::testing::TestWithParam<LocalSource> {};

TEST_P(LocalEndToEnd, TheProgramStoresExactlyTheNewBarsOfTheUsersFiles) {
  const LocalSource& src = GetParam();
  for (const char* f : {MB_BIN_DIR "/mb", MB_BIN_DIR "/larchstore.so", src.module})
    if (!fs::exists(f)) GTEST_SKIP() << f << " is not built";
  TempDir prog;
  for (const std::string& f :
       {std::string(MB_BIN_DIR "/mb"), std::string(MB_BIN_DIR "/larchstore.so"), std::string(src.module)})
    fs::copy_file(f, prog.file(fs::path(f).filename().string()));
  const std::string vendor = prog.file("vendor"), data = prog.file("data");
  fs::create_directories(vendor);
  fs::create_directories(data);
  const Stored all = VendorBars();
  src.writeVendor(vendor, all);
  WriteFileBytes(prog.file(src.settings), "[main]\ndirs=" + vendor + "|\n");

  // Stored up to Friday 15 January.
  FormatModule store(prog.file("larchstore.so"));
  ASSERT_TRUE(store.ok());
  const Stored stored(all.begin(), all.begin() + 10);
  ASSERT_EQ(stored.back().first, EncodeDate(2010, 1, 15));
  store.Write(data, "ABC", stored, 1);
  ASSERT_EQ(store.Read(data, "ABC"), stored);

  WriteFileBytes(prog.file("mb.ini"),
                 std::string("[main]\nrequest_delay=0\nmax_down_err=1\nupdate_back_day=1\n") +
                     "lists=Local\n\n[Local]\ndir=" + data + "\nsource=" + src.name +
                     "\nplatform=History\ntime_frame=DAY\nformat=" + store.name() +
                     "\ntikers=ABC\nchecked=1\n");
  QProcess mb;
  mb.setWorkingDirectory(QString::fromStdString(prog.path()));
  mb.start(QString::fromStdString(prog.file("mb")), {"/update", "/silent"});
  ASSERT_TRUE(mb.waitForFinished(120000)) << mb.readAllStandardError().toStdString();
  EXPECT_EQ(mb.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(mb.exitCode(), 0) << mb.readAllStandardError().toStdString();
  EXPECT_EQ(store.Read(data, "ABC"), all);
}

INSTANTIATE_TEST_SUITE_P(Sources, LocalEndToEnd, ::testing::ValuesIn(kSources),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
