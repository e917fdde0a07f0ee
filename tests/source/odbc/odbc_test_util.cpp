/*
 * Test helpers for the ODBC source. They build a SQLite database with the quotes table and its
 * rows, and write an odbc.ini beside it that names the table and one column for each parameter.
 * Loading, bar requests and ticker info are wrapped as plain value calls. Each Exec opens its own
 * environment and connection, so the statements share none.
 */
#include "tests/source/odbc/odbc_test_util.h"

#include <gtest/gtest.h>

#include "base/ini_file.h"
#include "plugins/source/odbc/core/odbc_client.h"

namespace odbc_test {

odbc::Columns DefaultColumns() { return {"tiker", "d", "o", "h", "l", "c", "v"}; }

SqliteDb::SqliteDb() {
  Exec(kQuotesTable);
  for (const char* row : kQuotesRows) Exec(row);
}

std::string SqliteDb::ConnectString() const { return "Driver=SQLite3;Database=" + path() + ";NoCreat=1;"; }

void SqliteDb::Exec(const std::string& sql) const {
  const odbc::Environment env;
  // No NoCreat here, so the first Exec creates q.db; ConnectString adds NoCreat=1 for the source.
  const odbc::Connection conn(env, "Driver=SQLite3;Database=" + path() + ";");
  odbc::Statement st(conn);
  st.ExecDirect(sql);
}

void WriteOdbcIni(const std::string& dir, const std::string& connectString, const std::string& table,
                  const odbc::Columns& columns, const std::string& extra) {
  IniFile ini;
  ini.WriteString("main", "connect_string", connectString);
  ini.WriteString("main", "table", table);
  // columns must hold at least kParamCount names, written under kParamKeys in the same order.
  for (std::size_t p = 0; p < odbc::kParamCount; ++p)
    ini.WriteString("main", odbc::kParamKeys[p], columns[p]);
  WriteFileBytes(dir + odbc::kSettingsFile, ini.text() + extra);
}

std::unique_ptr<odbc::OdbcSource> LoadSource(const std::string& dir) {
  auto s = std::make_unique<odbc::OdbcSource>(dir);
  EXPECT_EQ(s->Load(), 1);
  return s;
}

BarSeriesPtr Bars(odbc::OdbcSource& s, const std::string& ticker, TDateTime from, TDateTime to) {
  std::string name = ticker;
  // The request takes a char pointer, not a const one, so it points into a local copy of the
  // ticker.
  TSourceRequest req{nullptr, name.data(), from, to};
  return s.GetBars(req);
}

std::string Info(odbc::OdbcSource& s, const std::string& ticker) {
  std::string name = ticker;
  TSourceRequest req{nullptr, name.data(), 0, 0};
  CStringPtr text = s.TickerInfo(req);
  // A null answer comes back as the text <null>, so a test can tell it from an empty string.
  return text ? std::string(text.get()) : std::string("<null>");
}

}  // namespace odbc_test
