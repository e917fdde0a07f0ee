// Every window and dialog of the program at the size it opens with, in the
// desktop's font, offscreen: no label, button, title, header or column may
// cut its text. The windows show what a user has after a few downloads (a
// sample program folder with stored bars), so that the tree and the editor's
// grid hold real ranges and dates.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTreeWidget>
#include <functional>

#include "app/engine/plugin_calls.h"
#include "app/engine/plugin_host.h"
#include "app/tool_wiring.h"
#include "app/tools/converter/converter_dialog.h"
#include "app/tools/editor/bar_table_model.h"
#include "app/tools/editor/data_editor_window.h"
#include "app/tools/editor/split_dialog.h"
#include "app/ui/about_box.h"
#include "app/ui/change_figure.h"
#include "app/ui/list_properties_dialog.h"
#include "app/ui/list_tree.h"
#include "app/ui/main_window.h"
#include "app/ui/period_download_window.h"
#include "app/ui/settings_dialog.h"
#include "app/ui/ticker_dialogs.h"
#include "app/ui/tool_launcher.h"
#include "tests/app/ui/sample_program.h"
#include "tests/support/fit_check.h"

namespace {

// Empty when nothing is cut; else a failure listing the cut texts.
::testing::AssertionResult Whole(const QStringList& cut) {
  if (cut.isEmpty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "cut:\n" << cut.join("\n").toStdString() << "\n";
}

void Settle() {
  for (int i = 0; i < 10; ++i) QApplication::processEvents();
}

// The window at the size it opens with, and each page of pages in turn
// (null: the window has one page).
QStringList CutOnEveryPage(QWidget& window, const std::function<int()>& pageCount = {},
                           const std::function<void(int)>& showPage = {}) {
  QStringList cut;
  window.show();
  Settle();
  const int pages = pageCount ? pageCount() : 1;
  for (int p = 0; p < pages; ++p) {
    if (showPage) showPage(p);
    Settle();
    for (const QString& c : CutTexts(&window)) cut << QString("page %1: %2").arg(p).arg(c);
  }
  window.hide();
  return cut;
}

template <typename Stack>
QStringList CutOnStack(QWidget& window, Stack* stack) {
  return CutOnEveryPage(
      window, [stack] { return stack->count(); }, [stack](int p) { stack->setCurrentIndex(p); });
}

class WindowFit : public ::testing::Test {
 protected:
  SampleProgram program{MB_BIN_DIR};
};

TEST_F(WindowFit, MainWindowShowsEveryTickerNodeWhole) {
  ASSERT_TRUE(program.ok());
  AppContext& ctx = program.context();
  MainWindow form(ctx);
  form.show();
  ShowStoredRanges(form);
  auto* figures = dynamic_cast<ChangeFigureDelegate*>(form.tree()->itemDelegate());
  ASSERT_NE(figures, nullptr);
  figures->ResetShortened();
  form.tree()->viewport()->repaint();
  EXPECT_EQ(figures->Shortened(), 0) << "tree nodes cut at " << form.width() << " px";
  EXPECT_TRUE(Whole(CutTexts(&form)));
}

TEST_F(WindowFit, DialogsOfTheMainWindowFitTheirTexts) {
  ASSERT_TRUE(program.ok());
  AppContext& ctx = program.context();
  MainWindow form(ctx);
  EXPECT_TRUE(Whole(CutOnStack(*form.tools().settingsDialog(), form.tools().settingsDialog()->pages)))
      << "settings";
  EXPECT_TRUE(Whole(CutOnEveryPage(*form.tools().aboutBox()))) << "about";
  EXPECT_TRUE(Whole(CutOnStack(*form.listPropertiesDialog(), form.listPropertiesDialog()->Pages)))
      << "list properties";
  EXPECT_TRUE(Whole(CutOnEveryPage(*form.renameDialog()))) << "rename";
  EXPECT_TRUE(Whole(CutOnEveryPage(*form.newTickerDialog()))) << "new ticker";
  EXPECT_TRUE(Whole(CutOnStack(*form.downloadWindow(), form.downloadWindow()->Pages))) << "period download";
  ConverterDialog converter(&form, ctx);
  EXPECT_TRUE(Whole(CutOnStack(converter, converter.pages))) << "converter";
}

TEST_F(WindowFit, EditorShowsWholeDatesAndButtonsAndTheSplitDialogItsTexts) {
  ASSERT_TRUE(program.ok());
  AppContext& ctx = program.context();
  MainWindow form(ctx);
  DataEditorWindow& editor = *WireEditor(form, ctx).editor;
  const int text = ctx.plugins.FindFormat("Text/CSV");
  ASSERT_NE(text, kNoIndex);
  editor.model->SetSeries(PluginCalls(ctx.plugins).Read(text, program.SharesDir(), "SBER"));
  ASSERT_GT(editor.model->Count(), 0);
  EXPECT_TRUE(Whole(CutOnEveryPage(editor))) << "editor at " << editor.width() << " px";
  // A refused edit's notice fits as well.
  editor.model->setData(editor.model->index(0, BarTableModel::CloseColumn), "12a", Qt::EditRole);
  EXPECT_TRUE(Whole(CutOnEveryPage(editor))) << "editor with a notice";
  EXPECT_TRUE(Whole(CutOnEveryPage(*editor.splitDialog))) << "split";
}

}  // namespace
