/*
 * Starts each edit as the owner's setting edit_xl asks at that moment: the grid window, or a
 * spreadsheet session whose write-back runs through WriteBackFromSpreadsheet when the sheet
 * closes. In grid mode the owner's applied callback runs here after a ticker was written; in
 * spreadsheet mode it runs from the write-back. The write-back checks date order first, then saves
 * a data file with SaveFileKept or writes a ticker with WriteBackSeries. A second WriteBackSeries
 * call, with true, follows only when the user agrees to keep bars stored after the sheet was
 * filled.
 */
#include "app/tools/editor/editor_tool.h"

#include "app/engine/app_context.h"
#include "app/engine/plugin_calls.h"
#include "app/tools/editor/data_editor_window.h"
#include "app/tools/editor/date_order.h"
#include "app/tools/spreadsheet/spreadsheet_session.h"
#include "base/ui/messages.h"

// The ticker is copied out of its fixed-size field, so the target holds no pointer into the list's
// records.
EditTarget EditTargetOf(const ListData& list, const TTickerRecord& ticker) {
  EditTarget t;
  t.list = list.name;
  t.dir = list.dir;
  t.ticker = std::string(FixedText(ticker.Ticker));
  t.format = list.Record.FormatIndex;
  return t;
}

EditorTool::EditorTool(QWidget* owner, AppContext& ctx, const WriteBackApplied& applied)
    : settings_(&ctx.settings), applied_(applied) {
  editor = new DataEditorWindow(owner, ctx);
  // The write-back holds no pointer to this tool: the session may outlive it.
  spreadsheet =
      new SpreadsheetSession(owner, SpreadsheetOptions{},
                             [owner, host = &ctx.plugins, applied](const SpreadsheetTarget& target,
                                                                   const TBarSeries& bars, QString* error) {
                               return WriteBackFromSpreadsheet(owner, *host, applied, target, bars, error);
                             });
  spreadsheet->setParent(owner);
  // The lambda copies the session pointer, not this, so the editor's busy check works after this
  // tool is gone.
  SpreadsheetSession* session = spreadsheet;
  editor->spreadsheetEditOpen = [session] { return session->Busy(); };
}

// The result is dropped: a saved file needs nothing refreshed here.
void EditorTool::EditFile() {
  if (settings_->edit_xl)
    editor->EditFileInSpreadsheet(*spreadsheet);
  else
    editor->EditFile();
}

void EditorTool::EditTicker(const EditTarget& target) {
  // With the sheet open, nothing is applied yet; the session's write-back calls applied when the
  // sheet closes with Yes.
  if (settings_->edit_xl)
    editor->EditTickerInSpreadsheet(target, *spreadsheet);
  else if (const std::optional<WriteBackResult> r = editor->EditTicker(target))
    applied_(target, *r);
}

// Returns false, with the text for the session in error, while the store does not hold the sheet's
// bars, so the sheet stays open; nothing is written when the date check refuses.
bool EditorTool::WriteBackFromSpreadsheet(QWidget* owner, const PluginHost& host,
                                          const WriteBackApplied& applied, const SpreadsheetTarget& target,
                                          const TBarSeries& bars, QString* error) {
  BarSeriesPtr sorted;
  if (!SheetInDateOrder(owner, bars, &sorted, error)) return false;
  // The sorted copy when the user agreed to order the rows; otherwise the sheet's rows as they
  // stand.
  const TBarSeries& rows = sorted ? *sorted : bars;
  const PluginCalls calls(host);
  // A data file has no stored series to compare with, so only whether the save was kept decides.
  if (target.FileMode()) {
    if (SaveFileKept(calls, target.node.format, target.filePath.toStdString(), rows)) return true;
    if (error) *error = kSheetNotKept;
    return false;
  }
  WriteBackResult r = WriteBackSeries(calls, target.node, rows, target.read);
  // The user is asked only when bars were added after those read; with No, or with no newer bars,
  // the status stays StoredChanged and the sheet stays open.
  if (r.status == WriteBackStatus::StoredChanged && r.newerBars > 0 &&
      ShowMessageText(owner, SheetNewerBarsText(r.newerBars), MsgKind::Question) == MsgYes)
    r = WriteBackSeries(calls, target.node, rows, target.read, true);
  switch (r.status) {
    case WriteBackStatus::StoredChanged:
      if (error) *error = kSheetStoredChanged;
      return false;
    case WriteBackStatus::NotKept:
      if (error) *error = kSheetNotKept;
      return false;
    // Every other status counts as written: the owner is told through applied and the sheet may
    // close.
    default:
      applied(target.node, r);
      return true;
  }
}

bool EditorTool::SheetInDateOrder(QWidget* owner, const TBarSeries& bars, BarSeriesPtr* sorted,
                                  QString* error) {
  const DateOrderFault fault = FindDateOrderFault(bars);
  if (fault.kind == DateOrderFault::None) return true;
  // Row 1 holds the titles, bar i row i + 2.
  const BarName row = [](int bar) { return QStringLiteral("строка %1").arg(bar + 2); };
  // The system's date format is used, as the sheet shows no editor settings.
  const RegionalDates dates = RegionalDates::FromSystem();
  // Two rows at one time cannot be put in order, so the user is not asked; the reason goes back
  // through error.
  if (fault.kind == DateOrderFault::SameTime) {
    if (error) *error = SameTimeText(bars, fault, row, dates);
    return false;
  }
  if (ShowMessageText(owner, OutOfOrderQuestion(bars, fault, row, dates, kSheetStaysOpen),
                      MsgKind::Question) != MsgYes) {
    if (error) error->clear();  // the user knows
    return false;
  }
  *sorted = SortedByDate(bars);
  return true;
}

QString EditorTool::SheetNewerBarsText(int count) {
  return QStringLiteral(
             "После того как таблица была открыта, в хранилище добавлено баров: %1.\n"
             "Записать данные таблицы и сохранить эти бары после них?")
      .arg(count);
}
