// The head-and-tail paths against the whole-file way, on random files in
// every kind of layout: the same results, the same bytes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <random>

#include "plugins/format/textstore/core/text_store.h"
#include "plugins/format/textstore/core/text_store_whole.h"
#include "plugins/format/textstore/core/text_write.h"
#include "tests/format/textstore/textstore_test_util.h"
#include "tests/support/temp_dir.h"

namespace {

// Builds six layouts: the no-file defaults, the missing-key layout, and four variants of them.
// These are a semicolon file with comma decimals and a header, a space-separated one with two
// spaces and volume truncation, one whose columns_n of 9 exceeds its seven letters, and a
// tab-separated one with no skipped lines. The test takes layout round % 6, so each round uses one
// of the six in turn.
std::vector<TextLayout> Layouts() {
  std::vector<TextLayout> all;
  all.push_back(NoFileLayout());
  all.push_back(MissingKeyLayout());  // fixed widths, four skipped lines
  TextLayout csv = NoFileLayout();
  csv.columns = "DTOHLCVI";
  csv.columns_n = 8;
  csv.del_column = ';';
  csv.del_decimal = ',';
  csv.format_date = 5;
  csv.del_date = '-';
  csv.format_time = 1;
  csv.add_header = true;
  all.push_back(csv);
  TextLayout spaced = NoFileLayout();
  spaced.del_column = ' ';
  spaced.spaces_n = 2;
  spaced.skip_line = 0;
  spaced.vol_trunc = 2;
  all.push_back(spaced);
  TextLayout odd = NoFileLayout();
  odd.columns = "NDUXTCV";
  odd.columns_n = 9;
  odd.format_date = 4;
  odd.dec_n = 0;
  odd.skip_line = 2;
  all.push_back(odd);
  TextLayout tab = MissingKeyLayout();
  tab.del_column = '\t';
  tab.format_date = 3;
  tab.format_time = 1;
  tab.skip_line = 0;
  all.push_back(tab);
  return all;
}

// Generates a random file and the bars to append to it. The generator is seeded, so every run of
// the test sees the same sequence of files.
class RandomFiles {
 public:
  explicit RandomFiles(unsigned seed) : rng_(seed) {}
  // Uniform over 0 to n - 1, so n must be at least 1; Added calls it with the stored count only
  // when that count is not zero.
  int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

  // Mostly lines the store writes, with everything a file from elsewhere may hold.
  std::string File(const TextLayout& layout, std::vector<SeriesBar>& written) {
    std::string out;
    // Each header line is written only while Below(4) is not zero, so a file may hold fewer header
    // lines than the layout skips, and skipped lines may then be bars.
    for (int k = 0; k < layout.skip_line && Below(4); ++k) out += "HEADER " + std::to_string(k) + "\r\n";
    // One file in four has 0 to 3 lines, which exercises the empty and tiny cases; the others have
    // up to 119.
    const int lines = Below(4) == 0 ? Below(4) : Below(120);
    // Dates are in days, so 1/1440 is one minute; the start is shifted by up to 999 minutes.
    double t = At(2009, 1, 5, 10) + Below(1000) / 1440.0;
    LineFormatter fmt(layout, "TICK", true);
    for (int i = 0; i < lines; ++i) {
      // Each bar comes 1 to 3 minutes after the last, so stored dates strictly increase.
      t += (1 + Below(3)) / 1440.0;
      const float p = 10 + Below(10000) / 100.0f;
      const SeriesBar b{TruncDateTimeToSecond(t), p, p + 1, p - 1, p, static_cast<float>(Below(100000)), 0};
      BarSeriesPtr s = SeriesOfBars({b});
      // Cases 0 to 3 (4 in 14) add lines that hold no bar: blank, whitespace, 250 to 649 digits,
      // or garbage. Case 4 writes a bar with an LF-only end, and the other nine write ordinary
      // bars; only the two bar cases are recorded in written.
      switch (Below(14)) {
        case 0:
          out += "\r\n";
          break;
        case 1:
          out += " \t\r\n";
          break;
        case 2:
          out += std::string(250 + Below(400), '7') + "\r\n";
          break;
        case 3:
          out += "x\ry,\"01/02/09\",,\0z\n";
          break;
        case 4: {
          std::string line;
          fmt.AppendBar(*s, 0, line);
          out += line.substr(0, line.size() - 2) + "\n";  // LF only
          written.push_back(b);
          break;
        }
        default:
          fmt.AppendBar(*s, 0, out);
          written.push_back(b);
      }
    }
    // One file in five gets trailing blank lines and a space. One in five loses its last two
    // bytes; a file of two bytes or fewer is left as it is.
    switch (Below(5)) {
      case 0:
        out += "\r\n\r\n ";
        break;
      case 1:
        if (out.size() > 2) out.resize(out.size() - 2);  // no final line end
        break;
      default:
        break;
    }
    return out;
  }

  // New bars whose first one falls anywhere: behind the end, on a stored
  // line, before all of them, or repeating the last stored bars exactly.
  std::vector<SeriesBar> Added(const std::vector<SeriesBar>& written) {
    // Kind 0 repeats the last 1 to 3 stored bars and then continues; kind 1 starts at a random
    // stored bar's date; kind 2 starts before any stored bar; kind 3 starts 5 seconds past the
    // end; kind 4 starts at the end. In each case 1 to 5 bars follow, one minute apart, the first
    // one minute after t.
    std::vector<SeriesBar> bars;
    const int kind = Below(5);
    if (kind == 0 && !written.empty()) {
      const std::size_t k = 1 + static_cast<std::size_t>(Below(3));
      // The count is clamped by min to the stored count, so the iterator never goes before begin.
      bars.assign(written.end() - static_cast<long>(std::min(k, written.size())), written.end());
    }
    double t = written.empty() ? At(2009, 1, 5) : written.back().date;
    if (kind == 1 && !written.empty())
      t = written[static_cast<std::size_t>(Below(static_cast<int>(written.size())))].date;
    if (kind == 2) t = At(2008, 1, 1);
    if (kind == 3) t += 5.0 / 86400;
    for (int i = 0, n = 1 + Below(5); i < n; ++i)
      bars.push_back({TruncDateTimeToSecond(t + (i + 1) / 1440.0), 1.25f, 2, 1, 1.5f, 10, 3});
    return bars;
  }

 private:
  std::mt19937 rng_;
};

// Compares the fields bit for bit with memcmp rather than ==, so values must match in
// representation as well as in value.
bool SameRange(const TextStoredRange& a, const TextStoredRange& b) {
  return std::memcmp(&a.first, &b.first, sizeof a.first) == 0 &&
         std::memcmp(&a.last, &b.last, sizeof a.last) == 0 && a.hasLastValues == b.hasLastValues &&
         std::memcmp(&a.lastClose, &b.lastClose, sizeof a.lastClose) == 0 &&
         std::memcmp(&a.changePercent, &b.changePercent, sizeof a.changePercent) == 0;
}

// The stat result is not checked; on failure st stays zeroed and 0 is returned.
ino_t Inode(const std::string& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return st.st_ino;
}

TEST(HeadAndTail, SameAsTheWholeFileWay) {
  TempDir dir;
  const std::string path = dir.file("T.txt");
  RandomFiles random(2024);
  // These count successful appends that kept the file's inode against those that replaced the
  // file.
  int inPlace = 0, replaced = 0;
  const std::vector<TextLayout> layouts = Layouts();
  // Fewer rounds under the sanitizers, whose file calls cost tens of times more.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  constexpr int kRounds = 240;
#else
  constexpr int kRounds = 800;
#endif
  for (int round = 0; round < kRounds; ++round) {
    const TextLayout& layout = layouts[static_cast<std::size_t>(round) % layouts.size()];
    std::vector<SeriesBar> written;
    const std::string bytes = random.File(layout, written);
    WriteFileBytes(path, bytes);
    SCOPED_TRACE("round " + std::to_string(round));

    EXPECT_TRUE(SameRange(InfoOfFile(path, layout), WholeInfoOfFile(path, layout)));
    BarSeriesPtr fast(ReadBarsFile(path, layout)), whole(WholeReadBarsFile(path, layout));
    EXPECT_TRUE(SameSeries(fast.get(), whole.get()));
    BarSeriesPtr inParts(ReadBarsFile(path, layout, ReadSplit{3, 4}));  // parts of a few bars
    EXPECT_TRUE(SameSeries(inParts.get(), whole.get()));

    BarSeriesPtr added = SeriesOfBars(random.Added(written));
    // An empty optional means the whole-file way refuses the append. AppendBarsFile must then
    // return false too, and the file must keep its original bytes.
    const std::optional<std::string> expected = WholeAppendBytes(path, layout, "TICK", added.get());
    const ino_t before = Inode(path);
    EXPECT_EQ(AppendBarsFile(path, layout, "TICK", added.get()), expected.has_value());
    EXPECT_EQ(ReadFileBytes(path), expected.value_or(bytes));
    // An unchanged inode means the merge was written into the existing file; a new inode means the
    // file was replaced.
    if (expected) ++(Inode(path) == before ? inPlace : replaced);
    // Stops at the first failing round so that one difference does not flood the log.
    if (HasFailure()) break;
  }
  // With 800 rounds each count must exceed 40, and with 240 it must exceed 12.
  EXPECT_GT(inPlace, kRounds / 20);  // both ways of merging were taken
  EXPECT_GT(replaced, kRounds / 20);
}

}  // namespace
