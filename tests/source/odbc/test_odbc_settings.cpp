// Connection strings, the sealed password in "odbc.ini", the nine keys, the
// table name as SQL, and the column filter of the settings dialog.
#include <gtest/gtest.h>

#include "base/ini_file.h"
#include "base/secret.h"
#include "plugin_api/date_helpers.h"
#include "plugins/source/odbc/core/cell_text.h"
#include "plugins/source/odbc/core/connect_string.h"
#include "plugins/source/odbc/core/odbc_settings.h"
#include "plugins/source/odbc/core/odbc_table.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace odbc;

// Flattens the attributes into "<key|value>" pairs, so an empty value or blanks inside a value
// stay visible when compared; for example {PWD, "x=y"} gives "<PWD|x=y>".
std::string Joined(const Attributes& attrs) {
  std::string out;
  for (const Attribute& a : attrs) out += "<" + a.key + "|" + a.value + ">";
  return out;
}

// Each case is checked three ways: the parsed list, the composed text, and that the composed text
// parses back to the same list.
TEST(ConnectString, ParseAndComposeTable) {
  struct Case {
    const char* text;
    const char* parsed;
    const char* composed;
  };
  // Key blanks are dropped but value blanks are kept (" quotes "), and such a value is composed
  // inside braces. Inside braces a doubled "}" stands for one, so "{a;b}}c}" reads as "a;b}c".
  // Empty pairs (";;") are skipped, and a key without "=" gets an empty value.
  const Case cases[] = {
      {"Driver=SQLite3;Database=/tmp/q.db;", "<Driver|SQLite3><Database|/tmp/q.db>",
       "Driver=SQLite3;Database=/tmp/q.db;"},
      {" DSN = quotes ; UID=me", "<DSN| quotes ><UID|me>", "DSN={ quotes };UID=me;"},
      {"DRIVER={PostgreSQL Unicode};PWD={a;b}}c};", "<DRIVER|PostgreSQL Unicode><PWD|a;b}c>",
       "DRIVER=PostgreSQL Unicode;PWD={a;b}}c};"},
      {"PWD=x=y;;NoCreat", "<PWD|x=y><NoCreat|>", "PWD=x=y;NoCreat=;"},
      {"PWD={ padded }", "<PWD| padded >", "PWD={ padded };"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Attributes attrs = ParseConnectString(c.text);
    EXPECT_EQ(Joined(attrs), c.parsed);
    EXPECT_EQ(ComposeConnectString(attrs), c.composed);
    EXPECT_EQ(Joined(ParseConnectString(ComposeConnectString(attrs))), c.parsed) << "round trip";
  }
}

// SetAttribute matches keys without regard to case and keeps the stored spelling ("database", not
// "DATABASE"). A new key is appended, and an empty value removes the attribute, so Driver
// disappears. AttributeValue of an absent key gives "".
TEST(ConnectString, AttributesAreSetAndRemovedWithoutRegardToCase) {
  Attributes attrs = ParseConnectString("driver=SQLite3;database=a.db;");
  SetAttribute(attrs, "DATABASE", "b.db");
  SetAttribute(attrs, "UID", "me");
  SetAttribute(attrs, "Driver", "");
  EXPECT_EQ(ComposeConnectString(attrs), "database=b.db;UID=me;");
  EXPECT_EQ(AttributeValue(attrs, "Database"), "b.db");
  EXPECT_EQ(AttributeValue(attrs, "DSN"), "");
}

// A non-empty password value, braced or not, becomes eight asterisks, while an empty one stays
// empty. HidePasswords takes the password from the connect string and replaces each of its
// occurrences in the message.
TEST(ConnectString, PasswordsAreMaskedForTheEyeAndHiddenInMessages) {
  EXPECT_EQ(MaskConnectString("DSN=q;UID=me;PWD=s3cret;"), "DSN=q;UID=me;PWD=********;");
  EXPECT_EQ(MaskConnectString("DSN=q;Password={a;b};"), "DSN=q;Password=********;");
  EXPECT_EQ(MaskConnectString("DSN=q;PWD=;"), "DSN=q;PWD=;");
  EXPECT_EQ(MaskConnectString("Driver=SQLite3;Database=q.db"), "Driver=SQLite3;Database=q.db")
      << "a string without a password stays as written";
  EXPECT_EQ(HidePasswords("login s3cret refused (s3cret)", "UID=me;PWD=s3cret"),
            "login ******** refused (********)");
}

// Each test runs with XDG_CONFIG_HOME set to its own new temporary folder, restored when the
// fixture ends.
class SealedSettings : public ::testing::Test {
 protected:
  TempDir home_;
  ScopedEnv config_{"XDG_CONFIG_HOME", home_.path()};
};

// Blanks around a value are part of it (a password " lead" is not "lead"):
// whatever the source does to the password, the driver gets the rest of the
// string byte for byte, and the password as written.
TEST_F(SealedSettings, ValuesReachTheDriverAsWritten) {
  const std::string plain = "Driver=PostgreSQL Unicode;Servername= /run/pg ;UID=me;Pwd= lead;";
  // A string with no sealed password comes back from unsealing unchanged.
  EXPECT_EQ(UnsealConnectString(plain), plain);
  std::string stored;
  ASSERT_TRUE(SealConnectString(plain, &stored));
  // rfind(prefix, 0) == 0 is a starts-with check: everything before the password is stored byte
  // for byte, and the stored password begins with "sbx1:".
  EXPECT_EQ(stored.rfind("Driver=PostgreSQL Unicode;Servername= /run/pg ;UID=me;Pwd=sbx1:", 0), 0u) << stored;
  const std::string back = UnsealConnectString(stored);
  EXPECT_EQ(AttributeValue(ParseConnectString(back), "PWD"), " lead") << back;
  EXPECT_EQ(AttributeValue(ParseConnectString(back), "Servername"), " /run/pg ") << back;
  EXPECT_EQ(MaskConnectString(plain), "Driver=PostgreSQL Unicode;Servername= /run/pg ;UID=me;Pwd=********;");
}

TEST_F(SealedSettings, ThePasswordIsStoredSealedAndTheRestReadable) {
  SourceSettings s;
  // A braced password holding a semicolon; the written text must not contain any part of it.
  s.connectString = "DRIVER=PostgreSQL Unicode;Servername=/run/pg;UID=me;PWD={s;3cret};";
  s.table = "quotes";
  s.columns = {"t", "d", "o", "h", "l", "c", "v"};
  IniFile ini;
  std::string error;
  ASSERT_TRUE(WriteSettings(ini, s, &error)) << error;
  const std::string text = ini.text();
  EXPECT_EQ(text.find("3cret"), std::string::npos) << text;
  EXPECT_NE(text.find("connect_string=DRIVER=PostgreSQL Unicode;Servername=/run/pg;UID=me;PWD=sbx1:"),
            std::string::npos)
      << text;
  // Exactly these nine keys are written to [main], in this order; the time-outs are not among
  // them.
  const std::vector<std::string> keys = {"connect_string", "table",       "field_tiker",
                                         "field_date",     "field_open",  "field_high",
                                         "field_low",      "field_close", "field_volume"};
  EXPECT_EQ(ini.ReadSection("main"), keys);
  // Reading unseals the password, so the connect string equals the one written.
  const SourceSettings back = ReadSettings(ini);
  EXPECT_EQ(back.connectString, s.connectString);
  EXPECT_EQ(back.table, "quotes");
  EXPECT_EQ(back.columns, s.columns);
}

TEST_F(SealedSettings, APlainPasswordIsReadUnchangedAndAForeignSealGivesNone) {
  IniFile ini;
  ini.setText("[main]\nconnect_string=DSN=q;PWD=plain;\n");
  EXPECT_EQ(ReadSettings(ini).connectString, "DSN=q;PWD=plain;");
  // A value marked "sbx1:" that does not unseal leaves an empty password, not the marked text. An
  // empty file gives an empty string and all-empty columns.
  ini.setText("[main]\nconnect_string=DSN=q;PWD=sbx1:AAAAbroken;\n");
  EXPECT_EQ(ReadSettings(ini).connectString, "DSN=q;PWD=;");
  ini.setText("");
  const SourceSettings none = ReadSettings(ini);
  EXPECT_EQ(none.connectString, "");
  EXPECT_EQ(none.columns, Columns{});
}

TEST_F(SealedSettings, TimeOutsHaveDefaultsAndTakeWholeSecondsFromZero) {
  struct Case {
    const char* main;
    int login, query;
  };
  // No keys give the defaults, zero is accepted, and a negative or non-numeric value falls back to
  // the default. Writing still gives the nine keys.
  for (const Case& c :
       {Case{"", kDefaultLoginTimeout, kDefaultQueryTimeout},
        Case{"login_timeout=3\nquery_timeout=0\n", 3, 0},
        Case{"login_timeout=-1\nquery_timeout=ten\n", kDefaultLoginTimeout, kDefaultQueryTimeout}}) {
    SCOPED_TRACE(c.main);
    IniFile ini;
    ini.setText(std::string("[main]\nconnect_string=DSN=q;\n") + c.main);
    const SourceSettings s = ReadSettings(ini);
    EXPECT_EQ(s.loginTimeout, c.login);
    EXPECT_EQ(s.queryTimeout, c.query);
    IniFile written;
    ASSERT_TRUE(WriteSettings(written, s));
    EXPECT_EQ(written.ReadSection("main").size(), 9u) << "the nine keys, as ever";
  }
}

// A cell held as text is read by our rules: what is not wholly a date or a
// number gives none (the drivers' own conversion makes something of it).
TEST(CellText, DatesAndNumbersReadWholeOrNotAtAll) {
  struct DateCase {
    const char* text;
    std::optional<TDateTime> date;
  };
  // Accepted dates are year-month-day with two-digit month and day, and an optional time after a
  // blank or "T". A fraction of a second is dropped (15.789 gives 15), and blanks around the text
  // are allowed. An impossible date, hour 24, a zone offset, a bare trailing dot or trailing text
  // give none.
  const DateCase dates[] = {
      {"2010-01-04", EncodeDate(2010, 1, 4)},
      {"2010-01-04 10:30:00", EncodeDateTime(2010, 1, 4, 10, 30, 0)},
      {"2010-01-04T10:30", EncodeDateTime(2010, 1, 4, 10, 30, 0)},
      {" 2010-01-04 10:30:15.789  ", EncodeDateTime(2010, 1, 4, 10, 30, 15)},
      {"garbage", {}},
      {"", {}},
      {"2010-02-30", {}},
      {"2010-01-04 24:00:00", {}},
      {"2010-1-4", {}},
      {"04.01.2010", {}},
      {"2010-01-04 10:30:00+03", {}},
      {"2010-01-04 10:30:00.", {}},
      {"2010-01-04x", {}},
  };
  for (const DateCase& c : dates) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseIsoDateTime(c.text), c.date);
  }
  struct NumberCase {
    const char* text;
    std::optional<double> value;
  };
  // A number must take up the whole text apart from surrounding blanks, so "12abc" gives none
  // rather than 12. A comma as the decimal mark, hex, inf and nan give none as well.
  const NumberCase numbers[] = {
      {"12.5", 12.5}, {" -3 ", -3.0}, {"1e3", 1000.0}, {".5", 0.5}, {"abc", {}}, {"", {}},
      {"12abc", {}},  {"1,5", {}},    {"0x10", {}},    {"inf", {}}, {"nan", {}},
  };
  for (const NumberCase& c : numbers) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseNumberCell(c.text), c.value);
  }
  // Only trailing blanks are removed; leading and inner ones stay.
  EXPECT_EQ(WithoutPadding("GAZP    "), "GAZP");
  EXPECT_EQ(WithoutPadding(" GA ZP"), " GA ZP");
}

// The name is wrapped in the driver's quote string, and each quote character inside it is doubled.
// With " " as the quote string, only names needing no quoting pass. An empty name gives none.
TEST(TableName, QuotedAsAnIdentifier) {
  EXPECT_EQ(QuoteIdentifier("quotes", "\""), "\"quotes\"");
  EXPECT_EQ(QuoteIdentifier("a\"b", "\""), "\"a\"\"b\"");
  EXPECT_EQ(QuoteIdentifier("a`b", "`"), "`a``b`");
  EXPECT_EQ(QuoteIdentifier("quotes_1", " "), "quotes_1");
  EXPECT_EQ(QuoteIdentifier("quotes 1", " "), std::nullopt) << "no quotes: plain names only";
  EXPECT_EQ(QuoteIdentifier("", "\""), std::nullopt);
}

// An exact match wins ("PRICES"); otherwise a match ignoring case is used only if it is unique.
// "Prices" matches both "prices" and "PRICES", so it gives none, and a name not in the list gives
// none.
TEST(TableName, TakenFromTheCatalogue) {
  const std::vector<std::string> tables = {"Quotes", "prices", "PRICES", "x\"y"};
  EXPECT_EQ(CatalogueTableName(tables, "Quotes"), "Quotes");
  EXPECT_EQ(CatalogueTableName(tables, "quotes"), "Quotes");
  EXPECT_EQ(CatalogueTableName(tables, "PRICES"), "PRICES");
  EXPECT_EQ(CatalogueTableName(tables, "Prices"), std::nullopt) << "two tables differ in case only";
  EXPECT_EQ(CatalogueTableName(tables, "x\"y"), "x\"y");
  EXPECT_EQ(CatalogueTableName(tables, "Quotes\"; DROP TABLE Quotes; --"), std::nullopt);
}

// Columns mapped to other parameters are left out, but the column mapped to the asked parameter
// stays on offer. Clearing kOpen offers "o" again.
TEST(ColumnFilter, AColumnServesOneParameter) {
  const std::vector<std::string> table = {"t", "d", "o", "h", "l", "c", "v", "extra"};
  Columns mapped{};
  mapped[kOpen] = "o";
  mapped[kClose] = "c";
  EXPECT_EQ(OfferedColumns(table, mapped, kHigh),
            (std::vector<std::string>{"t", "d", "h", "l", "v", "extra"}));
  EXPECT_EQ(OfferedColumns(table, mapped, kOpen),
            (std::vector<std::string>{"t", "d", "o", "h", "l", "v", "extra"}));
  mapped[kOpen].clear();
  EXPECT_EQ(OfferedColumns(table, mapped, kHigh),
            (std::vector<std::string>{"t", "d", "o", "h", "l", "v", "extra"}));
  // FindColumn gives a one-based position, ignoring case, and 0 for an empty name. An exact match
  // is preferred, so "close" finds position 2, not "Close" at 1.
  EXPECT_EQ(FindColumn(table, "EXTRA"), 8);
  EXPECT_EQ(FindColumn(table, ""), 0);
  EXPECT_EQ(FindColumn({"Close", "close"}, "close"), 2) << "the exact name first";
}

}  // namespace
