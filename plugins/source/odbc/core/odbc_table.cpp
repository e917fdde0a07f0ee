/*
 * Turns the table name from the settings into a "SELECT * FROM" statement the driver can run. The
 * name is matched against the driver's own table list and quoted in the driver's identifier
 * quotes. TableColumns runs that statement with a clause that returns no rows, to learn the column
 * names. FindColumn then turns a configured column name into its 1-based position among those
 * names.
 */
#include "plugins/source/odbc/core/odbc_table.h"

#include "base/encoding.h"

namespace odbc {

namespace {

// Accepts ASCII letters, digits and '_' only, and no leading digit: "Bars_1" passes, while "1Bars"
// and "my bars" fail.
bool IsPlainIdentifier(std::string_view name) {
  if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
  for (char c : name)
    if (!(c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
      return false;
  return true;
}

}  // namespace

std::optional<std::string> CatalogueTableName(const std::vector<std::string>& tables,
                                              std::string_view table) {
  // A case-blind match counts only when it is the only one: two tables that
  // differ in case alone are different tables.
  for (const std::string& t : tables)
    if (t == table) return t;
  // Example: with tables {"Bars", "BARS"}, the name "BARS" is taken by the exact loop above, but
  // "bars" matches both here and yields nullopt.
  std::optional<std::string> found;
  for (const std::string& t : tables) {
    if (!SameTextCi(t, table)) continue;
    if (found) return std::nullopt;
    found = t;
  }
  return found;
}

// A NUL is refused because the quoted text could not carry it into the statement.
std::optional<std::string> QuoteIdentifier(std::string_view name, std::string_view quote) {
  if (name.empty() || name.find('\0') != std::string_view::npos) return std::nullopt;
  // ODBC reports a single space as the identifier quote when a driver has no quoted identifiers;
  // such a driver gets the bare name or nothing.
  if (quote.empty() || quote == " ") {
    if (!IsPlainIdentifier(name)) return std::nullopt;
    return std::string(name);
  }
  std::string out(quote);
  // Each occurrence of the quote inside the name is written twice. With quote '"', the name my"t
  // becomes "my""t". For a quote longer than one character, i skips the rest of it.
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name.substr(i, quote.size()) == quote) {
      out += quote;
      out += quote;
      i += quote.size() - 1;
    } else {
      out += name[i];
    }
  }
  out += quote;
  return out;
}

std::optional<std::string> SelectAllSql(const Connection& conn, std::string_view table) {
  const std::optional<std::string> listed = CatalogueTableName(conn.TableNames(), table);
  if (!listed) return std::nullopt;
  // The catalogue's spelling is quoted rather than the one asked for, because once quoted the name
  // is usually matched with its case.
  const std::optional<std::string> quoted = QuoteIdentifier(*listed, conn.IdentifierQuote());
  if (!quoted) return std::nullopt;
  return "SELECT * FROM " + *quoted;
}

std::vector<std::string> TableColumns(const Connection& conn, std::string_view table) {
  const std::optional<std::string> sql = SelectAllSql(conn, table);
  if (!sql) throw Error("The source has no table \"" + std::string(table) + "\"");
  Statement st(conn);
  // The false condition returns no rows, yet the statement still describes every column of the
  // table.
  st.ExecDirect(*sql + " WHERE 1=0");
  return st.ColumnNames();
}

// Positions start at 1, like ODBC column numbers, so 0 is free to mean "none". Example: with names
// {"Close", "close"}, "close" gives 2 by exact match and "CLOSE" gives 1 by the case-blind pass.
int FindColumn(const std::vector<std::string>& names, std::string_view wanted) {
  if (wanted.empty()) return 0;
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == wanted) return static_cast<int>(i) + 1;
  for (std::size_t i = 0; i < names.size(); ++i)
    if (SameTextCi(names[i], wanted)) return static_cast<int>(i) + 1;
  return 0;
}

}  // namespace odbc
