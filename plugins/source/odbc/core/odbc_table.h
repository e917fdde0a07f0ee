// The one table the source reads. Its name, checked against the driver's own
// table list and quoted as an identifier, is the only text of ours that ever
// enters SQL; columns are found by name in the result, never named in SQL.
#ifndef MIRABAR_PLUGINS_SOURCE_ODBC_CORE_ODBC_TABLE_H
#define MIRABAR_PLUGINS_SOURCE_ODBC_CORE_ODBC_TABLE_H

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plugins/source/odbc/core/odbc_client.h"

namespace odbc {

// The name as the catalogue writes it: the same name, else the only one that
// equals it without regard to case; nullopt when the source has no such table.
std::optional<std::string> CatalogueTableName(const std::vector<std::string>& tables, std::string_view table);

// name in the driver's identifier quotes, a quote inside it doubled; a driver
// without quoted identifiers takes only names of letters, digits and '_'.
std::optional<std::string> QuoteIdentifier(std::string_view name, std::string_view quote);

// "SELECT * FROM <quoted table>" for a table the connection lists; nullopt
// for any other name (no statement is run for it).
[[nodiscard]] std::optional<std::string> SelectAllSql(const Connection& conn, std::string_view table);

// The table's column names in table order (a statement that returns no row).
// Throws odbc::Error, also for a table the connection does not list.
std::vector<std::string> TableColumns(const Connection& conn, std::string_view table);

// The column number (from 1) of wanted among names: the same name first,
// else the first equal without regard to case (names in SQL are mostly
// case-blind); 0 for an empty or missing name.
int FindColumn(const std::vector<std::string>& names, std::string_view wanted);

}  // namespace odbc

#endif
