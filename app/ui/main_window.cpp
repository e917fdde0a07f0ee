#include "app/ui/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <clocale>

#include "app/engine/app_context.h"
#include "app/engine/list_update_worker.h"
#include "app/engine/plugin_calls.h"
#include "app/ui/change_figure.h"
#include "app/ui/details_panel.h"
#include "app/ui/list_tree.h"
#include "app/ui/status_line.h"
#include "app/ui/tool_button.h"
#include "app/ui/tool_launcher.h"
#include "app/ui/update_control.h"
#include "app/ui/user_commands.h"
#include "app/ui/window_place.h"
#include "base/ini_file.h"
#include "base/ui/dialog_support.h"
#include "base/ui/messages.h"
#include "plugin_api/date_helpers.h"
#include "plugin_api/mbapi_helpers.h"

MainWindow::MainWindow(AppContext& ctx, QLabel* startupStatus)
    : ctx_(ctx),
      stepLabel_(startupStatus),
      tree_(new ListTree(ctx)),
      updates_(new UpdateControl(ctx, *this, *tree_)),
      tools_(new ToolLauncher(ctx, *this, *tree_, *updates_)) {
  // The settings, the plug-ins and the lists come before the form: the
  // tickers' stored state is read beside the UI thread while the form, the
  // tree and the dialogs are made, and the form needs none of them.
  // Settings file: read whole into memory.
  IniFile ini = ctx_.OpenSettingsFile();
  // Number format: numbers are read and written with '.' from here on,
  // whatever the user's regional settings (before any worker or plug-in call).
  std::setlocale(LC_NUMERIC, "C");
  // Message texts: the language file was chosen by start-up (app_lang).
  // Program settings: the window's place follows with the form.
  ReadProgramSettings(ini, ctx_.settings);
  // Plug-ins, then the lists.
  LoadPlugins();
  ReadListsAndStartReads(ini, ctx_.silentUpdate);
  // Form: the form and its controls.
  CreateForm();
  // A place saved on a monitor that has gone since opens on one that is there.
  const ProgramSettings& s = ctx_.settings;
  const QRect place =
      PlaceOnScreens(QRect(s.win_pos_x, s.win_pos_y, std::max({s.win_width, 650, FittingWidth()}),
                           std::max(s.win_height, 464)),
                     AvailableScreenAreas());
  move(place.topLeft());
  resize(place.size());
  // Schedule: starts now; the first periodic update comes a period later.
  updates_->run()->ResetSchedule();
  // Automatic-update button: follows the setting.
  updates_->FollowAutoUpdateSetting();
  // Progress bar: in the status bar's first panel, hidden.
  updates_->AddProgressBar(static_cast<QHBoxLayout*>(progressPanel_->layout()));
  tree_->Build();
  // Step panel: later reloads of the lists show their progress on the wait panel.
  stepLabel_ = waitStatus_;
  // Tray: takes the minimised window when hide_in_tray is on.
  if (QSystemTrayIcon::isSystemTrayAvailable()) {
    trayIcon_ = new QSystemTrayIcon(windowIcon().isNull() ? tree_->fixedImages()[0] : windowIcon(), this);
    trayIcon_->setToolTip("Mirabar");
    QObject::connect(trayIcon_, &QSystemTrayIcon::activated, this,
                     [this](QSystemTrayIcon::ActivationReason r) {
                       if (r == QSystemTrayIcon::DoubleClick) RestoreFromTray();
                     });
  }
  // Autostart: follows the setting at every start.
  SetAutostart(ctx_.settings.start_auto);
  // Settings file released: nothing is written back.
  // Dialogs: each once, in the order of start-up; the settings dialog after
  // the plug-ins, whose names it shows.
  tools_->CreateDialogs();
  // The dialogs of lists and tickers, each once, in start-up order.
  CreateDialogs();
  FinishLoadingLists();
}

// The update control goes first: its run stops and joins every worker
// before the lists (the tree's) go.
MainWindow::~MainWindow() { delete updates_; }

void MainWindow::ShowStep(const std::string& text) { ShowStatus(stepLabel_, QString::fromStdString(text)); }

void MainWindow::LoadPlugins() {
  auto step = [this](const std::string& s) { ShowStep(s); };
  ctx_.plugins.LoadSourcePlugins(ctx_.programDir, step);
  ctx_.plugins.LoadFormatPlugins(ctx_.programDir, step,
                                 [this](int, const std::string& module) { tree_->AddFormatImage(module); });
}

int MainWindow::FittingWidth() const {
  // A ticker node with a range in the user's form, a ticker of eight letters
  // and the change figure at its distance from the right edge.
  const QString node = QString::fromStdString(TickerNodeText(
      EncodeDateTime(2028, 12, 28, 20, 58, 0), EncodeDateTime(2028, 12, 28, 20, 58, 0), "WWWWWWWW"));
  const int figure = QFontMetrics(ChangeFigureFont(tree_->font())).horizontalAdvance("-99.99%");
  const QStyle* st = tree_->style();
  const int item = 2 * tree_->indentation() + st->pixelMetric(QStyle::PM_SmallIconSize, nullptr, tree_) +
                   2 * (st->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tree_) + 1) + 8;
  const int treeWidth = item + tree_->fontMetrics().horizontalAdvance(node) + 4 + std::max(60, figure + 4) +
                        2 * tree_->frameWidth() + st->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, tree_);
  const QMargins m = centralWidget()->layout()->contentsMargins();
  return treeWidth + centralWidget()->layout()->spacing() + details_->width() + m.left() + m.right();
}

void MainWindow::CreateForm() {
  setWindowTitle("Mirabar");
  setMinimumSize(650, 464);
  resize(650, 464);

  toolBar_ = addToolBar("toolBar");
  toolBar_->setMovable(false);
  updates_->AddButtons(toolBar_);
  toolBar_->addSeparator();
  tools_->AddToolButtons(toolBar_);
  toolBar_->addSeparator();
  newListButton_ = AddToolButton(toolBar_, QStyle::SP_FileDialogNewFolder, "Добавить список");
  newListButton_->setEnabled(false);  // until its dialog is made
  tools_->AddSettingsButton(toolBar_);
  auto* spacer = new QWidget;
  spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  toolBar_->addWidget(spacer);
  tools_->AddAboutButton(toolBar_);

  auto* central = new QWidget;
  auto* row = new QHBoxLayout(central);
  tree_->SetOnSelected([this](QTreeWidgetItem* node) { ShowDetails(node); });
  row->addWidget(tree_, 1);
  details_ = new DetailsPanel;
  QObject::connect(details_->button(DetailsPanel::UpdateList), &QPushButton::clicked, this,
                   [this] { updates_->OnUpdateList(); });
  QObject::connect(details_->button(DetailsPanel::DeleteList), &QPushButton::clicked, this,
                   [this] { OnDeleteList(); });
  QObject::connect(details_->button(DetailsPanel::DeleteTicker), &QPushButton::clicked, this,
                   [this] { OnDeleteTicker(); });
  row->addWidget(details_);
  setCentralWidget(central);

  waitPanel_ = new QWidget(central);
  auto* waitBox = new QVBoxLayout(waitPanel_);
  auto* wait = new QLabel("Please wait...");
  wait->setAlignment(Qt::AlignCenter);
  waitStatus_ = new QLabel;
  waitStatus_->setTextFormat(Qt::PlainText);
  waitStatus_->setAlignment(Qt::AlignCenter);
  waitBox->addWidget(wait);
  waitBox->addWidget(waitStatus_);
  waitPanel_->setAutoFillBackground(true);
  waitPanel_->setFixedSize(260, 70);
  waitPanel_->hide();

  // Keys reach the window before its controls: Esc minimises, F5 starts or stops.
  auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  QObject::connect(esc, &QShortcut::activated, this, [this] { MinimizeApplication(); });
  updateKey_ = new QShortcut(QKeySequence(Qt::Key_F5), this);
  QObject::connect(updateKey_, &QShortcut::activated, this, [this] { updates_->OnUpdateButton(); });
  CreateStatusBar();
}

// The status bar's three panels: the progress bar's, then the update mode
// (100 pixels) and the clock in the last 297 pixels.
void MainWindow::CreateStatusBar() {
  statusLine_ = statusBar();
  progressPanel_ = new QWidget;
  auto* progressBox = new QHBoxLayout(progressPanel_);
  progressBox->setContentsMargins(0, 0, 0, 0);
  statusLine_->addWidget(progressPanel_);
  updates_->AddStatusDisplays(progressBox, statusLine_);
  statusLine_->installEventFilter(this);
}

void MainWindow::ShowDetails(QTreeWidgetItem* node) {
  const ListData* l = tree_->ListOf(node);
  if (!l) return;
  if (const TTickerRecord* t = tree_->TickerOf(node))
    details_->ShowTicker(*t);
  else
    details_->ShowList(*l);
}

void MainWindow::LoadLists() {
  // A reload replaces everything: threads, records, images and nodes. The
  // callers have brought every worker to rest.
  updates_->PauseRefresh();
  updates_->run()->Clear();
  tree_->Clear();
  ReadListsAndStartReads(ctx_.OpenSettingsFile());
  tree_->Build();
  FinishLoadingLists();
}

void MainWindow::ReadListsAndStartReads(const IniFile& ini, bool runFollows) {
  tree_->ReadLists(ini, [this](const std::string& s) { ShowStep(s); });
  updates_->run()->StartRebuild(tree_->lists(), runFollows);
}

void MainWindow::FinishLoadingLists() {
  updates_->run()->FinishRebuild();
  if (tree_->topLevelItemCount() > 0) tree_->setCurrentItem(tree_->topLevelItem(0));
  // What acts on a list waits for the first one (the empty tree says how to add it).
  const bool haveLists = !tree_->lists().empty();
  if (!haveLists) details_->ShowNothing();  // not the deleted last list's ticker
  details_->SetListButtonsUsable(haveLists);
  updateKey_->setEnabled(haveLists);
  updates_->FollowLists();
  updates_->ResumeRefresh();
}

void MainWindow::ShowWaitPanel(bool on) {
  if (!on) {
    waitPanel_->hide();
    return;
  }
  waitPanel_->move((centralWidget()->width() - waitPanel_->width()) / 2,
                   (centralWidget()->height() - waitPanel_->height()) / 2);
  waitPanel_->show();
  waitPanel_->raise();
  waitPanel_->repaint();
}

void MainWindow::ShowBusy(bool on) {
  if (on) ShowWaitPanel(true);
  centralWidget()->setEnabled(!on);
  toolBar_->setEnabled(!on);
  if (!on) ShowWaitPanel(false);
}

void MainWindow::ReloadListsWithWaitPanel() {
  updates_->Quiesce();
  ShowWaitPanel(true);
  LoadLists();
  ShowWaitPanel(false);
}

// FormClose: the window's place is kept for the next start, except after a
// silent start, whose window was never shown.
void MainWindow::closeEvent(QCloseEvent* event) {
  if (closing_) {  // a second request while the first one is being carried out
    event->ignore();
    return;
  }
  if (updates_->Quiescing()) {  // closes once the workers rest
    updates_->CloseWhenRested();
    event->ignore();
    return;
  }
  // A period download counts as a run in progress: it writes data files too.
  if ((updates_->Running() || DownloadRunning()) &&
      ShowMessage(this, kMsgQuitDuringDownload, MsgKind::Question) != MsgYes) {
    event->ignore();
    return;
  }
  // No data file is left half written: every worker comes to rest first.
  closing_ = true;
  updates_->Quiesce();
  StopDownloadAndWait();  // the period download, too, ends before the program
  if (!ctx_.startedSilent) {
    ProgramSettings& s = ctx_.settings;
    s.win_pos_x = x();
    s.win_pos_y = y();
    s.win_height = height();
    s.win_width = width();
    WrittenOrTold(ctx_.ChangeSettingsFile([&](IniFile& ini) { WriteWindowPlace(ini, s); }), this);
  }
  QMainWindow::closeEvent(event);
  // The main window ends the program, also when it was never shown.
  QCoreApplication::exit(updates_->ExitCode());
}

void MainWindow::MinimizeApplication() {
  if (ctx_.settings.hide_in_tray && trayIcon_) {
    trayIcon_->show();
    hide();
    return;
  }
  showMinimized();
}

void MainWindow::BringForward() {
  setWindowState(windowState() & ~Qt::WindowMinimized);
  show();
  raise();
  activateWindow();
  if (trayIcon_) trayIcon_->hide();
}

void MainWindow::RestoreFromTray() {
  showNormal();
  raise();
  activateWindow();
  if (trayIcon_) trayIcon_->hide();
}

// The application's minimise handler: into the tray when asked and possible.
void MainWindow::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange && isMinimized() && ctx_.settings.hide_in_tray &&
      trayIcon_) {
    trayIcon_->show();
    QTimer::singleShot(0, this, [this] { hide(); });
  }
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == statusLine_ && event->type() == QEvent::Resize) LayOutStatusPanels();
  return QMainWindow::eventFilter(watched, event);
}

void MainWindow::LayOutStatusPanels() {
  progressPanel_->setFixedWidth(std::max(0, statusLine_->width() - kStatusRightPanels));
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  tree_->viewport()->update();
}
