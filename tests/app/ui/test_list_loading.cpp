// The lists of "mb.ini" and the tree built from them, with test plug-ins.
#include <gtest/gtest.h>

#include <QLabel>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QTreeWidget>
#include <filesystem>

#include "app/engine/app_context.h"
#include "app/engine/lists.h"
#include "app/engine/plugin_host.h"
#include "app/ui/details_panel.h"
#include "app/ui/list_tree.h"
#include "app/ui/main_window.h"
#include "app/ui/update_control.h"
#include "base/comma_text.h"
#include "base/ini_file.h"
#include "base/ui/messages.h"
#include "plugin_api/mbapi_helpers.h"
#include "tests/support/ini_probe.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// A program folder with two formats, "Alpha" (with an icon) and "Beta", and a source.
class ListsTest : public ::testing::Test {
 protected:
  // The same fake format binary is installed twice under different stems and names, and the tests
  // rely on Alpha getting format index 0 and Beta index 1. The plug-ins are in place before the
  // context is pointed at the folder.
  void SetUp() override {
    Install("fake_format", "f1_alpha", "Alpha");
    Install("fake_format", "f2_beta", "Beta");
    Install("fake_source", "s1", "Src");
    ctx.SetProgramDir(dir.path());
  }
  // Copies a built test plug-in into the program folder as "<stem>.so" and writes "<stem>.name"
  // beside it, holding the name the tests look it up by.
  void Install(const char* plugin, const std::string& stem, const std::string& name) {
    fs::copy_file(std::string(MB_TEST_PLUGIN_DIR) + "/" + plugin + ".so", dir.file(stem + ".so"));
    WriteFileBytes(dir.file(stem + ".name"), name + "\n");
  }
  // Each call replaces the whole of "mb.ini" before the window is built. The lists are loaded by
  // the time the window is returned, since the tests read them at once.
  std::unique_ptr<MainWindow> Start(const std::string& ini) {
    WriteFileBytes(ctx.settingsPath, ini);
    return std::make_unique<MainWindow>(ctx);
  }
  // The fcDelete calls made to the fake plug-ins are looked up in this log.
  std::string Log() { return ReadFileBytes(dir.file("fake.log")); }
  TempDir dir;
  AppContext ctx;
};

// Loaded, this gives three lists. One has source index 0, platform index 1 from "second", tfDay
// and format 0, even though "ALPHA" is upper case. "Two words" has no matching format, no source
// or platform, tfNone for the lower-case "day", and is unchecked. Three has format 1 from "beta"
// and three tickers, because the duplicate X is kept. That makes 2 + 1 + 3 = 6 tickers in all.
const char* kThreeLists =
    "[main]\nlists=One,\"Two words\",Three\n"
    "[One]\ndir=/data/one\nsource=src\nplatform=second\ntime_frame=DAY\nformat=ALPHA\n"
    "tikers=GAZP,SBER\n"
    "[Two words]\nformat=Missing\ntime_frame=day\nchecked=0\ntikers=A\n"
    "[Three]\nformat=beta\ntikers=X,\"Y Z\",X\n";

TEST_F(ListsTest, TreeRecordsImagesAndCounts) {
  auto form = Start(kThreeLists);
  ASSERT_EQ(form->tree()->listCount(), 3u);
  EXPECT_EQ(form->updates().run()->TotalTickers(), 6);
  const TListRecord& one = form->tree()->lists()[0]->Record;
  EXPECT_STREQ(one.Name, "One");
  EXPECT_STREQ(one.Dir, "/data/one");
  EXPECT_EQ(one.SourceIndex, 0);
  EXPECT_EQ(one.PlatformIndex, 1);
  EXPECT_EQ(one.TimeFrame, tfDay);
  EXPECT_EQ(one.FormatIndex, 0);
  EXPECT_EQ(one.TickerCount, 2);
  EXPECT_EQ(one.Checked, 1);
  const TListRecord& two = form->tree()->lists()[1]->Record;
  EXPECT_STREQ(two.Name, "Two words");
  EXPECT_EQ(two.SourceIndex, kNoIndex);
  EXPECT_EQ(two.PlatformIndex, kNoIndex);
  EXPECT_EQ(two.TimeFrame, tfNone);
  EXPECT_EQ(two.FormatIndex, kNoIndex);
  EXPECT_EQ(two.Checked, 0);
  EXPECT_EQ(form->tree()->lists()[2]->Record.FormatIndex, 1);

  QTreeWidget* tree = form->tree();
  ASSERT_EQ(tree->topLevelItemCount(), 3);
  EXPECT_EQ(tree->topLevelItem(1)->checkState(0), Qt::Unchecked);
  EXPECT_EQ(tree->topLevelItem(0)->checkState(0), Qt::Checked);
  // Ticker images: 3 + the list's position, showing its format's icon or the stock image.
  for (int i = 0; i < 3; ++i) {
    QTreeWidgetItem* list = tree->topLevelItem(i);
    EXPECT_EQ(list->data(0, ImageIndexRole).toInt(), 0);
    for (int t = 0; t < list->childCount(); ++t)
      EXPECT_EQ(list->child(t)->data(0, ImageIndexRole).toInt(), 3 + i);
  }
  // Six entries: the per-list images sit at 3 to 5.
  ASSERT_EQ(form->tree()->images().size(), 6);
  // Image 4 belongs to "Two words", whose format is not loaded, so it shares its key with fixed
  // image 2, the stock image.
  EXPECT_EQ(form->tree()->images()[4].cacheKey(), form->tree()->fixedImages()[2].cacheKey());
  // The quoted "Y Z" in the ticker list stays one ticker, with its space.
  EXPECT_EQ(tree->topLevelItem(2)->child(1)->text(0), QString("Y Z"));
  // The first list is selected and shown.
  EXPECT_EQ(tree->currentItem(), tree->topLevelItem(0));
  EXPECT_EQ(form->details()->field(DetailsPanel::ListTimeFrame)->text(), QString("Daily"));
  EXPECT_EQ(form->details()->field(DetailsPanel::ListTickers)->text(), QString("2"));
}

// An empty "lists=" gives no lists at all. A name whose section is missing still loads, with an
// empty folder, no tickers, no source and the default checked state.
TEST_F(ListsTest, EmptyListsAndAListWithoutItsSection) {
  auto form = Start("[main]\nlists=\n");
  EXPECT_EQ(form->tree()->listCount(), 0u);
  EXPECT_EQ(form->updates().run()->TotalTickers(), 0);
  EXPECT_EQ(form->tree()->topLevelItemCount(), 0);

  // LoadLists reads the file again, so rewriting the file and calling it replaces what the window
  // holds.
  WriteFileBytes(ctx.settingsPath, "[main]\nlists=Lonely\n");
  form->LoadLists();
  ASSERT_EQ(form->tree()->listCount(), 1u);
  const TListRecord& r = form->tree()->lists()[0]->Record;
  EXPECT_STREQ(r.Dir, "");
  EXPECT_EQ(r.TickerCount, 0);
  EXPECT_EQ(r.Checked, 1);
  EXPECT_EQ(r.SourceIndex, kNoIndex);
}

TEST_F(ListsTest, PanelsShowNothingForUnknownValues) {
  auto form = Start(kThreeLists);
  QTreeWidget* tree = form->tree();
  // The first list, with its daily time frame, was shown at start, so this checks that the field
  // is cleared rather than left over.
  tree->setCurrentItem(tree->topLevelItem(1));
  // A time frame the program does not know shows nothing, not the previous list's.
  EXPECT_EQ(form->details()->field(DetailsPanel::ListTimeFrame)->text(), QString());
  // The stored format name is shown even though no plug-in has it.
  EXPECT_EQ(form->details()->field(DetailsPanel::ListFormat)->text(), QString("Missing"));
  tree->setCurrentItem(tree->topLevelItem(0)->child(0));
  EXPECT_EQ(form->details()->field(DetailsPanel::Ticker)->text(), QString("GAZP"));
  EXPECT_EQ(form->details()->field(DetailsPanel::TickerLast)->text(), QString());  // nothing stored yet
  EXPECT_EQ(form->details()->field(DetailsPanel::TickerLast)->textFormat(), Qt::PlainText);

  // The fields are set in order: last close, change percent, then two zeros. The price gets four
  // decimals, and the change gets a sign, two decimals and a width of six before "%": 1.25 becomes
  // " +1.25%" and -10.5 becomes "-10.50%". Without a last close the text is empty.
  TLastValues v{12.34f, 1.25f, 0, 0};
  EXPECT_EQ(LastPriceText(v), QString("12.3400 ( +1.25%)"));
  v.ChangePercent = -10.5f;
  EXPECT_EQ(LastPriceText(v), QString("12.3400 (-10.50%)"));
  v.LastClose = kNoValue;
  EXPECT_EQ(LastPriceText(v), QString());
}

// OnDoubleClick on a list node flips its record, its flag and its check box, and writes "checked"
// into the list's section of "mb.ini". On a ticker node the file stays the same byte for byte.
TEST_F(ListsTest, DoubleClickTogglesAListAndWritesIt) {
  auto form = Start(kThreeLists);
  QTreeWidget* tree = form->tree();
  tree->setCurrentItem(tree->topLevelItem(0));
  form->tree()->OnDoubleClick();
  EXPECT_EQ(form->tree()->lists()[0]->Record.Checked, 0);
  EXPECT_FALSE(form->tree()->lists()[0]->CheckedFlag);
  EXPECT_EQ(tree->topLevelItem(0)->checkState(0), Qt::Unchecked);
  EXPECT_EQ(IniFile(ctx.settingsPath).ReadString("One", "checked", ""), "0");
  form->tree()->OnDoubleClick();
  EXPECT_EQ(IniFile(ctx.settingsPath).ReadString("One", "checked", ""), "1");
  // On a ticker node nothing happens.
  const std::string before = ReadFileBytes(ctx.settingsPath);
  tree->setCurrentItem(tree->topLevelItem(0)->child(0));
  form->tree()->OnDoubleClick();
  EXPECT_EQ(ReadFileBytes(ctx.settingsPath), before);
}

// The centre of a list node's check box, as the tree's style lays it out.
QPoint CheckBoxCentre(QTreeWidget* tree, QTreeWidgetItem* node) {
  // Builds the item options the way the tree paints a list node, so the style returns the
  // indicator rectangle where it is actually drawn. A tree without a valid icon size is taken to
  // use 16 by 16.
  QStyleOptionViewItem opt;
  opt.initFrom(tree->viewport());
  opt.rect = tree->visualItemRect(node);
  opt.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay |
                 QStyleOptionViewItem::HasDecoration;
  opt.decorationSize = tree->iconSize().isValid() ? tree->iconSize() : QSize(16, 16);
  opt.text = node->text(0);
  return tree->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, tree).center();
}

// What the window system delivers for a double click.
void DoubleClick(QWidget* w, QPoint at) {
  // A real double click starts with a press and release, so the tree sees one single click before
  // the double click, just as it would from the window system.
  QTest::mousePress(w, Qt::LeftButton, {}, at);
  QTest::mouseRelease(w, Qt::LeftButton, {}, at);
  QTest::mouseDClick(w, Qt::LeftButton, {}, at);
  QTest::mouseRelease(w, Qt::LeftButton, {}, at);
}

TEST_F(ListsTest, AListOpensWhenSelectedAndAClickOnItsCheckBoxTogglesIt) {
  auto form = Start(kThreeLists);
  form->show();
  QTreeWidget* tree = form->tree();
  QTreeWidgetItem* three = tree->topLevelItem(2);
  tree->setCurrentItem(three);
  EXPECT_TRUE(three->isExpanded());

  QTreeWidgetItem* one = tree->topLevelItem(0);
  // The click goes to the viewport, which is where item views take their mouse events.
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, CheckBoxCentre(tree, one));
  EXPECT_EQ(form->tree()->lists()[0]->Record.Checked, 0);
  EXPECT_EQ(IniFile(ctx.settingsPath).ReadString("One", "checked", ""), "0");
  EXPECT_TRUE(one->isExpanded());  // the click selected it too

  // A double click on the name toggles once; one on the check box is two
  // clicks on a check box.
  DoubleClick(tree->viewport(), tree->visualItemRect(three).center());
  EXPECT_EQ(IniFile(ctx.settingsPath).ReadString("Three", "checked", ""), "0");
  QTreeWidgetItem* two = tree->topLevelItem(1);
  // "Two words" is stored with checked=0, so two clicks flip it from 0 to 1 and back to 0, which
  // is why it ends unchecked.
  DoubleClick(tree->viewport(), CheckBoxCentre(tree, two));
  EXPECT_EQ(form->tree()->lists()[1]->Record.Checked, 0);
  EXPECT_EQ(two->checkState(0), Qt::Unchecked);
}

// The name A appears twice in "lists". Deleting it asks once, drops both entries and the section,
// and calls no fcDelete, so the stored data is left alone.
TEST_F(ListsTest, DeletingAListRemovesEveryEqualEntryAndKeepsTheData) {
  auto form = Start("[main]\nlists=A,A,B\n[A]\ndir=/d\ntikers=X\n[B]\ntikers=Y\n");
  std::vector<QString> asked;
  // The comma operator records the text first, then the hook answers Yes.
  SetMessageHook([&](const QString& t, MsgKind) { return asked.push_back(t), int(MsgYes); });
  // A ticker node is selected, and the delete acts on the list that holds it.
  form->tree()->setCurrentItem(form->tree()->topLevelItem(0)->child(0));
  form->OnDeleteList();
  SetMessageHook({});
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], QString("Вы действительно хотите удалить список: A ?"));
  IniFile ini(ctx.settingsPath);
  EXPECT_EQ(CommaTextSplit(ini.ReadString("main", "lists", "")), std::vector<std::string>{"B"});
  EXPECT_FALSE(HasSection(ini, "A"));
  EXPECT_EQ(form->tree()->listCount(), 1u);
  EXPECT_EQ(Log().find("fcDelete"), std::string::npos);
}

TEST_F(ListsTest, DeletingATickerAsksTheFormatOnceAndRemovesEveryEntry) {
  auto form = Start(kThreeLists);
  // X is the first of Three's tickers and appears twice in that list.
  QTreeWidgetItem* x = form->tree()->topLevelItem(2)->child(0);
  form->tree()->setCurrentItem(x);
  int questions = 0;
  SetMessageHook([&](const QString&, MsgKind k) {
    // Only questions are counted. The first is answered No and every later one Yes, so two
    // questions over two calls means one question per call.
    questions += k == MsgKind::Question;
    return questions == 1 ? int(MsgNo) : int(MsgYes);
  });
  form->OnDeleteTicker();  // No: nothing changes
  EXPECT_EQ(Log().find("fcDelete"), std::string::npos);
  form->OnDeleteTicker();
  SetMessageHook({});
  EXPECT_EQ(questions, 2);
  const std::string log = Log();
  EXPECT_NE(log.find("f2_beta fcDelete  X\n"), std::string::npos) << log;
  // Searching again past the first match finds nothing: the format got exactly one fcDelete for X,
  // even though X was listed twice.
  EXPECT_EQ(log.find("fcDelete", log.find("fcDelete") + 1), std::string::npos);
  EXPECT_EQ(CommaTextSplit(IniFile(ctx.settingsPath).ReadString("Three", "tikers", "")),
            std::vector<std::string>{"Y Z"});
  // Both X entries are gone, so the total drops from 6 to 4.
  EXPECT_EQ(form->updates().run()->TotalTickers(), 4);
}

// "Two words" has no loaded format, so the ticker leaves the list without an fcDelete, and its key
// stays present but empty.
TEST_F(ListsTest, ATickerOfAListWithoutItsFormatIsDeletedFromTheListOnly) {
  auto form = Start(kThreeLists);
  form->tree()->setCurrentItem(form->tree()->topLevelItem(1)->child(0));
  SetMessageHook([](const QString&, MsgKind) { return int(MsgYes); });
  form->OnDeleteTicker();
  SetMessageHook({});
  EXPECT_EQ(Log().find("fcDelete"), std::string::npos);
  EXPECT_EQ(IniFile(ctx.settingsPath).ReadString("Two words", "tikers", "?"), "");
}

TEST_F(ListsTest, MoreThan255ListsAreAllKept) {
  std::vector<std::string> names;
  for (int i = 0; i < 300; ++i) names.push_back("L" + std::to_string(i));
  // All 300 names, L0 to L299 joined as comma text, must load both as records and as tree nodes.
  auto form = Start("[main]\nlists=" + CommaTextJoin(names) + "\n");
  EXPECT_EQ(form->tree()->listCount(), 300u);
  EXPECT_EQ(form->tree()->topLevelItemCount(), 300);
}

}  // namespace
