// What the store writes reads back whole under every layout the layout dialog
// can save, and a folder whose layout file cannot be read is neither read nor
// written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "plugins/format/textstore/core/text_write.h"
#include "tests/format/textstore/store_fixture.h"

namespace {

using storecommon::DispatchFormatCommand;

TextLayout Skipping(std::uint16_t skip, bool header) {
  TextLayout l = NoFileLayout();
  l.skip_line = skip;
  l.add_header = header;
  return l;
}

// The bars read back as written: dates to the second, prices and volumes as
// the layouts below keep them exactly.
void ExpectBars(const TBarSeries* got, const std::vector<SeriesBar>& want) {
  ASSERT_NE(got, nullptr);
  const std::vector<SeriesBar> back = BarsOfSeries(got);
  ASSERT_EQ(back.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_LT(std::fabs(back[i].date - want[i].date), 0.1 / 86400);
    EXPECT_EQ(back[i].open, want[i].open);
    EXPECT_EQ(back[i].close, want[i].close);
    EXPECT_EQ(back[i].volume, want[i].volume);
  }
}

std::vector<SeriesBar> Joined(std::vector<SeriesBar> a, const std::vector<SeriesBar>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class ReadBackTest : public StoreTest {
 protected:
  void Clear() {
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) std::filesystem::remove_all(e);
  }
  // The data file of T under the folder's layout.
  std::string DataFile() { return dir.file("T") + DataFileExtension(ReadTextLayout(dir.path())); }
};

TEST_F(ReadBackTest, EveryLayoutTheDialogCanSaveGivesEveryBarBack) {
  TextLayout fixed = MissingKeyLayout();  // fixed widths, four lines skipped, no header
  TextLayout csv = Skipping(2, false);
  csv.ext_csv = true;
  csv.del_column = ';';
  csv.del_decimal = ',';
  csv.columns = "NDTOHLCV";
  csv.columns_n = 8;
  TextLayout spaced = Skipping(3, true);
  spaced.spaces_n = 3;
  spaced.del_column = ' ';
  const struct {
    const char* name;
    std::optional<TextLayout> layout;  // nothing: no settings file
  } cases[] = {
      {"no settings file", std::nullopt},
      {"the dialog's defaults", NoFileLayout()},
      {"one line skipped, no header", Skipping(1, false)},
      {"nothing skipped, a header asked for", Skipping(0, true)},
      {"nothing skipped, no header", Skipping(0, false)},
      {"three lines skipped, a header", Skipping(3, true)},
      {"fixed widths, four lines skipped", fixed},
      {"csv with the ticker, two lines skipped", csv},
      {"spaces, three lines skipped, a header", spaced},
  };
  const std::vector<SeriesBar> first = MinuteBars(At(2009, 2, 2, 10), 3);
  const std::vector<SeriesBar> later = MinuteBars(At(2009, 2, 2, 11), 2, 200);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Clear();
    if (c.layout) {
      ASSERT_TRUE(WriteTextLayout(dir.path(), *c.layout));
    }
    Write("T", SeriesOfBars(first).get());
    ExpectBars(Read("T").get(), first);
    EXPECT_EQ(Info("T").first, first[0].date);
    Append("T", SeriesOfBars(later).get());
    const std::vector<SeriesBar> all = Joined(first, later);
    ExpectBars(Read("T").get(), all);
    EXPECT_EQ(Info("T").last, later.back().date);
    // The editor's OK, the spreadsheet's write-back and the converter read and
    // write the whole series: nothing goes at any round.
    for (int round = 0; round < 3; ++round) {
      BarSeriesPtr back = Read("T");
      Write("T", back.get());
      ExpectBars(Read("T").get(), all);
    }
    // A merge into a file of blank lines only, or one shorter than the lines
    // skipped: the new lines never land where the readers skip.
    for (const char* stored : {"\r\n \r\n", "x\r\n"}) {
      WriteFileBytes(DataFile(), stored);
      Append("T", SeriesOfBars(first).get());
      if (ReadTextLayout(dir.path()).skip_line == 0 && stored[0] == 'x') {
        EXPECT_EQ(Read("T")->Count, 4);  // that line is a bar without date here
      } else {
        ExpectBars(Read("T").get(), first);
      }
    }
  }
}

// A whole write keeps what stands in the lines the readers skip (a vendor's
// note, a comment); the header, when the layout asks for one, comes first.
TEST_F(ReadBackTest, AWholeWriteKeepsTheLinesItSkips) {
  const std::vector<SeriesBar> bars = MinuteBars(At(2009, 2, 2, 10), 2);
  const std::string header = Crlf(FormatHeaderLine(NoFileLayout()));
  const struct {
    const char* name;
    TextLayout layout;
    std::string stored;
    std::string head;
  } cases[] = {
      {"fewer lines than skipped", Skipping(3, false), "# vendor\r\n# note\n",
       "# vendor\r\n# note\r\n" + header},
      {"the header renewed, the others kept", Skipping(3, true),
       "OLD,HEADER\r\n# note\r\n# more\r\n01/01/09,10:00,1,1,1,1,1\r\n", header + "# note\r\n# more\r\n"},
      {"a last line without its end", Skipping(2, false), "# only", "# only\r\n" + header},
      {"a piece of a longer line", Skipping(2, false), std::string(400, '#') + "\r\n",
       header + std::string(101, '#') + "\r\n"},
      {"no file", Skipping(2, false), "", header + header},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Clear();
    ASSERT_TRUE(WriteTextLayout(dir.path(), c.layout));
    if (!c.stored.empty()) WriteFileBytes(dir.file("T.txt"), c.stored);
    BarSeriesPtr series = SeriesOfBars(bars);
    Write("T", series.get());
    std::string lines;
    for (int i = 0; i < series->Count; ++i) lines += Crlf(FormatBarLine(*series, i, c.layout, "T"));
    EXPECT_EQ(File("T.txt"), c.head + lines);
    ExpectBars(Read("T").get(), bars);
  }
}

// fcOptions in a fresh folder starts from what the store does there: OK
// without a change leaves the files the store writes as they were.
TEST_F(ReadBackTest, TheDialogsDefaultsAgreeWithAFolderWithoutSettings) {
  auto fake = std::make_unique<FakeDialog>();
  FakeDialog* dialog = fake.get();
  TextStorePlugin store(std::move(fake));
  BarSeriesPtr bars = SeriesOfBars(MinuteBars(At(2009, 2, 2, 10), 5));
  Write("T", bars.get());
  const std::string withoutSettings = File("T.txt");
  dialog->okUnchanged = true;
  std::string folder = dir.path();
  DispatchFormatCommand(&store, fcOptions, folder.data());
  ASSERT_TRUE(HasLayoutFile(folder));
  Write("T", bars.get());
  EXPECT_EQ(File("T.txt"), withoutSettings);
  ExpectBars(Read("T").get(), BarsOfSeries(bars.get()));
}

// A folder whose layout file stands there but cannot be read: no command
// guesses a layout. Reads report nothing stored, writes change nothing, the
// ticker list is empty, and the options command tells why instead of
// showing the dialog.
TEST_F(ReadBackTest, AFolderWhoseLayoutFileCannotBeReadIsLeftAlone) {
  auto fake = std::make_unique<FakeDialog>();
  FakeDialog* dialog = fake.get();
  TextStorePlugin store(std::move(fake));
  TextLayout own = Skipping(0, false);
  own.del_column = ';';
  const std::string layoutFile = dir.file("_format_.ini");
  const std::vector<SeriesBar> stored = MinuteBars(At(2009, 2, 2), 1000);
  BarSeriesPtr later = SeriesOfBars(MinuteBars(At(2009, 2, 3), 5));
  for (const UnreadableLayoutKind& kind : UnreadableLayoutKinds()) {
    SCOPED_TRACE(kind.name);
    Clear();
    ASSERT_TRUE(WriteTextLayout(dir.path(), own));
    Write("T", SeriesOfBars(stored).get());
    const std::string data = File("T.txt");
    std::filesystem::remove(layoutFile);
    kind.make(layoutFile);
    const auto kindType = std::filesystem::symlink_status(layoutFile).type();
    const bool plain = kindType == std::filesystem::file_type::regular;
    const std::string kindBytes = plain ? File("_format_.ini") : "";
    const InfoResult info = Info("T");
    EXPECT_EQ(info.first, 0);
    EXPECT_EQ(info.last, 0);
    EXPECT_FALSE(info.hasValues);
    EXPECT_EQ(Read("T"), nullptr);
    Append("T", later.get());
    Write("T", later.get());
    Write("NEW", later.get());
    Rename("T", "U");
    Delete("T");
    EXPECT_EQ(List(), std::vector<std::string>{});
    dialog->told.clear();
    dialog->okUnchanged = true;
    std::string folder = dir.path();
    DispatchFormatCommand(&store, fcOptions, folder.data());
    EXPECT_TRUE(dialog->asked.empty());
    ASSERT_EQ(dialog->told.size(), 1u);
    EXPECT_EQ(dialog->told[0], folder + " | " + layoutFile + ": " + kind.why);
    EXPECT_EQ(File("T.txt"), data);
    EXPECT_EQ(std::filesystem::symlink_status(layoutFile).type(), kindType);
    if (plain) {
      EXPECT_EQ(File("_format_.ini"), kindBytes);
    }
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"T.txt", "_format_.ini"}));
    // Once the file is mended, everything is there.
    std::filesystem::remove_all(layoutFile);
    ASSERT_TRUE(WriteTextLayout(dir.path(), own));
    ExpectBars(Read("T").get(), stored);
  }
}

}  // namespace
