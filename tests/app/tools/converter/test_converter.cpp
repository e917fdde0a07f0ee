// The converter's engine and its job file, with the real stores of the build
// (the text store and the MetaStock store).
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <vector>

#include "app/engine/plugin_calls.h"
#include "app/engine/plugin_host.h"
#include "app/tools/converter/convert_job.h"
#include "app/tools/converter/converter.h"
#include "base/ini_file.h"
#include "built_plugins.h"
#include "plugin_api/date_helpers.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// ---- convert.ini ----

TEST(ConvertJob, TickersAreDelimitedText) {
  // Each row pairs a raw tikers value with the names ReadConvertJob must give. The last row shows
  // that an empty value yields no names at all, not one empty name.
  const struct {
    const char* text;
    std::vector<std::string> names;
  } cases[] = {
      {"a, b", {"a", "b"}},
      {"a,,b", {"a", "", "b"}},
      {"\"x y\"", {"x y"}},
      {"\"a\"\"b\"", {"a\"b"}},
      {"a b", {"a", "b"}},  // an unquoted blank separates, too
      {"", {}},
  };
  for (const auto& c : cases) {
    IniFile ini;
    // The key is spelled "tikers", exactly as the job reads and writes it; any other spelling
    // would only exercise a missing key.
    ini.setText(std::string("[autoconvert]\ntikers=") + c.text + "\n");
    EXPECT_EQ(ReadConvertJob(ini).tickers, c.names) << c.text;
  }
  // Written back, every name reads as itself: quoted where a blank, a comma
  // or a double quote is in it; an empty name between two commas.
  ConvertJob job;
  // Each odd name drives a different path of the writer: a blank, a comma and a double quote each
  // force quoting, and the empty name must survive as an empty field.
  job.tickers = {"GAZP", "x y", "a,b", "q\"r", "", "SBER"};
  IniFile ini;
  WriteConvertJob(ini, job);
  // "x y" and "a,b" come back quoted, the inner quote of q"r is doubled inside quotes, and the
  // empty name is nothing between two commas.
  EXPECT_EQ(ini.ReadString("autoconvert", "tikers", ""), "GAZP,\"x y\",\"a,b\",\"q\"\"r\",,SBER");
  EXPECT_EQ(ReadConvertJob(ini).tickers, job.tickers);
}

TEST(ConvertJob, RoundTripsAndKeepsOtherKeysNumbersWithEitherPoint) {
  IniFile ini;
  // The key mine in [autoconvert] and the whole [other] section are already there, so the checks
  // below show that WriteConvertJob touches only its own keys.
  ini.setText("[autoconvert]\nmine=1\n[other]\nx=y\n");
  // The fields go in this order: source format, source folder, destination format, destination
  // folder, allData, dateBegin, dateEnd, tickers.
  ConvertJob job{"Text/CSV", "/src", "Meta Stock", "/dst", false, 39899.5, 40000.25, {"A", "B"}};
  WriteConvertJob(ini, job);
  // Dates are written with a '.' point and without trailing zeros, so 39899.5 reads back as
  // "39899.5".
  EXPECT_EQ(ini.ReadString("autoconvert", "date_begin", ""), "39899.5");
  // A false allData is written as the integer 0.
  EXPECT_EQ(ini.ReadString("autoconvert", "all_data", ""), "0");
  EXPECT_EQ(ini.ReadString("autoconvert", "mine", ""), "1");
  EXPECT_EQ(ini.ReadString("other", "x", ""), "y");
  const ConvertJob back = ReadConvertJob(ini);
  EXPECT_EQ(back.srcFormat, job.srcFormat);
  EXPECT_EQ(back.dstDir, job.dstDir);
  EXPECT_FALSE(back.allData);
  EXPECT_EQ(back.dateBegin, job.dateBegin);
  EXPECT_EQ(back.dateEnd, job.dateEnd);

  // A file written under a desktop with the decimal comma reads the same.
  const struct {
    const char* text;
    double value;
  } numbers[] = {{"39899,5", 39899.5}, {"39899.5", 39899.5}, {"40000", 40000},
                 {"1,2.5", 0},         {"abc", 0},           {"", 0}};
  for (const auto& n : numbers) {
    IniFile f;
    f.setText(std::string("[mru]\ndate_conv1=") + n.text + "\n");
    // The number rule is checked through the [mru] key date_conv1, read by ReadConverterMru.
    EXPECT_EQ(ReadConverterMru(f).date1, n.value) << n.text;
  }
  // all_data: any integer but 0 is true; other text gives the default (true).
  for (auto [text, value] : {std::pair{"0", false}, {"7", true}, {"yes", true}}) {
    IniFile f;
    f.setText(std::string("[autoconvert]\nall_data=") + text + "\n");
    EXPECT_EQ(ReadConvertJob(f).allData, value) << text;
  }
}

// ---- which bars are kept ----

BarSeriesPtr Bars(const std::vector<TDateTime>& dates) {
  // Close is i+1 and Volume is 10*(i+1), so a kept bar shows which input index it came from. For
  // example, index 1 gives close 2 and volume 20.
  BarSeriesPtr s(NewBarSeries(static_cast<std::int32_t>(dates.size())));
  for (std::size_t i = 0; i < dates.size(); ++i) {
    s->Date[i] = dates[i];
    s->Close[i] = static_cast<float>(i + 1);
    s->Volume[i] = static_cast<float>(10 * (i + 1));
  }
  return s;
}

std::vector<TDateTime> Dates(const TBarSeries* s) {
  // A null or empty series maps to an empty vector, so the "nothing kept" cases compare equal to
  // {}.
  if (!HasBars(s)) return {};
  return std::vector<TDateTime>(s->Date, s->Date + s->Count);
}

TEST(ConvertRange, KeepsTheBarsOfTheRange) {
  // The fractional part is the time of day: d2 is 06:00 and d3 is noon, so bounds inside a day can
  // be tested.
  const TDateTime d1 = 40000, d2 = 40001.25, d3 = 40002.5;
  const std::vector<TDateTime> all{d1, d2, d3};
  // A bound counts only when its has-flag is set, as the "bounds not ticked" row shows.
  auto range = [](bool hf, TDateTime f, bool ht, TDateTime t) {
    BarRange r;
    r.hasFrom = hf, r.from = f, r.hasTo = ht, r.to = t;
    return r;
  };
  // Both bounds are inclusive and compared as full date-times. From 40001.25 keeps d2, which
  // equals the bound, but from 40001.5 drops it. To 40002 drops d3 because it lies at 40002.5.
  const struct {
    const char* what;
    BarRange r;
    std::vector<TDateTime> kept;
  } cases[] = {
      {"no bound", BarRange{}, all},
      {"bounds not ticked", range(false, 40001.5, false, 40001.5), all},
      {"from a date-time on (its time takes part)", range(true, 40001.25, false, 0), {d2, d3}},
      {"from later that day", range(true, 40001.5, false, 0), {d3}},
      {"up to", range(false, 0, true, 40001.25), {d1, d2}},
      {"both", range(true, 40001, true, 40002), {d2}},
      {"nothing", range(true, 40003, false, 0), {}},
  };
  for (const auto& c : cases) {
    // Bars(all) is a temporary, so BarsToWrite takes the series by move and hands back the kept
    // bars.
    const BarSeriesPtr out = BarsToWrite(Bars(all), c.r);
    EXPECT_EQ(Dates(out.get()), c.kept) << c.what;
  }
  // A kept bar keeps all its fields; a bar dated 0 never reaches a store.
  const BarSeriesPtr out = BarsToWrite(Bars({0, d1, d2}), range(false, 0, true, d1));
  ASSERT_EQ(Dates(out.get()), std::vector<TDateTime>{d1});
  EXPECT_EQ(out->Close[0], 2.0f);
  EXPECT_EQ(out->Volume[0], 20.0f);
  // Everything kept: the series read is written as it is, no copy.
  BarSeriesPtr in = Bars(all);
  const TBarSeries* raw = in.get();
  // With no bound, the returned pointer equals the one passed in, which shows the series is handed
  // on rather than copied.
  EXPECT_EQ(BarsToWrite(std::move(in), BarRange{}).get(), raw);
}

TEST(ConvertRange, TheBatchKeepsAllWithAllDataOrZeroDates) {
  const std::vector<TDateTime> all{40000, 40001, 40002};
  // With allData set, the dates are ignored. Otherwise a zero date leaves that side open, and a
  // non-zero one is inclusive, so begin 40001 keeps 40001 and 40002.
  const struct {
    bool allData;
    TDateTime begin, end;
    std::vector<TDateTime> kept;
  } cases[] = {{true, 40001, 40001, all},
               {false, 0, 0, all},
               {false, 40001, 0, {40001, 40002}},
               {false, 0, 40001, {40000, 40001}}};
  for (const auto& c : cases) {
    ConvertJob job;
    job.allData = c.allData, job.dateBegin = c.begin, job.dateEnd = c.end;
    EXPECT_EQ(Dates(BarsToWrite(Bars(all), BatchRange(job)).get()), c.kept);
  }
}

// ---- folders ----

TEST(ConvertFolders, EqualByWhereTheyLeadWhenBothExist) {
  TempDir t;
  fs::create_directories(t.file("data/x"));
  // The link resolves to data/x, so the two paths are equal only by where they lead.
  fs::create_directory_symlink(t.file("data/x"), t.file("link"));
  const std::string x = t.file("data/x");
  // While the folder exists, a trailing slash, a symlink and a ".." detour all count as the same
  // folder. An empty path on either side counts as missing and so also gives true.
  EXPECT_TRUE(FoldersMissingOrEqual(x, x + "/"));
  EXPECT_TRUE(FoldersMissingOrEqual(x, t.file("link")));
  EXPECT_TRUE(FoldersMissingOrEqual(x, t.file("data/../data/x")));
  EXPECT_TRUE(FoldersMissingOrEqual("", x));
  EXPECT_TRUE(FoldersMissingOrEqual(x, ""));
  EXPECT_FALSE(FoldersMissingOrEqual(x, t.file("data")));
  // Where one does not exist yet, the texts are compared exactly.
  EXPECT_FALSE(FoldersMissingOrEqual(t.file("new"), t.file("new/")));
  EXPECT_TRUE(FoldersMissingOrEqual(t.file("new"), t.file("new")));
  EXPECT_FALSE(FoldersMissingOrEqual(t.file("New"), t.file("new")));

  std::string error;
  // Every missing level of a/b/c is created.
  EXPECT_TRUE(MakeFolder(t.file("a/b/c"), &error));
  EXPECT_TRUE(fs::is_directory(t.file("a/b/c")));
  WriteFileBytes(t.file("file"), "x");
  // A plain file stands where a parent folder is needed, so creation fails and the error text
  // names the folder that was asked for.
  EXPECT_FALSE(MakeFolder(t.file("file/sub"), &error));
  EXPECT_NE(error.find(t.file("file/sub")), std::string::npos);
}

// ---- the real stores ----

const std::string kBin = MB_BIN_DIR "/";

// The stores of this build, bound from a program folder of their own.
class RealStores : public ::testing::Test {
 protected:
  // Each built store module is copied out of MB_BIN_DIR into a private program folder, and the
  // host loads format plug-ins from there. Every test in the suite shares the loaded modules.
  static void SetUpTestSuite() {
    prog_ = new TempDir;
    for (const BuiltStore& s : kBuiltStores) fs::copy_file(kBin + s.file, prog_->file(s.file));
    host_ = new PluginHost;
    host_->LoadFormatPlugins(prog_->path());
  }
  // The host and its modules stay for the program's life, as in mb.
  static int Format(const char* name) {
    // FindFormat reports a miss as kNoIndex. It is mapped to -1 so that the ASSERT_GE checks in
    // SetUp catch it.
    const std::uint8_t i = host_->FindFormat(name);
    return i == kNoIndex ? -1 : i;
  }
  void SetUp() override {
    text = Format("Text/CSV");
    ms = Format("Meta Stock");
    // A store that is missing from the build fails each test right here, before any conversion
    // runs.
    ASSERT_GE(text, 0) << "the text store is not built";
    ASSERT_GE(ms, 0) << "the MetaStock store is not built";
  }
  // Both folders live under this test's own TempDir and are created up front, since a store may
  // need them to exist.
  ConvertPlan Plan(int src, int dst, BarRange range = {}) {
    ConvertPlan p;
    p.srcFormat = src, p.dstFormat = dst;
    p.srcDir = dir.file("src"), p.dstDir = dir.file("dst");
    fs::create_directories(p.srcDir);
    fs::create_directories(p.dstDir);
    p.range = range;
    return p;
  }
  // n daily bars from 2001-01-01; prices exact in every store.
  static BarSeriesPtr Daily(int n, double firstDay = EncodeDate(2001, 1, 1)) {
    BarSeriesPtr s(NewBarSeries(n));
    for (int i = 0; i < n; ++i) {
      // Prices step by 0.25 and repeat every 400 bars, for example 100.75 at i = 3 and 100 again
      // at i = 400. They stay between 99 and 200.75, within the quarter steps the comment above
      // calls exact.
      const float p = 100.0f + static_cast<float>(i % 400) * 0.25f;
      s->Date[i] = firstDay + i;
      s->Open[i] = p, s->High[i] = p + 1, s->Low[i] = p - 1, s->Close[i] = p + 0.5f;
      s->Volume[i] = static_cast<float>(1000 + i % 77);
      s->OpenInt[i] = 0;
    }
    return s;
  }
  static void ExpectSame(const TBarSeries* a, const TBarSeries* b) {
    ASSERT_TRUE(HasBars(a));
    ASSERT_TRUE(HasBars(b));
    ASSERT_EQ(a->Count, b->Count);
    for (int i = 0; i < a->Count; ++i) {
      // Dates are compared after rounding to the second, while Open, Close and Volume must match
      // exactly. High, Low and OpenInt are not compared.
      ASSERT_EQ(RoundDateTimeToSecond(a->Date[i]), RoundDateTimeToSecond(b->Date[i])) << i;
      ASSERT_EQ(a->Open[i], b->Open[i]) << i;
      ASSERT_EQ(a->Close[i], b->Close[i]) << i;
      ASSERT_EQ(a->Volume[i], b->Volume[i]) << i;
    }
  }
  BarSeriesPtr Stored(int format, const std::string& folder, const std::string& ticker) {
    // The stored series is read back through the same PluginCalls object the converter uses.
    return calls.Read(format, folder, ticker);
  }

  static TempDir* prog_;
  static PluginHost* host_;
  TempDir dir;
  // This is initialised for each test, after SetUpTestSuite has set host_, and binds to that
  // shared host.
  PluginCalls calls{*host_};
  int text = -1, ms = -1;
};
TempDir* RealStores::prog_ = nullptr;
PluginHost* RealStores::host_ = nullptr;

TEST_F(RealStores, TextToTextAllBarsOrARange) {
  const ConvertPlan all = Plan(text, text);
  const BarSeriesPtr bars = Daily(500);
  // The source is written by the text store itself, so the converter reads a file in that store's
  // own layout.
  calls.Write(text, all.srcDir, "GAZP", *bars);
  std::vector<ConvertStage> stages;
  // The callback receives each stage as ConvertTicker reaches it, which makes their order
  // checkable.
  EXPECT_EQ(ConvertTicker(calls, all, "GAZP", [&](ConvertStage s) { stages.push_back(s); }),
            TickerOutcome::Done);
  EXPECT_EQ(stages,
            (std::vector<ConvertStage>{ConvertStage::Reading, ConvertStage::Writing, ConvertStage::Done}));
  ExpectSame(Stored(text, all.dstDir, "GAZP").get(), bars.get());

  // A range: only its bars, the destination replaced.
  BarRange r;
  // From Date[100] to Date[199] inclusive is 100 bars. Finding only 100 where 500 were stored
  // before shows the destination was replaced, not appended to.
  r.hasFrom = true, r.from = bars->Date[100];
  r.hasTo = true, r.to = bars->Date[199];
  EXPECT_EQ(ConvertTicker(calls, Plan(text, text, r), "GAZP"), TickerOutcome::Done);
  const BarSeriesPtr stored = Stored(text, all.dstDir, "GAZP");
  ASSERT_TRUE(HasBars(stored.get()));
  EXPECT_EQ(stored->Count, 100);
  EXPECT_EQ(stored->Date[0], bars->Date[100]);
}

TEST_F(RealStores, NothingInTheRangeOrNothingReadLeavesTheDestinationAsItWas) {
  const ConvertPlan plan = Plan(text, text);
  const BarSeriesPtr bars = Daily(50);
  calls.Write(text, plan.srcDir, "LKOH", *bars);
  calls.Write(text, plan.dstDir, "LKOH", *bars);
  // The text store keeps a ticker as <ticker>.txt in its folder, so the raw bytes can be compared
  // later.
  const std::string before = ReadFileBytes(plan.dstDir + "/LKOH.txt");
  ASSERT_FALSE(before.empty());
  BarRange later;
  // One day past the last bar, so no bar is in range.
  later.hasFrom = true, later.from = bars->Date[49] + 1;
  std::vector<ConvertStage> stages;
  EXPECT_EQ(
      ConvertTicker(calls, Plan(text, text, later), "LKOH", [&](ConvertStage s) { stages.push_back(s); }),
      TickerOutcome::NothingInRange);
  EXPECT_EQ(stages.back(), ConvertStage::Writing);  // its log line has no " done"
  EXPECT_EQ(ReadFileBytes(plan.dstDir + "/LKOH.txt"), before);

  EXPECT_EQ(ConvertTicker(calls, plan, "MISSING"), TickerOutcome::NotRead);
  EXPECT_FALSE(fs::exists(plan.dstDir + "/MISSING.txt"));
  // A 300-character name and an empty name are both turned down as BadName.
  EXPECT_EQ(ConvertTicker(calls, plan, std::string(300, 'X')), TickerOutcome::BadName);
  EXPECT_EQ(ConvertTicker(calls, plan, ""), TickerOutcome::BadName);
  // Failed separates real failures from outcomes that merely wrote nothing: NotRead counts as
  // failed, NothingInRange does not.
  EXPECT_TRUE(Failed(TickerOutcome::NotRead));
  EXPECT_FALSE(Failed(TickerOutcome::NothingInRange));
}

TEST_F(RealStores, TextToMetaStockAndBackWithinTheFormatsLimits) {
  const ConvertPlan toMs = Plan(text, ms);
  // Four-digit years in the text folders: 65,534 days span 180 years.
  const std::string fourDigitYears = "[main]\nformat_date=3\ndel_date=47\ndel_time=58\nskip_line=0\n";
  // The _format_.ini file in a text folder sets that folder's text layout. The same text is
  // written into the return folder below.
  WriteFileBytes(toMs.srcDir + "/_format_.ini", fourDigitYears);
  const BarSeriesPtr bars = Daily(3000);
  calls.Write(text, toMs.srcDir, "SBER", *bars);
  EXPECT_EQ(ConvertTicker(calls, toMs, "SBER"), TickerOutcome::Done);
  ExpectSame(Stored(ms, toMs.dstDir, "SBER").get(), bars.get());

  // Back from MetaStock into a text folder of its own.
  ConvertPlan back;
  back.srcFormat = ms, back.dstFormat = text;
  back.srcDir = toMs.dstDir, back.dstDir = dir.file("back");
  ASSERT_TRUE(MakeFolder(back.dstDir, nullptr));
  WriteFileBytes(back.dstDir + "/_format_.ini", fourDigitYears);
  EXPECT_EQ(ConvertTicker(calls, back, "SBER"), TickerOutcome::Done);
  ExpectSame(Stored(text, back.dstDir, "SBER").get(), bars.get());

  // More bars than a MetaStock file holds, and a name longer than its 13
  // bytes: refused, reported, the stored data as they were.
  const BarSeriesPtr tooMany = Daily(65535, EncodeDate(1900, 1, 1));
  calls.Write(text, toMs.srcDir, "SBER", *tooMany);
  EXPECT_EQ(ConvertTicker(calls, toMs, "SBER"), TickerOutcome::NotStored);
  // The refused write leaves the earlier 3000-bar SBER untouched.
  ExpectSame(Stored(ms, toMs.dstDir, "SBER").get(), bars.get());
  // This name is 14 bytes, one over the 13 stated above.
  calls.Write(text, toMs.srcDir, "FOURTEENBYTES1", *bars);
  EXPECT_EQ(ConvertTicker(calls, toMs, "FOURTEENBYTES1"), TickerOutcome::NotStored);
  EXPECT_FALSE(HasBars(Stored(ms, toMs.dstDir, "FOURTEENBYTES1").get()));
  // The most a file holds goes through whole.
  const BarSeriesPtr most = Daily(65534, EncodeDate(1900, 1, 1));
  calls.Write(text, toMs.srcDir, "MOST", *most);
  EXPECT_EQ(ConvertTicker(calls, toMs, "MOST"), TickerOutcome::Done);
  ExpectSame(Stored(ms, toMs.dstDir, "MOST").get(), most.get());

  // A range that keeps no bar hands the MetaStock store no empty series: the
  // folder stays byte for byte as it was.
  const std::string master = ReadFileBytes(toMs.dstDir + "/MASTER");
  const std::string data = ReadFileBytes(toMs.dstDir + "/F1.dat");
  BarRange later;
  later.hasFrom = true, later.from = bars->Date[bars->Count - 1] + 1;
  // The source SBER still holds the 65535-bar series, so it is put back to the 3000 bars before
  // the empty-range run.
  calls.Write(text, toMs.srcDir, "SBER", *bars);
  EXPECT_EQ(ConvertTicker(calls, Plan(text, ms, later), "SBER"), TickerOutcome::NothingInRange);
  EXPECT_EQ(ReadFileBytes(toMs.dstDir + "/MASTER"), master);
  EXPECT_EQ(ReadFileBytes(toMs.dstDir + "/F1.dat"), data);
}

TEST_F(RealStores, TheBatchFindsFormatsWithoutRegardToCaseAndChecksItsFolders) {
  fs::create_directories(dir.file("a"));
  // The formats differ from the registered name only in case. allData is true and the dates are 0.
  ConvertJob job{"text/csv", dir.file("a"), "TEXT/CSV", dir.file("b"), true, 0, 0, {"X"}};
  BatchPlan b = PrepareBatch(*host_, job);
  EXPECT_EQ(b.check, PlanCheck::Ok);
  EXPECT_EQ(b.plan.srcFormat, text);
  EXPECT_EQ(b.plan.dstFormat, text);

  // A 260-character folder name is refused as too long. The source must exist, while the
  // destination "b" need not.
  const struct {
    const char* what;
    std::string src, dst, srcFormat;
    PlanCheck check;
  } cases[] = {
      {"no such format", dir.file("a"), dir.file("b"), "Nothing", PlanCheck::NoFormat},
      {"empty format", dir.file("a"), dir.file("b"), "", PlanCheck::NoFormat},
      {"empty source", "", dir.file("b"), "Text/CSV", PlanCheck::FoldersMissingOrEqual},
      {"empty destination", dir.file("a"), "", "Text/CSV", PlanCheck::FoldersMissingOrEqual},
      {"equal", dir.file("a"), dir.file("a"), "Text/CSV", PlanCheck::FoldersMissingOrEqual},
      {"too long", dir.file(std::string(260, 'd')), dir.file("b"), "Text/CSV", PlanCheck::FolderTooLong},
      {"no source folder", dir.file("gone"), dir.file("b"), "Text/CSV", PlanCheck::SourceMissing},
  };
  for (const auto& c : cases) {
    // The same job is reused for every case, and dstFormat stays "TEXT/CSV" throughout.
    job.srcDir = c.src, job.dstDir = c.dst, job.srcFormat = c.srcFormat;
    EXPECT_EQ(PrepareBatch(*host_, job).check, c.check) << c.what;
  }
}

// The worker's news, as the window hears it.
class RecordingSink : public ConvertSink {
 public:
  // The worker reports from its own thread while the test thread reads, hence the mutex.
  void Stage(int index, ConvertStage stage) override {
    std::lock_guard<std::mutex> l(m);
    stages.emplace_back(index, stage);
  }
  void Finished(int index, TickerOutcome outcome) override {
    std::lock_guard<std::mutex> l(m);
    outcomes.emplace_back(index, outcome);
  }
  // Rested is read by WaitUntil without the lock, so the flag is atomic.
  void Rested() override { rested = true; }
  std::mutex m;
  std::vector<std::pair<int, ConvertStage>> stages;
  std::vector<std::pair<int, TickerOutcome>> outcomes;
  std::atomic<bool> rested{false};
};

TEST_F(RealStores, TheWorkerConvertsEveryTickerInOrderOnItsThread) {
  const ConvertPlan plan = Plan(text, text);
  // B is never written, so its read fails with NotRead while A and C convert.
  for (const char* t : {"A", "C"}) calls.Write(text, plan.srcDir, t, *Daily(20));
  RecordingSink sink;
  ConversionWorker worker(*host_, sink);
  // Start returns at once, and the test then waits for the sink's Rested call.
  ASSERT_TRUE(worker.Start(plan, {"A", "B", "C"}));
  ASSERT_TRUE(WaitUntil([&] { return sink.rested.load(); }));
  EXPECT_TRUE(worker.isResting());
  std::lock_guard<std::mutex> l(sink.m);
  EXPECT_EQ(sink.outcomes,
            (std::vector<std::pair<int, TickerOutcome>>{
                {0, TickerOutcome::Done}, {1, TickerOutcome::NotRead}, {2, TickerOutcome::Done}}));
  // That is 3 stages each for A and C (reading, writing, done) and 2 for B, which never reaches
  // done: 3 + 2 + 3 = 8.
  EXPECT_EQ(sink.stages.size(), 8u);  // B stays at " write..."
  EXPECT_TRUE(HasBars(Stored(text, plan.dstDir, "C").get()));
}

}  // namespace
