// Locale-free numbers, bars into series, and the dispatcher every source
// plug-in shares.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <stdexcept>

#include "plugin_api/mbapi_helpers.h"
#include "plugins/source/sourcecommon/bars.h"
#include "plugins/source/sourcecommon/numbers.h"
#include "plugins/source/sourcecommon/source_entry.h"
#include "tests/support/info_record.h"

using namespace sourcecommon;

namespace {

// AtofC takes the longest number after the leading blanks and gives 0 when there is none. An
// exponent with no digits is left unread, so "1e+" reads 1. Hex, "inf" and "nan" read 0. A comma
// is never a decimal point, so "1,5" reads 1. Underflow gives 0, and overflow gives infinity.
TEST(AtofC, LongestNumberPrefixAfterBlanks) {
  const struct {
    const char* text;
    double value;
  } cases[] = {
      {"12.5", 12.5}, {"  -3e2x", -300}, {"1e", 1},      {"1e+", 1},    {"abc", 0},        {"", 0},
      {"0x10", 0},    {"inf", 0},        {"nan", 0},     {".5", 0.5},   {"5.", 5},         {"+7", 7},
      {"1,5", 1},     {"-.", 0},         {"\t42\n", 42}, {"1e-400", 0}, {"12345.", 12345}, {"123.45", 123.45},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(AtofC(c.text), c.value) << c.text;
  EXPECT_TRUE(std::isinf(AtofC("1e400")));
  EXPECT_TRUE(std::isinf(AtofC("-99999999999999999999e300")));
}

// Leading blanks are allowed but trailing ones are not, and only a sign and digits may follow.
// Anything outside int range gives nullopt, yet INT_MIN itself reads exactly.
TEST(ParseIntStrict, SignAndDigitsOnly) {
  const struct {
    const char* text;
    std::optional<int> value;
  } cases[] = {
      {" 12", 12},
      {"-5", -5},
      {"+5", 5},
      {"09", 9},
      {"12 ", std::nullopt},
      {"1a", std::nullopt},
      {"", std::nullopt},
      {"-", std::nullopt},
      {"1.0", std::nullopt},
      {"2147483648", std::nullopt},
      {"-2147483648", INT_MIN},
      {"2147483647", INT_MAX},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseIntStrict(c.text), c.value) << c.text;
}

// Reading stops at the first character that is not a digit, with 0 when there is no digit at all.
// Values past the int range clamp to INT_MAX or INT_MIN instead of wrapping.
TEST(LeadingInt, ReadsLikeAtoiWithoutOverflow) {
  EXPECT_EQ(LeadingInt("83,Euro"), 83);
  EXPECT_EQ(LeadingInt("x"), 0);
  EXPECT_EQ(LeadingInt(" -7z"), -7);
  EXPECT_EQ(LeadingInt("99999999999"), INT_MAX);
  EXPECT_EQ(LeadingInt("-99999999999"), INT_MIN);
}

// A double beyond float range narrows to an infinity of its sign, not to the largest finite float.
TEST(NarrowToFloat, OutOfRangeBecomesInfinity) {
  EXPECT_TRUE(std::isinf(NarrowToFloat(1e39)));
  EXPECT_TRUE(std::isinf(NarrowToFloat(-1e39)));
  EXPECT_FLOAT_EQ(NarrowToFloat(1.5), 1.5f);
}

TEST(ToSeries, CopiesEveryColumnAndAnEmptyVectorHasNoColumns) {
  std::vector<Bar> bars = {{39877.0, 1, 2, 0.5f, 1.5f, 100, 7}, {39878.0, 2, 3, 1, 2, 200, 0}};
  BarSeriesPtr s = ToSeries(bars);
  ASSERT_TRUE(HasBars(s.get()));
  ASSERT_EQ(s->Count, 2);
  EXPECT_EQ(s->Date[1], 39878.0);
  EXPECT_EQ(s->High[0], 2.0f);
  EXPECT_EQ(s->Volume[1], 200.0f);
  EXPECT_EQ(s->OpenInt[0], 7.0f);
  // An empty vector gives a series with Count 0 and null column pointers, which HasBars reports as
  // having no bars.
  BarSeriesPtr e = ToSeries({});
  EXPECT_FALSE(HasBars(e.get()));
  const double* date = e->Date;  // packed fields are read by value
  const float* openInt = e->OpenInt;
  EXPECT_EQ(e->Count, 0);
  EXPECT_EQ(date, nullptr);
  EXPECT_EQ(openInt, nullptr);
}

// Counts every call of the four request methods, so the dispatcher tests can tell which commands
// reached the source. GetBars throws when throwIt is set.
class CountingSource : public SourcePlugin {
 public:
  const SourceSpec& Spec() const override { return spec; }
  int Load() override { return 1; }
  CStringPtr TickerInfo(const TSourceRequest&) override { return ++calls, CStringPtr(MallocString("info")); }
  BarSeriesPtr GetBars(const TSourceRequest&) override {
    ++calls;
    if (throwIt) throw std::runtime_error("boom");
    return EmptySeries();
  }
  void Settings() override { ++calls; }
  TickerListPtr ListTickers(const char* p) override { return ++calls, TickerListPtr(NewTickerList({p})); }

  // Two platforms and two time frames, so FillSourceInfo must copy whole lists. Both flags are
  // true and come back as HasSettings 1 and CanListTickers 1.
  SourceSpec spec{"Test", {"History", "Other"}, {tfDay, tfWeek}, true, true};
  int calls = 0;
  bool throwIt = false;
};

// Unknown codes, and the commands that need an argument when given null, return null before
// reaching the source, so calls stays 0. A null source also returns null.
TEST(Dispatcher, UnknownCodesAndMissingArgumentsGiveNullAndDoNothing) {
  CountingSource src;
  for (int cmd : {0, 5, -1, 99}) EXPECT_EQ(DispatchSourceCommand(&src, cmd, &src), nullptr);
  EXPECT_EQ(DispatchSourceCommand(&src, scTickerInfo, nullptr), nullptr);
  EXPECT_EQ(DispatchSourceCommand(&src, scGetBars, nullptr), nullptr);
  EXPECT_EQ(DispatchSourceCommand(&src, scTickerList, nullptr), nullptr);
  EXPECT_EQ(src.calls, 0);
  EXPECT_EQ(DispatchSourceCommand(nullptr, scSettings, nullptr), nullptr);
}

// Each command reaches its own method once, which brings calls to 4. Each result comes back as a
// void pointer that the caller casts and hands to an owning pointer.
TEST(Dispatcher, RoutesTheFourCommandsAndSwallowsExceptions) {
  CountingSource src;
  TListRecord list{};
  char ticker[] = "X";
  TSourceRequest req{&list, ticker, 1, 0};
  CStringPtr info(static_cast<char*>(DispatchSourceCommand(&src, scTickerInfo, &req)));
  EXPECT_STREQ(info.get(), "info");
  BarSeriesPtr bars(static_cast<TBarSeries*>(DispatchSourceCommand(&src, scGetBars, &req)));
  EXPECT_NE(bars, nullptr);
  EXPECT_EQ(DispatchSourceCommand(&src, scSettings, nullptr), nullptr);
  char platform[] = "History";
  TickerListPtr list2(static_cast<TTickerList*>(DispatchSourceCommand(&src, scTickerList, platform)));
  EXPECT_EQ(TickerNames(list2.get()), std::vector<std::string>{"History"});
  EXPECT_EQ(src.calls, 4);
  // An exception thrown by the source does not leave the dispatcher; the command answers null
  // instead.
  src.throwIt = true;
  EXPECT_EQ(DispatchSourceCommand(&src, scGetBars, &req), nullptr);
}

TEST(FillSourceInfo, CopiesTheSpec) {
  CountingSource src;
  TSourceInfo info{};
  ASSERT_TRUE(FillSourceInfo(&info, src.spec));
  EXPECT_EQ(info.Kind, kSourceKind);
  EXPECT_STREQ(info.Name, "Test");
  ASSERT_EQ(info.PlatformCount, 2);
  EXPECT_STREQ(info.Platforms[1], "Other");
  ASSERT_EQ(info.TimeFrameCount, 2);
  EXPECT_EQ(info.TimeFrames[0], tfDay);
  EXPECT_EQ(info.HasSettings, 1);
  EXPECT_EQ(info.CanListTickers, 1);
  ReleaseInfoRecord(info);
}

}  // namespace
