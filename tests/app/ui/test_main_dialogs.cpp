// The main window's buttons that open the dialogs of lists and tickers, with
// every dialog answered through the hooks: a new list, a period download of
// a list and of a ticker with the tree refreshed afterwards.
#include <QDateEdit>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <filesystem>

#include "app/engine/list_update_worker.h"
#include "app/engine/settings.h"
#include "app/tools/editor/bar_table_model.h"
#include "app/tools/editor/data_editor_window.h"
#include "app/ui/list_properties_dialog.h"
#include "app/ui/period_download_window.h"
#include "app/ui/settings_dialog.h"
#include "app/ui/ticker_dialogs.h"
#include "base/ui/dialog_support.h"
#include "base/ui/window_title.h"
#include "plugin_api/mbapi_helpers.h"
#include "tests/app/ui/dialog_fixture.h"

namespace {

// Extends DialogTest with a hook that drives the period download window and a count of how often
// that window was shown.
class MainDialogsTest : public DialogTest {
 protected:
  // The download window answered: the dates set, a run to its end, then closed.
  void DownloadOnShow(TDateTime from, TDateTime to) {
    // The hook is only installed here and runs later, when the code under test shows a dialog. It
    // captures the two dates by value because DownloadOnShow returns long before the dialog
    // appears.
    SetDialogHook([this, from, to](QDialog& d) {
      // The cast is on a reference, so if some other dialog is shown it throws std::bad_cast and
      // the test fails rather than driving the wrong dialog.
      auto& down = dynamic_cast<PeriodDownloadWindow&>(d);
      // Counts every download window the hook handled, so a test can assert that none opened at
      // all.
      ++windows;
      // Both dates are set before OnDownload is called, so the run covers exactly from..to as the
      // tests below expect.
      down.fromEdit->setDate(DateOf(from));
      down.toEdit->setDate(DateOf(to));
      down.OnDownload();
      // The download runs while the event loop turns. qWaitFor polls until the run has stopped and
      // the button shows its close caption, and gives up after its default timeout instead of
      // hanging.
      EXPECT_TRUE(
          QTest::qWaitFor([&] { return !down.Running() && down.stopCloseButton->text() == "Закрыть"; }));
      // Once the run is over, the same button closes the window instead of stopping a run.
      down.OnStopOrClose();
      // The window's own result goes back as the dialog's answer.
      return down.result();
    });
  }
  // Starts at zero in every test, because gtest builds a new fixture object for each one.
  int windows = 0;
};

// With the standard ini loaded, each of the five buttons that open a list or ticker dialog must be
// enabled.
TEST_F(MainDialogsTest, TheDialogButtonsAreEnabled) {
  Start(StandardIni());
  for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{
           form->newListButton(), form->details()->button(DetailsPanel::ListProperties),
           form->details()->button(DetailsPanel::DownloadList),
           form->details()->button(DetailsPanel::RenameTicker),
           form->details()->button(DetailsPanel::DownloadTicker)})
    EXPECT_TRUE(b->isEnabled());
}

// The window manager shows a title whole only in a window wide enough for it.
TEST_F(MainDialogsTest, EveryDialogIsAsWideAsItsTitle) {
  Start(StandardIni());
  // A long list name appended to the caption makes this dialog's title wider than its controls, so
  // the check below really tests that the width follows the title.
  form->listPropertiesDialog()->setWindowTitle(MessageText(kMsgListPropertiesCaption) +
                                               "Список с довольно длинным названием");
  for (QWidget* d : std::initializer_list<QWidget*>{form->tools().settingsDialog(),
                                                    form->listPropertiesDialog(), form->renameDialog(),
                                                    form->downloadWindow(), form->newTickerDialog()}) {
    // adjustSize lets each dialog take its own size hint before measuring.
    d->adjustSize();
    // Both the current width and the minimum width are checked, so the user cannot shrink the
    // dialog below its title either.
    EXPECT_GE(d->width(), TitleBarWidth(d)) << d->windowTitle().toStdString();
    EXPECT_GE(d->minimumWidth(), TitleBarWidth(d)) << d->windowTitle().toStdString();
  }
}

TEST_F(MainDialogsTest, APeriodDownloadOfAListRefreshesEveryTicker) {
  Start(StandardIni());
  // The vendor answers any ticker with daily bars over the requested range. The checks below rely
  // on the last close equalling the range's last day, kDay1 + 9.
  TheVendor().answer = [](const std::string&, TDateTime from, TDateTime to) { return DailyBars(from, to); };
  form->tree()->setCurrentItem(Node(0, 1));  // a ticker: its list is meant
  DownloadOnShow(kDay1, kDay1 + 9);
  // The stored-data question is recorded in shown and answered by the fixture; only then does the
  // download window open, exactly once.
  form->OnDownloadList();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, MessageText(kMsgReplaceStoredData));
  EXPECT_EQ(shown[0].kind, MsgKind::Question);
  EXPECT_EQ(windows, 1);
  // Both tickers of list 0 are refreshed, GAZP at index 0 and SBER at index 1, and each node text
  // carries the downloaded range.
  for (int t = 0; t < 2; ++t) {
    EXPECT_EQ(Node(0, t)->text(0).toStdString(), TickerNodeText(kDay1, kDay1 + 9, t == 0 ? "GAZP" : "SBER"));
    // EXPECT_EQ takes its arguments by reference, and a reference cannot bind to a field of a
    // packed struct.
    const float close = form->tree()->lists()[0]->Tickers[t].Last.LastClose;  // packed: by value
    EXPECT_EQ(close, static_cast<float>(kDay1 + 9));
  }
  // The details panel shows the selected ticker, SBER, and its last price is rewritten from the
  // refreshed data.
  EXPECT_FALSE(form->details()->field(DetailsPanel::TickerLast)->text().isEmpty());
  EXPECT_EQ(form->details()->field(DetailsPanel::TickerLast)->text(),
            LastPriceText(form->tree()->lists()[0]->Tickers[1].Last));
  // The window's start date is remembered in the mru section under date_down1.
  EXPECT_EQ(Ini().ReadFloat("mru", "date_down1", 0), kDay1);
}

TEST_F(MainDialogsTest, APeriodDownloadOfATickerTouchesOnlyIt) {
  Start(StandardIni());
  // Same vendor answer as above, here over a three-day range.
  TheVendor().answer = [](const std::string&, TDateTime from, TDateTime to) { return DailyBars(from, to); };
  form->tree()->setCurrentItem(Node(0, 1));
  DownloadOnShow(kDay1, kDay1 + 2);
  form->OnDownloadTicker();
  // Every bar request must name SBER. If there were no requests, the loop checks nothing, and the
  // node text below catches that case.
  for (const VendorCall& c : TheVendor().CallsOf(scGetBars)) EXPECT_EQ(c.ticker, "SBER");
  EXPECT_EQ(Node(0, 1)->text(0).toStdString(), TickerNodeText(kDay1, kDay1 + 2, "SBER"));
  // The other ticker keeps its bare name, and its last close stays kNoValue.
  EXPECT_EQ(Node(0, 0)->text(0), QString("GAZP"));
  const float close = form->tree()->lists()[0]->Tickers[0].Last.LastClose;  // packed: by value
  EXPECT_EQ(close, kNoValue);
}

TEST_F(MainDialogsTest, NoToTheQuestionOrAMissingPlugInOpensNoWindow) {
  Start(StandardIni());
  // The hook is installed but must never run: windows stays 0.
  DownloadOnShow(kDay1, kDay1 + 2);
  // List 0 gets "No" to the replace question, so its download stops there.
  answer = [](const QString&) { return int(MsgNo); };
  form->tree()->setCurrentItem(Node(0));
  form->OnDownloadList();
  // With the answer cleared, list 1 gets as far as finding its source plug-in, which is missing.
  answer = nullptr;
  form->tree()->setCurrentItem(Node(1));
  form->OnDownloadList();
  EXPECT_EQ(windows, 0);
  // Three messages in all; the third names the missing plug-in, and list 1's ticker X is left
  // untouched.
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[2].text, QString("Не найден плагин: Missing"));
  EXPECT_EQ(Node(1, 0)->text(0), QString("X"));
}

TEST_F(MainDialogsTest, ANewListFromTheToolbarIsInTheTree) {
  Start(StandardIni());
  // Whatever folder is asked for, the hook returns the bonds folder.
  SetFolderHook([this](const QString&, const QString&) { return QString::fromStdString(Folder("bonds")); });
  SetDialogHook(NameTheList("Bonds", true));
  form->OnNewList();
  // The standard ini's two lists plus the new one give three, and the new list is placed first at
  // top level.
  ASSERT_EQ(form->tree()->listCount(), 3u);
  EXPECT_EQ(form->tree()->topLevelItem(0)->text(0), QString("Bonds"));
  // The new list's source and format indexes are those of the fixture's vendor and store plug-ins.
  EXPECT_EQ(form->tree()->lists()[0]->Record.SourceIndex, plugins.vendor);
  EXPECT_EQ(form->tree()->lists()[0]->Record.FormatIndex, plugins.store);
  // Adding a list starts the refresh timer.
  EXPECT_TRUE(form->updates().refreshTimer()->isActive());
}

}  // namespace

// With no list, what acts on one is greyed and the empty tree says how to
// begin; the first list, made in a folder typed into the dialog, brings them
// back, and deleting the last greys them again.
TEST_F(MainDialogsTest, WithoutAListWhatActsOnOneWaitsForTheFirst) {
  // An ini with only a main section, so the program starts with no lists.
  Start("[main]\n");
  // Collects six enabled states in a fixed order: the update button, the update key and four
  // details-panel buttons. They are compared as a whole against none and all.
  auto listActions = [this] {
    std::vector<bool> on{form->updates().updateButton()->isEnabled(), form->updateKey()->isEnabled()};
    for (auto b : {DetailsPanel::UpdateList, DetailsPanel::ListProperties, DetailsPanel::DeleteList,
                   DetailsPanel::DownloadList})
      on.push_back(form->details()->button(b)->isEnabled());
    return on;
  };
  const std::vector<bool> none(6, false), all(6, true);
  EXPECT_EQ(listActions(), none);
  EXPECT_TRUE(form->newListButton()->isEnabled());
  // The hint is painted into the empty tree.
  form->resize(650, 464);
  // The empty tree's viewport is rendered to an image, and pixel (0,0) is taken as the background.
  // If more than 50 pixels differ from it, the hint was painted.
  QImage image(form->tree()->viewport()->size(), QImage::Format_RGB32);
  form->tree()->viewport()->render(&image);
  const QRgb background = image.pixel(0, 0);
  int painted = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) painted += image.pixel(x, y) != background;
  EXPECT_GT(painted, 50);
  // The hint names the toolbar button by its caption, so a user knows where to begin.
  EXPECT_TRUE(ListTree::EmptyTreeHint().contains("«Добавить список»"));

  // A nested folder that does not exist yet. After OK it is a directory, so the dialog creates
  // missing parent folders as well.
  const std::string typed = Folder("first/quotes");
  // Capturing by reference is fine here: typed outlives OnNewList, during which the hook runs.
  SetDialogHook([&](QDialog& d) {
    auto& g = dynamic_cast<ListPropertiesDialog&>(d);
    g.nameEdit->setText("First");
    g.folderEdit->setText(QString::fromStdString(typed));
    // OnNext comes before OnOk, in the order a user presses them.
    g.OnNext();
    g.OnOk();
    return g.result();
  });
  form->OnNewList();
  ASSERT_EQ(form->tree()->listCount(), 1u);
  EXPECT_TRUE(std::filesystem::is_directory(typed));
  EXPECT_EQ(listActions(), all);
  EXPECT_EQ(form->details()->field(DetailsPanel::ListDir)->text(), QString::fromStdString(typed));

  form->tree()->setCurrentItem(Node(0));
  // Deleting the only list must grey every list action again.
  form->OnDeleteList();
  ASSERT_EQ(form->tree()->listCount(), 0u);
  EXPECT_EQ(listActions(), none);
  // With no list left, the details panel falls back to its list page and shows an empty folder.
  EXPECT_EQ(form->details()->currentWidget(), form->details()->listPanel());
  EXPECT_EQ(form->details()->field(DetailsPanel::ListDir)->text(), QString());  // not the deleted list's
}

TEST_F(MainDialogsTest, TheTickerEditorWritesBackAndRefreshesTheNode) {
  Start(StandardIni());
  // Three stored days of SBER: kDay1, kDay1 + 1 and kDay1 + 2.
  StoreDays(Folder("shares"), "SBER", kDay1, 3);
  form->tree()->setCurrentItem(Node(0, 1));
  int editors = 0;
  SetDialogHook([&](QDialog& d) {
    auto& editor = dynamic_cast<DataEditorWindow&>(d);
    ++editors;
    // Deleting row 0 drops kDay1, so the range becomes kDay1 + 1..kDay1 + 2. Row 1 is then the
    // last day, and its close of 42 becomes the last close checked below.
    editor.model->Delete(0);
    editor.model->setData(editor.model->index(1, BarTableModel::CloseColumn), "42");
    // Accepting the editor is what makes the edits go back to the store and the node; two bars
    // remain stored.
    return int(QDialog::Accepted);
  });
  ASSERT_TRUE(form->details()->button(DetailsPanel::TickerEditor)->isEnabled());
  form->details()->button(DetailsPanel::TickerEditor)->click();
  EXPECT_EQ(editors, 1);
  EXPECT_EQ(Node(0, 1)->text(0).toStdString(), TickerNodeText(kDay1 + 1, kDay1 + 2, "SBER"));
  const float close = form->tree()->lists()[0]->Tickers[1].Last.LastClose;  // packed: by value
  EXPECT_EQ(close, 42);
  EXPECT_EQ(form->details()->field(DetailsPanel::TickerLast)->text(),
            LastPriceText(form->tree()->lists()[0]->Tickers[1].Last));
  EXPECT_EQ(TheVendor().Stored(Folder("shares"), "SBER").size(), 2u);
}

TEST_F(MainDialogsTest, TheFileEditorAsksForAFileFirst) {
  Start(StandardIni());
  int asked = 0;
  // The hook is static on the class. It checks the two file filters and returns nullopt, as if the
  // user cancelled the file dialog.
  DataEditorWindow::SetOpenFileHook([&](const QString&, const QStringList& filters, int) {
    ++asked;
    EXPECT_EQ(filters, (QStringList{"Store (*.vnd)", "Plain (*.vnd)"}));
    return std::nullopt;
  });
  ASSERT_TRUE(form->tools().editorButton()->isEnabled());
  form->tools().editorButton()->click();
  // Reset at once, so the static hook cannot leak into later tests.
  DataEditorWindow::SetOpenFileHook(nullptr);
  EXPECT_EQ(asked, 1);
}
