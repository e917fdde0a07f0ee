// The store's dialog commands through a fake dialog: fcOpenFile and
// fcSaveFile with the kept file, fcOptions on a folder, and no dialog shown
// where none may be or with the plug-in lock held.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>

#include "tests/format/textstore/store_fixture.h"
#include "tests/support/file_size_limit.h"

namespace {

using storecommon::DispatchFormatCommand;

class FileModeTest : public ::testing::Test {
 protected:
  FileModeTest() {
    auto fake = std::make_unique<FakeDialog>();
    dialog = fake.get();
    store = std::make_unique<TextStorePlugin>(std::move(fake));
  }
  void* Call(int cmd, void* arg) { return DispatchFormatCommand(store.get(), cmd, arg); }
  BarSeriesPtr Open(const std::string& path, std::optional<TextLayout> answer) {
    dialog->answer = std::move(answer);
    std::string p = path;
    return BarSeriesPtr(static_cast<TBarSeries*>(Call(fcOpenFile, p.data())));
  }
  void Save(const TBarSeries* bars) { EXPECT_EQ(Call(fcSaveFile, const_cast<TBarSeries*>(bars)), nullptr); }
  static TextLayout Semicolons() {
    TextLayout l = NoFileLayout();
    l.del_column = ';';
    l.columns = "NDTC";
    l.columns_n = 4;
    l.skip_line = 0;
    return l;
  }

  TempDir dir;
  FakeDialog* dialog;
  std::unique_ptr<TextStorePlugin> store;
  BarSeriesPtr bars = SeriesOfBars(MinuteBars(At(2009, 3, 2, 10), 2));
};

// The six transitions of the kept file, and what each save writes.
TEST_F(FileModeTest, KeptFileStates) {
  const std::string a = dir.file("a.txt"), b = dir.file("b.txt");
  enum Event { OpenOk, OpenCancel, SaveIt };
  const struct {
    const char* name;
    bool keptBefore;
    Event event;
    std::string keptAfter;
    bool writes;
  } cases[] = {
      {"none, open OK", false, OpenOk, b, false}, {"none, open Cancel", false, OpenCancel, "", false},
      {"kept, open OK", true, OpenOk, b, false},  {"kept, open Cancel", true, OpenCancel, "", false},
      {"kept, save", true, SaveIt, "", true},     {"none, save", false, SaveIt, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(a);
    std::filesystem::remove(b);
    store->SaveFile(nullptr);  // start from nothing kept
    if (c.keptBefore) Open(a, Semicolons());
    ASSERT_EQ(store->KeptPath(), c.keptBefore ? a : "");
    if (c.event == SaveIt)
      Save(bars.get());
    else
      EXPECT_EQ(Open(b, c.event == OpenOk ? std::optional(Semicolons()) : std::nullopt), nullptr);
    EXPECT_EQ(store->KeptPath(), c.keptAfter);
    EXPECT_EQ(std::filesystem::exists(a), c.writes);
    EXPECT_FALSE(std::filesystem::exists(b));
  }
}

TEST_F(FileModeTest, AFileOpenedBeforeItExistsIsCreatedBySaveOnceInItsLayout) {
  const std::string path = dir.file("EURUSD.day.txt");
  EXPECT_EQ(Open(path, Semicolons()), nullptr);
  ASSERT_EQ(dialog->asked, std::vector<std::string>{path});
  EXPECT_EQ(dialog->starts.at(0), NoFileLayout());  // a file has no settings file
  Save(bars.get());
  // N writes the file's name without its folder and last extension.
  EXPECT_EQ(ReadFileBytes(path),
            "EURUSD.day;02/03/09;10:00;100.50000\r\n"
            "EURUSD.day;02/03/09;10:01;100.75000\r\n");
  Save(SeriesOfBars(MinuteBars(At(2010, 1, 1), 5)).get());  // nothing kept any more
  EXPECT_EQ(ReadFileBytes(path).size(), 74u);
  // Opened again, it reads back as fcRead reads, in the layout given.
  BarSeriesPtr back = Open(path, Semicolons());
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->Count, 2);
  EXPECT_EQ(back->Date[1], At(2009, 3, 2, 10, 1));
  EXPECT_EQ(back->Close[1], 100.75f);
  // A header when the layout asks for one and skips a line for it.
  TextLayout header = Semicolons();
  header.add_header = true;
  header.skip_line = 1;
  Open(path, header);
  Save(bars.get());
  EXPECT_EQ(ReadFileBytes(path).substr(0, 23), "TIKER;DATE;TIME;CLOSE\r\n");
}

TEST_F(FileModeTest, NoDialogWhereNoneMayBeShown) {
  dialog->canShow = false;
  Open(dir.file("a.txt"), Semicolons());
  EXPECT_EQ(store->KeptPath(), "");
  std::string folder = dir.path();
  dialog->answer = NoFileLayout();
  EXPECT_EQ(Call(fcOptions, folder.data()), nullptr);
  EXPECT_TRUE(dialog->asked.empty());
  EXPECT_FALSE(HasLayoutFile(folder));
  // Without a dialog at all, the same.
  TextStorePlugin bare;
  EXPECT_EQ(DispatchFormatCommand(&bare, fcOpenFile, folder.data()), nullptr);
  EXPECT_EQ(DispatchFormatCommand(&bare, fcOptions, folder.data()), nullptr);
  EXPECT_FALSE(HasLayoutFile(folder));
}

TEST_F(FileModeTest, OptionsWriteTheFoldersLayoutOnOkOnly) {
  std::string folder = dir.path();
  dialog->answer = std::nullopt;
  Call(fcOptions, folder.data());
  EXPECT_FALSE(HasLayoutFile(folder));
  EXPECT_EQ(dialog->starts.at(0), NoFileLayout());
  // OK on a fresh folder: exactly the fifteen keys.
  dialog->answer = NoFileLayout();
  Call(fcOptions, folder.data());
  EXPECT_EQ(ReadFileBytes(dir.file("_format_.ini")),
            "[main]\ncolumns_n=7\ndel_column=44\nspaces_n=0\ndel_date=47\ndel_time=58\n"
            "format_date=0\nformat_time=0\ndel_decimal=46\ndec_n=5\nskip_line=1\nvol_trunc=0\n"
            "columns=DTOHLCV\ncustom_col=D\nadd_header=1\next_csv=0\n");
  // The dialog starts from the folder's settings; the MetaStock keys stay.
  WriteFileBytes(dir.file("_format_.ini"), "[main]\ntime_frame=9\next_csv=1\n");
  dialog->answer = Semicolons();
  Call(fcOptions, folder.data());
  EXPECT_TRUE(dialog->starts.back().ext_csv);
  EXPECT_EQ(ReadTextLayout(folder), Semicolons());
  EXPECT_NE(ReadFileBytes(dir.file("_format_.ini")).find("time_frame=9\n"), std::string::npos);
}

// OK on a layout that cannot be written into the folder's settings file (here
// past the file-size limit, as on a full disk) leaves the file as it was and
// tells the user why, never as if it were saved.
TEST_F(FileModeTest, ALayoutTheFolderCouldNotTakeIsToldAndTheFileKept) {
  std::string folder = dir.path();
  const std::string before = "[main]\ntime_frame=9\n";
  WriteFileBytes(dir.file("_format_.ini"), before);
  dialog->answer = Semicolons();
  const int result = RunWithFileSizeLimit(before.size() + 8, [&] {
    Call(fcOptions, folder.data());
    return dialog->notWritten.size() == 1 && dialog->notWritten[0].rfind(folder + " | ", 0) == 0 &&
           dialog->notWritten[0].size() > folder.size() + 3;
  });
  EXPECT_EQ(result, 1) << "the refused write was not told";
  EXPECT_EQ(ReadFileBytes(dir.file("_format_.ini")), before);
  // Without the limit the same OK is written and nothing is told.
  Call(fcOptions, folder.data());
  EXPECT_TRUE(dialog->notWritten.empty());
  EXPECT_EQ(ReadTextLayout(folder), Semicolons());
}

// While the dialog is shown, other threads' commands go on.
TEST_F(FileModeTest, NoLockWhileTheDialogIsShown) {
  auto otherThreadGetsThrough = [this] {
    auto info = std::async(std::launch::async, [this] {
      TFormatRequest r = FormatRequest(dir.path(), "T");
      return Call(fcInfo, &r);
    });
    EXPECT_EQ(info.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  };
  dialog->whileShown = otherThreadGetsThrough;
  std::string folder = dir.path();
  dialog->answer = NoFileLayout();
  Call(fcOptions, folder.data());
  Open(dir.file("a.txt"), Semicolons());
  EXPECT_EQ(dialog->asked.size(), 2u);
}

}  // namespace
