/*
 * Wraps the ODBC handles in owning objects: an Environment set to ODBC 3, a Connection allocated
 * from it and opened by SQLDriverConnect, and a Statement allocated from a Connection, so they are
 * made in that order and each should outlive those made from it. Failing API calls go through
 * Check, which turns the handle's diagnostic records into an Error carrying the SQLSTATEs, so a
 * caller can tell a lost connection from other failures. Row values come from SQLGetData as
 * optionals: a NULL or a failed conversion gives nullopt rather than an exception.
 */
#include "plugins/source/odbc/core/odbc_client.h"

#include <sqlext.h>

#include <algorithm>
#include <cstring>

namespace odbc {

namespace {

// ODBC declares its string inputs as non-const SQLCHAR*, so const is cast away; each call here
// passes the string as input with SQL_NTS.
SQLCHAR* Chars(const std::string& s) { return reinterpret_cast<SQLCHAR*>(const_cast<char*>(s.c_str())); }

// Reads up to the first zero byte, so the buffer must be zero-terminated.
std::string Text(const SQLCHAR* s) { return reinterpret_cast<const char*>(s); }

// When an allocation fails, the caller passes the parent handle, since the new one does not exist
// yet. With a null handle the text is only `what`.
void Check(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE handle, const char* what) {
  if (SQL_SUCCEEDED(rc)) return;
  std::string text = what;
  std::vector<std::string> states;
  const std::string diag = handle ? Diagnostics(type, handle, &states) : std::string();
  if (!diag.empty()) text += ": " + diag;
  throw Error(text, std::move(states));
}

// Walks one of the driver manager's lists (drivers or data sources).
template <typename Next>
std::vector<CatalogueEntry> ListNames(Next next) {
  // Ends at SQL_NO_DATA or at any failure, so an error gives the entries read so far instead of
  // throwing. SQL_SUCCESS_WITH_INFO counts as success, so a name longer than its buffer comes back
  // truncated.
  std::vector<CatalogueEntry> out;
  SQLCHAR name[512], detail[1024];
  SQLSMALLINT nameLen = 0, detailLen = 0;
  // The first call must be SQL_FETCH_FIRST; each later call asks for SQL_FETCH_NEXT.
  SQLUSMALLINT direction = SQL_FETCH_FIRST;
  while (SQL_SUCCEEDED(next(direction, name, SQLSMALLINT(sizeof name), &nameLen, detail,
                            SQLSMALLINT(sizeof detail), &detailLen))) {
    out.push_back({Text(name), Text(detail)});
    direction = SQL_FETCH_NEXT;
  }
  return out;
}

}  // namespace

bool Error::LostConnection() const {
  // rfind at position 0 is a prefix test: "08S01" counts as lost, while "HY008" does not.
  return std::any_of(states_.begin(), states_.end(),
                     [](const std::string& s) { return s.rfind("08", 0) == 0; });
}

bool IsCharacterType(SQLSMALLINT type) {
  switch (type) {
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR:
      return true;
    default:
      return false;
  }
}

bool IsFixedCharacterType(SQLSMALLINT type) { return type == SQL_CHAR || type == SQL_WCHAR; }

std::vector<std::string> NamesOf(const std::vector<ColumnInfo>& columns) {
  std::vector<std::string> names;
  for (const ColumnInfo& c : columns) names.push_back(c.name);
  return names;
}

std::string Diagnostics(SQLSMALLINT handleType, SQLHANDLE handle, std::vector<std::string>* states) {
  std::string out;
  SQLCHAR state[SQL_SQLSTATE_SIZE + 1];
  SQLCHAR message[SQL_MAX_MESSAGE_LENGTH];
  SQLINTEGER native = 0;
  SQLSMALLINT len = 0;
  // At most 20 records; the loop stops at the first call that does not succeed, normally
  // SQL_NO_DATA after the last record.
  for (SQLSMALLINT i = 1; i <= 20; ++i) {
    const SQLRETURN rc = SQLGetDiagRec(handleType, handle, i, state, &native, message, sizeof message, &len);
    if (!SQL_SUCCEEDED(rc)) break;
    if (states) states->push_back(Text(state));
    std::string line = "[" + Text(state) + "] " + Text(message);
    // Trailing line breaks and blanks are cut so that joined records give no empty lines, e.g.
    // "[08001] msg\n[HY000] msg".
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' '))
      line.pop_back();
    if (!out.empty()) out += '\n';
    out += line;
  }
  return out;
}

Environment::Environment() {
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_)))
    throw Error("The ODBC driver manager gives no environment");
  // The version must be set before any connection handle is allocated from this environment.
  const SQLRETURN rc =
      SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  if (!SQL_SUCCEEDED(rc)) {
    const std::string diag = Diagnostics(SQL_HANDLE_ENV, env_);
    // A constructor that throws runs no destructor, so the handle is freed here.
    SQLFreeHandle(SQL_HANDLE_ENV, env_);
    throw Error("ODBC 3 is not available: " + diag);
  }
}

Environment::~Environment() { SQLFreeHandle(SQL_HANDLE_ENV, env_); }

std::vector<CatalogueEntry> Environment::Drivers() const {
  return ListNames([this](auto... args) { return SQLDrivers(env_, args...); });
}

std::vector<CatalogueEntry> Environment::DataSources() const {
  return ListNames([this](auto... args) { return SQLDataSources(env_, args...); });
}

Connection::Connection(const Environment& env, const std::string& connectString, int loginTimeout) {
  Check(SQLAllocHandle(SQL_HANDLE_DBC, env.handle(), &dbc_), SQL_HANDLE_ENV, env.handle(),
        "No connection handle");
  if (loginTimeout > 0)  // a driver without it connects as it would anyway
    SQLSetConnectAttr(dbc_, SQL_ATTR_LOGIN_TIMEOUT,
                      reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(loginTimeout)), 0);
  SQLCHAR completed[2048];
  SQLSMALLINT completedLen = 0;
  const SQLRETURN rc = SQLDriverConnect(dbc_, nullptr, Chars(connectString), SQL_NTS, completed,
                                        sizeof completed, &completedLen, SQL_DRIVER_NOPROMPT);
  // The completed string may echo the password; it is wiped right after the call and never read.
  std::memset(completed, 0, sizeof completed);
  if (!SQL_SUCCEEDED(rc)) {
    std::vector<std::string> states;
    const std::string diag = Diagnostics(SQL_HANDLE_DBC, dbc_, &states);
    // No destructor will run, so the handle is freed here; connected_ is set only on success, so
    // the destructor disconnects only an open connection.
    SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    throw Error(diag.empty() ? "The connection failed" : diag, std::move(states));
  }
  connected_ = true;
}

Connection::~Connection() {
  if (connected_) SQLDisconnect(dbc_);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
}

std::vector<std::string> Connection::TableNames() const {
  Statement st(*this);
  const std::string all = "%", type = "TABLE";
  // Null catalog and schema with length 0, table pattern "%" and type "TABLE"; column 3 of the
  // SQLTables result is TABLE_NAME, and rows where it is NULL or unreadable are skipped.
  Check(SQLTables(st.handle(), nullptr, 0, nullptr, 0, Chars(all), SQL_NTS, Chars(type), SQL_NTS),
        SQL_HANDLE_STMT, st.handle(), "The table list cannot be read");
  std::vector<std::string> names;
  while (st.Fetch())
    if (std::optional<std::string> name = st.GetText(3)) names.push_back(std::move(*name));
  return names;
}

std::string Connection::IdentifierQuote() const {
  // Zero-filled so that Text finds a terminator even when the driver writes less.
  SQLCHAR quote[8] = {};
  SQLSMALLINT len = 0;
  Check(SQLGetInfo(dbc_, SQL_IDENTIFIER_QUOTE_CHAR, quote, sizeof quote, &len), SQL_HANDLE_DBC, dbc_,
        "The driver does not tell its identifier quote");
  return Text(quote);
}

bool Connection::Dead() const {
  // A driver without this attribute makes the call fail, which reads as not dead; only SQL_CD_TRUE
  // counts.
  SQLUINTEGER dead = SQL_CD_FALSE;
  return SQL_SUCCEEDED(SQLGetConnectAttr(dbc_, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr)) &&
         dead == SQL_CD_TRUE;
}

Statement::Statement(const Connection& conn) {
  Check(SQLAllocHandle(SQL_HANDLE_STMT, conn.handle(), &stmt_), SQL_HANDLE_DBC, conn.handle(),
        "No statement handle");
}

Statement::~Statement() { SQLFreeHandle(SQL_HANDLE_STMT, stmt_); }

void Statement::ExecDirect(const std::string& sql) {
  Check(SQLExecDirect(stmt_, Chars(sql), SQL_NTS), SQL_HANDLE_STMT, stmt_, "The statement failed");
}

void Statement::SetQueryTimeout(int seconds) {
  if (seconds > 0)
    SQLSetStmtAttr(stmt_, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(seconds)),
                   0);
}

std::vector<ColumnInfo> Statement::Columns() const {
  SQLSMALLINT count = 0;
  Check(SQLNumResultCols(stmt_, &count), SQL_HANDLE_STMT, stmt_, "No result columns");
  std::vector<ColumnInfo> columns;
  for (SQLSMALLINT i = 1; i <= count; ++i) {
    SQLCHAR name[512];
    SQLSMALLINT nameLen = 0, type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    Check(SQLDescribeCol(stmt_, static_cast<SQLUSMALLINT>(i), name, sizeof name, &nameLen, &type, &size,
                         &digits, &nullable),
          SQL_HANDLE_STMT, stmt_, "A column cannot be described");
    // The size, digits and nullability are fetched but dropped; a name over 511 bytes is
    // truncated.
    columns.push_back({Text(name), type});
  }
  return columns;
}

std::vector<std::string> Statement::ColumnNames() const { return NamesOf(Columns()); }

bool Statement::Fetch() {
  const SQLRETURN rc = SQLFetch(stmt_);
  // SQL_SUCCEEDED does not count SQL_NO_DATA, so it is tested first; otherwise the end of the rows
  // would throw.
  if (rc == SQL_NO_DATA) return false;
  Check(rc, SQL_HANDLE_STMT, stmt_, "A row cannot be read");
  return true;
}

std::optional<std::string> Statement::GetText(SQLUSMALLINT column) {
  // Long values come in pieces, each ending with the terminating zero.
  std::string out;
  char piece[256];
  for (;;) {
    SQLLEN indicator = 0;
    const SQLRETURN rc = SQLGetData(stmt_, column, SQL_C_CHAR, piece, sizeof piece, &indicator);
    if (rc == SQL_NO_DATA) return out;  // the last piece was read already
    // A failure on a later piece drops the pieces already read.
    if (!SQL_SUCCEEDED(rc) || indicator == SQL_NULL_DATA) return std::nullopt;
    // Example with 256 bytes: a 600-character value gives 255 characters (indicator 600, more),
    // then 255 (indicator 345, more), then 90 with SQL_SUCCESS, which strlen measures. A length
    // that is an exact multiple ends at the next call with SQL_NO_DATA.
    const bool more =
        rc == SQL_SUCCESS_WITH_INFO && (indicator == SQL_NO_TOTAL || indicator >= SQLLEN(sizeof piece));
    // strlen stops at an embedded zero byte, so text after one is lost.
    out.append(piece, more ? sizeof piece - 1 : std::strlen(piece));
    if (!more) return out;
  }
}

std::optional<double> Statement::GetDouble(SQLUSMALLINT column) {
  double value = 0;
  SQLLEN indicator = 0;
  // Buffer length 0 is allowed because ODBC ignores it for fixed-size C types such as
  // SQL_C_DOUBLE.
  const SQLRETURN rc = SQLGetData(stmt_, column, SQL_C_DOUBLE, &value, 0, &indicator);
  if (!SQL_SUCCEEDED(rc) || indicator == SQL_NULL_DATA) return std::nullopt;
  return value;
}

std::optional<SQL_TIMESTAMP_STRUCT> Statement::GetTimestamp(SQLUSMALLINT column) {
  SQL_TIMESTAMP_STRUCT value{};
  SQLLEN indicator = 0;
  const SQLRETURN rc = SQLGetData(stmt_, column, SQL_C_TYPE_TIMESTAMP, &value, 0, &indicator);
  if (!SQL_SUCCEEDED(rc) || indicator == SQL_NULL_DATA) return std::nullopt;
  return value;
}

}  // namespace odbc
