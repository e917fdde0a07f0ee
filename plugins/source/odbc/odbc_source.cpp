#include "odbc_source.h"

#include <sqlext.h>

#include <algorithm>
#include <array>

#include "bars.h"
#include "date_helpers.h"
#include "encoding.h"
#include "ini_file.h"
#include "mbapi_helpers.h"
#include "numbers.h"
#include "odbc_client.h"
#include "odbc_table.h"

namespace odbc {

namespace {

enum class Kind { Text, Timestamp, Number };

Kind KindOf(std::size_t param) {
  return param == kTicker ? Kind::Text : param == kDate ? Kind::Timestamp : Kind::Number;
}

// The parameters' columns in the result; empty when a column is missing or
// one column would be read as two kinds of value.
std::optional<std::array<int, kParamCount>> LocateColumns(const std::vector<std::string>& names,
                                                          const Columns& columns) {
  std::array<int, kParamCount> at{};
  for (std::size_t p = 0; p < kParamCount; ++p) {
    at[p] = FindColumn(names, columns[p]);
    if (at[p] == 0) return std::nullopt;
    for (std::size_t q = 0; q < p; ++q)
      if (at[q] == at[p] && KindOf(q) != KindOf(p)) return std::nullopt;
  }
  return at;
}

// A timestamp as a TDateTime to the whole second; 0 for no date.
TDateTime DateOf(const SQL_TIMESTAMP_STRUCT& ts) {
  if (!IsValidDate(ts.year, ts.month, ts.day) || !IsValidTime(ts.hour, ts.minute, ts.second))
    return 0;
  return TruncDateTimeToSecond(
      EncodeDateTime(ts.year, ts.month, ts.day, ts.hour, ts.minute, ts.second));
}

// One row's values, read column by column in ascending order, each column
// once (drivers need not allow more).
struct Row {
  std::optional<std::string> ticker;
  std::optional<SQL_TIMESTAMP_STRUCT> date;
  std::array<std::optional<double>, kParamCount> numbers;
};

// The bar of the first row whose ticker column holds entry exactly; nullopt
// when there is none or it cannot be read whole.
std::optional<Bar> ReadBar(const Connection& conn, const std::string& sql, const Columns& columns,
                           const std::string& entry) {
  {
    // A driver may describe a statement by the schema it knew before the
    // table was rebuilt elsewhere while the rows already come in the new
    // column order (SQLite does); a statement run first brings it up to
    // date, so that no column is read as another.
    Statement refresh(conn);
    refresh.ExecDirect(sql + " WHERE 1=0");
  }
  Statement st(conn);
  st.ExecDirect(sql);
  const auto at = LocateColumns(st.ColumnNames(), columns);
  if (!at) return std::nullopt;
  std::vector<int> order(at->begin(), at->end());
  std::sort(order.begin(), order.end());
  order.erase(std::unique(order.begin(), order.end()), order.end());

  while (st.Fetch()) {
    Row row;
    bool other = false;
    for (int column : order) {
      const auto c = static_cast<SQLUSMALLINT>(column);
      if (column == (*at)[kTicker]) {
        row.ticker = st.GetText(c);
        if (row.ticker != entry) {
          other = true;  // not this row: its later columns need not be read
          break;
        }
      } else if (column == (*at)[kDate]) {
        row.date = st.GetTimestamp(c);
      } else {
        const std::optional<double> value = st.GetDouble(c);
        for (std::size_t p = kOpen; p < kParamCount; ++p)
          if ((*at)[p] == column) row.numbers[p] = value;
      }
    }
    if (other) continue;
    if (!row.date) return std::nullopt;
    for (std::size_t p = kOpen; p < kParamCount; ++p)
      if (!row.numbers[p]) return std::nullopt;
    Bar bar;
    bar.date = DateOf(*row.date);
    if (bar.date == 0) return std::nullopt;  // a bar dated 0 would wipe the stored history
    bar.open = NarrowToFloat(*row.numbers[kOpen]);
    bar.high = NarrowToFloat(*row.numbers[kHigh]);
    bar.low = NarrowToFloat(*row.numbers[kLow]);
    const double close = *row.numbers[kClose];
    bar.close = NarrowToFloat(close);
    bar.volume = close == 0 ? 0.0f : NarrowToFloat(*row.numbers[kVolume] / close);
    return bar;
  }
  return std::nullopt;
}

}  // namespace

OdbcSource::OdbcSource(std::string baseDir) : baseDir_(std::move(baseDir)) {}

OdbcSource::~OdbcSource() = default;

const SourceSpec& OdbcSource::Spec() const {
  static const SourceSpec spec{"ODBC Source", {"History"}, {tfDay}, true, true};
  return spec;
}

std::string OdbcSource::SettingsPath() const { return baseDir_ + kSettingsFile; }

int OdbcSource::Load() {
  std::lock_guard lock(mu_);
  settings_ = ReadSettings(IniFile(SettingsPath()));
  // Whatever fails here leaves the source with the tickers read so far.
  try {
    env_ = std::make_unique<Environment>();
    if (settings_.connectString.empty()) return 1;
    conn_ = std::make_unique<Connection>(*env_, settings_.connectString);
    selectSql_ = SelectAllSql(*conn_, settings_.table).value_or("");
    if (selectSql_.empty()) return 1;
    Statement st(*conn_);
    st.ExecDirect(selectSql_);
    const int column = FindColumn(st.ColumnNames(), settings_.columns[kTicker]);
    if (column == 0) return 1;
    while (st.Fetch())
      if (std::optional<std::string> ticker = st.GetText(static_cast<SQLUSMALLINT>(column)))
        tickers_.push_back(std::move(*ticker));
  } catch (const std::exception&) {
  }
  return 1;
}

OdbcSource::Match OdbcSource::MatchTicker(std::string_view ticker) const {
  auto inList = [this](std::string_view name) -> std::optional<std::string> {
    for (const std::string& t : tickers_)
      if (SameTextCi(t, name)) return t;
    return std::nullopt;
  };
  Match m;
  m.entry = inList(ticker);
  if (m.entry) return m;
  m.alias = AliasOf(SettingsPath(), ticker);
  if (m.alias) m.entry = inList(*m.alias);
  return m;
}

CStringPtr OdbcSource::TickerInfo(const TSourceRequest& req) {
  if (!req.Ticker) return nullptr;
  const Match m = MatchTicker(req.Ticker);
  return CStringPtr(MallocString(m.entry ? *m.entry : m.alias ? *m.alias : std::string("ticker not found")));
}

BarSeriesPtr OdbcSource::GetBars(const TSourceRequest& req) {
  if (req.To != 0 || !req.Ticker) return nullptr;
  const Match m = MatchTicker(req.Ticker);
  if (!m.entry) return nullptr;
  std::optional<Bar> bar;
  {
    std::lock_guard lock(mu_);
    if (!conn_ || selectSql_.empty()) return nullptr;
    try {
      bar = ReadBar(*conn_, selectSql_, settings_.columns, *m.entry);
    } catch (const Error&) {
      return nullptr;
    }
  }
  return bar ? ToSeries({*bar}) : nullptr;
}

void OdbcSource::Settings() {
  if (dialog_) dialog_(*this);
}

TickerListPtr OdbcSource::ListTickers(const char*) { return TickerListPtr(NewTickerList(tickers_)); }

SourceSettings OdbcSource::CurrentSettings() const {
  std::lock_guard lock(mu_);
  return settings_;
}

void OdbcSource::ReplaceSettings(SourceSettings s) {
  std::lock_guard lock(mu_);
  settings_ = std::move(s);
}

}  // namespace odbc
