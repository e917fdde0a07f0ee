// The list properties dialog offscreen: refusals, the name checks, both
// modes, the boxes of sources and formats, stored names kept while their
// plug-ins are missing, the ticker lists and what is written to "mb.ini".
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <filesystem>

#include "app/engine/plugin_host.h"
#include "app/ui/list_properties_dialog.h"
#include "app/ui/ticker_dialogs.h"
#include "base/comma_text.h"
#include "base/ui/dialog_support.h"
#include "plugin_api/mbapi_helpers.h"
#include "tests/app/ui/dialog_fixture.h"
#include "tests/source/webframe/web_vendor_cases.h"
#include "tests/support/ini_probe.h"

namespace {

// Helpers over the form's list properties dialog. Items and Lines read the entries of a combo box
// or list box in order, Choose selects an entry by exact text, and Names splits a comma-text value
// of "mb.ini".
class GroupSetTest : public DialogTest {
 protected:
  ListPropertiesDialog& Dlg() { return *form->listPropertiesDialog(); }
  static QStringList Items(const QComboBox* box) {
    QStringList out;
    for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
    return out;
  }
  static QStringList Lines(const QListWidget* box) {
    QStringList out;
    for (int i = 0; i < box->count(); ++i) out << box->item(i)->text();
    return out;
  }
  static void Choose(QComboBox* box, const QString& text) {
    // findText gives -1 for a text that is not there, which clears the selection. The assertion
    // then fails, and since it sits in a void helper it returns only from this helper.
    box->setCurrentIndex(box->findText(text));
    ASSERT_GE(box->currentIndex(), 0) << text.toStdString();
  }
  static std::vector<std::string> Names(const IniFile& ini, const std::string& section,
                                        const std::string& key) {
    return CommaTextSplit(ini.ReadString(section, key, ""));
  }
};

// Answers a source plug-in's info call with a source-kind record named "Lonely". The name is a
// static buffer, so the pointer stays valid after the call returns.
int OnlySourceInfo(TSourceInfo* i) {
  static char name[] = "Lonely";
  i->Kind = kSourceKind;
  i->Name = name;
  return 1;
}
// Every request to that source is answered with null.
void* NoAnswer(int, void*) { return nullptr; }

TEST_F(GroupSetTest, RefusesWithoutSourceOrFormatPlugIns) {
  Start(StandardIni());
  // Both contexts share the program folder: "none" has no plug-ins bound, and "sourceOnly" has the
  // one source above but no format.
  AppContext none(dir.path()), sourceOnly(dir.path());
  sourceOnly.plugins.BindSourceForTest(OnlySourceInfo, NoAnswer);
  for (AppContext* program : {&none, &sourceOnly}) {
    ListPropertiesDialog dlg(form.get(), *program);
    // Execute must refuse before showing anything, so any dialog shown fails the test.
    SetDialogHook([](QDialog&) -> int {
      ADD_FAILURE() << "shown";
      return 0;
    });
    EXPECT_FALSE(dlg.Execute(ListPropertiesDialog::AddMode, nullptr));
  }
  // The context without plug-ins is refused for its missing source, the source-only one for its
  // missing format, and no folder is remembered.
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].text, MessageText(kMsgNoSourcePlugin));
  EXPECT_EQ(shown[1].text, MessageText(kMsgNoFormatPlugin));
  EXPECT_EQ(shown[1].kind, MsgKind::Error);
  EXPECT_FALSE(Ini().ValueExists("mru", "dir_grp_set"));
}

TEST_F(GroupSetTest, NameChecksOfPageOne) {
  Start(StandardIni());
  // The empty and blank names and the missing folder share one message. "main", "Mru", "MAIN" and
  // a name with a tab share a second, so those names are refused whatever their case. A name
  // already taken, "shares" or "GONE", gives a third. In mode 2, "Shares" itself passes while
  // "SHARES" and "Gone" do not, and " New " with spaces passes.
  const struct {
    int mode;
    const char* name;
    bool folder;
    int message;  // 0: accepted, -1: refused with a text of its own
  } cases[] = {
      {1, "", true, 133},       {1, "   ", true, 133},  {1, "New", false, 133},   {1, "main", true, 134},
      {1, "Mru", true, 134},    {1, "MAIN", true, 134}, {1, "a\tb", true, 134},   {1, "shares", true, 135},
      {1, "GONE", true, 135},   {1, "New", true, 0},    {1, " New ", true, 0},    {2, "Shares", true, 0},
      {2, "SHARES", true, 135}, {2, "Gone", true, 135}, {2, "Equities", true, 0}, {2, "Equities", false, 133},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " mode " + std::to_string(c.mode));
    shown.clear();
    // Each case starts from a fresh Prepare, so text typed in the previous case does not carry
    // over.
    ASSERT_TRUE(Dlg().Prepare(c.mode, Node(0)));
    Dlg().nameEdit->setText(QString::fromUtf8(c.name));
    Dlg().folderEdit->setText(c.folder ? QString::fromStdString(Folder("x")) : QString());
    // On acceptance OnNext moves to the second page. Otherwise it shows one message of kind Info
    // and stays on page one.
    Dlg().OnNext();
    if (c.message == 0) {
      EXPECT_TRUE(shown.empty());
      EXPECT_EQ(Dlg().Pages->currentWidget(), Dlg().secondPage);
    } else {
      ASSERT_EQ(shown.size(), 1u);
      EXPECT_EQ(shown[0].text, MessageText(c.message));
      EXPECT_EQ(shown[0].kind, MsgKind::Info);
      EXPECT_EQ(Dlg().Pages->currentWidget(), Dlg().firstPage);
    }
  }
  // A folder that a plug-in record could not hold.
  shown.clear();
  ASSERT_TRUE(Dlg().Prepare(1, nullptr));
  Dlg().nameEdit->setText("Long");
  Dlg().folderEdit->setText(QString(300, 'd'));
  Dlg().OnNext();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(Dlg().Pages->currentWidget(), Dlg().firstPage);
}

// The source offers "b", "A" and "c", which come out as "A", "b", "c", a sort that ignores case.
// The new list goes into "lists" in sorted place, with Bonds before Gone and Shares.
TEST_F(GroupSetTest, AddModeWritesTheListWithSortedNames) {
  Start(StandardIni());
  TheVendor().listed = {"b", "A", "c"};
  SetFolderHook([&](const QString& prompt, const QString&) {
    EXPECT_EQ(prompt, MessageText(kMsgChooseDataFolder));
    return QString::fromStdString(Folder("new"));
  });
  int tickerDialogs = 0;
  // These are used in order by the four new-ticker dialogs. Only "zeta" is added; the blank, the
  // "A" already in the list and the one with a control character are not.
  const QString typed[] = {"zeta", "  ", "A", "Z\x01"};
  SetDialogHook([&](QDialog& d) -> int {
    if (auto* t = dynamic_cast<NewTickerDialog*>(&d)) {
      t->symbolBox->setEditText(typed[tickerDialogs++]);
      return QDialog::Accepted;
    }
    // Any other dialog must be the properties dialog, since dynamic_cast to a reference throws if
    // it is not.
    auto& g = dynamic_cast<ListPropertiesDialog&>(d);
    EXPECT_EQ(g.windowTitle(), MessageText(kMsgNewListCaption));
    EXPECT_EQ(g.okButton->text(), MessageText(kMsgAdd));
    EXPECT_EQ(Items(g.sourceBox), (QStringList{"Vendor", "DayOnly"}));
    EXPECT_EQ(Items(g.formatBox), (QStringList{"Store", "Plain"}));
    g.nameEdit->setText("Bonds");
    g.OnChooseFolder();
    Choose(g.platformBox, "Second");
    Choose(g.timeFrameBox, "MIN1");
    Choose(g.formatBox, "Plain");
    g.OnNext();
    EXPECT_EQ(Lines(g.storedTickers), (QStringList{"A", "b", "c"}));
    // A and c are selected and moved into the list's own tickers.
    g.storedTickers->item(0)->setSelected(true);
    g.storedTickers->item(2)->setSelected(true);
    g.OnAddSelected();
    for (int i = 0; i < 4; ++i) g.OnNewTicker();  // "M": only "zeta" is new and fit
    EXPECT_EQ(Lines(g.listTickers), (QStringList{"A", "c", "zeta"}));
    g.OnRemoveSelected();  // nothing selected: nothing moves
    g.OnOk();
    return g.result();
  });
  ASSERT_TRUE(Dlg().Execute(ListPropertiesDialog::AddMode, nullptr));
  const IniFile ini = Ini();
  EXPECT_EQ(Names(ini, "main", "lists"), (std::vector<std::string>{"Bonds", "Gone", "Shares"}));
  EXPECT_EQ(ini.ReadString("Bonds", "dir", ""), Folder("new"));
  EXPECT_EQ(ini.ReadString("Bonds", "source", ""), "Vendor");
  EXPECT_EQ(ini.ReadString("Bonds", "platform", ""), "Second");
  EXPECT_EQ(ini.ReadString("Bonds", "time_frame", ""), "MIN1");
  EXPECT_EQ(ini.ReadString("Bonds", "format", ""), "Plain");
  EXPECT_EQ(Names(ini, "Bonds", "tikers"), (std::vector<std::string>{"A", "c", "zeta"}));
  // A new list gets no "checked" key. The chosen folder is remembered under "mru" and passed to
  // fcListTickers in the ticker field.
  EXPECT_FALSE(ini.ValueExists("Bonds", "checked"));
  EXPECT_EQ(ini.ReadString("mru", "dir_grp_set", ""), Folder("new"));
  EXPECT_EQ(TheVendor().CallsOf(fcListTickers).at(0).ticker, Folder("new"));
}

// The first list's folder is usually new: typed, it is made on ">>" with its
// parents; one that cannot be made is said and keeps the dialog on page one.
TEST_F(GroupSetTest, ATypedFolderNotThereYetIsMade) {
  Start(StandardIni());
  WriteFileBytes(Folder("file"), "x");
  const struct {
    std::string typed;
    bool made;
  } cases[] = {{"  " + Folder("new/quotes") + " ", true}, {Folder("file/sub"), false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    shown.clear();
    ASSERT_TRUE(Dlg().Prepare(ListPropertiesDialog::AddMode, nullptr));
    Dlg().nameEdit->setText("First");
    Dlg().folderEdit->setText(QString::fromStdString(c.typed));
    Dlg().OnNext();
    if (c.made) {
      EXPECT_TRUE(shown.empty());
      EXPECT_TRUE(std::filesystem::is_directory(Folder("new/quotes")));
      // The folder field shows the path without its surrounding spaces.
      EXPECT_EQ(Dlg().folderEdit->text(), QString::fromStdString(Folder("new/quotes")));
      EXPECT_EQ(Dlg().Pages->currentWidget(), Dlg().secondPage);
    } else {
      ASSERT_EQ(shown.size(), 1u);
      EXPECT_TRUE(shown[0].text.startsWith("Не удалось создать каталог данных"))
          << shown[0].text.toStdString();
      EXPECT_EQ(shown[0].kind, MsgKind::Error);
      EXPECT_EQ(Dlg().Pages->currentWidget(), Dlg().firstPage);
    }
  }
  // The folder can still be typed after either case.
  EXPECT_FALSE(Dlg().folderEdit->isReadOnly());
}

TEST_F(GroupSetTest, CancelInAddModeRemembersOnlyTheFolder) {
  Start(StandardIni());
  SetDialogHook([&](QDialog& d) -> int {
    auto& g = dynamic_cast<ListPropertiesDialog&>(d);
    g.folderEdit->setText("/somewhere");
    return QDialog::Rejected;
  });
  // When rejected in add mode, the dialog keeps only the folder, under "mru" "dir_grp_set".
  EXPECT_FALSE(Dlg().Execute(ListPropertiesDialog::AddMode, nullptr));
  IniFile ini = Ini();
  EXPECT_EQ(ini.ReadString("mru", "dir_grp_set", ""), "/somewhere");
  // With "mru" removed, the text must match the original, which shows that nothing else was
  // written.
  ini.EraseSection("mru");
  IniFile before;
  before.setText(StandardIni());
  EXPECT_EQ(ini.text(), before.text());
  // The next add starts in that folder.
  ASSERT_TRUE(Dlg().Prepare(ListPropertiesDialog::AddMode, nullptr));
  // Prepare for a new list fills the folder from that remembered value.
  EXPECT_EQ(Dlg().folderEdit->text(), QString("/somewhere"));
}

TEST_F(GroupSetTest, CancelInEditModeWritesNothing) {
  Start(StandardIni());
  SetDialogHook([](QDialog&) { return int(QDialog::Rejected); });
  EXPECT_FALSE(Dlg().Execute(ListPropertiesDialog::EditMode, Node(0)));
  // The file is compared byte for byte with what was written at the start.
  EXPECT_EQ(ReadFileBytes(ctx.settingsPath), StandardIni());
}

TEST_F(GroupSetTest, EditModeListsStoredTickersBesideTheListsOwn) {
  Start(StandardIni());
  // GAZP and LKOH get stored data in the list's folder, and the source reports NVTK.
  StoreDays(Folder("shares"), "GAZP", kDay1, 2);
  StoreDays(Folder("shares"), "LKOH", kDay1, 2);
  TheVendor().listed = {"NVTK"};
  ASSERT_TRUE(Dlg().Prepare(ListPropertiesDialog::EditMode, Node(0, 1)));
  EXPECT_EQ(Dlg().windowTitle(), MessageText(kMsgListPropertiesCaption) + "Shares");
  EXPECT_EQ(Dlg().okButton->text(), MessageText(kMsgSave));
  EXPECT_EQ(Dlg().sourceBox->currentText(), QString("Vendor"));
  EXPECT_EQ(Dlg().platformBox->currentText(), QString("Second"));
  EXPECT_EQ(Dlg().timeFrameBox->currentText(), QString("DAY"));
  EXPECT_EQ(Dlg().formatBox->currentText(), QString("Store"));
  EXPECT_EQ(Dlg().folderEdit->text(), QString::fromStdString(Folder("shares")));
  Dlg().OnNext();
  EXPECT_EQ(Lines(Dlg().listTickers), (QStringList{"GAZP", "SBER"}));
  // Stored tickers are those found in the folder or reported by the source, less the list's own.
  // GAZP is already in the list, so LKOH and NVTK remain.
  EXPECT_EQ(Lines(Dlg().storedTickers), (QStringList{"LKOH", "NVTK"}));
  Dlg().OnRemoveAll();
  // Removing all merges everything back in sorted order.
  EXPECT_EQ(Lines(Dlg().storedTickers), (QStringList{"GAZP", "LKOH", "NVTK", "SBER"}));
  EXPECT_EQ(Dlg().listTickers->count(), 0);
  Dlg().OnAddAll();
  EXPECT_EQ(Dlg().listTickers->count(), 4);
  Dlg().OnBack();
  EXPECT_EQ(Dlg().Pages->currentWidget(), Dlg().firstPage);
}

// "EUR/USD", "EUR-USD" and "EUR*USD" name one data file: one list never
// holds two of them, whichever way the second comes in.
TEST_F(GroupSetTest, TickersThatWouldShareADataFileAreRefused) {
  std::string ini = StandardIni();
  // "tikers=GAZP,SBER" is 16 characters long, so exactly that entry is replaced.
  ini.replace(ini.find("tikers=GAZP,SBER"), 16, "tikers=EUR/USD,SBER");
  Start(ini);
  TheVendor().listed = {"EUR-USD"};
  const QString typed[] = {"EUR*USD", "EUR?USD"};
  int tickerDialogs = 0;
  SetDialogHook([&](QDialog& d) -> int {
    dynamic_cast<NewTickerDialog&>(d).symbolBox->setEditText(typed[tickerDialogs++]);
    return QDialog::Accepted;
  });
  ASSERT_TRUE(Dlg().Prepare(ListPropertiesDialog::EditMode, Node(0, 1)));
  Dlg().OnNext();
  shown.clear();
  // Both typed tickers clash with the listed EUR/USD and are refused, each with a message naming
  // both tickers.
  Dlg().OnNewTicker();
  Dlg().OnNewTicker();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].text, SharedDataFileText("EUR*USD", "EUR/USD"));
  EXPECT_EQ(shown[1].text, SharedDataFileText("EUR?USD", "EUR/USD"));
  EXPECT_EQ(Lines(Dlg().listTickers), (QStringList{"EUR/USD", "SBER"}));

  Dlg().OnAddAll();  // the stored "EUR-USD"
  // No accept or reject gives -1, so a result still at -1 shows that OnOk did not close the
  // dialog.
  Dlg().setResult(-1);
  Dlg().OnOk();
  EXPECT_EQ(Dlg().result(), -1);  // the dialog stays open
  ASSERT_EQ(shown.size(), 3u);
  // Which of the two tickers is named first is left open.
  EXPECT_TRUE(shown[2].text == SharedDataFileText("EUR/USD", "EUR-USD") ||
              shown[2].text == SharedDataFileText("EUR-USD", "EUR/USD"))
      << shown[2].text.toStdString();
  // Once refused, the dialog wrote nothing to "mb.ini".
  EXPECT_EQ(ReadFileBytes(ctx.settingsPath), ini);
}

TEST_F(GroupSetTest, RenamingAListReplacesItsSectionAndChecksItAgain) {
  std::string ini = StandardIni();
  // Inserts "checked=0" before the first list's tickers, so that list starts unchecked.
  ini.replace(ini.find("tikers=GAZP,SBER"), 16, "checked=0\ntikers=GAZP,SBER");
  Start(ini);
  ASSERT_EQ(form->tree()->lists()[0]->Record.Checked, 0);
  form->tree()->setCurrentItem(Node(0));
  // The hook renames the list in the dialog that OnListProperties opens.
  SetDialogHook(NameTheList("Equities"));
  form->OnListProperties();
  const IniFile after = Ini();
  EXPECT_EQ(Names(after, "main", "lists"), (std::vector<std::string>{"Equities", "Gone"}));
  EXPECT_FALSE(HasSection(after, "Shares"));
  EXPECT_EQ(after.ReadString("Equities", "dir", ""), Folder("shares"));
  EXPECT_EQ(Names(after, "Equities", "tikers"), (std::vector<std::string>{"GAZP", "SBER"}));
  // The tree was loaded again; the edit re-checks the list, as the dialog always did.
  ASSERT_EQ(form->tree()->listCount(), 2u);
  EXPECT_EQ(form->tree()->lists()[0]->name, "Equities");
  EXPECT_EQ(form->tree()->lists()[0]->Record.Checked, 1);
  EXPECT_EQ(Node(0)->text(0), QString("Equities"));
}

TEST_F(GroupSetTest, StoredNamesOfMissingPlugInsAreKept) {
  std::string ini =
      StandardIni() +
      "[Odd]\ndir=/data/odd\nsource=Vendor\nplatform=Third\ntime_frame=MONTH\nformat=Plain\ntikers=Q\n";
  // "Shares,Gone" is 11 characters long, so the lists line becomes "Shares,Gone,Odd".
  ini.replace(ini.find("Shares,Gone"), 11, "Shares,Gone,Odd");
  Start(ini);
  const struct {
    int list;
    QStringList sources, platforms, frames, formats;
    QString source, platform, frame, format;
  } cases[] = {
      {1,
       {"Vendor", "DayOnly", "Missing (not loaded)"},
       {"P (not loaded)"},
       {"MONTH (not loaded)"},
       {"Store", "Plain", "Lost (not loaded)"},
       "Missing (not loaded)",
       "P (not loaded)",
       "MONTH (not loaded)",
       "Lost (not loaded)"},
      {2,
       {"Vendor", "DayOnly"},
       {"History", "Second", "Third (not offered)"},
       {"DAY", "MIN1", "MONTH (not offered)"},
       {"Store", "Plain"},
       "Vendor",
       "Third (not offered)",
       "MONTH (not offered)",
       "Plain"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.list);
    const std::string name = form->tree()->lists()[c.list]->name;
    const IniFile before = Ini();
    ASSERT_TRUE(Dlg().Prepare(ListPropertiesDialog::EditMode, Node(c.list)));
    EXPECT_EQ(Items(Dlg().sourceBox), c.sources);
    EXPECT_EQ(Items(Dlg().platformBox), c.platforms);
    EXPECT_EQ(Items(Dlg().timeFrameBox), c.frames);
    EXPECT_EQ(Items(Dlg().formatBox), c.formats);
    EXPECT_EQ(Dlg().sourceBox->currentText(), c.source);
    EXPECT_EQ(Dlg().platformBox->currentText(), c.platform);
    EXPECT_EQ(Dlg().timeFrameBox->currentText(), c.frame);
    EXPECT_EQ(Dlg().formatBox->currentText(), c.format);
    // Going through both pages and OK must write the stored names back unchanged, not the marked
    // texts.
    Dlg().OnNext();
    Dlg().OnOk();
    const IniFile after = Ini();
    for (const char* key : {"dir", "source", "platform", "time_frame", "format", "tikers"})
      EXPECT_EQ(after.ReadString(name, key, "?"), before.ReadString(name, key, "?")) << key;
  }
  // Without its format, the options are off and nothing stored is listed.
  ASSERT_TRUE(Dlg().Prepare(ListPropertiesDialog::EditMode, Node(1)));
  // The options button is off while the chosen format is not loaded.
  EXPECT_FALSE(Dlg().formatOptionsButton->isEnabled());
  Dlg().OnNext();
  EXPECT_EQ(Lines(Dlg().storedTickers), QStringList());
  EXPECT_EQ(TheVendor().Count(fcListTickers), 1);  // only for the list with Plain
  // Another source chosen by the user: its own entries only.
  Choose(Dlg().sourceBox, "DayOnly");
  // Choosing a loaded source rebuilds the platforms and time frames from that source alone, which
  // drops the marked entries.
  Dlg().OnSourceChanged();
  EXPECT_EQ(Items(Dlg().platformBox), QStringList{"Main"});
  EXPECT_EQ(Items(Dlg().timeFrameBox), QStringList{"DAY"});
}

TEST_F(GroupSetTest, TimeFramesAreTheSourcesKnownCodes) {
  Start(StandardIni());
  ASSERT_TRUE(Dlg().Prepare(ListPropertiesDialog::AddMode, nullptr));
  EXPECT_EQ(Items(Dlg().timeFrameBox), (QStringList{"DAY", "MIN1"}));  // code 42 is skipped
  // DAY, the first entry, is the one selected by default.
  EXPECT_EQ(Dlg().timeFrameBox->currentText(), QString("DAY"));
  Choose(Dlg().sourceBox, "DayOnly");
  Dlg().OnSourceChanged();
  EXPECT_EQ(Items(Dlg().timeFrameBox), QStringList{"DAY"});
  EXPECT_EQ(Dlg().platformBox->currentText(), QString("Main"));
}

// The program folder's own sources, bound as the program binds them: the
// dialog offers each with its platforms and time frames.
TEST_F(GroupSetTest, TheBuiltWebSourcesAreOfferedWithTheirPlatformsAndTimeFrames) {
  Start(StandardIni());
  AppContext built(dir.path());
  built.plugins.LoadSourcePlugins(MB_BIN_DIR "/");
  built.plugins.LoadFormatPlugins(MB_BIN_DIR "/");
  // The dialog is refused without a format plug-in, so the test is skipped.
  if (built.plugins.FormatCount() == 0) GTEST_SKIP() << "no format module in this build";
  ListPropertiesDialog dlg(form.get(), built);
  ASSERT_TRUE(dlg.Prepare(ListPropertiesDialog::AddMode, nullptr));
  // Every web vendor of the build, as its test folder's web_vendor_cases.cpp says.
  for (const vendor_cases::WebVendor& v : vendor_cases::BuiltWebVendors()) {
    const vendor_cases::VendorOffer& c = v.cases.offer;
    QStringList timeFrames;
    for (const char* t : c.timeFrames) timeFrames << t;
    Choose(dlg.sourceBox, c.source);
    dlg.OnSourceChanged();
    EXPECT_EQ(dlg.platformBox->count(), c.platforms) << c.source;
    EXPECT_EQ(dlg.platformBox->itemText(0), c.firstPlatform) << c.source;
    EXPECT_EQ(Items(dlg.timeFrameBox), timeFrames) << c.source;
  }
}

TEST_F(GroupSetTest, OptionsFollowTheFormatAndNeedAFolder) {
  Start(StandardIni());
  ASSERT_TRUE(Dlg().Prepare(ListPropertiesDialog::AddMode, nullptr));
  Dlg().folderEdit->clear();
  EXPECT_TRUE(Dlg().formatOptionsButton->isEnabled());  // Store has options
  // Without a folder, only a message is shown and the format's options are not called.
  Dlg().OnFormatOptions();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, MessageText(kMsgDataFolderFirst));
  EXPECT_EQ(TheVendor().Count(fcOptions), 0);
  // A typed folder not there yet is made first: the options are kept in it.
  Dlg().folderEdit->setText(QString::fromStdString(Folder("data/x")));
  Dlg().OnFormatOptions();
  ASSERT_EQ(TheVendor().CallsOf(fcOptions).size(), 1u);
  // The options call carries the folder in its ticker field and goes to Store, and the folder
  // exists once the call has been made.
  EXPECT_EQ(TheVendor().CallsOf(fcOptions)[0].ticker, Folder("data/x"));
  EXPECT_TRUE(std::filesystem::is_directory(Folder("data/x")));
  EXPECT_EQ(TheVendor().CallsOf(fcOptions)[0].plugin, "Store");
  Choose(Dlg().formatBox, "Plain");
  // Switching to Plain turns the options button off.
  Dlg().OnFormatChanged();
  EXPECT_FALSE(Dlg().formatOptionsButton->isEnabled());
}

}  // namespace
