// The text-file source: the folder scan, ticker matching, and the lines a
// request takes (the tolerance, skipped and header lines, the bounded day,
// bars without a date), on small folders made by the tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "plugin_api/date_helpers.h"
#include "plugin_api/mbapi_helpers.h"
#include "plugins/format/textstore/core/text_lines.h"
#include "plugins/format/textstore/core/text_read.h"
#include "plugins/source/localframe/request_bounds.h"
#include "plugins/source/textfiles/core/text_source.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Dates with '.', times with seconds, four-digit years; one header line.
const char* const kLayoutIni =
    "[main]\ncolumns_n=7\ncolumns=DTOHLCV\ndel_column=44\ndel_date=46\ndel_time=58\n"
    "format_date=3\nformat_time=1\ndel_decimal=46\nskip_line=1\n";

// Replaces the 11 characters of "skip_line=1" in kLayoutIni, so LayoutIni(4) ends with
// "skip_line=4" and every other key stays the same.
std::string LayoutIni(int skipLine) {
  std::string ini = kLayoutIni;
  ini.replace(ini.find("skip_line=1"), 11, "skip_line=" + std::to_string(skipLine));
  return ini;
}

// A line of 4 to 9 January 2010 at the time; the close tells lines apart.
std::string Line(int day, int hour, int minute = 0, int second = 0, const char* close = "1.15") {
  // Line(4, 10) gives "04.01.2010,10:00:00,1.1,1.2,1.0,1.15,1000" and CR LF, 43 bytes, well within
  // the buffer for the close strings used here.
  char text[96];
  std::snprintf(text, sizeof text, "%02d.01.2010,%02d:%02d:%02d,1.1,1.2,1.0,%s,1000\r\n", day, hour, minute,
                second, close);
  return text;
}

// Gives the same moment that Line writes, so the expected dates can be compared exactly.
TDateTime At(int day, int hour, int minute = 0, int second = 0) {
  return EncodeDateTime(2010, 1, day, hour, minute, second);
}

// A first line that the layout cannot read as a bar, used as the header.
const std::string kHeader = "DATE,TIME,OPEN,HIGH,LOW,CLOSE,VOL\r\n";

class TextSourceTest : public ::testing::Test {
 protected:
  // A null layout writes no _format_.ini, which gives a folder without a layout.
  std::string Folder(const std::string& name, const char* layoutIni = kLayoutIni) {
    const std::string dir = tmp.file(name);
    fs::create_directories(dir);
    if (layoutIni) WriteFileBytes(dir + "/_format_.ini", layoutIni);
    return dir;
  }
  // Every folder is followed by '|' in dirs. A new source replaces the one held by the fixture,
  // and the reference returned points to that held source.
  textfiles::TextFileSource& Load(const std::vector<std::string>& folders) {
    std::string dirs;
    for (const auto& f : folders) dirs += f + "|";
    WriteFileBytes(tmp.file("text.ini"), "[main]\ndirs=" + dirs + "\n");
    source = std::make_unique<textfiles::TextFileSource>(tmp.path());
    EXPECT_EQ(source->Load(), 1);
    return *source;
  }
  // A null answer becomes "(null)", so a missing answer and a text answer can be checked in one
  // comparison.
  std::string Info(const char* ticker) {
    TListRecord list{};
    TSourceRequest req{&list, const_cast<char*>(ticker), 0, 0};
    CStringPtr text(source->TickerInfo(req));
    return text ? text.get() : "(null)";
  }
  // Null, or the dates of the bars.
  std::optional<std::vector<TDateTime>> Dates(const char* ticker, TDateTime from, TDateTime to) {
    // A null series gives nullopt, and an empty series gives an empty vector, so these two
    // outcomes stay apart.
    TListRecord list{};
    TSourceRequest req{&list, const_cast<char*>(ticker), from, to};
    BarSeriesPtr s(source->GetBars(req));
    if (!s) return std::nullopt;
    return std::vector<TDateTime>(s->Date, s->Date + s->Count);
  }

  TempDir tmp;
  std::unique_ptr<textfiles::TextFileSource> source;
};

// ABC is found in both folders. The info names folder a's file and the bars are a's 4 January
// line, but the list still names both files.
TEST_F(TextSourceTest, FoldersAreScannedInOrderAndTheFirstFileOfANameWins) {
  const std::string a = Folder("a"), b = Folder("b");
  WriteFileBytes(a + "/ABC.txt", kHeader + Line(4, 10));
  WriteFileBytes(b + "/ABC.txt", kHeader + Line(5, 10));
  WriteFileBytes(b + "/Сбер.txt", kHeader + Line(6, 10));
  auto& s = Load({a, b});
  EXPECT_EQ(Info("abc"), a + "/ABC.txt");
  EXPECT_EQ(Info("СБЕР"), b + "/Сбер.txt");
  EXPECT_EQ(Info("ABD"), "ticker not found");
  EXPECT_EQ(Dates("Abc", At(1, 0), 0), std::vector<TDateTime>{At(4, 10)});
  TickerListPtr list(s.ListTickers("History"));
  EXPECT_EQ(TickerNames(list.get()), (std::vector<std::string>{"ABC", "ABC", "Сбер"}));
}

// The csv folder lists only .csv names, in either case. The txt folder lists .txt names, in either
// case. Dot names, names without an extension, and the directory G.txt are not listed. The missing
// folder adds nothing, and Load still returns 1.
TEST_F(TextSourceTest, EachFolderListsTheFilesOfItsExtension) {
  const std::string csv = Folder("csv", "[main]\next_csv=1\n"), txt = Folder("txt", "[main]\ncolumns_n=7\n"),
                    bare = Folder("bare", nullptr);
  for (const std::string& dir : {csv, txt})
    for (const char* name : {"/A.txt", "/B.csv", "/C.TXT", "/D.Csv", "/.E.txt", "/F"})
      WriteFileBytes(dir + name, kHeader + Line(4, 10));
  fs::create_directory(txt + "/G.txt");
  WriteFileBytes(bare + "/BARE.txt", kHeader + Line(4, 10));
  auto& s = Load({csv, txt, bare, tmp.file("missing")});
  TickerListPtr list(s.ListTickers(""));
  EXPECT_EQ(TickerNames(list.get()), (std::vector<std::string>{"B", "D", "A", "C", "BARE"}));
  EXPECT_EQ(Info("b"), csv + "/B.csv");
  EXPECT_EQ(Info("c"), txt + "/C.TXT");
  // A folder without a layout is listed, but its files are never read.
  EXPECT_EQ(Info("bare"), bare + "/BARE.txt");
  EXPECT_FALSE(Dates("BARE", At(1, 0), 0));
  // The layout's missing keys are those of a file without text keys: four
  // skipped lines, which this two-line file does not get past.
  EXPECT_EQ(Dates("C", At(1, 0), 0), std::vector<TDateTime>{});
}

// A layout file that cannot be read is no layout: the folder's files are
// listed but never read, as in a folder never set up.
TEST_F(TextSourceTest, AFolderWhoseLayoutFileCannotBeReadIsNeverRead) {
  const std::string dir = Folder("binary", nullptr);
  // Two control bytes after the keys are enough to make the layout file unreadable.
  WriteFileBytes(dir + "/_format_.ini", kLayoutIni + std::string("\0\x01", 2));
  WriteFileBytes(dir + "/ABC.txt", kHeader + Line(4, 10));
  Load({dir});
  EXPECT_EQ(Info("abc"), dir + "/ABC.txt");
  EXPECT_FALSE(Dates("ABC", At(1, 0), 0));
}

// One data file, one request: what comes back.
struct RangeCase {
  const char* what;
  int skipLine;
  std::string file;
  TDateTime from, to;
  std::optional<std::vector<TDateTime>> dates;  // nothing: null
};

// Lets gtest report a failing case by its what text instead of by its bytes.
void PrintTo(const RangeCase& c, std::ostream* os) { *os << c.what; }

class RangeTest : public TextSourceTest, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(RangeTest, TakesTheLinesOfTheRequest) {
  const RangeCase& c = GetParam();
  const std::string dir = Folder("a", LayoutIni(c.skipLine).c_str());
  WriteFileBytes(dir + "/ABC.txt", c.file);
  Load({dir});
  EXPECT_EQ(Dates("ABC", c.from, c.to), c.dates);
}

using Dates = std::vector<TDateTime>;
// A header, then 4 January at 10:00 and 11:00, then 5 January at 10:00.
const std::string kIntraday = kHeader + Line(4, 10) + Line(4, 11) + Line(5, 10);
// A header, then midnight bars from 4 to 8 January.
const std::string kDaily = kHeader + Line(4, 0) + Line(5, 0) + Line(6, 0) + Line(7, 0) + Line(8, 0);

// An open request with nothing to take gives an empty series, and a bounded request with nothing
// to take gives null. With skip_line 4, kDaily loses its header and the 4th to 6th January lines,
// which leaves the 7th and 8th.
const RangeCase kRangeCases[] = {
    {"open, from before the first line", 1, kIntraday, At(1, 0), 0, Dates{At(4, 10), At(4, 11), At(5, 10)}},
    {"open, from after the last line: an empty series", 1, kIntraday, At(6, 0), 0, Dates{}},
    {"bounded, from after the last line: null", 1, kIntraday, At(6, 0), At(7, 0), std::nullopt},
    {"a line 3 s before from is taken", 1, kIntraday, At(4, 11, 0, 3), 0, Dates{At(4, 11), At(5, 10)}},
    {"a line 10 s before from ends the scan", 1, kIntraday, At(4, 11, 0, 10), 0, Dates{At(5, 10)}},
    {"a header line ends the scan without skipped lines", 0, kIntraday, At(1, 0), 0,
     Dates{At(4, 10), At(4, 11), At(5, 10)}},
    {"the skipped lines are never data", 4, kDaily, At(1, 0), 0, Dates{At(7, 0), At(8, 0)}},
    {"blank lines at the end are passed over", 1, kIntraday + "\r\n  \r\n\n", At(5, 0), 0, Dates{At(5, 10)}},
    {"a one-day chunk takes every bar of its day", 1, kIntraday, At(4, 0), At(4, 0),
     Dates{At(4, 10), At(4, 11)}},
    {"a chunk ends with its last day", 1, kDaily, At(5, 0), At(6, 0), Dates{At(5, 0), At(6, 0)}},
    {"a bounded request before the first line: null", 1, kDaily, At(1, 0), At(2, 0), std::nullopt},
    {"a bar without a date is dropped", 1,
     kHeader + Line(4, 10) + "\"05.01.2010\",10:00:00,1,1,1,1,1\r\n" + Line(6, 10), At(5, 0), 0,
     Dates{At(6, 10)}},
    {"a line that cannot be read ends the scan", 1, kHeader + Line(4, 10) + "garbage line\r\n" + Line(6, 10),
     At(1, 0), 0, Dates{At(6, 10)}},
    {"LF line ends", 1, "H\n04.01.2010,10:00:00,1,1,1,1,1\n05.01.2010,10:00:00,1,1,1,1,1", At(1, 0), 0,
     Dates{At(4, 10), At(5, 10)}},
    {"blank lines only, open: an empty series", 0, "\r\n \r\n", At(1, 0), 0, Dates{}},
    {"blank lines only, bounded: null", 0, "\r\n \r\n", At(1, 0), At(9, 0), std::nullopt},
    {"an empty file: null", 0, "", At(1, 0), 0, std::nullopt},
    {"from 0: null", 1, kIntraday, 0, 0, std::nullopt},
    {"from within day 0: null", 1, kIntraday, 0.25, 0, std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Cases, RangeTest, ::testing::ValuesIn(kRangeCases));

// The source reads only the tail of a file; the whole file read as a list of
// lines, walked back from its end, must give the same bars.
std::optional<std::vector<sourcecommon::Bar>> WholeFileBars(const std::string& path,
                                                            const textstore::TextLayout& layout,
                                                            const localframe::Bounds& b) {
  using namespace textstore;
  // The reference reading, used to check ReadTextTail: a missing or empty file gives nullopt, and
  // trailing blank lines are dropped before the walk back.
  auto lines = LoadLines(path);
  if (!lines || lines->empty()) return std::nullopt;
  DropTrailingBlankLines(*lines);
  std::size_t first = lines->size();
  // Walks back from the last line while InTail accepts its date against b.start, but never into
  // the skipped lines. first is then the first line of the tail.
  while (first > layout.skip_line &&
         localframe::InTail(LineDateTime(lines->text(first - 1), layout), b.start))
    --first;
  std::size_t end = lines->size();
  // A bounded request takes lines forward while BeforeDayAfter accepts them against b.end. If no
  // line is taken, the answer is null, as in the RangeTest cases.
  if (b.end != 0) {
    end = first;
    while (end < lines->size() && localframe::BeforeDayAfter(LineDateTime(lines->text(end), layout), b.end))
      ++end;
    if (end == first) return std::nullopt;
  }
  std::vector<sourcecommon::Bar> bars;
  // An open request with no line in the tail gives an empty vector, not null.
  if (end == first) return bars;
  // Each line is read through BarFromLine into a series, the same way the source reads it, and
  // then copied out as a Bar.
  BarSeriesPtr s(NewBarSeries(static_cast<std::int32_t>(end - first)));
  for (std::size_t i = first; i < end; ++i) {
    const auto k = static_cast<std::int32_t>(i - first);
    BarFromLine(lines->text(i), layout, *s, k);
    bars.push_back({s->Date[k], s->Open[k], s->High[k], s->Low[k], s->Close[k], s->Volume[k], s->OpenInt[k]});
  }
  return bars;
}

bool SameBars(const std::optional<std::vector<sourcecommon::Bar>>& a,
              const std::optional<std::vector<sourcecommon::Bar>>& b) {
  // Both null, or the same length with every field equal. Prices are compared exactly, with no
  // tolerance.
  if (a.has_value() != b.has_value()) return false;
  if (!a) return true;
  return std::equal(a->begin(), a->end(), b->begin(), b->end(),
                    [](const sourcecommon::Bar& x, const sourcecommon::Bar& y) {
                      return x.date == y.date && x.open == y.open && x.high == y.high && x.low == y.low &&
                             x.close == y.close && x.volume == y.volume && x.openInt == y.openInt;
                    });
}

TEST(TextTail, ReadsAsTheWholeFileDoes) {
  TempDir tmp;
  // Lines of 299 characters and more become two entries; a lone CR stays in
  // its line; LF and CR LF ends mixed; blank lines inside and at the end.
  std::string file = "header\r\nskipped\r\n";
  // Days 4 to 9, hours 9 to 11: eighteen lines after the header and the skipped line.
  for (int day = 4; day <= 9; ++day)
    for (int hour = 9; hour < 12; ++hour) {
      std::string line = Line(day, hour);
      // 294 to 299 sevens go before the line end, so the volume field grows and every 10:00 line
      // runs past 299 characters.
      if (hour == 10) line.insert(line.size() - 2, std::string(290 + day, '7'));
      // 6 January at 11:00 ends with LF alone, followed by a line holding only CR LF, a blank line
      // inside the data.
      if (day == 6 && hour == 11) line = line.substr(0, line.size() - 2) + "\n\r\n";
      // A line of three blanks follows 7 January at 09:00.
      if (day == 7 && hour == 9) line += "   \r\n";
      file += line;
    }
  file += "\r\n \r\n";
  // The file ends in three ways: as built, with a last line that has no line end, or with a lone
  // CR.
  for (const char* ending : {"", "08.01.2010,12:00:00,1,2,3,4,5", "\r"}) {
    const std::string path = tmp.file("x.txt");
    WriteFileBytes(path, file + ending);
    for (int skip : {0, 2, 7}) {
      // The layout read from the temporary folder, with the date and time keys then set to match
      // what Line writes.
      textstore::TextLayout layout = textstore::ReadTextLayout(tmp.path());
      layout.del_date = '.';
      layout.format_date = 3;
      layout.format_time = 1;
      layout.skip_line = static_cast<std::uint16_t>(skip);
      for (int day = 3; day <= 10; ++day)
        for (int hour : {0, 10, 11})
          for (int span : {-1, 0, 1}) {
            // span -1 gives an open request (end 0). Otherwise the end is midnight span days
            // later: day 5, hour 10, span 1 asks from 5 January 10:00 through 6 January.
            const localframe::Bounds b{localframe::SixDecimals(At(day, hour)),
                                       span < 0 ? 0 : localframe::SixDecimals(At(day + span, 0))};
            EXPECT_TRUE(SameBars(textfiles::ReadTextTail(path, layout, b), WholeFileBars(path, layout, b)))
                << "ending " << std::string(ending).size() << " skip " << skip << " day " << day << " hour "
                << hour << " span " << span;
          }
    }
  }
}

}  // namespace
