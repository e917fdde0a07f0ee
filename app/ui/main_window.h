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

#include "lists.h"
#include "update_run.h"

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
  explicit MainWindow(QWidget* parent = nullptr);
  ~MainWindow() override;

  // Binding, once, in this order, from the constructor.
  void LoadSourcePlugins();
  void LoadFormatPlugins();
  // Builds (or rebuilds) the tree from "mb.ini".
  void LoadLists();

  void TreeView1Change(QTreeWidgetItem* node);
  void TreeView1DblClick();
  void BitBtn03Click();  // delete the selected list
  void BitBtn13Click();  // delete the selected ticker

  // The list and ticker a node shows; null when it shows none.
  ListData* ListOf(const QTreeWidgetItem* node) const;
  TTickerRecord* TickerOf(const QTreeWidgetItem* node) const;
  bool UpdateRunning() const { return Updates->Running(); }

  // Update control.
  void ToolButton1Click();  // full update, or stop the run in progress
  void ToolButton2Click();  // automatic update on or off
  void BitBtn01Click();     // update the selected list
  void UpdateTimerTimer();  // the automatic update, once a second
  void RefreshTimerTimer(); // clock, progress and the end of a run, once a second
  // Every worker rests: no run and no part of one is going on.
  bool AllResting() const;
  // Brings every worker to rest before the tree or the program changes:
  // stop requests, then a local event loop that keeps serving the workers'
  // posts, with input disabled and the wait panel shown.
  void Quiesce();
  // Switches applied once, after start-up.
  void ApplyCommandLine(const QStringList& args);

  // The converter (app/tools), wired in by main.cpp: the wizard when batch is
  // false; the run of "convert.ini" when true, which gives whether every
  // ticker was converted. Until it is set the converter button stays disabled.
  using ConverterFn = std::function<bool(bool batch, bool closeAfter)>;
  void SetConverter(ConverterFn converter);
  void ToolButton5Click();  // the converter's wizard
  // The batch conversion of the command line; closes the window afterwards
  // when asked to, with a non-zero exit status when a ticker failed.
  void RunBatchConversion();
  bool ConvertAfterUpdate = false;  // "/update /convert": the conversion follows the update
  int ExitCode = 0;                 // the program's exit status once the window closes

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
  // The tree's image list: TreeImages, then one image per list.
  QList<QIcon> TreeImageList;

  // The tree's fixed images: 0 list, 1 selected list, 2 list without format.
  QList<QIcon> TreeImages;
  // One image per bound format plug-in, at its format index.
  QList<QIcon> ImageListFormat;

  QToolBar* ToolBar1;
  QToolButton* ToolButton1;   // full update or stop
  QToolButton* ToolButton2;   // automatic update on/off
  QToolButton* ToolButton5;   // converter
  QToolButton* ToolButton8;   // data editor for a file
  QToolButton* ToolButton4;   // new list
  QToolButton* ToolButton6;   // program settings
  QToolButton* ToolButton16;  // about
  QTreeWidget* TreeView1;
  QStackedWidget* PanelDetails;  // the list panel and the ticker panel on top of each other
  QWidget* PanelList;
  QWidget* PanelTicker;
  QPushButton* BitBtn01;
  QPushButton* BitBtn02;
  QPushButton* BitBtn03;
  QPushButton* BitBtn04;
  QPushButton* BitBtn11;
  QPushButton* BitBtn12;
  QPushButton* BitBtn13;
  QPushButton* BitBtn14;
  // The list panel's fields.
  QLabel* ListSourceText;
  QLabel* ListPlatformText;
  QLabel* ListTimeFrameText;
  QLabel* ListDirText;
  QLabel* ListFormatText;
  QLabel* ListTickersText;
  // The ticker panel's fields.
  QLabel* TickerText;
  QLabel* TickerInfoText;
  QLabel* TickerLastText;
  QWidget* Panel6;        // "Please wait..." while the lists reload
  QLabel* Panel6Status;   // the StatusLabel after start-up
  QStatusBar* StatusBar1;
  QLabel* StatusMode;
  QLabel* StatusClock;
  QProgressBar* ProgressBar1;

  // The tray icon, where the desktop has a tray; null where it has none, and
  // minimising then works as without tray.
  QSystemTrayIcon* CTrayIcon1 = nullptr;
  void CTrayIcon1Restore();
  // Minimises, into the tray when hide_in_tray is on and a tray exists.
  void MinimizeApplication();

  // ---- Program settings and about box (FrmMainSettings.cpp) ----
  void ToolButton6Click();  // the settings dialog, modal; the schedule follows it
  void ToolButton7Click();  // the about box, modal (button ToolButton16)
  class SettingsDialog* SettingsDlg = nullptr;
  class AboutBox* FormAbout = nullptr;
  // ---- end of program settings and about box ----

  // ---- Dialogs of lists and tickers (FrmMainDialogs.cpp) ----
  class ListPropertiesDialog* GroupSetDlg = nullptr;  // list properties
  class RenameTickerDialog* RenameDlg = nullptr;
  class PeriodDownloadWindow* FormDown = nullptr;        // period download
  class NewTickerDialog* NewTikerDlg = nullptr;
  // Creates them in start-up order and connects and enables their buttons.
  void CreateDialogs();
  void ToolButton4Click();  // new list
  void BitBtn02Click();     // properties of the selected list
  void BitBtn04Click();     // period download of the selected list
  void BitBtn11Click();     // rename the selected ticker
  void BitBtn14Click();     // period download of the selected ticker
  // After a period download: the stored range and last values of the node's
  // tickers (every ticker of a list node).
  void RefreshAfterDownload(QTreeWidgetItem* node);
  // The period download writes files too: the program's close counts it.
  bool DownloadRunning() const;
  void StopDownloadAndWait();
  // ---- end of the dialogs' block ----

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void CreateForm();
  void ReloadListsWithWaitPanel();
  void ShowWaitPanel(bool on);
  void ConnectUpdates();
  void ShowRunButton(bool running);
  void EndRun(bool fullRun, bool allowClose);
  void RunUserCommands(bool fullRun, std::function<void()> then);
  ConverterFn converter_;
  bool quiescing_ = false;
  bool pendingClose_ = false;
  bool closing_ = false;
  void SetCheckedState(QTreeWidgetItem* node, bool checked);
  QIcon FormatIcon(const std::string& modulePath) const;
};

#endif
