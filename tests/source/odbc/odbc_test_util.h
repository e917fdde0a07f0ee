// A SQLite database made through the real SQLite ODBC driver, "odbc.ini"
// beside it, and the source's commands as values.
#ifndef MIRABAR_TESTS_SOURCE_ODBC_ODBC_TEST_UTIL_H
#define MIRABAR_TESTS_SOURCE_ODBC_ODBC_TEST_UTIL_H

#include <memory>
#include <string>

#include "plugin_api/mbapi_helpers.h"
#include "plugins/source/odbc/core/odbc_settings.h"
#include "plugins/source/odbc/core/odbc_source.h"
#include "tests/support/temp_dir.h"

namespace odbc_test {

// The table of the source's notes and the rows the cases need: a date with
// milliseconds, a close of 0, NULLs, an unreadable date, a Cyrillic ticker.
inline constexpr const char* kQuotesTable =
    "CREATE TABLE quotes(tiker TEXT, d TIMESTAMP, o REAL, h REAL, l REAL, c REAL, v REAL)";
inline constexpr const char* kQuotesRows[] = {
    "INSERT INTO quotes VALUES('GAZP','2010-01-04 10:30:15.789',1.5,1.7,1.4,4,1000)",
    "INSERT INTO quotes VALUES('sber','2010-01-05',2,3,1,0,500)",
    "INSERT INTO quotes VALUES('NODATE',NULL,1,1,1,1,1)",
    "INSERT INTO quotes VALUES('NOCLOSE','2010-01-07',1,1,1,NULL,1)",
    "INSERT INTO quotes VALUES('NOVOLUME','2010-01-07',1,1,1,2,NULL)",
    "INSERT INTO quotes VALUES('BADDATE','no date',1,1,1,1,1)",
    "INSERT INTO quotes VALUES('ГАЗП','2010-01-08 00:00:00',5,6,4,5,100)",
};

odbc::Columns DefaultColumns();  // tiker, d, o, h, l, c, v

class SqliteDb {
 public:
  // q.db in a fresh folder, holding the quotes table and its rows.
  SqliteDb();
  const TempDir& dir() const { return dir_; }
  std::string path() const { return dir_.file("q.db"); }
  // A missing file fails instead of being created empty.
  std::string ConnectString() const;
  void Exec(const std::string& sql) const;

 private:
  TempDir dir_;
};

// [main] of "odbc.ini" in dir (the connection string as given, unsealed).
void WriteOdbcIni(const std::string& dir, const std::string& connectString,
                  const std::string& table = "quotes", const odbc::Columns& columns = DefaultColumns(),
                  const std::string& extra = "");

// A source loaded from dir, as the info entry loads it.
std::unique_ptr<odbc::OdbcSource> LoadSource(const std::string& dir);

BarSeriesPtr Bars(odbc::OdbcSource& s, const std::string& ticker, TDateTime from = 0, TDateTime to = 0);
std::string Info(odbc::OdbcSource& s, const std::string& ticker);

}  // namespace odbc_test

#endif
