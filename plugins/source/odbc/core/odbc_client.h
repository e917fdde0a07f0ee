// A small RAII layer over the ODBC API (unixODBC): the environment, one
// connection, one statement, and the driver's diagnostics as text.
//
// Failures of the API throw odbc::Error with the diagnostic records as its
// text; reading a value of the current row does not throw (see Statement).
// A handle is used by one thread at a time: the caller holds its own lock.
#ifndef MIRABAR_PLUGINS_SOURCE_ODBC_CORE_ODBC_CLIENT_H
#define MIRABAR_PLUGINS_SOURCE_ODBC_CORE_ODBC_CLIENT_H

#include <sql.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace odbc {

class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& what, std::vector<std::string> states = {})
      : std::runtime_error(what), states_(std::move(states)) {}
  // The SQLSTATEs of the diagnostic records.
  const std::vector<std::string>& States() const { return states_; }
  // A record of class 08 (connection exception): a new connection may
  // succeed where this one cannot.
  bool LostConnection() const;

 private:
  std::vector<std::string> states_;
};

// The diagnostic records of a handle, one line each: "[SQLSTATE] message";
// their SQLSTATEs into *states when given.
std::string Diagnostics(SQLSMALLINT handleType, SQLHANDLE handle, std::vector<std::string>* states = nullptr);

// A column of a result: its name and its SQL data type (SQL_VARCHAR ...).
struct ColumnInfo {
  std::string name;
  SQLSMALLINT type = 0;
};

std::vector<std::string> NamesOf(const std::vector<ColumnInfo>& columns);

// The SQL types that hold text: a value of such a column is read as text and
// read by us, since drivers turn text they cannot read into some value of
// the type asked for (PostgreSQL's give today for a date) without a word.
bool IsCharacterType(SQLSMALLINT type);
// Of those, the types padded with blanks to their length (CHAR(n)).
bool IsFixedCharacterType(SQLSMALLINT type);

// A name the driver manager knows, with its description (drivers) or its
// driver (data sources).
struct CatalogueEntry {
  std::string name;
  std::string detail;
};

class Environment {
 public:
  Environment();  // ODBC 3 behaviour
  ~Environment();
  Environment(const Environment&) = delete;
  Environment& operator=(const Environment&) = delete;

  SQLHENV handle() const { return env_; }
  // The installed drivers and the data source names (user and system), as
  // odbcinst.ini and odbc.ini list them.
  std::vector<CatalogueEntry> Drivers() const;
  std::vector<CatalogueEntry> DataSources() const;

 private:
  SQLHENV env_ = SQL_NULL_HENV;
};

class Connection {
 public:
  // SQLDriverConnect without a prompt. The string is not kept: it may hold a
  // password, and the driver's completed string (which echoes it) is dropped.
  // A login time-out above 0 (seconds) is handed to the driver.
  Connection(const Environment& env, const std::string& connectString, int loginTimeout = 0);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  SQLHDBC handle() const { return dbc_; }
  // The names of the source's tables (type TABLE: no views, no system tables),
  // in the driver's order.
  std::vector<std::string> TableNames() const;
  // What the driver encloses identifiers in; " " when it does not support
  // quoted identifiers.
  std::string IdentifierQuote() const;
  // True when the driver knows the connection to be lost.
  bool Dead() const;

 private:
  SQLHDBC dbc_ = SQL_NULL_HDBC;
  bool connected_ = false;
};

class Statement {
 public:
  explicit Statement(const Connection& conn);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  SQLHSTMT handle() const { return stmt_; }
  // A time-out above 0 (seconds) for the statements run on this handle, for
  // drivers that keep one (others run without it).
  void SetQueryTimeout(int seconds);
  void ExecDirect(const std::string& sql);
  // The result's columns; column n (from 1) is at index n - 1.
  std::vector<ColumnInfo> Columns() const;
  std::vector<std::string> ColumnNames() const;
  // The next row; false after the last one.
  [[nodiscard]] bool Fetch();

  // A value of the current row, columns from 1. Columns of a row are read in
  // ascending order and each at most once (drivers need not allow more).
  // nullopt for a NULL and for a value the driver cannot convert.
  [[nodiscard]] std::optional<std::string> GetText(SQLUSMALLINT column);
  [[nodiscard]] std::optional<double> GetDouble(SQLUSMALLINT column);
  [[nodiscard]] std::optional<SQL_TIMESTAMP_STRUCT> GetTimestamp(SQLUSMALLINT column);

 private:
  SQLHSTMT stmt_ = SQL_NULL_HSTMT;
};

}  // namespace odbc

#endif
