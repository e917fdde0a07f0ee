// The data editor's engine with no display: the table model, its row
// operations, the price format, the cell readings, the grid's dates and the
// split.
#include <gtest/gtest.h>

#include <cmath>
#include <new>
#include <vector>

#include "app/engine/asked_bars.h"
#include "app/engine/regional_dates.h"
#include "app/tools/editor/bar_edit.h"
#include "app/tools/editor/bar_table_model.h"
#include "app/tools/editor/split.h"
#include "app/tools/editor/typed_number.h"
#include "plugin_api/date_helpers.h"
#include "tests/support/edit_store.h"

// Array allocations of this program can be made to run out: after
// arraysLeft more, every new[] fails until it is set back to -1. The forms
// that release them are replaced too, so that a checking allocator sees
// new[] and delete[] pair as they do without it.
namespace {
// Zero makes the next new[] throw, and a positive count is spent one per array. So arraysLeft = 2
// lets two arrays through and fails the third.
int arraysLeft = -1;
}  // namespace

// The count is tested before it is lowered, so only the call that finds zero throws. Memory comes
// from scalar new, which is why each delete[] below hands the block to scalar delete.
void* operator new[](std::size_t size) {
  if (arraysLeft == 0) throw std::bad_alloc();
  if (arraysLeft > 0) --arraysLeft;
  return ::operator new(size);
}
// Goes through the counting form, so nothrow array allocations run out at the same point; the
// bad_alloc becomes a null result.
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return operator new[](size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void operator delete[](void* p) noexcept { ::operator delete(p); }
// The size is not passed on, since the block came from scalar new, which took none.
void operator delete[](void* p, std::size_t) noexcept { ::operator delete(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { ::operator delete(p); }

namespace {

// Day, month, year with "/" and ":". Expected cell texts in this file, such as "31/12/1899
// 00:00:00", are in this form.
const RegionalDates kDmy{RegionalDates::Order::DayMonthYear, "/", ":"};

// A model over n bars dated 1..n (close = the date), in the DMY form.
struct ModelFixture {
  BarTableModel model{kDmy};
  explicit ModelFixture(int n) {
    EditBars bars;
    // Fields run date, open, high, low, close, volume, open interest. So bar k has close k, volume
    // 10 and open interest 7.
    for (int k = 1; k <= n; ++k) bars.push_back({double(k), 1, 1, 1, float(k), 10, 7});
    model.SetSeries(BarSeriesPtr(SeriesOf(bars)));
  }
  std::vector<double> Dates() const {
    std::vector<double> out;
    // Dates come from the series itself, not from cell text, so a check does not depend on how
    // dates are written.
    for (int i = 0; i < model.Count(); ++i) out.push_back(model.Series()->Date[i]);
    return out;
  }
  bool Edit(int row, int column, const QString& text) {
    // Goes in as a typed cell would, and the result says whether the text was taken.
    return model.setData(model.index(row, column), text, Qt::EditRole);
  }
};

}  // namespace

TEST(PriceFormat, FollowsTheLastCloseWithStrictThresholds) {
  struct Case {
    float close;
    int decimals;
  } cases[] = {{0.05f, 6}, {0.1f, 5},   {0.11f, 5},  {1.0f, 5}, {1.5f, 4},  {50.0f, 4},
               {50.5f, 3}, {100.0f, 3}, {100.5f, 2}, {0.0f, 6}, {-5.0f, 6}, {NAN, 6}};
  // Each threshold belongs to the band below it: 1.0 gives five decimals but 1.5 four, 50 gives
  // four but 50.5 three, and 100 gives three but 100.5 two. Zero, negatives and NaN fall to six.
  for (const Case& c : cases) EXPECT_EQ(PriceDecimals(c.close), c.decimals) << c.close;
}

TEST(PriceFormat, OnlyTheLastBarDecidesForEveryRow) {
  BarTableModel model(kDmy);
  // The last close, 120, is over 100, so two decimals hold for row 0 too, though its own close of
  // 0.5 would have given five.
  model.SetSeries(BarSeriesPtr(SeriesOf({{1, 0.5f, 0.5f, 0.5f, 0.5f, 1234.5f, 3}, {2, 1, 1, 1, 120, 1, 0}})));
  EXPECT_EQ(model.CellText(0, BarTableModel::OpenColumn), "0.50");
  // Open interest takes the price decimals as well, while volume, below, shows none.
  EXPECT_EQ(model.CellText(0, BarTableModel::OpenIntColumn), "3.00");
  // "%.0f" rounds an exact tie to even.
  EXPECT_EQ(model.CellText(0, BarTableModel::VolumeColumn), "1234");
}

TEST(BarTableModel, ShowsIndexDateAndTitles) {
  ModelFixture f(5);
  EXPECT_EQ(f.model.rowCount(), 5);
  EXPECT_EQ(f.model.columnCount(), 8);
  // The index column counts rows from zero and has nothing to do with the dates, which start at 1.
  EXPECT_EQ(f.model.CellText(0, BarTableModel::IndexColumn), "0");
  EXPECT_EQ(f.model.CellText(4, BarTableModel::IndexColumn), "4");
  EXPECT_EQ(f.model.headerData(0, Qt::Horizontal).toString(), "№");
  EXPECT_EQ(f.model.headerData(7, Qt::Horizontal).toString(), "OP_INT");
  // Date 0 is shown as 30/12/1899, so date 1, one day later, reads 31/12/1899.
  EXPECT_EQ(f.model.CellText(0, BarTableModel::DateColumn), "31/12/1899 00:00:00");
  // Column 0, the index, is read-only; the date column takes typing.
  EXPECT_FALSE(f.model.flags(f.model.index(0, 0)) & Qt::ItemIsEditable);
  EXPECT_TRUE(f.model.flags(f.model.index(0, 1)) & Qt::ItemIsEditable);
}

TEST(BarTableModel, RowOperationsOnFirstMiddleAndLastRow) {
  enum Op { Add, Ins, Del, Trunc };
  struct Case {
    Op op;
    int row;
    std::vector<double> dates;
  } cases[] = {
      {Add, 0, {1, 0, 2, 3}}, {Add, 1, {1, 2, 0, 3}}, {Add, 2, {1, 2, 3, 0}}, {Ins, 0, {0, 1, 2, 3}},
      {Ins, 1, {1, 0, 2, 3}}, {Ins, 2, {1, 2, 0, 3}}, {Del, 0, {2, 3}},       {Del, 1, {1, 3}},
      {Del, 2, {1, 2}},       {Trunc, 0, {1}},        {Trunc, 1, {1, 2}},     {Trunc, 2, {1, 2, 3}},
  };
  // Add puts the zero bar after the row, Insert puts it before, Delete removes the row, and
  // Truncate keeps rows up to and including it. On dates 1, 2, 3, Add(1) gives 1, 2, 0, 3 and
  // Truncate(1) gives 1, 2.
  for (const Case& c : cases) {
    ModelFixture f(3);
    switch (c.op) {
      case Add:
        f.model.Add(c.row);
        break;
      case Ins:
        f.model.Insert(c.row);
        break;
      case Del:
        f.model.Delete(c.row);
        break;
      case Trunc:
        f.model.Truncate(c.row);
        break;
    }
    EXPECT_EQ(f.Dates(), c.dates) << "op " << c.op << " row " << c.row;
    // The view's row count and the series' own count must agree after each operation.
    EXPECT_EQ(f.model.rowCount(), static_cast<int>(c.dates.size()));
    EXPECT_EQ(f.model.Series()->Count, static_cast<int>(c.dates.size()));
    // Every other column moved with the dates: close was the date.
    for (int i = 0; i < f.model.Count(); ++i) EXPECT_EQ(f.model.Series()->Close[i], c.dates[i]);
  }
}

// Many row operations in a row, past the room the first insert reserves and
// the room after it, against a plain vector doing the same.
TEST(BarTableModel, LongRunsOfRowOperationsKeepEveryBarInItsPlace) {
  ModelFixture f(3);
  std::vector<double> expected = f.Dates();
  unsigned seed = 12345;
  // A fixed-seed linear congruential step, so the 400 steps are the same on every run; bits from
  // 16 up are taken.
  auto next = [&seed](unsigned n) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 16) % n);
  };
  for (int step = 0; step < 400; ++step) {
    // The row always lies inside the series, which never empties, since Delete keeps the only bar.
    const int row = next(static_cast<unsigned>(expected.size()));
    // Add and Insert each get three chances in eight, Delete and an edit one each, so the series
    // grows overall, which the check for more than 200 bars below relies on.
    switch (next(8)) {
      case 0:
      case 1:
      case 2:
        f.model.Add(row);
        expected.insert(expected.begin() + row + 1, 0);
        break;
      case 3:
      case 4:
      case 5:
        f.model.Insert(row);
        expected.insert(expected.begin() + row, 0);
        break;
      case 6:
        f.model.Delete(row);
        // The model refuses to delete the only bar, and the vector does the same.
        if (expected.size() > 1) expected.erase(expected.begin() + row);
        break;
      default:
        // A new date on the bar, so that every bar can be told apart.
        ASSERT_TRUE(f.Edit(row, BarTableModel::DateColumn, GridDateText(1000 + step, kDmy)));
        ASSERT_TRUE(f.Edit(row, BarTableModel::CloseColumn, QString::number(1000 + step)));
        expected[row] = 1000 + step;
    }
    ASSERT_EQ(f.Dates(), expected) << "step " << step;
  }
  ASSERT_GT(expected.size(), 200u);
  for (int i = 0; i < f.model.Count(); ++i)
    if (expected[i] >= 1000) {
      EXPECT_EQ(f.model.Series()->Close[i], expected[i]) << i;
    }
}

TEST(BarEdit, InsertsAfterTheFirstMoveBarsInPlace) {
  EditBars bars{{1, 1, 1, 1, 1, 1, 1}, {2, 2, 2, 2, 2, 2, 2}};
  BarSeriesPtr s(SeriesOf(bars));
  // Capacity starts equal to the count, so the first insert has to make room, RoomFor(2) bars in
  // all.
  int capacity = s->Count;
  InsertZeroBar(*s, 1, capacity);
  EXPECT_EQ(capacity, RoomFor(2));
  const double* date = s->Date;
  const float* volume = s->Volume;
  // After the first insert three bars are held, and RoomFor(2) - 3 more fill the room exactly. So
  // the column pointers must stay where they were.
  for (int k = 0; k < RoomFor(2) - 3; ++k) InsertZeroBar(*s, 0, capacity);
  EXPECT_EQ(s->Count, RoomFor(2));
  // (The record is packed: its pointers are read into locals first.)
  const double* dateNow = s->Date;
  const float* volumeNow = s->Volume;
  EXPECT_EQ(dateNow, date);
  EXPECT_EQ(volumeNow, volume);
  // Every insert went to row 0, so the second original bar, date 2, has been pushed to the end
  // with its open interest.
  EXPECT_EQ(s->Date[s->Count - 1], 2);
  EXPECT_EQ(s->OpenInt[s->Count - 1], 2);
  // Full: the next one makes room again.
  InsertZeroBar(*s, s->Count, capacity);
  EXPECT_EQ(capacity, RoomFor(RoomFor(2)));
  EXPECT_EQ(s->Date[s->Count - 2], 2);
  EXPECT_EQ(s->Date[s->Count - 1], 0);
}

// Memory for the room running out at each of the seven columns in turn: the
// series keeps every bar and its capacity, and the next insert, with memory
// again, does what it would have done.
TEST(BarEdit, AnInsertWithNoMemoryForTheRoomLeavesTheSeriesAsItWas) {
  const EditBars bars{{1, 2, 3, 4, 5, 6, 7}, {8, 9, 10, 11, 12, 13, 14}, {15, 16, 17, 18, 19, 20, 21}};
  // The series has seven columns. arraysLeft = widened lets that many new arrays through and fails
  // the next, so each column in turn is the one that runs out.
  for (int widened = 0; widened < 7; ++widened) {
    BarSeriesPtr s(SeriesOf(bars));
    int capacity = s->Count;
    arraysLeft = widened;
    EXPECT_THROW(InsertZeroBar(*s, 1, capacity), std::bad_alloc) << widened;
    arraysLeft = -1;
    // The failed insert left the capacity at the three bars it started with.
    EXPECT_EQ(capacity, 3) << widened;
    EXPECT_EQ(BarsOf(*s), bars) << widened;
    // With memory back, the same insert adds a zero bar at row 1 and grows the room to RoomFor(3).
    InsertZeroBar(*s, 1, capacity);
    EditBars expected = bars;
    expected.insert(expected.begin() + 1, EditBars::value_type{});
    EXPECT_EQ(BarsOf(*s), expected) << widened;
    EXPECT_EQ(capacity, RoomFor(3)) << widened;
  }
}

TEST(BarTableModel, ZeroBarIsZeroEverywhereAndDeleteKeepsTheOnlyBar) {
  ModelFixture f(1);
  // Deleting the only bar still leaves one bar.
  f.model.Delete(0);
  EXPECT_EQ(f.model.Count(), 1);
  // Add(0) on a single bar appends the zero bar at row 1.
  f.model.Add(0);
  const TBarSeries& s = *f.model.Series();
  EXPECT_EQ(s.Date[1], 0);
  EXPECT_EQ(s.Open[1] + s.High[1] + s.Low[1] + s.Close[1] + s.Volume[1] + s.OpenInt[1], 0);
  EXPECT_EQ(f.model.CellText(1, BarTableModel::DateColumn), "30/12/1899 00:00:00");
  // The zero close is now the last one: the grid is filled again with six decimals.
  EXPECT_EQ(f.model.Decimals(), 6);
}

TEST(BarTableModel, AnAddedBarIsUndatedUntilADateIsTyped) {
  ModelFixture f(3);
  // -1 means every bar has a date; otherwise the result is the index of the first zero-date bar,
  // here row 2 after Add(1).
  EXPECT_EQ(FirstUndatedBar(*f.model.Series()), -1);
  f.model.Add(1);
  EXPECT_EQ(FirstUndatedBar(*f.model.Series()), 2);
  f.Edit(2, BarTableModel::DateColumn, "02/01/1900");
  EXPECT_EQ(FirstUndatedBar(*f.model.Series()), -1);
}

// Which bars a series may not be written with, as the stores keep times: to
// the second, oldest first, one bar to a time.
TEST(BarEdit, DateOrderFaultsAreFoundAsTheStoresKeepTimes) {
  // Dates count days, so a second is 1/86400 of one. Times are compared after rounding to the
  // nearest second: 0.6 s and 1.4 s both become 1 s and clash, while 0.4 s and 0.6 s become 0 s
  // and 1 s and pass.
  const double s = 1.0 / 86400;  // a second
  const struct {
    const char* name;
    std::vector<double> dates;
    DateOrderFault::Kind kind;
    int first, second;
  } cases[] = {
      {"in order", {1, 2, 3, 4}, DateOrderFault::None, -1, -1},
      {"next-to-last moved past the last", {1, 2, 5, 4}, DateOrderFault::OutOfOrder, 2, 3},
      {"first of several descents", {1, 3, 2, 5, 4}, DateOrderFault::OutOfOrder, 1, 2},
      {"two at one time", {1, 2, 2, 3}, DateOrderFault::SameTime, 1, 2},
      {"at one time far apart, out of order", {1, 3, 2, 1 + 0.2 * s}, DateOrderFault::SameTime, 0, 3},
      {"within a second, one stored second", {1 + 0.6 * s, 1 + 1.4 * s}, DateOrderFault::SameTime, 0, 1},
      {"within a second, two stored seconds", {1 + 0.4 * s, 1 + 0.6 * s}, DateOrderFault::None, -1, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EditBars bars;
    for (double d : c.dates) bars.push_back({d, 1, 1, 1, 1, 1, 1});
    const BarSeriesPtr series(SeriesOf(bars));
    // With no fault, both indexes are -1. A clash of times is reported ahead of a descent, even
    // one that comes earlier: bars 0 and 3 are named, not the drop from 3 to 2.
    const DateOrderFault f = FindDateOrderFault(*series);
    EXPECT_EQ(f.kind, c.kind);
    EXPECT_EQ(f.first, c.first);
    EXPECT_EQ(f.second, c.second);
  }
}

// Sorting moves whole bars.
TEST(BarEdit, SortedByDateMovesWholeBars) {
  const EditBars bars = {{3, 1, 2, 3, 4, 5, 6}, {1, 7, 8, 9, 10, 11, 12}, {2, 13, 14, 15, 16, 17, 18}};
  const BarSeriesPtr series(SeriesOf(bars));
  // Each bar has its own prices, so the result shows every column went along with its date.
  EXPECT_EQ(BarsOf(*SortedByDate(*series)), (EditBars{bars[1], bars[2], bars[0]}));
}

TEST(BarTableModel, RowOperationsOutsideTheSeriesDoNothing) {
  ModelFixture f(2);
  // The valid rows are 0 and 1, so each of these calls names a row outside the series.
  f.model.Add(2);
  f.model.Insert(-1);
  f.model.Delete(5);
  f.model.Truncate(2);
  EXPECT_EQ(f.Dates(), (std::vector<double>{1, 2}));
}

TEST(TypedNumber, TheLocalesPointAndGroupsOrAPoint) {
  // The Russian locale writes a decimal comma and groups thousands with a space; the US one uses a
  // point and groups with a comma.
  const QLocale ru(QLocale::Russian, QLocale::Russia), en(QLocale::English, QLocale::UnitedStates);
  const QString nbsp(QChar(0x00A0));
  struct Case {
    const QLocale& locale;
    QString text;
    std::optional<double> value;
  } cases[] = {
      {ru, "12,5", 12.5},
      {ru, "12.5", 12.5},
      {ru, "1 000", 1000},
      {ru, "1" + nbsp + "000,25", 1000.25},
      {ru, " -3,5e1 ", -35},
      {ru, ",5", 0.5},
      {ru, "7,", 7},
      {ru, "12 345 678", 12345678},
      {ru, "1e39", 1e39},
      {en, "1,000.5", 1000.5},
      {en, "12.5", 12.5},
      {en, "+2", 2},
      {ru, "abc", std::nullopt},
      {ru, "", std::nullopt},
      {ru, "12a", std::nullopt},
      {ru, "1 00", std::nullopt},
      {ru, "1000 000", std::nullopt},
      {ru, "1,5,5", std::nullopt},
      {ru, "+2e", std::nullopt},
      {ru, "inf", std::nullopt},
      {en, "1,5", std::nullopt},
      {ru, ",", std::nullopt},
      {ru, "1e999", std::nullopt},
      {ru, "- 1", std::nullopt},
  };
  // The locale's decimal mark or a point is taken. Groups must have three digits, so "1 00" and
  // "1000 000" fail. Spaces may surround the number but not follow the sign, and an exponent needs
  // digits. "1e39" passes, while "1e999", out of double range, and "inf" fail. In US English "1,5"
  // fails, the comma there being the group mark.
  for (const Case& c : cases) EXPECT_EQ(ReadTypedNumber(c.text, c.locale), c.value) << c.text.toStdString();
}

TEST(BarTableModel, NumberCellsTakeOnlyWholeNumbersAndSaySoOtherwise) {
  struct Case {
    const char* text;
    float value;  // 1, the bar's high, when the text is refused
    bool taken;
  } cases[] = {{"12,5", 12.5f, true}, {"1 000", 1000, true}, {"12.5", 12.5f, true},    {"abc", 1, false},
               {"", 1, false},        {"12a", 1, false},     {"1e39", INFINITY, true}, {"1e999", 1, false}};
  for (const Case& c : cases) {
    // The Russian locale given here decides how typed text is read.
    BarTableModel model(kDmy, QLocale(QLocale::Russian, QLocale::Russia));
    EditBars bars{{1, 1, 1, 1, 1, 10, 7}};
    model.SetSeries(BarSeriesPtr(SeriesOf(bars)));
    QStringList told;
    // Each refused text comes here once, in a message that quotes it.
    model.refused = [&](const QString& m) { told << m; };
    // "1e39" reads as a double but is beyond the float range, so the high becomes infinity.
    // "1e999" already fails as a double and is refused.
    EXPECT_EQ(model.setData(model.index(0, BarTableModel::HighColumn), c.text, Qt::EditRole), c.taken)
        << c.text;
    EXPECT_EQ(model.Series()->High[0], c.value) << c.text;
    EXPECT_EQ(told.size(), c.taken ? 0 : 1) << c.text;
    if (!c.taken) {
      EXPECT_TRUE(told.value(0).contains(QString::fromUtf8(c.text))) << told.value(0).toStdString();
    }
  }
  // Every number column reads the same way.
  ModelFixture f(1);
  // Open through open interest are the six number columns, all read by the same rules.
  for (int column = BarTableModel::OpenColumn; column <= BarTableModel::OpenIntColumn; ++column) {
    EXPECT_TRUE(f.Edit(0, column, "1500.5")) << column;
    EXPECT_FALSE(f.Edit(0, column, "15x")) << column;
  }
  EXPECT_EQ(f.model.Series()->Volume[0], 1500.5f);
  EXPECT_EQ(f.model.Series()->OpenInt[0], 1500.5f);
  // The stored volume keeps its half, while the cell shows it with no decimals.
  EXPECT_EQ(f.model.CellText(0, BarTableModel::VolumeColumn), "1500");
}

TEST(BarTableModel, DateThatDoesNotReadKeepsTheDateAndShowsIt) {
  ModelFixture f(2);
  EXPECT_TRUE(f.Edit(0, BarTableModel::DateColumn, "27/03/2009 16:00:15"));
  // A full date with seconds is taken and stored as the day number plus its time.
  EXPECT_EQ(f.model.Series()->Date[0], EncodeDateTime(2009, 3, 27, 16, 0, 15));
  QStringList told;
  f.model.refused = [&](const QString& m) { told << m; };
  // A day that does not exist is refused just like text that is no date, and each refusal is
  // reported once.
  EXPECT_FALSE(f.Edit(0, BarTableModel::DateColumn, "31/02/2009"));
  EXPECT_FALSE(f.Edit(0, BarTableModel::DateColumn, "yesterday"));
  EXPECT_EQ(told.size(), 2);
  EXPECT_TRUE(told.value(1).contains("yesterday"));
  // The cell still shows the date of the first, accepted edit.
  EXPECT_EQ(f.model.CellText(0, BarTableModel::DateColumn), "27/03/2009 16:00:15");
  // The index column is not edited.
  EXPECT_FALSE(f.Edit(0, BarTableModel::IndexColumn, "9"));
}

TEST(BarTableModel, AnEditKeepsThePriceFormatAsTheGridIsNotFilledAgain) {
  ModelFixture f(2);  // last close 2: four decimals
  ASSERT_EQ(f.model.Decimals(), 4);
  // A close of 500 would call for two decimals if the format were worked out again.
  f.Edit(1, BarTableModel::CloseColumn, "500");
  EXPECT_EQ(f.model.Decimals(), 4);
  f.model.Truncate(0);  // last close now 1, but Trunc does not fill again
  EXPECT_EQ(f.model.Decimals(), 4);
  f.model.Insert(0);  // fills again: last close 1
  EXPECT_EQ(f.model.Decimals(), 5);
}

TEST(BarTableModel, TakeSeriesEmptiesTheModel) {
  ModelFixture f(3);
  // The whole series leaves the model, and the model keeps no rows of it.
  BarSeriesPtr bars = f.model.TakeSeries();
  ASSERT_TRUE(bars);
  EXPECT_EQ(bars->Count, 3);
  EXPECT_EQ(f.model.rowCount(), 0);
  // A row the model no longer has gives empty text.
  EXPECT_EQ(f.model.CellText(0, 1), "");
}

TEST(RegionalDates, OrderAndSeparatorsFromTheLocale) {
  struct Case {
    QLocale::Language language;
    QLocale::Territory territory;
    RegionalDates::Order order;
    const char* dateSep;
    const char* timeSep;
  } cases[] = {
      {QLocale::Russian, QLocale::Russia, RegionalDates::Order::DayMonthYear, ".", ":"},
      {QLocale::English, QLocale::UnitedStates, RegionalDates::Order::MonthDayYear, "/", ":"},
      {QLocale::Swedish, QLocale::Sweden, RegionalDates::Order::YearMonthDay, "-", ":"},
      {QLocale::German, QLocale::Germany, RegionalDates::Order::DayMonthYear, ".", ":"},
      {QLocale::Finnish, QLocale::Finland, RegionalDates::Order::DayMonthYear, ".", "."},
  };
  for (const Case& c : cases) {
    // The order and both separators come from the locale; Finnish separates the time with a point
    // as well.
    const RegionalDates r = RegionalDates::FromLocale(QLocale(c.language, c.territory));
    EXPECT_EQ(r.order, c.order) << c.language;
    EXPECT_EQ(r.dateSeparator, c.dateSep) << c.language;
    EXPECT_EQ(r.timeSeparator, c.timeSep) << c.language;
  }
}

TEST(RegionalDates, ReadsLeniently) {
  const RegionalDates mdy{RegionalDates::Order::MonthDayYear, "/", ":"};
  const RegionalDates ymd{RegionalDates::Order::YearMonthDay, "-", ":"};
  const RegionalDates ru{RegionalDates::Order::DayMonthYear, ".", ":"};
  // Noon is half a day after midnight, since dates count days.
  const TDateTime day = EncodeDate(2009, 3, 27);
  const TDateTime noon = day + 0.5;
  struct Case {
    const RegionalDates& r;
    const char* text;
    std::optional<TDateTime> value;
  } cases[] = {
      {kDmy, "27/03/2009 12:00:00", noon},
      {kDmy, "  27/3/2009   12:00 ", noon},
      {kDmy, "27.03.2009", day},
      {kDmy, "27-03-09", day},
      {kDmy, "1/1/70", EncodeDate(1970, 1, 1)},
      {kDmy, "1/1/69", EncodeDate(2069, 1, 1)},
      {kDmy, "30/12/1899 00:00:00", 0.0},
      {ru, "27.03.2009 12:00:00", noon},
      {ru, "27 . 03 . 2009", day},
      {mdy, "03/27/2009 12:00", noon},
      {mdy, "27/03/2009", std::nullopt},
      {ymd, "2009-03-27 12:00:00", noon},
      {ymd, "2009/3/27", day},
      {kDmy, "", std::nullopt},
      {kDmy, "27/03", std::nullopt},
      {kDmy, "31/02/2009", std::nullopt},
      {kDmy, "27/03/2009 24:00", std::nullopt},
      {kDmy, "27/03/2009 12", std::nullopt},
      {kDmy, "27/03/2009 12:60", std::nullopt},
      {kDmy, "27/03/2009 12:00:00:00", std::nullopt},
      {kDmy, "27/03/2009x", std::nullopt},
      {kDmy, "27/03/20090", std::nullopt},
      {kDmy, "27,03,2009", std::nullopt},
      {kDmy, "12.5", std::nullopt},
      {kDmy, "27/03/0000", std::nullopt},
  };
  for (const Case& c : cases) {
    // Any of "/", "." or "-" separates the date, whatever the form's own mark, and spaces between
    // parts are allowed. Seconds may be left out but minutes may not. Year 70 reads as 1970 and 69
    // as 2069. A day, month, hour or minute out of range, year 0000, a comma, or trailing text is
    // refused; "27/03/2009" fails month-first because there is no month 27.
    const std::optional<TDateTime> got = ParseGridDate(QString::fromUtf8(c.text), c.r);
    EXPECT_EQ(got.has_value(), c.value.has_value()) << c.text;
    if (got && c.value) {
      EXPECT_DOUBLE_EQ(*got, *c.value) << c.text;
    }
  }
}

TEST(RegionalDates, WhatTheGridShowsReadsBackInEveryOrder) {
  const TDateTime t = EncodeDateTime(2009, 3, 5, 7, 8, 9);
  struct Case {
    RegionalDates r;
    const char* text;
  } cases[] = {
      {kDmy, "05/03/2009 07:08:09"},
      {{RegionalDates::Order::MonthDayYear, "/", ":"}, "03/05/2009 07:08:09"},
      {{RegionalDates::Order::YearMonthDay, "-", "."}, "2009-03-05 07.08.09"},
  };
  for (const Case& c : cases) {
    // Each form writes two-digit parts with its own separators, and reading that text back gives
    // exactly the same date.
    EXPECT_EQ(GridDateText(t, c.r), c.text);
    EXPECT_EQ(ParseGridDate(GridDateText(t, c.r), c.r), t) << c.text;
  }
  // A date before 1899-12-30 keeps its time of day.
  const TDateTime old = EncodeDateTime(1850, 6, 1, 18, 0, 0);
  EXPECT_EQ(ParseGridDate(GridDateText(old, kDmy), kDmy), old);
  // NaN has no date and shows as empty text.
  EXPECT_EQ(GridDateText(NAN, kDmy), "");
}

// Every date the program shows, in the forms of the tree, the download log
// and the clock, for locales injected as the user's.
TEST(RegionalDates, EveryFormFollowsTheLocalesOrderAndSeparators) {
  const TDateTime t = EncodeDateTime(2009, 3, 5, 7, 8, 9);
  struct Case {
    QLocale locale;
    const char* range;
    const char* day;
    const char* clock;
  } cases[] = {
      {QLocale(QLocale::Russian, QLocale::Russia), "05.03.09 07:08", "05.03.2009", "07:08:09 05.03.09"},
      {QLocale(QLocale::English, QLocale::UnitedStates), "03/05/09 07:08", "03/05/2009", "07:08:09 03/05/09"},
      {QLocale(QLocale::Swedish, QLocale::Sweden), "09-03-05 07:08", "2009-03-05", "07:08:09 09-03-05"},
      {QLocale(QLocale::Finnish, QLocale::Finland), "05.03.09 07.08", "05.03.2009", "07.08.09 05.03.09"},
      {QLocale::c(), "05/03/09 07:08", "05/03/2009", "07:08:09 05/03/09"},
  };
  for (const Case& c : cases) {
    // The range form has a two-digit year and minutes, the day form a four-digit year and no time,
    // and the clock puts the time with seconds before a two-digit-year date. The C locale comes
    // out as day, month, year with "/".
    const RegionalDates r = RegionalDates::FromLocale(c.locale);
    EXPECT_EQ(DateTimeText(t, r, kRangeDateForm), c.range) << c.locale.name().toStdString();
    EXPECT_EQ(DateTimeText(t, r, kDayDateForm), c.day) << c.locale.name().toStdString();
    EXPECT_EQ(DateTimeText(t, r, kClockDateForm), c.clock) << c.locale.name().toStdString();
  }
  EXPECT_EQ(DateTimeText(NAN, kDmy, kRangeDateForm), "");
}

TEST(Split, ApplyTable) {
  const TDateTime splitAt = 39899.66684659724;  // 27.03.2009 16:00:15.546
  const TDateTime day = EncodeDate(2009, 3, 27);
  // Bars: the day before, the split day at 00:00, at 16:00:15, at 16:00:16, the day after.
  const EditBars bars = {
      {day - 1, 30, 32, 28, 30, 1000, 50},
      {day, 30, 32, 28, 30, 1000, 50},
      {day + (16 * 3600 + 15) / 86400.0, 30, 32, 28, 30, 1000, 50},
      {day + (16 * 3600 + 16) / 86400.0, 30, 32, 28, 30, 1000, 50},
      {day + 1, 30, 32, 28, 30, 1000, 50},
  };
  // Fields are date, open, high, low, close, volume and open interest. A 1 for 2 split halves the
  // four prices: 30 becomes 15 and 32 becomes 16.
  const EditBar halved = {0, 15, 16, 14, 15, 1000, 50};
  const EditBar halvedWithVolume = {0, 15, 16, 14, 15, 500, 50};
  const EditBar same = {0, 30, 32, 28, 30, 1000, 50};
  const EditBar volumeOnly = {0, 30, 32, 28, 30, 500, 50};
  // High and low are expected as products with the float 1/3, 32 × (1/3) and 28 × (1/3), not as
  // exact thirds; open and close 30 give 10.
  const EditBar third = {0, 10, 32.0f * (1.0f / 3.0f), 28.0f * (1.0f / 3.0f), 10, 1000, 50};
  struct Case {
    const char* name;
    SplitParams p;
    EditBar adjusted;  // what the first three bars become
  } cases[] = {
      {"1 for 2", {splitAt, false, 1, 2, 1, 2}, halved},
      {"1 for 2 with volumes", {splitAt, true, 1, 2, 1, 2}, halvedWithVolume},
      {"2 for 2", {splitAt, false, 2, 2, 1, 2}, same},
      {"0 for 2", {splitAt, false, 0, 2, 1, 2}, same},
      {"2 for 0", {splitAt, false, 2, 0, 1, 2}, same},
      {"2 for 2, volumes 1 for 2", {splitAt, true, 2, 2, 1, 2}, volumeOnly},
      {"volumes 2 for 2", {splitAt, true, 1, 2, 2, 2}, halved},
      {"1 for 3", {splitAt, false, 1, 3, 1, 2}, third},
      // Nothing that is not a finite positive ratio reaches the bars.
      {"nan for 2", {splitAt, false, NAN, 2, 1, 2}, same},
      {"1 for inf", {splitAt, false, 1, INFINITY, 1, 2}, same},
      {"-inf for 2", {splitAt, false, -INFINITY, 2, 1, 2}, same},
      {"-1 for 2", {splitAt, false, -1, 2, 1, 2}, same},
      {"3e38 for 1e-38", {splitAt, false, 3e38f, 1e-38f, 1, 2}, same},
      {"1 for 2, volumes 1 for nan", {splitAt, true, 1, 2, 1, NAN}, halved},
      {"1 for 2, volumes inf for 1", {splitAt, true, 1, 2, INFINITY, 1}, halved},
  };
  // SplitParams run date, the volume flag, price numerator and denominator, then volume numerator
  // and denominator. Prices scale by numerator over denominator, so 2 for 2 leaves them as they
  // are, and volumes change only with the flag set.
  for (const Case& c : cases) {
    BarSeriesPtr s(SeriesOf(bars));
    ApplySplit(*s, c.p);
    const EditBars got = BarsOf(*s);
    for (int i = 0; i < 5; ++i) {
      // The split moment is 16:00:15.546 on the 27th. The first three bars, up to 16:00:15, lie
      // before it and change; the bar at 16:00:16 and the next day's bar stay.
      EditBar want = i < 3 ? c.adjusted : same;
      want.date = bars[i].date;
      EXPECT_EQ(got[i], want) << c.name << " bar " << i;
    }
  }
}

TEST(Split, TheModelRefreshesWithoutChangingItsRows) {
  ModelFixture f(3);  // closes 1, 2, 3; last close 3: four decimals
  // Date 10 is after all three bars, dated 1 to 3, so each close is multiplied by 200: 3 becomes
  // 600.
  f.model.Split({10, false, 200, 1, 1, 1});
  EXPECT_EQ(f.model.rowCount(), 3);
  EXPECT_EQ(f.model.Series()->Close[2], 600);
  // A last close of 600 is over 100, so the grid is filled again with two decimals.
  EXPECT_EQ(f.model.Decimals(), 2);
}
