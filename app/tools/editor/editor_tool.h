// The data editor as the main window starts it: the grid, or LibreOffice Calc
// while edit_xl is on, over a file or over a ticker of a list; and the
// write-back of a sheet when it closes with Yes. The main window knows none of
// this: main.cpp hands it two calls that lead here.
#ifndef MIRABAR_APP_TOOLS_EDITOR_EDITOR_TOOL_H
#define MIRABAR_APP_TOOLS_EDITOR_EDITOR_TOOL_H

#include <QString>
#include <functional>

#include "app/engine/lists.h"
#include "app/tools/editor/write_back.h"

struct AppContext;
class DataEditorWindow;
class PluginHost;
struct ProgramSettings;
class QWidget;
class SpreadsheetSession;
struct SpreadsheetTarget;

// A ticker's bars were written back; the owner refreshes what shows them.
using WriteBackApplied = std::function<void(const EditTarget& target, const WriteBackResult& r)>;

// The list and ticker an edit starts on, by value.
EditTarget EditTargetOf(const ListData& list, const TTickerRecord& ticker);

// Held by value: the windows are owner's children and live as long as it.
class EditorTool {
 public:
  // The grid window and the spreadsheet session, both children of owner.
  EditorTool(QWidget* owner, AppContext& ctx, const WriteBackApplied& applied);

  void EditFile();
  void EditTicker(const EditTarget& target);

  DataEditorWindow* editor = nullptr;
  // The live edit in LibreOffice Calc that both ways open instead of the grid
  // while edit_xl is on; at most one at a time.
  SpreadsheetSession* spreadsheet = nullptr;

  // The sheet's write-back when it closes with Yes: the editor's write-back to
  // the folder and ticker the edit began with, then applied; or fcSaveFile of
  // the data file; in either only when SheetInDateOrder lets them be written.
  // False, with the reason in error, when the store does not
  // hold the sheet's bars (the session keeps the sheet open): the stored
  // series changed since the sheet was filled (bars added after it are kept
  // when the user says so), or the store refused the write.
  static bool WriteBackFromSpreadsheet(QWidget* owner, const PluginHost& host,
                                       const WriteBackApplied& applied, const SpreadsheetTarget& target,
                                       const TBarSeries& bars, QString* error);
  // The sheet's rows may be written: in date order, or with the user's
  // consent put in order into sorted. Otherwise false, with the reason in
  // error: two rows at one time are named; bars out of order the user chose
  // not to sort leave it empty (the user was asked, nothing more to say).
  static bool SheetInDateOrder(QWidget* owner, const TBarSeries& bars, BarSeriesPtr* sorted, QString* error);
  static QString SheetNewerBarsText(int count);
  // What No to writing the sheet's bars in date order means.
  static constexpr const char* kSheetStaysOpen = "таблица остаётся открытой, ничего не записано.";
  static constexpr const char* kSheetStoredChanged =
      "данные тикера в хранилище изменились после того, как таблица была открыта. Чтобы увидеть "
      "их, закройте таблицу без сохранения («Нет») и откройте её снова.";
  static constexpr const char* kSheetNotKept =
      "хранилище их не сохранило (папка данных недоступна для записи, диск заполнен или файл "
      "защищён от изменений).";

 private:
  const ProgramSettings* settings_;  // edit_xl, read at each edit
  WriteBackApplied applied_;
};

#endif
