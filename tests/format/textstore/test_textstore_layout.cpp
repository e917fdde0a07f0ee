/*
 * Tests how a folder's _format_.ini becomes a TextLayout and how a layout is written back. With no
 * file the result is NoFileLayout. A file that exists but lacks keys fills them from
 * MissingKeyLayout, so the defaults depend on whether the file is there. Stored values are
 * converted as the tests show, a write keeps keys that are not layout keys, and an unreadable file
 * yields no layout and refuses writes.
 */
#include <gtest/gtest.h>

#include <fcntl.h>

#include <filesystem>

#include "base/ini_file.h"
#include "plugins/format/textstore/core/text_layout.h"
#include "tests/format/textstore/textstore_test_util.h"
#include "tests/support/temp_dir.h"

using namespace textstore;

namespace {

class LayoutTest : public ::testing::Test {
 protected:
  TempDir dir;
  // Writes text as the folder's settings file, byte for byte.
  void Settings(const std::string& text) { WriteFileBytes(dir.file("_format_.ini"), text); }
};

TEST_F(LayoutTest, FolderWithoutSettingsFile) {
  const TextLayout l = ReadTextLayout(dir.path());
  EXPECT_EQ(l, NoFileLayout());
  EXPECT_EQ(l.columns, "DTOHLCV");
  EXPECT_EQ(l.del_date, '/');
  EXPECT_EQ(l.del_time, ':');
  EXPECT_EQ(l.dec_n, 5);
  EXPECT_EQ(l.skip_line, 1);
  EXPECT_TRUE(l.add_header);  // the line it skips is the header the store writes
  EXPECT_STREQ(DataFileExtension(dir.path()), ".txt");
}

// Only non-layout keys are present, so every layout field comes from MissingKeyLayout, which has
// zero date and time separators, 4 decimals and 4 skipped lines.
TEST_F(LayoutTest, SettingsFileWithOnlyTheMetaStockKeys) {
  Settings("[main]\r\ntime_frame=DAY\r\nfields_num=7\r\nida_time=60\r\n");
  const TextLayout l = ReadTextLayout(dir.path());
  EXPECT_EQ(l, MissingKeyLayout());
  EXPECT_EQ(l.del_date, 0);
  EXPECT_EQ(l.del_time, 0);
  EXPECT_EQ(l.dec_n, 4);
  EXPECT_EQ(l.skip_line, 4);
  EXPECT_EQ(l.del_column, ',');
}

TEST_F(LayoutTest, ExtCsvAlone) {
  Settings("[MAIN]\nEXT_CSV=1\n");  // section and keys match without regard to case
  TextLayout expected = MissingKeyLayout();
  expected.ext_csv = true;
  EXPECT_EQ(ReadTextLayout(dir.path()), expected);
  EXPECT_STREQ(DataFileExtension(dir.path()), ".csv");
}

// The value -85 is a signed char, and -85 + 256 = 171 = 0xAB. A skip_line of -1 wraps to 65536 - 1
// = 65535. Any nonzero add_header counts as true, and a dec_n that is not a number falls back to
// the missing-key 4. UsedColumns stops at columns_n = 7, which drops the eighth letter.
TEST_F(LayoutTest, ValuesAsStored) {
  Settings(
      "[main]\ncolumns=DTOHLCVI\ncolumns_n=7\ndel_column=-85\ndel_decimal=44\ndec_n=x\n"
      "add_header=2\nskip_line=-1\ncustom_col=Ы\nformat_date=5\n");
  const TextLayout l = ReadTextLayout(dir.path());
  EXPECT_EQ(UsedColumns(l), "DTOHLCV");  // the open-interest letter is not used
  EXPECT_EQ(static_cast<unsigned char>(l.del_column), 0xAB);
  EXPECT_EQ(l.del_decimal, ',');
  EXPECT_EQ(l.dec_n, 4);  // not a whole number: missing
  EXPECT_TRUE(l.add_header);
  EXPECT_EQ(l.skip_line, 65535);
  EXPECT_EQ(l.custom_col, "Ы");
  EXPECT_EQ(l.format_date, 5);
}

TEST_F(LayoutTest, WriteKeepsOtherKeysAndReadsBack) {
  Settings("[main]\ntime_frame=DAY\n");
  TextLayout l = NoFileLayout();
  l.del_column = static_cast<char>(0xAB);
  l.ext_csv = true;
  l.columns = "DTC";
  l.columns_n = 3;
  // The delimiter byte 0xAB is written back in its signed form, -85.
  ASSERT_TRUE(WriteTextLayout(dir.path(), l));
  EXPECT_EQ(ReadTextLayout(dir.path()), l);
  const IniFile ini(dir.file("_format_.ini"));
  EXPECT_EQ(ini.ReadString("main", "time_frame", ""), "DAY");
  EXPECT_EQ(ini.ReadString("main", "del_column", ""), "-85");
  EXPECT_EQ(ini.ReadString("main", "ext_csv", ""), "1");
  // The count is 16: the fifteen layout keys plus the time_frame that was already there.
  EXPECT_EQ(ini.ReadSection("main").size(), 16u);
}

// A layout file that stands there but cannot be read gives no layout at all,
// with the reason; the dialog starts from the defaults, and nothing replaces it.
TEST_F(LayoutTest, AFileThatCannotBeReadGivesNoLayout) {
  const std::string path = dir.file("_format_.ini");
  for (const UnreadableLayoutKind& kind : UnreadableLayoutKinds()) {
    SCOPED_TRACE(kind.name);
    // remove_all clears whatever the previous kind left, even a directory with entries.
    std::filesystem::remove_all(path);
    kind.make(path);
    std::string why;
    // The reason is the path, ": ", and the kind's own text, and the same string must come back
    // from the refused write below.
    EXPECT_EQ(ReadFolderLayout(dir.path(), AT_FDCWD, &why), std::nullopt);
    EXPECT_EQ(why, path + ": " + kind.why);
    // ReadTextLayout falls back to NoFileLayout here, not to MissingKeyLayout, even though
    // something stands at the path.
    EXPECT_EQ(ReadTextLayout(dir.path()), NoFileLayout());
    const auto before = std::filesystem::symlink_status(path).type();
    // Bytes are compared afterwards only for a regular file that had content.
    const std::string bytes = before == std::filesystem::file_type::regular ? ReadFileBytes(path) : "";
    std::string error;
    EXPECT_FALSE(WriteTextLayout(dir.path(), NoFileLayout(), &error));
    EXPECT_EQ(error, why);
    EXPECT_EQ(std::filesystem::symlink_status(path).type(), before);
    if (!bytes.empty()) {
      EXPECT_EQ(ReadFileBytes(path), bytes);
    }
  }
  // Text in the old code page, a byte-order mark and Tabs read as they always did.
  std::filesystem::remove_all(path);
  // The byte-order mark is skipped, the trailing Tab is trimmed from the value, and the single
  // high byte is converted from the old code page rather than kept raw.
  Settings("\xef\xbb\xbf[main]\r\nskip_line=2\t\r\ncustom_col=\xc4\r\n");
  const std::optional<TextLayout> l = ReadFolderLayout(dir.path());
  ASSERT_NE(l, std::nullopt);
  EXPECT_EQ(l->skip_line, 2);
  EXPECT_EQ(l->custom_col, "Д");
}

// UsedColumns takes the shorter of columns_n and the letters' length, so 65535 gives all seven
// letters and 2 gives the first two.
TEST(UsedColumns, NeverPastTheText) {
  TextLayout l = NoFileLayout();
  l.columns_n = 65535;
  EXPECT_EQ(UsedColumns(l), "DTOHLCV");
  l.columns_n = 2;
  EXPECT_EQ(UsedColumns(l), "DT");
}

}  // namespace
