// The rename and new-ticker dialogs offscreen: refusals that protect stored
// data, a rename end to end (data, list, record, node, update thread), lists
// without their plug-ins, and the new-ticker box.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "app/engine/list_update_worker.h"
#include "app/engine/plugin_host.h"
#include "app/engine/settings.h"
#include "app/ui/ticker_dialogs.h"
#include "base/comma_text.h"
#include "base/ui/dialog_support.h"
#include "plugin_api/mbapi_helpers.h"
#include "tests/app/ui/dialog_fixture.h"

namespace {

// Fixture helpers that drive the form's rename dialog without a real modal loop and read the
// records behind the tree's list and ticker nodes.
class RenameTest : public DialogTest {
 protected:
  RenameTickerDialog& Dlg() { return *form->renameDialog(); }
  // The dialog answered with text typed and OK pressed.
  void TypeOnOk(const QString& text) {
    // The hook stands in for showing the dialog. It fills the symbol field, presets Rejected,
    // calls OnOk and returns whatever result OnOk left. An OnOk that refuses leaves the preset, so
    // the caller reads it as a cancel.
    SetDialogHook([text](QDialog& d) {
      auto& r = dynamic_cast<RenameTickerDialog&>(d);
      r.symbolEdit->setText(text);
      r.setResult(QDialog::Rejected);
      r.OnOk();
      return r.result();
    });
  }
  // Ticker and Info read the loaded record behind a node, so the tests check the stored record and
  // not only the node's text.
  std::string Ticker(int list, int t) {
    return std::string(FixedText(form->tree()->lists()[list]->Tickers[t].Ticker));
  }
  std::string Info(int list, int t) {
    return std::string(FixedText(form->tree()->lists()[list]->Tickers[t].Info));
  }
};

// Each case is typed into a freshly prepared dialog for SBER, the second ticker of list 0. Every
// case must keep the dialog open and show exactly one message. At the end no rename has reached
// the vendor and the settings file is unchanged byte for byte.
TEST_F(RenameTest, SymbolsThatWouldHarmDataOrTheListAreRefused) {
  std::string ini = StandardIni();
  // The 16 replaced characters are exactly "tikers=GAZP,SBER". The list now holds SBER twice and
  // also EUR/USD, whose data file the last three cases would share.
  ini.replace(ini.find("tikers=GAZP,SBER"), 16, "tikers=GAZP,SBER,SBER,EUR/USD");
  Start(ini);
  // LKOH is not in the list but has three stored days, so a symbol is taken when data is stored
  // under it, not only when another ticker of the list uses it.
  StoreDays(Folder("shares"), "LKOH", kDay1, 3);
  const struct {
    QString typed;
    QString message;
  } cases[] = {
      {"", MessageText(kMsgFieldsMissing)},
      {"   ", MessageText(kMsgFieldsMissing)},
      {"GAZP", RenameTickerDialog::kTakenSymbol},  // another ticker of the list
      {"LKOH", RenameTickerDialog::kTakenSymbol},  // stored data under that name
      {"A\x01"
       "B",
       RenameTickerDialog::kBadSymbol},  // would break the list's line
      {QString(255, 'x'), RenameTickerDialog::kBadSymbol},
      // The data file of another ticker of the list.
      {"EUR-USD", SharedDataFileText("EUR-USD", "EUR/USD")},
      {"EUR*USD", SharedDataFileText("EUR*USD", "EUR/USD")},
      {"EUR:USD", SharedDataFileText("EUR:USD", "EUR/USD")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed.toStdString());
    shown.clear();
    // Prepare runs again each round, so every case starts from the current symbol SBER and not
    // from the previous case's text.
    ASSERT_TRUE(Dlg().Prepare(Node(0, 1)));
    EXPECT_EQ(Dlg().symbolEdit->text(), QString("SBER"));
    Dlg().symbolEdit->setText(c.typed);
    // -1 is neither Accepted nor Rejected, so finding it unchanged after OnOk shows the dialog
    // neither closed nor cancelled.
    Dlg().setResult(-1);
    Dlg().OnOk();
    EXPECT_EQ(Dlg().result(), -1);  // the dialog stays open
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, c.message);
  }
  EXPECT_EQ(TheVendor().Count(fcRename), 0);
  EXPECT_EQ(ReadFileBytes(ctx.settingsPath), ini);
}

// Two paths end with no change. One is the modal answering Rejected. The other is OK on the
// current symbol padded with spaces, which is taken as SBER again. Both make Execute return false,
// and neither shows a message.
TEST_F(RenameTest, CancelOrTheSameSymbolChangesNothing) {
  Start(StandardIni());
  form->tree()->setCurrentItem(Node(0, 1));
  SetDialogHook([](QDialog&) { return int(QDialog::Rejected); });
  EXPECT_FALSE(Dlg().Execute(Node(0, 1)));
  TypeOnOk(" SBER ");
  EXPECT_FALSE(Dlg().Execute(Node(0, 1)));
  EXPECT_EQ(TheVendor().Count(fcRename), 0);
  EXPECT_EQ(ReadFileBytes(ctx.settingsPath), StandardIni());
  EXPECT_TRUE(shown.empty());
}

TEST_F(RenameTest, ARenameMovesDataListRecordNodeAndTheUpdateThread) {
  std::string ini = StandardIni();
  // SBER stands twice with GAZP between, to check that every SBER entry is replaced and the new
  // symbol is written only once.
  ini.replace(ini.find("tikers=GAZP,SBER"), 16, "tikers=SBER,GAZP,SBER");
  Start(ini);
  ctx.settings.max_down_err = 1;
  StoreDays(Folder("shares"), "SBER", kDay1, 5);
  // The lists are reloaded after the days are stored, so node 0 shows SBER with its range from
  // kDay1 to kDay1 + 4.
  form->LoadLists();
  QTreeWidgetItem* node = Node(0, 0);
  ASSERT_EQ(node->text(0).right(5), QString(" SBER"));
  form->tree()->setCurrentItem(node);
  // Cleared so that the single fcRename counted below can only come from this rename.
  TheVendor().calls.clear();
  TypeOnOk("aaa");
  form->OnRenameTicker();
  const auto renames = TheVendor().CallsOf(fcRename);
  ASSERT_EQ(renames.size(), 1u);
  EXPECT_EQ(renames[0].ticker, "SBER");
  EXPECT_EQ(renames[0].target, "aaa");
  EXPECT_EQ(renames[0].dir, Folder("shares"));
  // Every old entry goes, the new one stands once, in name order.
  EXPECT_EQ(CommaTextSplit(Ini().ReadString("Shares", "tikers", "")),
            (std::vector<std::string>{"aaa", "GAZP"}));
  EXPECT_EQ(Ticker(0, 0), "aaa");
  // The node keeps the stored range and shows the new symbol in it.
  EXPECT_EQ(node->text(0), QString::fromStdString(TickerNodeText(kDay1, kDay1 + 4, "aaa")));
  // The record's info and the details panel both show the text for aaa, so neither keeps SBER's
  // text.
  EXPECT_EQ(Info(0, 0), "about aaa");
  EXPECT_EQ(form->details()->field(DetailsPanel::Ticker)->text(), QString("aaa"));
  EXPECT_EQ(form->details()->field(DetailsPanel::TickerInfo)->text(), QString("about aaa"));
  // The list's update thread asks for the new symbol.
  TheVendor().calls.clear();
  // The first worker is started directly and awaited until it rests. Its GetBars calls show which
  // symbols it now updates: only aaa, because GAZP has nothing stored.
  form->updates().run()->Workers()[0]->StartUpdate();
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->updates().run()->Workers()[0]->isResting(); }));
  std::vector<std::string> asked;
  for (const VendorCall& c : TheVendor().CallsOf(scGetBars)) asked.push_back(c.ticker);
  EXPECT_EQ(asked, (std::vector<std::string>{"aaa"}));  // GAZP has nothing stored
}

// A rename is asked for while an update is held in the vendor. The user gets the not-during-update
// message, the workers come to rest, and after the fcRename call no append or write is made under
// SBER.
TEST_F(RenameTest, ARunningUpdateRestsBeforeTheDataMove) {
  Start(StandardIni());
  StoreDays(Folder("shares"), "SBER", kDay1, 5);
  StoreDays(Folder("shares"), "GAZP", kDay1, 5);
  form->LoadLists();
  // Each request is answered with one day of bars from `from`, so a released update has something
  // to write under the ticker it asked for.
  TheVendor().answer = [](const std::string&, TDateTime from, TDateTime) {
    return DailyBars(from, from + 1);
  };
  TheVendor().Hold();
  form->updates().OnUpdateButton();
  ASSERT_TRUE(TheVendor().WaitHeld(1));
  ASSERT_TRUE(form->updates().Running());
  form->tree()->setCurrentItem(Node(0, 1));
  TypeOnOk("SBER2");
  // Queued on the event loop, the release runs only while OnRenameTicker waits. The held request
  // then finishes and the workers can rest before the data moves.
  QTimer::singleShot(0, [] { TheVendor().Release(); });
  form->OnRenameTicker();
  EXPECT_EQ(shown.at(0).text, MessageText(kMsgNotDuringUpdate));
  EXPECT_TRUE(form->updates().AllResting());
  // Nothing was written under the old symbol after its data moved.
  const std::vector<VendorCall> calls = TheVendor().calls;
  const auto rename = std::find_if(calls.begin(), calls.end(), [](auto& c) { return c.cmd == fcRename; });
  ASSERT_NE(rename, calls.end());
  EXPECT_TRUE(std::none_of(rename, calls.end(), [](auto& c) {
    return c.ticker == "SBER" && (c.cmd == fcAppend || c.cmd == fcWrite);
  }));
}

// List 1 has no plug-ins. The rename makes no vendor call, changes the list's entry and the node
// text to the bare symbol, and leaves the record's info as "no plugin".
TEST_F(RenameTest, AListWithoutItsPlugInsChangesOnlyTheList) {
  Start(StandardIni());
  form->tree()->setCurrentItem(Node(1, 0));
  TypeOnOk("Y");
  form->OnRenameTicker();
  EXPECT_TRUE(TheVendor().calls.empty());
  EXPECT_EQ(CommaTextSplit(Ini().ReadString("Gone", "tikers", "")), std::vector<std::string>{"Y"});
  EXPECT_EQ(Node(1, 0)->text(0), QString("Y"));
  EXPECT_EQ(Info(1, 0), "no plugin");
}

// With nothing stored, the node text is the symbol with no date range, yet the vendor still
// receives one fcRename.
TEST_F(RenameTest, ATickerWithNothingStoredShowsTheSymbolAlone) {
  Start(StandardIni());
  TypeOnOk("NEW");
  ASSERT_TRUE(Dlg().Execute(Node(0, 0)));
  EXPECT_EQ(Node(0, 0)->text(0), QString("NEW"));
  EXPECT_EQ(TheVendor().Count(fcRename), 1);
}

// The contract's rename and delete answer nothing; a store that did not
// follow (here one that refuses every write) leaves the list in "mb.ini", the
// tree and the stored data as they were, and a message says why. A store that
// follows gets the list changed with it.
TEST_F(RenameTest, ARenameOrDeleteTheStoreRefusedKeepsTheList) {
  const struct {
    const char* label;
    bool refuse;
    bool rename;
  } cases[] = {
      {"refused rename", true, true},
      {"refused delete", true, false},
      {"delete", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The vendor is reset and the window rebuilt in every round, so neither refuseWrites nor
    // stored days carry over from an earlier case.
    TheVendor().Reset();
    Start(StandardIni());
    StoreDays(Folder("shares"), "SBER", kDay1, 5);
    form->LoadLists();
    // refuseWrites is set after StoreDays, so the five days are already stored when the store
    // starts refusing.
    TheVendor().refuseWrites = c.refuse;
    form->tree()->setCurrentItem(Node(0, 1));
    shown.clear();
    if (c.rename) {
      TypeOnOk("aaa");
      form->OnRenameTicker();
      EXPECT_EQ(TheVendor().Count(fcRename), 1);
    } else {
      form->OnDeleteTicker();
      EXPECT_EQ(TheVendor().Count(fcDelete), 1);
    }
    const std::vector<std::string> tickers = CommaTextSplit(Ini().ReadString("Shares", "tikers", ""));
    // An accepted delete leaves only GAZP in the list and nothing stored for SBER, and the refusal
    // checks below are skipped.
    if (!c.refuse) {
      EXPECT_EQ(tickers, std::vector<std::string>{"GAZP"});
      EXPECT_TRUE(TheVendor().Stored(Folder("shares"), "SBER").empty());
      continue;
    }
    // After a refusal, the settings file, the five stored days, the record and the node text all
    // match their state before the call, and the last message names the refused operation.
    EXPECT_EQ(ReadFileBytes(ctx.settingsPath), StandardIni());
    EXPECT_EQ(TheVendor().Stored(Folder("shares"), "SBER").size(), 5u);
    EXPECT_EQ(Ticker(0, 1), "SBER");
    EXPECT_EQ(Node(0, 1)->text(0), QString::fromStdString(TickerNodeText(kDay1, kDay1 + 4, "SBER")));
    const QString why = c.rename ? RenameTickerDialog::RenameRefusedText("SBER", "aaa")
                                 : MainWindow::DeleteRefusedText("SBER");
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back().text, why);
  }
}

// Each round first adds "left over", which shows that filling clears the box. The vendor source
// asked for platform "Second" gives b and c, and "a\x01" is dropped. The day-only source, -1 and
// the out-of-range 77 give an empty box.
TEST_F(RenameTest, NewTickerBoxOffersTheSourcesTickers) {
  Start(StandardIni());
  NewTickerDialog& dlg = *form->newTickerDialog();
  TheVendor().tickerList = {"b", "a\x01", "c"};
  const struct {
    int source;
    QStringList items;
  } cases[] = {{plugins.vendor, {"b", "c"}}, {plugins.dayOnly, {}}, {-1, {}}, {77, {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    dlg.symbolBox->addItem("left over");
    dlg.sourceIndex = c.source;
    dlg.platform = "Second";
    dlg.FillFromSource();
    QStringList items;
    for (int i = 0; i < dlg.symbolBox->count(); ++i) items << dlg.symbolBox->itemText(i);
    EXPECT_EQ(items, c.items);
    EXPECT_EQ(dlg.symbolBox->currentText(), QString());  // nothing chosen
  }
  // Only the vendor round asked for a ticker list, once, and the platform name was passed in the
  // ticker field.
  const auto asked = TheVendor().CallsOf(scTickerList);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].ticker, "Second");
}

TEST_F(RenameTest, NewTickerBoxKeys) {
  Start(StandardIni());
  NewTickerDialog& dlg = *form->newTickerDialog();
  // -1 selects no source, so FillFromSource leaves the box empty.
  dlg.sourceIndex = -1;
  dlg.FillFromSource();
  dlg.setResult(-1);
  // Return in an empty box still accepts.
  QTest::keyClick(dlg.symbolBox->lineEdit(), Qt::Key_Return);
  EXPECT_EQ(dlg.result(), QDialog::Accepted);  // an empty box is an answer: the caller drops it
  EXPECT_EQ(dlg.symbolBox->count(), 0);
  dlg.setResult(-1);
  QTest::keyClick(dlg.symbolBox->lineEdit(), Qt::Key_Escape);
  EXPECT_EQ(dlg.result(), QDialog::Rejected);
  // Through a real modal showing: typing and Enter.
  QTimer::singleShot(0, [&] {
    QTest::keyClicks(dlg.symbolBox->lineEdit(), "TATN");
    QTest::keyClick(dlg.symbolBox->lineEdit(), Qt::Key_Enter);
  });
  // exec runs a real event loop. The zero-delay timer queued just before fires inside it, after
  // the dialog is shown, and types TATN followed by Enter.
  EXPECT_EQ(dlg.exec(), QDialog::Accepted);
  EXPECT_EQ(dlg.symbolBox->currentText(), QString("TATN"));
  EXPECT_EQ(dlg.symbolBox->count(), 0);  // the typed text is not added to the list
}

}  // namespace
