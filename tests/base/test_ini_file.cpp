/*
 * Tests an INI reader and writer: line parsing and lookup that ignores case, typed reads, in-place
 * writes and deletes, and CP1251 and byte-order-mark handling. It also covers saving to disk,
 * where a failed or refused save leaves the old file untouched and a private file is written
 * owner-only. Most tests build an IniFile from text with setText; the disk tests go through a
 * path, the constructor's read result and UpdateFile.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <optional>

#include "base/atomic_replace.h"
#include "base/ini_file.h"
#include "tests/support/fifo_probe.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/ini_probe.h"
#include "tests/support/temp_dir.h"

namespace {

using Strings = std::vector<std::string>;

// Builds an in-memory IniFile with no path, so UpdateFile on it has nowhere to write.
IniFile FromText(std::string_view text) {
  IniFile ini;
  ini.setText(text);
  return ini;
}

// Covers comments, CRLF and LF endings, padded keys and values, duplicate keys in both spellings,
// a line with no '=', a section name containing ']' and a section that appears twice.
TEST(IniFile, LinesAndLookup) {
  const IniFile ini = FromText(
      "; leading comment\r\n"
      "[Main]\r\n"
      "  Lists = a, b ,c  \r\n"
      "url=http://x/?a=1&b=2\r\n"
      "empty=\r\n"
      "dup=first\r\n"
      "DUP=second\r\n"
      "no equals sign\r\n"
      "[a]b]\n"
      "k=v\n"
      "[main]\n"
      "late=1\n");
  const struct {
    const char* section;
    const char* key;
    const char* expected;
  } cases[] = {
      {"main", "lists", "a, b ,c"},  // key and value trimmed, case ignored
      {"MAIN", "LISTS", "a, b ,c"},
      {"main", "url", "http://x/?a=1&b=2"},  // split at the first '='
      {"main", "empty", ""},                 // present but empty: not the default
      {"main", "dup", "first"},              // the first of two wins
      {"main", "late", "1"},                 // a repeated section reads as one
      {"a]b", "k", "v"},                     // first '[' to last ']'
      {"main", "missing", "<def>"},
      {"nosuch", "k", "<def>"},
      {"main", "no equals sign", "<def>"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ini.ReadString(c.section, c.key, "<def>"), c.expected) << c.section << "/" << c.key;
  // A repeated section is listed once, under its first spelling "Main".
  EXPECT_EQ(ini.ReadSections(), (Strings{"Main", "a]b"}));
  // Key listing keeps both "dup" and "DUP" in file order, although lookup returns only the first.
  // Keys from the repeated [main] follow, and the line with no '=' is not a key.
  EXPECT_EQ(ini.ReadSection("main"), (Strings{"Lists", "url", "empty", "dup", "DUP", "late"}));
  EXPECT_EQ(ini.ReadSectionValues("A]B"), (Strings{"k=v"}));
  EXPECT_TRUE(ini.ValueExists("MAIN", "Empty"));
  EXPECT_FALSE(ini.ValueExists("main", "missing"));
  // HasSection matches names ignoring case, but only whole names: "a" is not "a]b".
  EXPECT_TRUE(HasSection(ini, "a]B"));
  EXPECT_FALSE(HasSection(ini, "a"));
}

TEST(IniFile, TypedReads) {
  const IniFile ini = FromText(
      "[s]\n"
      "one=1\nzero=0\nseven=7\nminus=-1\nword=yes\nblank=\nhex=0x1F\ndollar=$ff\n"
      "big=2147483648\nfrac=1.5\ncomma=1,5\nexp=-2e3\nhalf=.5\ninf=inf\n");
  // ReadBool is false only for a value that reads as the integer 0. Anything ReadInteger rejects,
  // such as "yes", an empty value, "1.5" or 2147483648 (beyond int), gives the default. "0x1F" and
  // "$ff" read as 31 and 255.
  const struct {
    const char* key;
    int asInt;    // default 42
    bool asBool;  // default true
  } ints[] = {
      {"one", 1, true},   {"zero", 0, false},  {"seven", 7, true},    {"minus", -1, true},
      {"word", 42, true}, {"blank", 42, true}, {"hex", 31, true},     {"dollar", 255, true},
      {"big", 42, true},  {"frac", 42, true},  {"missing", 42, true},
  };
  for (const auto& c : ints) {
    EXPECT_EQ(ini.ReadInteger("s", c.key, 42), c.asInt) << c.key;
    EXPECT_EQ(ini.ReadBool("s", c.key, true), c.asBool) << c.key;
  }
  EXPECT_FALSE(ini.ReadBool("s", "word", false));  // a word gives the default, either way
  EXPECT_DOUBLE_EQ(ini.ReadFloat("s", "frac", 9), 1.5);
  EXPECT_DOUBLE_EQ(ini.ReadFloat("s", "exp", 9), -2000);
  EXPECT_DOUBLE_EQ(ini.ReadFloat("s", "half", 9), 0.5);
  // ReadFloat accepts only a decimal point, never a comma, and rejects "inf". Each miss returns
  // the default 9.
  EXPECT_DOUBLE_EQ(ini.ReadFloat("s", "comma", 9), 9);  // never the regional comma
  EXPECT_DOUBLE_EQ(ini.ReadFloat("s", "inf", 9), 9);
  EXPECT_DOUBLE_EQ(ini.ReadFloat("s", "word", 9), 9);
}

// A changed key keeps its position. New keys go to the end of their section, and a new section
// goes to the end of the text. The expected text shows one blank line before every section header,
// however many blank lines stood there before.
TEST(IniFile, WritesKeepOrderAndRoundTrip) {
  IniFile ini = FromText("; kept\n[main]\nb=2\na=1\n\n\n[list]\ntikers=X\n");
  ini.WriteString("MAIN", "A", "changed");  // in place, under its stored spelling
  ini.WriteInteger("main", "c", -5);
  ini.WriteBool("new", "checked", false);
  ini.WriteFloat("new", "ratio", 0.1);
  ini.WriteString("list", "tikers", R"(A,"B C","say ""hi""",k=v)");
  EXPECT_EQ(ini.text(),
            "; kept\n"
            "\n[main]\nb=2\na=changed\nc=-5\n"
            "\n[list]\ntikers=A,\"B C\",\"say \"\"hi\"\"\",k=v\n"
            "\n[new]\nchecked=0\nratio=0.1\n");
  // Writing, parsing and writing again must give identical text, so a save does not drift from one
  // load to the next.
  const IniFile again = FromText(ini.text());
  EXPECT_EQ(again.text(), ini.text());
  EXPECT_EQ(again.ReadString("list", "tikers", ""), R"(A,"B C","say ""hi""",k=v)");
  EXPECT_DOUBLE_EQ(again.ReadFloat("new", "ratio", 0), 0.1);
}

// Stored values are trimmed on read. A value with line breaks and "[x]" inside reads back the same
// after a reparse and adds no key "b" and no section "x".
TEST(IniFile, WrittenValuesReadBackAsStored) {
  IniFile ini;
  ini.WriteString("s", "k", "  padded  ");
  ini.WriteString("s", "evil", "a\nb=c\r\n[x]");
  EXPECT_EQ(ini.ReadString("s", "k", ""), "padded");
  const IniFile again = FromText(ini.text());
  EXPECT_EQ(again.ReadString("s", "k", ""), "padded");
  // A line break cannot make a key or a section of its own.
  EXPECT_EQ(again.ReadString("s", "evil", ""), ini.ReadString("s", "evil", ""));
  EXPECT_FALSE(again.ValueExists("s", "b"));
  EXPECT_EQ(again.ReadSections(), Strings{"s"});
}

// DeleteKey removes "k" in every spelling, including the line under the later "[A]" header. The
// expected text shows that header gone too. Unknown names change nothing.
TEST(IniFile, DeleteAndErase) {
  IniFile ini = FromText("[a]\nk=1\nK=2\nj=3\n[b]\nx=1\n[A]\nk=4\n");
  ini.DeleteKey("A", "k");
  EXPECT_FALSE(ini.ValueExists("a", "k"));  // no second line shows through
  EXPECT_EQ(ini.ReadSection("a"), Strings{"j"});
  ini.EraseSection("B");
  EXPECT_EQ(ini.ReadSections(), Strings{"a"});
  ini.DeleteKey("nosuch", "k");
  ini.EraseSection("nosuch");
  EXPECT_EQ(ini.text(), "[a]\nj=3\n");
}

// CP1251 bytes that are not valid UTF-8 are decoded, so a Cyrillic section is found by its UTF-8
// name.
TEST(IniFile, DecodesCp1251AndSkipsBom) {
  // "[Акции]\r\nname=Привет\r\n" as CP1251: not valid UTF-8, so read as CP1251.
  const IniFile cp = FromText("[\xC0\xEA\xF6\xE8\xE8]\r\nname=\xCF\xF0\xE8\xE2\xE5\xF2\r\n");
  EXPECT_EQ(cp.ReadString("Акции", "name", ""), "Привет");
  const IniFile utf = FromText("\xEF\xBB\xBF[main]\nname=Привет\n\xEF\xBB\xBF[b]\n");
  EXPECT_EQ(utf.ReadSections(), (Strings{"main", "b"}));  // a mark inside (joined files) too
  EXPECT_EQ(utf.ReadString("main", "name", ""), "Привет");
  // A line that trims down to a mark is no line: a save must not put a
  // mark at the file start that the next read would take away.
  const IniFile odd = FromText(std::string("\0\xEF\xBB\xBF\n[s]\nk=v\n", 13));
  EXPECT_EQ(odd.text(), "[s]\nk=v\n");
}

// Decoding is chosen line by line: one CP1251 line is converted while the UTF-8 lines are left
// alone, and the whole text is written back as UTF-8.
TEST(IniFile, OneCp1251LineLeavesTheUtf8LinesAlone) {
  // A UTF-8 file where one line was added in CP1251 ("Привет"): that line is
  // read as CP1251, every other line as UTF-8, and all are written as UTF-8.
  const IniFile ini = FromText(
      "[main]\nlists=Акции,Фьючерсы\n"
      "[Акции]\ntikers=ГАЗП\nnote=\xCF\xF0\xE8\xE2\xE5\xF2\n"
      "[Фьючерсы]\ntikers=Си\n");
  EXPECT_EQ(ini.ReadString("main", "lists", ""), "Акции,Фьючерсы");
  EXPECT_EQ(ini.ReadString("Акции", "tikers", ""), "ГАЗП");
  EXPECT_EQ(ini.ReadString("Акции", "note", ""), "Привет");
  EXPECT_EQ(ini.ReadString("Фьючерсы", "tikers", ""), "Си");
  EXPECT_EQ(ini.text(),
            "[main]\nlists=Акции,Фьючерсы\n\n[Акции]\ntikers=ГАЗП\nnote=Привет\n\n"
            "[Фьючерсы]\ntikers=Си\n");
}

// With 2000 sections, a section erased under another case ("S10") leaves its neighbours readable.
// The count stays 2000: one removed, one "new" appended last.
TEST(IniFile, ManySectionsAreFoundAndChangedByName) {
  IniFile ini;
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "[s" + std::to_string(i) + "]\nk=" + std::to_string(i) + "\n";
  ini.setText(text);
  ini.EraseSection("S10");
  ini.WriteString("s1999", "K", "last");
  ini.WriteString("new", "k", "x");
  EXPECT_EQ(ini.ReadString("s9", "k", ""), "9");
  EXPECT_EQ(ini.ReadString("s11", "k", ""), "11");  // behind the erased one
  EXPECT_FALSE(HasSection(ini, "s10"));
  EXPECT_EQ(ini.ReadString("S1999", "k", ""), "last");
  EXPECT_EQ(ini.ReadSections().size(), 2000u);
  EXPECT_EQ(ini.ReadSections().back(), "new");
}

// Each test gets a fresh temporary directory; the path inside it does not exist until a test
// creates it.
class IniFileOnDisk : public ::testing::Test {
 protected:
  TempDir dir;
  const std::string path = dir.file("mb.ini");
  std::string error;
};

// A missing file is an empty document, not a failed read, so the first save creates it.
TEST_F(IniFileOnDisk, MissingFileIsEmptyAndIsCreated) {
  IniFile ini(path);
  EXPECT_FALSE(ini.readFailed());
  EXPECT_TRUE(ini.ReadSections().empty());
  EXPECT_EQ(ini.ReadInteger("main", "win_width", 650), 650);
  ini.WriteString("main", "lists", "a,b");
  ASSERT_TRUE(ini.UpdateFile(&error)) << error;
  EXPECT_EQ(ReadFileBytes(path), "[main]\nlists=a,b\n");
  EXPECT_EQ(IniFile(path).ReadString("main", "lists", ""), "a,b");
}

// Reading CRLF and saving gives LF line ends; the blank line before [b] is kept.
TEST_F(IniFileOnDisk, ReadsCrLfWritesLf) {
  WriteFileBytes(path, "[main]\r\nx=1\r\n\r\n[b]\r\ny=2\r\n");
  IniFile ini(path);
  ASSERT_TRUE(ini.UpdateFile(&error)) << error;
  EXPECT_EQ(ReadFileBytes(path), "[main]\nx=1\n\n[b]\ny=2\n");
}

// The lambda gives true when the save succeeded or failed with no reason. A result of 0 therefore
// means it failed with a reason while the file size limit was 1024 bytes. The directory still
// holds only the one file, so no temporary file is left behind.
TEST_F(IniFileOnDisk, FailedSaveKeepsTheOldFile) {
  const std::string before = "[main]\nlists=one,two\n";
  WriteFileBytes(path, before);
  IniFile ini(path);
  for (int i = 0; i < 5000; ++i) ini.WriteInteger("big", "key" + std::to_string(i), i);
  const int result = RunWithFileSizeLimit(1024, [&] {
    std::string childError;
    return ini.UpdateFile(&childError) || childError.empty();
  });
  EXPECT_EQ(result, 0) << "the save must fail with a reason";
  EXPECT_EQ(ReadFileBytes(path), before);
  EXPECT_EQ(
      std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()),
      1);
}

// A directory at the path opens but cannot be read. The read is marked failed, and UpdateFile then
// refuses to write, so the directory survives.
TEST_F(IniFileOnDisk, UnreadableFileIsNeverOverwritten) {
  std::filesystem::create_directory(path);  // opens, but every read fails
  IniFile ini(path);
  EXPECT_TRUE(ini.readFailed());
  EXPECT_FALSE(ini.readError().empty());
  ini.WriteString("main", "x", "1");
  EXPECT_FALSE(ini.UpdateFile(&error));
  EXPECT_NE(error.find("could not be read"), std::string::npos) << error;
  EXPECT_TRUE(std::filesystem::is_directory(path));
}

// ReturnsBesideFifo fails the test if constructing the IniFile blocks on a FIFO at the path. It
// must return with a "not a regular file" error and refuse to save.
TEST_F(IniFileOnDisk, FifoIsAFailedReadNotAHang) {
  std::optional<IniFile> ini;
  ASSERT_TRUE(ReturnsBesideFifo(path, [&] { ini.emplace(path); }));
  EXPECT_TRUE(ini->readFailed());
  EXPECT_NE(ini->readError().find("not a regular file"), std::string::npos) << ini->readError();
  EXPECT_FALSE(ini->UpdateFile(&error));
}

// A file read as whole text: what is not INI text counts as unreadable
// (nothing taken from it, nothing written over it); an INI file as people
// write it reads as before.
TEST_F(IniFileOnDisk, NotWholeTextIsAFailedReadWhenWholeTextIsAsked) {
  const struct {
    const char* label;
    std::string bytes;
    bool whole;
  } cases[] = {
      {"empty", "", true},
      {"settings, comments, blank lines, CR LF", "; note\r\n# note\n\n[main]\r\nlists=A\r\n[A]\ndir=/d\n",
       true},
      {"binary", std::string("[main]\nlists=A\n\0\x01\x02\n", 19), false},
      {"cut inside a line", "[main]\nlists=A\n[A]\ntik", false},
      {"cut inside a section name", "[main]\nlists=A\n[A", false},
      {"a line that is no setting", "[main]\nlists\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    WriteFileBytes(path, c.bytes);
    // The second argument asks for whole text. A failed read leaves no sections and blocks the
    // save, so the file bytes stay exactly as they were.
    IniFile ini(path, true);
    EXPECT_EQ(ini.readFailed(), !c.whole) << ini.readError();
    if (!c.whole) {
      EXPECT_TRUE(ini.ReadSections().empty());
    }
    // The plain constructor reads the same bytes leniently and does not fail.
    EXPECT_FALSE(IniFile(path).readFailed());  // read as it stands, as before
    ini.WriteString("main", "x", "1");
    EXPECT_EQ(ini.UpdateFile(&error), c.whole) << error;
    if (!c.whole) {
      EXPECT_EQ(ReadFileBytes(path), c.bytes);
    }
  }
}

// A private file is written 0600 and as the writer's own, whatever it was;
// any other keeps its mode.
TEST_F(IniFileOnDisk, APrivateFileIsWrittenOwnerOnly) {
  // Each pass rewrites the file at 0644, then saves it once with and once without setPrivate. It
  // then removes the file and saves a fresh one the same way.
  for (const bool priv : {true, false}) {
    WriteFileBytes(path, "[main]\nurl=http://x/?key=secret\n");
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    IniFile ini(path);
    if (priv) ini.setPrivate();
    ini.WriteString("main", "login", "me");
    ASSERT_TRUE(ini.UpdateFile(&error)) << error;
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, priv ? 0600u : 0644u);
    std::filesystem::remove(path);
    IniFile fresh(path);
    if (priv) fresh.setPrivate();
    fresh.WriteString("main", "login", "me");
    ASSERT_TRUE(fresh.UpdateFile(&error)) << error;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // A new private file has no group or other bits. A new ordinary file gets the read bits 0044,
    // less whatever the current umask removes.
    EXPECT_EQ(st.st_mode & 0077, priv ? 0u : 0044u & ~CurrentUmask());
  }
}

// A default-constructed IniFile has no path, so UpdateFile must fail and give a reason.
TEST(IniFileNoPath, UpdateFileFails) {
  IniFile ini;
  ini.WriteString("a", "b", "c");
  std::string error;
  EXPECT_FALSE(ini.UpdateFile(&error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
