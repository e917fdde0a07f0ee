// The main window: the tree of lists and tickers, the details panels, the
// toolbar and the status bar with the progress bar.
#ifndef MIRABAR_APP_UI_MAIN_WINDOW_H
#define MIRABAR_APP_UI_MAIN_WINDOW_H

#include <QIcon>
#include <QList>
#include <QMainWindow>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "app/engine/lists.h"
#include "app/engine/update_run.h"

struct AppContext;
class IniFile;

class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QStatusBar;
class QTimer;
class QSystemTrayIcon;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

// Roles of the tree's items: the list and ticker they show, and the image
// index in the tree's image list (0 list, 1 selected list, 2 no format, 3 + i
// the tickers of list i).
enum TreeRole {
  ListIndexRole = 0x0100,
  TickerIndexRole,  // -1 on a list node
  ImageIndexRole,
};

class MainWindow : public QMainWindow {
 public:
  // The program's context outlives the window. startupStatus shows the steps
  // of start-up until the window's own wait panel takes over; may be null.
  explicit MainWindow(AppContext& ctx, QLabel* startupStatus = nullptr);
  ~MainWindow() override;

  // Binding, once, in this order, from the constructor.
  void LoadSourcePlugins();
  void LoadFormatPlugins();
  // Builds (or rebuilds) the tree from "mb.ini".
  void LoadLists();
  // LoadLists in steps, for a start that makes its form while the workers
  // read the tickers' stored state: the lists and their workers, whose reads
  // begin; the tree; the reads' results handed to the tree.
  void ReadListsAndStartReads(const IniFile& ini);
  void BuildListTree();
  void FinishLoadingLists();

  void OnTreeSelection(QTreeWidgetItem* node);
  void OnTreeDoubleClick();  // toggles the selected list's full-update check
  // Puts a list node's list in or out of the full update and writes it.
  void SetListChecked(QTreeWidgetItem* node, bool checked);
  void OnDeleteList();    // delete the selected list
  void OnDeleteTicker();  // delete the selected ticker

  // The list and ticker a node shows; null when it shows none.
  ListData* ListOf(const QTreeWidgetItem* node) const;
  TTickerRecord* TickerOf(const QTreeWidgetItem* node) const;
  bool UpdateRunning() const { return Updates->Running(); }

  // Update control.
  void OnUpdateButton();  // full update, or stop the run in progress
  // The width at which the tree shows a ticker node whole, its change
  // figure included, beside the details panel, in the desktop's font.
  int FittingWidth() const;
  void OnAutoUpdateButton();  // automatic update on or off
  void OnUpdateList();        // update the selected list
  void OnScheduleTick();      // the automatic update, once a second
  void OnRefreshTick();       // clock, progress and the end of a run, once a second
  // Every worker rests: no run and no part of one is going on.
  bool AllResting() const;
  // Brings every worker to rest before the tree or the program changes:
  // stop requests, then a local event loop that keeps serving the workers'
  // posts, with input disabled and the wait panel shown.
  void Quiesce();
  // What a stop waits for: the lists whose workers still finish a request.
  QString StoppingText() const;
  // Switches applied once, after start-up.
  void ApplyCommandLine(const QStringList& args);

  // The converter (app/tools), wired in by main.cpp: the wizard when batch is
  // false; the run of "convert.ini" when true, which gives whether every
  // ticker was converted. Until it is set the converter button stays disabled.
  using ConverterFn = std::function<bool(bool batch, bool closeAfter)>;
  void SetConverter(ConverterFn converter);
  void OnConverterButton();  // the converter's wizard
  // The batch conversion of the command line; closes the window afterwards
  // when asked to, with a non-zero exit status when a ticker failed.
  void RunBatchConversion();
  bool ConvertAfterUpdate = false;  // "/update /convert": the conversion follows the update
  // Started with a job ("/update", "/convert"): the run does only what it was
  // asked, so no scheduled update starts until the job is done (and none at
  // all when the window closes after it). Set before the message loop runs.
  bool BatchJob = false;
  int ExitCode = 0;  // the program's exit status once the window closes

  // Applied on the UI thread from the workers' posts.
  void ApplyNodeUpdate(const NodeUpdate& u);
  void ApplyTickerInfo(int list, int ticker, const std::string& text);

  // The update runs: workers, mode, progress, end, schedule.
  UpdateRun* Updates = nullptr;
  bool CloseWhenDone = false;
  QTimer* UpdateTimer;
  QTimer* RefreshTimer;

  ListTable Lists;
  std::size_t ListCount = 0;
  // The tree's image list: fixedTreeImages, then one image per list.
  QList<QIcon> treeImageList;

  // The tree's fixed images: 0 list, 1 selected list, 2 list without format.
  QList<QIcon> fixedTreeImages;
  // One image per bound format plug-in, at its format index.
  QList<QIcon> formatImages;

  QToolBar* toolBar;
  QToolButton* updateButton;      // full update or stop
  QToolButton* autoUpdateButton;  // automatic update on/off
  QToolButton* converterButton;   // converter
  QToolButton* editorButton;      // data editor for a file
  QToolButton* newListButton;     // new list
  QToolButton* settingsButton;    // program settings
  QToolButton* aboutButton;       // about
  QTreeWidget* tree;
  QStackedWidget* detailsPanel;  // the list panel and the ticker panel on top of each other
  QWidget* listPanel;
  QWidget* tickerPanel;
  QPushButton* updateListButton;
  QPushButton* listPropertiesButton;
  QPushButton* deleteListButton;
  QPushButton* downloadListButton;
  QPushButton* renameTickerButton;
  QPushButton* tickerEditorButton;
  QPushButton* deleteTickerButton;
  QPushButton* downloadTickerButton;
  // The list panel's fields.
  QLabel* ListSourceText;
  QLabel* ListPlatformText;
  QLabel* ListTimeFrameText;
  QLabel* ListDirText;
  QLabel* ListFormatText;
  QLabel* listTickersText;
  // The ticker panel's fields.
  QLabel* TickerText;
  QLabel* TickerInfoText;
  QLabel* TickerLastText;
  QWidget* waitPanel;  // "Please wait..." while the lists reload
  QLabel* waitStatus;  // shows the steps of a reload, after start-up
  QStatusBar* statusLine;
  // The status bar's first panel, as wide as the bar less the last two panels.
  QWidget* progressPanel;
  static constexpr int kStatusRightPanels = 297;
  QLabel* statusFailures;  // how many tickers the last run left behind
  QLabel* statusMode;
  QLabel* statusClock;
  QProgressBar* progressBar;

  // The tray icon, where the desktop has a tray; null where it has none, and
  // minimising then works as without tray.
  QSystemTrayIcon* trayIcon = nullptr;
  void RestoreFromTray();
  // Another start on this program folder asked for the window: out of the
  // tray or the task bar, unmaximised windows staying as they were.
  void BringForward();
  // Minimises, into the tray when hide_in_tray is on and a tray exists.
  void MinimizeApplication();

  // ---- Program settings and about box (FrmMainSettings.cpp) ----
  void OnSettings();  // the settings dialog, modal; the schedule follows it
  void OnAbout();     // the about box, modal (button aboutButton)
  class SettingsDialog* settingsDialog = nullptr;
  class AboutBox* aboutBox = nullptr;
  // ---- end of program settings and about box ----

  // ---- Dialogs of lists and tickers (FrmMainDialogs.cpp) ----
  class ListPropertiesDialog* listPropertiesDialog = nullptr;  // list properties
  class RenameTickerDialog* renameDialog = nullptr;
  class PeriodDownloadWindow* downloadWindow = nullptr;  // period download
  class NewTickerDialog* newTickerDialog = nullptr;
  // Creates them in start-up order and connects and enables their buttons.
  void CreateDialogs();
  void OnNewList();         // new list
  void OnListProperties();  // properties of the selected list
  void OnDownloadList();    // period download of the selected list
  void OnRenameTicker();    // rename the selected ticker
  void OnDownloadTicker();  // period download of the selected ticker
  // After a period download: the stored range and last values of the node's
  // tickers (every ticker of a list node).
  void RefreshAfterDownload(QTreeWidgetItem* node);
  // The period download writes files too: the program's close counts it.
  bool DownloadRunning() const;
  void StopDownloadAndWait();
  // ---- The data editor (main_window_editor.cpp) ----
  // What main.cpp wires in for the data editor; the main window knows the tool
  // only through these. Unset, the editor buttons do nothing.
  struct EditorCalls {
    std::function<void()> editFile;
    std::function<void(const ListData& list, const TTickerRecord& ticker)> editTicker;
  };
  void SetEditor(EditorCalls calls);
  void OnEditFile();    // the data editor for a file
  void OnEditTicker();  // the data editor for the selected ticker
  // A ticker's bars were written back: its Last and its node's text, found
  // by list name and ticker (nothing when they are gone).
  void ApplyEditedBars(const std::string& list, const std::string& ticker, const TLastValues& values,
                       const std::string& nodeText);
  // Where the current step of start-up or of a reload shows; null when nowhere.
  QLabel* stepLabel() const { return stepLabel_; }
  // ---- end of the dialogs' block ----

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  AppContext& ctx_;
  QLabel* stepLabel_;
  void ShowStep(const std::string& text);
  void CreateForm();
  void ReloadListsWithWaitPanel();
  void LayOutStatusPanels();
  void ShowWaitPanel(bool on);
  void ConnectUpdates();
  void ShowRunButton(bool running);
  void EndRun(bool fullRun, bool allowClose);
  void RunUserCommands(bool fullRun, std::function<void()> then);
  EditorCalls editor_;
  ConverterFn converter_;
  bool quiescing_ = false;
  bool pendingClose_ = false;
  bool closing_ = false;
  void SetCheckedState(QTreeWidgetItem* node, bool checked);
  QTreeWidgetItem* checkClicked_ = nullptr;  // a check box clicked within a double click's time
  QIcon FormatIcon(const std::string& modulePath) const;
};

#endif
