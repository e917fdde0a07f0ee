/*
 * Checks how a file is split into line pieces. A LineReader going forward, a ReverseLineReader
 * going backward and LoadLines must all match one plain rule: CR LF becomes LF, and a piece ends
 * at an LF or after 299 characters. Both directions must report the same start offsets. Separate
 * tests cover how a NUL cuts a line's text, dropping trailing blank lines, what counts as blank,
 * and which paths OpenForReading rejects.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <random>

#include "plugins/format/textstore/core/text_lines.h"
#include "tests/support/temp_dir.h"

using namespace textstore;

namespace {

using Pieces = std::vector<std::string>;

std::string Chars(char c, std::size_t n) { return std::string(n, c); }

// Text mode as plainly as it can be said: CR LF becomes LF, then pieces end
// at an LF or after 299 characters.
Pieces PlainPieces(const std::string& bytes) {
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); ++i)
    if (!(bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')) text += bytes[i];
  Pieces out;
  std::string cur;
  for (char c : text) {
    cur += c;
    // For example, 300 'a' and CR LF become 300 'a' and LF, which gives a piece of 299 'a' and
    // then the piece "a\n".
    if (c == '\n' || cur.size() == 299) out.push_back(std::move(cur)), cur.clear();
  }
  // A last line without an LF is still a piece.
  if (!cur.empty()) out.push_back(cur);
  return out;
}

struct Walked {
  Pieces pieces;
  std::vector<off_t> offsets;
};

// Collects every piece with its file offset until Next returns false, and requires that stopping
// was not caused by a read error.
Walked Forward(const std::string& path, std::size_t buffer) {
  FileHandle fd = OpenForReading(path);
  LineReader reader(fd.get(), 0, buffer);
  Walked w;
  LineEntry e;
  while (reader.Next(e)) {
    w.pieces.emplace_back(e.piece);
    w.offsets.push_back(e.offset);
  }
  EXPECT_FALSE(reader.failed());
  return w;
}

// Walks from the file's end to its start, inserting at the front so the order and offsets line up
// with Forward.
Walked Backward(const std::string& path) {
  FileHandle fd = OpenForReading(path);
  ReverseLineReader reader(fd.get(), FileSize(fd.get()));
  Walked w;
  LineEntry e;
  while (reader.Prev(e)) {
    w.pieces.insert(w.pieces.begin(), std::string(e.piece));
    w.offsets.insert(w.offsets.begin(), e.offset);
  }
  EXPECT_FALSE(reader.failed());
  return w;
}

class LinesTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::string path = dir.file("t.txt");

  // Every reader gives the plain pieces, and both directions the same offsets.
  void ExpectPieces(const std::string& bytes, const Pieces& expected) {
    WriteFileBytes(path, bytes);
    SCOPED_TRACE(testing::PrintToString(bytes.substr(0, 40)));
    // This checks the table itself against the plain rule before the readers are checked against
    // the table.
    EXPECT_EQ(PlainPieces(bytes), expected);
    const Walked f = Forward(path, 4096), b = Backward(path);
    EXPECT_EQ(f.pieces, expected);
    EXPECT_EQ(b.pieces, expected);
    EXPECT_EQ(f.offsets, b.offsets);
    std::optional<LineList> list = LoadLines(path);
    ASSERT_TRUE(list);
    Pieces loaded;
    for (std::size_t i = 0; i < list->size(); ++i) loaded.emplace_back(list->piece(i));
    EXPECT_EQ(loaded, expected);
  }
};

TEST_F(LinesTest, PiecesOfAtMost299Characters) {
  const std::string a298 = Chars('a', 298), a299 = Chars('a', 299);
  const struct {
    std::string bytes;
    Pieces pieces;
  } cases[] = {
      {"", {}},
      {"abc\r\ndef\r\n", {"abc\n", "def\n"}},
      {"abc\ndef", {"abc\n", "def"}},  // LF-only ends, a last line without one
      {a298 + "\r\n", {a298 + "\n"}},
      {a299 + "\r\n", {a299, "\n"}},  // 299 characters plus LF: two entries
      {Chars('a', 300) + "\r\n", {a299, "a\n"}},
      {Chars('a', 598) + "\r\n", {a299, a299, "\n"}},
      {Chars('a', 599) + "\r\n", {a299, a299, "a\n"}},
      {a298 + "\n", {a298 + "\n"}},
      {a299 + "\n", {a299, "\n"}},
      {Chars('a', 297) + "\r\r\n", {Chars('a', 297) + "\r\n"}},
      {a298 + "\r\r\n", {a298 + "\r", "\n"}},
      {"a\rb\r\n", {"a\rb\n"}},  // a lone CR stays
      {"x\r", {"x\r"}},
      {"\n\n", {"\n", "\n"}},
      {"\r\n\r\n", {"\n", "\n"}},
      {Chars('a', 700), {a299, a299, Chars('a', 102)}},
  };
  for (const auto& c : cases) ExpectPieces(c.bytes, c.pieces);
}

TEST_F(LinesTest, TextEndsAtNul) {
  // The piece keeps the NUL and the line end, with the CR dropped, but text() stops at the NUL, so
  // the first line's text has no LF.
  WriteFileBytes(path, std::string("ab\0cd\r\nef\n", 10));
  std::optional<LineList> list = LoadLines(path);
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ(list->piece(0), std::string_view("ab\0cd\n", 6));
  EXPECT_EQ(list->text(0), "ab");
  EXPECT_EQ(list->text(1), "ef\n");
}

// Random bytes rich in line ends, lone CRs and NULs, read with small buffers
// and backwards, against the plain rule; offsets tile the file.
TEST_F(LinesTest, ReadersAgreeOnRandomFiles) {
  std::mt19937 rng(7);
  const char alphabet[] = {'a', 'b', ' ', '\r', '\n', '\0', ','};
  // Weights are 30, 20, 5, 6, 8, 1 and 4 for the seven bytes, so NULs are the rarest and line ends
  // come every few bytes.
  std::discrete_distribution<int> pick({30, 20, 5, 6, 8, 1, 4});
  for (int round = 0; round < 150; ++round) {
    std::string bytes;
    const int n = std::uniform_int_distribution<int>(0, 12000)(rng);
    const bool longLines = round % 3 == 0;
    for (int i = 0; i < n; ++i) {
      char c = alphabet[pick(rng)];
      // In every third round seven in eight CRs and LFs become 'a', so runs longer than 299
      // characters are common.
      if (longLines && (c == '\n' || c == '\r') && rng() % 8) c = 'a';
      bytes += c;
    }
    ExpectPieces(bytes, PlainPieces(bytes));
    const Walked f = Forward(path, 4096);
    off_t at = 0;
    for (std::size_t i = 0; i < f.offsets.size(); ++i) {
      EXPECT_EQ(f.offsets[i], at);
      at = i + 1 < f.offsets.size() ? f.offsets[i + 1] : static_cast<off_t>(bytes.size());
    }
    // Stops at the first failing round so the log shows one file.
    if (HasFailure()) break;
  }
}

TEST_F(LinesTest, DropTrailingBlankLines) {
  // The lines are "a", " \t", "", "b", "", "  " and "\x01". Only the run after "b" is dropped,
  // control byte included, so the blank lines before "b" stay.
  WriteFileBytes(path, "a\r\n \t\r\n\r\nb\r\n\r\n  \r\n\x01\r\n");
  std::optional<LineList> list = LoadLines(path);
  ASSERT_TRUE(list);
  DropTrailingBlankLines(*list);
  ASSERT_EQ(list->size(), 4u);
  EXPECT_EQ(list->text(3), "b\n");
  // A file of only blank lines ends up with no lines.
  WriteFileBytes(path, "\r\n \r\n");
  list = LoadLines(path);
  DropTrailingBlankLines(*list);
  EXPECT_TRUE(list->empty());
}

TEST(BlankLine, BytesAbove127AreNotBlank) {
  EXPECT_TRUE(IsBlankLine(" \t\r\n"));
  EXPECT_TRUE(IsBlankLine(""));
  EXPECT_FALSE(IsBlankLine(" \xD0\xAB "));  // "Ы": a signed compare would call it blank
}

// A directory, a missing path and a FIFO all give an empty handle.
TEST(OpenDataFile, RefusesWhatIsNoPlainFile) {
  TempDir dir;
  EXPECT_FALSE(OpenForReading(dir.path()));
  EXPECT_FALSE(OpenForReading(dir.file("missing.txt")));
  const std::string fifo = dir.file("p.txt");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(OpenForReading(fifo));  // and it does not hang
}

}  // namespace
