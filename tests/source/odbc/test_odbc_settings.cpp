// Connection strings, the sealed password in "odbc.ini", the nine keys, the
// table name as SQL, and the column filter of the settings dialog.
#include <gtest/gtest.h>

#include "connect_string.h"
#include "ini_file.h"
#include "odbc_settings.h"
#include "odbc_table.h"
#include "scoped_env.h"
#include "secret.h"
#include "temp_dir.h"

namespace {

using namespace odbc;

std::string Joined(const Attributes& attrs) {
  std::string out;
  for (const Attribute& a : attrs) out += "<" + a.key + "|" + a.value + ">";
  return out;
}

TEST(ConnectString, ParseAndComposeTable) {
  struct Case {
    const char* text;
    const char* parsed;
    const char* composed;
  };
  const Case cases[] = {
      {"Driver=SQLite3;Database=/tmp/q.db;", "<Driver|SQLite3><Database|/tmp/q.db>",
       "Driver=SQLite3;Database=/tmp/q.db;"},
      {" DSN = quotes ; UID=me", "<DSN|quotes><UID|me>", "DSN=quotes;UID=me;"},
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

TEST(ConnectString, AttributesAreSetAndRemovedWithoutRegardToCase) {
  Attributes attrs = ParseConnectString("driver=SQLite3;database=a.db;");
  SetAttribute(attrs, "DATABASE", "b.db");
  SetAttribute(attrs, "UID", "me");
  SetAttribute(attrs, "Driver", "");
  EXPECT_EQ(ComposeConnectString(attrs), "database=b.db;UID=me;");
  EXPECT_EQ(AttributeValue(attrs, "Database"), "b.db");
  EXPECT_EQ(AttributeValue(attrs, "DSN"), "");
}

TEST(ConnectString, PasswordsAreMaskedForTheEyeAndHiddenInMessages) {
  EXPECT_EQ(MaskConnectString("DSN=q;UID=me;PWD=s3cret;"), "DSN=q;UID=me;PWD=********;");
  EXPECT_EQ(MaskConnectString("DSN=q;Password={a;b};"), "DSN=q;Password=********;");
  EXPECT_EQ(MaskConnectString("DSN=q;PWD=;"), "DSN=q;PWD=;");
  EXPECT_EQ(MaskConnectString("Driver=SQLite3;Database=q.db"), "Driver=SQLite3;Database=q.db")
      << "a string without a password stays as written";
  EXPECT_EQ(HidePasswords("login s3cret refused (s3cret)", "UID=me;PWD=s3cret"),
            "login ******** refused (********)");
}

class SealedSettings : public ::testing::Test {
 protected:
  TempDir home_;
  ScopedEnv config_{"XDG_CONFIG_HOME", home_.path()};
};

TEST_F(SealedSettings, ThePasswordIsStoredSealedAndTheRestReadable) {
  SourceSettings s;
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
  const std::vector<std::string> keys = {"connect_string", "table",     "field_tiker", "field_date",
                                         "field_open",     "field_high", "field_low",  "field_close",
                                         "field_volume"};
  EXPECT_EQ(ini.ReadSection("main"), keys);
  const SourceSettings back = ReadSettings(ini);
  EXPECT_EQ(back.connectString, s.connectString);
  EXPECT_EQ(back.table, "quotes");
  EXPECT_EQ(back.columns, s.columns);
}

TEST_F(SealedSettings, APlainPasswordIsReadUnchangedAndAForeignSealGivesNone) {
  IniFile ini;
  ini.setText("[main]\nconnect_string=DSN=q;PWD=plain;\n");
  EXPECT_EQ(ReadSettings(ini).connectString, "DSN=q;PWD=plain;");
  ini.setText("[main]\nconnect_string=DSN=q;PWD=sbx1:AAAAbroken;\n");
  EXPECT_EQ(ReadSettings(ini).connectString, "DSN=q;PWD=;");
  ini.setText("");
  const SourceSettings none = ReadSettings(ini);
  EXPECT_EQ(none.connectString, "");
  EXPECT_EQ(none.columns, Columns{});
}

TEST(TableName, QuotedAsAnIdentifier) {
  EXPECT_EQ(QuoteIdentifier("quotes", "\""), "\"quotes\"");
  EXPECT_EQ(QuoteIdentifier("a\"b", "\""), "\"a\"\"b\"");
  EXPECT_EQ(QuoteIdentifier("a`b", "`"), "`a``b`");
  EXPECT_EQ(QuoteIdentifier("quotes_1", " "), "quotes_1");
  EXPECT_EQ(QuoteIdentifier("quotes 1", " "), std::nullopt) << "no quotes: plain names only";
  EXPECT_EQ(QuoteIdentifier("", "\""), std::nullopt);
}

TEST(TableName, TakenFromTheCatalogue) {
  const std::vector<std::string> tables = {"Quotes", "prices", "PRICES", "x\"y"};
  EXPECT_EQ(CatalogueTableName(tables, "Quotes"), "Quotes");
  EXPECT_EQ(CatalogueTableName(tables, "quotes"), "Quotes");
  EXPECT_EQ(CatalogueTableName(tables, "PRICES"), "PRICES");
  EXPECT_EQ(CatalogueTableName(tables, "Prices"), std::nullopt) << "two tables differ in case only";
  EXPECT_EQ(CatalogueTableName(tables, "x\"y"), "x\"y");
  EXPECT_EQ(CatalogueTableName(tables, "Quotes\"; DROP TABLE Quotes; --"), std::nullopt);
}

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
  EXPECT_EQ(FindColumn(table, "EXTRA"), 8);
  EXPECT_EQ(FindColumn(table, ""), 0);
  EXPECT_EQ(FindColumn({"Close", "close"}, "close"), 2) << "the exact name first";
}

}  // namespace
