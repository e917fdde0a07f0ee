#include "plugins/source/odbc/core/odbc_source.h"

#include <sqlext.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <system_error>
#include <thread>

#include "base/encoding.h"
#include "base/ini_file.h"
#include "plugin_api/date_helpers.h"
#include "plugin_api/mbapi_helpers.h"
#include "plugins/source/odbc/core/cell_text.h"
#include "plugins/source/odbc/core/odbc_client.h"
#include "plugins/source/odbc/core/odbc_table.h"
#include "plugins/source/sourcecommon/bars.h"
#include "plugins/source/sourcecommon/numbers.h"

namespace odbc {

struct OdbcSource::Link {
  Link(const std::string& connectString, int loginTimeout) : conn(env, connectString, loginTimeout) {}
  Environment env;
  Connection conn;
};

struct OdbcSource::Reading {
  struct Slot {
    bool served = false;  // a request was answered from this reading
    std::optional<sourcecommon::Bar> bar;
  };
  std::vector<Slot> slots;  // by entry id
  Columns columns;          // the settings it was read by
  std::chrono::steady_clock::time_point freshUntil;
};

struct OdbcSource::Index {
  std::unordered_map<std::string, std::size_t> ids;     // entry -> entry id
  std::unordered_map<std::string, std::string> folded;  // FoldedTextKey -> first such entry
};

namespace {

// A driver's own time-out ends its call a little after the time; we wait
// that much longer, so that the driver's clean ending usually comes first.
constexpr std::chrono::seconds kGrace{2};

// Runs job on a thread of its own and waits for it at most `seconds` (plus
// kGrace); 0 runs it here, without a limit. False when the time ran out
// first: the job then ends whenever it can, so it must own what it touches.
bool RunWithin(int seconds, std::function<void()> job) {
  if (seconds <= 0) {
    job();
    return true;
  }
  struct Done {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
  };
  auto done = std::make_shared<Done>();
  try {
    std::thread([job = std::move(job), done] {
      try {
        job();
      } catch (...) {  // nothing may leave a thread of its own
      }
      std::lock_guard lock(done->m);
      done->done = true;
      done->cv.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    return false;  // no thread to be had: as good as no answer
  }
  std::unique_lock lock(done->m);
  return done->cv.wait_for(lock, std::chrono::seconds(seconds) + kGrace, [&] { return done->done; });
}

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
  if (!IsValidDate(ts.year, ts.month, ts.day) || !IsValidTime(ts.hour, ts.minute, ts.second)) return 0;
  return EncodeDateTime(ts.year, ts.month, ts.day, ts.hour, ts.minute, ts.second);
}

// The ticker of a row as the list holds it: a CHAR(n) column's padding is
// no part of it.
std::optional<std::string> TickerOf(Statement& st, SQLUSMALLINT column, bool padded) {
  std::optional<std::string> t = st.GetText(column);
  if (t && padded) t->resize(WithoutPadding(*t).size());
  return t;
}

// A column of the result and how its values are read.
struct Source {
  int column = 0;
  bool text = false;  // a character column: read as text, by our rules
};

std::optional<TDateTime> ReadDate(Statement& st, const Source& s) {
  const auto c = static_cast<SQLUSMALLINT>(s.column);
  if (s.text) {
    const std::optional<std::string> t = st.GetText(c);
    return t ? ParseIsoDateTime(*t) : std::nullopt;
  }
  const std::optional<SQL_TIMESTAMP_STRUCT> ts = st.GetTimestamp(c);
  return ts ? std::optional<TDateTime>(DateOf(*ts)) : std::nullopt;
}

std::optional<double> ReadNumber(Statement& st, const Source& s) {
  const auto c = static_cast<SQLUSMALLINT>(s.column);
  if (!s.text) return st.GetDouble(c);
  const std::optional<std::string> t = st.GetText(c);
  return t ? ParseNumberCell(*t) : std::nullopt;
}

// The bar of a row's values; nullopt when one is missing.
std::optional<sourcecommon::Bar> BarOf(std::optional<TDateTime> date,
                                       const std::array<std::optional<double>, kParamCount>& numbers) {
  if (!date) return std::nullopt;
  for (std::size_t p = kOpen; p < kParamCount; ++p)
    if (!numbers[p]) return std::nullopt;
  sourcecommon::Bar bar;
  bar.date = TruncDateTimeToSecond(*date);
  if (bar.date == 0) return std::nullopt;  // a bar dated 0 would wipe the stored history
  bar.open = sourcecommon::NarrowToFloat(*numbers[kOpen]);
  bar.high = sourcecommon::NarrowToFloat(*numbers[kHigh]);
  bar.low = sourcecommon::NarrowToFloat(*numbers[kLow]);
  const double close = *numbers[kClose];
  bar.close = sourcecommon::NarrowToFloat(close);
  bar.volume = close == 0 ? 0.0f : sourcecommon::NarrowToFloat(*numbers[kVolume] / close);
  return bar;
}

// The whole table, keeping for each entry of the index the bar of its first
// row (none when that row cannot be read whole). Throws odbc::Error.
std::vector<OdbcSource::Reading::Slot> ReadRows(const Connection& conn, const std::string& sql,
                                                const Columns& columns, const OdbcSource::Index& index,
                                                int queryTimeout) {
  {
    // A driver may describe a statement by the schema it knew before the
    // table was rebuilt elsewhere while the rows already come in the new
    // column order (SQLite does); a statement run first brings it up to
    // date, so that no column is read as another.
    Statement refresh(conn);
    refresh.SetQueryTimeout(queryTimeout);
    refresh.ExecDirect(sql + " WHERE 1=0");
  }
  Statement st(conn);
  st.SetQueryTimeout(queryTimeout);
  st.ExecDirect(sql);
  std::vector<OdbcSource::Reading::Slot> slots(index.ids.size());
  const std::vector<ColumnInfo> described = st.Columns();
  const auto at = LocateColumns(NamesOf(described), columns);
  if (!at) return slots;
  const auto typeOf = [&](int column) { return described[static_cast<std::size_t>(column) - 1].type; };
  const bool padded = IsFixedCharacterType(typeOf((*at)[kTicker]));
  // Columns of a row are read in ascending order, each once (drivers need not
  // allow more); those after the ticker's are read only for a wanted row.
  std::vector<Source> order;
  for (int column : *at) order.push_back({column, IsCharacterType(typeOf(column))});
  std::sort(order.begin(), order.end(), [](const Source& a, const Source& b) { return a.column < b.column; });
  order.erase(std::unique(order.begin(), order.end(),
                          [](const Source& a, const Source& b) { return a.column == b.column; }),
              order.end());
  std::vector<bool> seen(slots.size());

  while (st.Fetch()) {
    std::optional<std::size_t> id;
    std::optional<TDateTime> date;
    std::array<std::optional<double>, kParamCount> numbers;
    bool wanted = true;
    for (const Source& s : order) {
      if (s.column == (*at)[kTicker]) {
        const std::optional<std::string> ticker = TickerOf(st, static_cast<SQLUSMALLINT>(s.column), padded);
        const auto found = ticker ? index.ids.find(*ticker) : index.ids.end();
        wanted = found != index.ids.end() && !seen[found->second];
        if (!wanted) break;  // not a row of ours: its later columns need not be read
        id = found->second;
      } else if (s.column == (*at)[kDate]) {
        date = ReadDate(st, s);
      } else {
        const std::optional<double> value = ReadNumber(st, s);
        for (std::size_t p = kOpen; p < kParamCount; ++p)
          if ((*at)[p] == s.column) numbers[p] = value;
      }
    }
    if (!wanted) continue;
    seen[*id] = true;
    slots[*id].bar = BarOf(date, numbers);
  }
  return slots;
}

}  // namespace

OdbcSource::OdbcSource(std::string baseDir)
    : baseDir_(std::move(baseDir)),
      index_(std::make_shared<Index>()),
      now_([] { return std::chrono::steady_clock::now(); }) {}

OdbcSource::~OdbcSource() = default;

const sourcecommon::SourceSpec& OdbcSource::Spec() const {
  static const sourcecommon::SourceSpec spec{"ODBC Source", {"History"}, {tfDay}, true, true};
  return spec;
}

std::string OdbcSource::SettingsPath() const { return baseDir_ + kSettingsFile; }

void OdbcSource::SetSteadyClock(SteadyNow now) {
  std::lock_guard lock(mu_);
  now_ = std::move(now);
}

int OdbcSource::Load() {
  std::lock_guard lock(mu_);
  settings_ = ReadSettings(IniFile(SettingsPath()));
  loadedConnectString_ = settings_.connectString;
  if (loadedConnectString_.empty()) return 1;
  // Whatever fails here leaves the source with the tickers read so far; a
  // server that does not answer in time, with none.
  struct Loaded {
    std::shared_ptr<Link> link;
    std::string sql;
    std::vector<std::string> tickers;
  };
  auto loaded = std::make_shared<Loaded>();
  const SourceSettings s = settings_;
  const int limit = s.loginTimeout > 0 && s.queryTimeout > 0 ? s.loginTimeout + s.queryTimeout : 0;
  const bool inTime = RunWithin(limit, [s, loaded] {
    try {
      loaded->link = std::make_shared<Link>(s.connectString, s.loginTimeout);
      const Connection& conn = loaded->link->conn;
      loaded->sql = SelectAllSql(conn, s.table).value_or("");
      if (loaded->sql.empty()) return;
      Statement st(conn);
      st.SetQueryTimeout(s.queryTimeout);
      st.ExecDirect(loaded->sql);
      const std::vector<ColumnInfo> columns = st.Columns();
      const int column = FindColumn(NamesOf(columns), s.columns[kTicker]);
      if (column == 0) return;
      const bool padded = IsFixedCharacterType(columns[static_cast<std::size_t>(column) - 1].type);
      while (st.Fetch())
        if (std::optional<std::string> t = TickerOf(st, static_cast<SQLUSMALLINT>(column), padded))
          loaded->tickers.push_back(std::move(*t));
    } catch (const std::exception&) {
    }
  });
  if (!inTime) return 1;
  link_ = std::move(loaded->link);
  selectSql_ = std::move(loaded->sql);
  tickers_ = std::move(loaded->tickers);
  auto index = std::make_shared<Index>();
  for (const std::string& t : tickers_) {
    index->ids.emplace(t, index->ids.size());
    index->folded.emplace(FoldedTextKey(t), t);
  }
  index_ = std::move(index);
  return 1;
}

OdbcSource::Match OdbcSource::MatchTicker(std::string_view ticker) const {
  auto inList = [this](std::string_view name) -> std::optional<std::string> {
    const auto found = index_->folded.find(FoldedTextKey(name));
    if (found == index_->folded.end()) return std::nullopt;
    return found->second;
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

std::shared_ptr<OdbcSource::Link> OdbcSource::Connect() const {
  auto made = std::make_shared<std::shared_ptr<Link>>();
  const std::string cs = loadedConnectString_;
  const int login = settings_.loginTimeout;
  if (!RunWithin(login, [made, cs, login] {
        try {
          *made = std::make_shared<Link>(cs, login);
        } catch (const std::exception&) {
        }
      }))
    return nullptr;
  return *made;
}

std::shared_ptr<OdbcSource::Reading> OdbcSource::ReadTable() {
  struct Outcome {
    std::optional<std::vector<Reading::Slot>> slots;
    bool lost = false;
  };
  bool connected = false;  // a connection made for this request
  for (;;) {
    if (!link_) {
      if (connected) return nullptr;
      link_ = Connect();
      connected = true;
      if (!link_) return nullptr;
    }
    auto outcome = std::make_shared<Outcome>();
    const auto began = now_();
    const bool inTime =
        RunWithin(settings_.queryTimeout, [link = link_, sql = selectSql_, columns = settings_.columns,
                                           index = index_, q = settings_.queryTimeout, outcome] {
          try {
            outcome->slots = ReadRows(link->conn, sql, columns, *index, q);
          } catch (const Error& e) {
            outcome->lost = e.LostConnection() || link->conn.Dead();
          } catch (const std::exception&) {
          }
        });
    if (!inTime) {
      link_.reset();  // left to its job; the next request connects anew
      return nullptr;
    }
    if (outcome->slots) {
      auto reading = std::make_shared<Reading>();
      reading->slots = std::move(*outcome->slots);
      reading->columns = settings_.columns;
      const auto ended = now_();
      reading->freshUntil =
          ended + std::max<std::chrono::steady_clock::duration>(kFreshFor, (ended - began) * 10);
      return reading;
    }
    if (!outcome->lost) return nullptr;
    link_.reset();
  }
}

BarSeriesPtr OdbcSource::GetBars(const TSourceRequest& req) {
  if (req.To != 0 || !req.Ticker) return nullptr;
  const Match m = MatchTicker(req.Ticker);
  if (!m.entry) return nullptr;
  const std::size_t id = index_->ids.at(*m.entry);
  std::optional<sourcecommon::Bar> bar;
  {
    std::lock_guard lock(mu_);
    if (selectSql_.empty()) return nullptr;
    const bool fresh = reading_ && reading_->columns == settings_.columns && now_() < reading_->freshUntil &&
                       !reading_->slots[id].served;
    if (!fresh) {
      reading_ = ReadTable();
      if (!reading_) return nullptr;
    }
    Reading::Slot& slot = reading_->slots[id];
    slot.served = true;
    bar = slot.bar;
  }
  return bar ? sourcecommon::ToSeries({*bar}) : nullptr;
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
  reading_.reset();
}

}  // namespace odbc
