// The data editor: every stored bar of one ticker, or of one data file, in a
// grid. The user changes values, adds, inserts and deletes bars, cuts the
// series after a bar and adjusts it for a split; OK writes the whole series
// back through the format plug-in, "Отмена" writes nothing.
//
// Node mode: the ticker of a list, read with fcRead from the list's folder and
// written back with WriteBackSeries (fcWrite, then fcInfo) only while the
// store still holds the series as it was read; otherwise, and when the store
// does not keep the write, the user is told and the editor shows the edit
// again. File mode: a data
// file picked in an open dialog, opened with fcOpenFile of the format plug-in
// the dialog's type names and saved back with fcSaveFile of the same one.
//
// Created once with the main window and reused, shown modally (ExecModal), on
// the UI thread only.
#ifndef MIRABAR_APP_TOOLS_EDITOR_DATA_EDITOR_WINDOW_H
#define MIRABAR_APP_TOOLS_EDITOR_DATA_EDITOR_WINDOW_H

#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "app/engine/regional_dates.h"
#include "app/tools/editor/write_back.h"

class BarTableModel;
class PluginCalls;
struct AppContext;
class PluginHost;
class QFileDialog;
class QLabel;
class QPushButton;
class QTableView;
class SplitDialog;
class SpreadsheetSession;

// A data file picked in the open dialog, and the format plug-in its type names.
struct PickedFile {
  QString path;
  int format = 0;
};

class DataEditorWindow : public QDialog {
 public:
  DataEditorWindow(QWidget* owner, AppContext& ctx, const RegionalDates& dates = RegionalDates::FromSystem(),
                   const QLocale& numbers = QLocale::system());

  // Node mode. The write-back's result when the user ended with OK and the
  // store holds the edit; nullopt when nothing was written (refused, nothing
  // stored, cancelled). When the stored series changed since it was read
  // (an update added bars) the user chooses: write and keep the newer bars
  // (only when bars were added after the ones read), read the stored series
  // anew, or go back to the edit.
  std::optional<WriteBackResult> EditTicker(const EditTarget& target);
  // File mode: true when the file was saved back.
  bool EditFile();

  // Spreadsheet editing (the setting edit_xl): the series read as for the
  // grid, in node or file mode, then opened live in the session, whose
  // write-back runs when the sheet closes. True when the sheet shows the bars.
  bool EditTickerInSpreadsheet(const EditTarget& target, SpreadsheetSession& session);
  bool EditFileInSpreadsheet(SpreadsheetSession& session);

  // The open dialog of file mode, shared with spreadsheet editing. It starts
  // in [mru] dir_editor and keeps its folder, name and type between uses; a
  // pick writes the file's folder to [mru] dir_editor. nullopt when cancelled.
  std::optional<PickedFile> PickDataFile();
  // The dialog's name filters, one per format plug-in in table order.
  QStringList FileFilters() const;
  using OpenFileHook =
      std::function<std::optional<PickedFile>(const QString& folder, const QStringList& filters, int filter)>;
  // Replaces the open dialog while set (tests).
  static void SetOpenFileHook(OpenFileHook hook);

  // Set by the owner: true while a spreadsheet edit is open, when the editor
  // refuses with message 108.
  std::function<bool()> spreadsheetEditOpen;

  // OK: refused while a bar has no date (kUndated) or two bars are at one
  // time; bars out of date order are written in order when the user says so,
  // otherwise not at all.
  void accept() override;

  // The buttons of the bottom panel, on the grid's current bar.
  void AddClicked();
  void InsertClicked();
  void DeleteClicked();
  void TruncClicked();
  void SplitClicked();
  // The bar of the grid's current row (0 when there is none).
  int CurrentBar() const;

  // OK with a bar that has no date (a new bar left as it was added): nothing
  // is written, the bar's date becomes the current cell.
  static constexpr const char* kUndated =
      "Бар без даты не может быть сохранён: введите дату или удалите бар.";
  // Leads the refusal of bars that cannot be written as they stand.
  static constexpr const char* kNotWritten = "Данные не записаны: ";
  // What No to writing bars in date order means here.
  static constexpr const char* kBackToEdit = "вернуться к редактированию, ничего не записав.";
  // A folder or ticker too long for the plug-ins' fixed fields.
  static constexpr const char* kTooLong = "Путь к данным или имя тикера длиннее 254 байт.";
  // The stored series changed otherwise than by bars added after the ones
  // read: Yes reads it anew, No goes back to the edit.
  static constexpr const char* kStoredChanged =
      "Данные тикера в хранилище изменились после того, как редактор их прочитал; запись "
      "редактора стёрла бы эти изменения.\nПеречитать данные из хранилища? Ваши изменения будут "
      "потеряны.\n«Нет» — вернуться к редактированию, ничего не записав.";
  // The store was asked to write and still holds the old series.
  static constexpr const char* kNotKept =
      "Хранилище не записало данные: в нём остались прежние бары (папка данных недоступна для "
      "записи, диск заполнен или файл защищён от изменений).\nВаши изменения остаются в редакторе.";
  // Bars were stored after the ones read: Yes writes the edit and keeps
  // them, No reads the stored series anew, Cancel goes back to the edit.
  static QString NewerBarsText(int count);

  BarTableModel* model;
  QTableView* grid;
  QPushButton* addButton;
  QPushButton* deleteButton;
  QPushButton* insertButton;
  QPushButton* truncButton;
  QPushButton* splitButton;
  QPushButton* testButton;
  QPushButton* okButton;
  QPushButton* cancelButton;
  SplitDialog* splitDialog;
  // Under the grid while the last edit was not taken: what and why.
  QLabel* noticeLabel;

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Messages 107 and 108; true when the edit may go on.
  bool MayEdit();
  // Message kTooLong for a target the plug-ins' fields cannot hold.
  bool Fits(const EditTarget& target);
  // Shows the series modally; true for OK. The series is the model's until
  // it is taken back.
  bool ShowSeries(BarSeriesPtr bars, const QString& caption);
  // True when the series may be written: in date order, or put in order with
  // the user's consent. Otherwise the user was told and the bar named is the
  // current cell.
  bool InDateOrder(const TBarSeries& bars);
  bool OnStoredChanged(const PluginCalls& calls, const EditTarget& target, WriteBackResult& r,
                       SeriesStamp& read);
  void SetCurrent(int bar, int column);
  void OnCurrentBar(void (BarTableModel::*operation)(int));

  // A number column's width in a window of windowWidth: an equal share of
  // what the first two columns leave, never narrower than a price needs. The
  // first two keep theirs.
  int ColumnWidthAt(int column, int windowWidth) const;
  // What the grid takes besides its columns: the frame and a scroll bar.
  static constexpr int kGridExtra = 25;

  AppContext& ctx_;
  const PluginHost& host_;
  int numberWidth_ = 0;
  QFileDialog* fileDialog_ = nullptr;
  int fileFormat_ = 0;
};

#endif
