// The main window: the frame (toolbar, status bar, wait panel, tray, close and
// minimise) around its parts, each a class of its own: the tree of lists and
// tickers, the details panel, the update control and the tool launcher. The
// window also keeps the dialogs of lists and tickers, which change the lists
// and so need every part.
#ifndef MIRABAR_APP_UI_MAIN_WINDOW_H
#define MIRABAR_APP_UI_MAIN_WINDOW_H

#include <QMainWindow>
#include <string>

struct AppContext;
class DetailsPanel;
class IniFile;
class ListPropertiesDialog;
class ListTree;
class NewTickerDialog;
class PeriodDownloadWindow;
class QLabel;
class QShortcut;
class QStatusBar;
class QSystemTrayIcon;
class QToolBar;
class QToolButton;
class QTreeWidgetItem;
class RenameTickerDialog;
class ToolLauncher;
class UpdateControl;

class MainWindow : public QMainWindow {
 public:
  // The program's context outlives the window. startupStatus shows the steps
  // of start-up until the window's own wait panel takes over; may be null.
  explicit MainWindow(AppContext& ctx, QLabel* startupStatus = nullptr);
  ~MainWindow() override;

  // The parts.
  ListTree* tree() const { return tree_; }
  DetailsPanel* details() const { return details_; }
  UpdateControl& updates() const { return *updates_; }
  ToolLauncher& tools() const { return *tools_; }

  // Builds (or rebuilds) the tree from "mb.ini".
  void LoadLists();
  // The width at which the tree shows a ticker node whole, its change
  // figure included, beside the details panel, in the desktop's font.
  int FittingWidth() const;

  // Input off and the wait panel shown while the workers are brought to rest.
  void ShowBusy(bool on);
  // Where the current step of start-up or of a reload shows; null when nowhere.
  QLabel* stepLabel() const { return stepLabel_; }

  // ---- Dialogs of lists and tickers (main_window_dialogs.cpp) ----
  void OnNewList();         // new list
  void OnListProperties();  // properties of the selected list
  void OnDownloadList();    // period download of the selected list
  void OnRenameTicker();    // rename the selected ticker
  void OnDownloadTicker();  // period download of the selected ticker
  void OnDeleteList();      // delete the selected list
  void OnDeleteTicker();    // delete the selected ticker
  // The store kept the data of a ticker it was asked to delete.
  static QString DeleteRefusedText(const std::string& ticker);
  // The period download writes files too: the program's close counts it.
  bool DownloadRunning() const;
  void StopDownloadAndWait();
  ListPropertiesDialog* listPropertiesDialog() const { return listPropertiesDialog_; }
  RenameTickerDialog* renameDialog() const { return renameDialog_; }
  PeriodDownloadWindow* downloadWindow() const { return downloadWindow_; }
  NewTickerDialog* newTickerDialog() const { return newTickerDialog_; }

  // ---- The frame ----
  void RestoreFromTray();
  // Another start on this program folder asked for the window: out of the
  // tray or the task bar, unmaximised windows staying as they were.
  void BringForward();
  // Minimises, into the tray when hide_in_tray is on and a tray exists.
  void MinimizeApplication();
  QToolBar* toolBar() const { return toolBar_; }
  QToolButton* newListButton() const { return newListButton_; }
  QShortcut* updateKey() const { return updateKey_; }  // F5: start or stop
  QStatusBar* statusLine() const { return statusLine_; }
  // The status bar's first panel, as wide as the bar less the last two panels.
  QWidget* progressPanel() const { return progressPanel_; }
  QLabel* waitStatus() const { return waitStatus_; }
  // The tray icon, where the desktop has a tray; null where it has none, and
  // minimising then works as without tray.
  QSystemTrayIcon* trayIcon() const { return trayIcon_; }
  static constexpr int kStatusRightPanels = 297;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CreateForm();
  void CreateStatusBar();
  // Creates the dialogs of lists and tickers in start-up order and connects
  // and enables their buttons.
  void CreateDialogs();
  void ShowStep(const std::string& text);
  void LoadPlugins();
  // The lists and their workers, whose reads begin; the tree follows.
  void ReadListsAndStartReads(const IniFile& ini, bool runFollows = false);
  // The reads' results handed to the tree, the first list selected.
  void FinishLoadingLists();
  void ReloadListsWithWaitPanel();
  void ShowWaitPanel(bool on);
  void LayOutStatusPanels();
  void ShowDetails(QTreeWidgetItem* node);
  void OpenPeriodDownload(QTreeWidgetItem* node);

  AppContext& ctx_;
  QLabel* stepLabel_;
  ListTree* tree_;
  DetailsPanel* details_ = nullptr;
  UpdateControl* updates_;
  ToolLauncher* tools_;
  QToolBar* toolBar_ = nullptr;
  QToolButton* newListButton_ = nullptr;
  QShortcut* updateKey_ = nullptr;  // F5
  QWidget* waitPanel_ = nullptr;    // "Please wait..." while the lists reload
  QLabel* waitStatus_ = nullptr;    // shows the steps of a reload, after start-up
  QStatusBar* statusLine_ = nullptr;
  QWidget* progressPanel_ = nullptr;
  QSystemTrayIcon* trayIcon_ = nullptr;
  ListPropertiesDialog* listPropertiesDialog_ = nullptr;
  RenameTickerDialog* renameDialog_ = nullptr;
  PeriodDownloadWindow* downloadWindow_ = nullptr;
  NewTickerDialog* newTickerDialog_ = nullptr;
  bool closing_ = false;
};

#endif
