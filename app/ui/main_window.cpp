#include "app/ui/main_window.h"
#include "app/ui/status_line.h"
#include "base/ui/dialog_support.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <clocale>

#include "app/engine/app_context.h"
#include "app/engine/list_update_worker.h"
#include "app/engine/plugin_calls.h"
#include "app/engine/plugin_host.h"
#include "app/engine/program_paths.h"
#include "app/engine/settings.h"
#include "app/ui/about_box.h"
#include "app/ui/change_figure.h"
#include "app/ui/settings_dialog.h"
#include "app/ui/user_commands.h"
#include "app/ui/window_place.h"
#include "base/ini_file.h"
#include "base/ui/messages.h"
#include "plugin_api/date_helpers.h"
#include "plugin_api/mbapi_helpers.h"

namespace {

QToolButton* AddToolButton(QToolBar* bar, QStyle::StandardPixmap image, const QString& hint) {
  auto* b = new QToolButton(bar);
  b->setIcon(bar->style()->standardIcon(image));
  b->setToolTip(hint);
  bar->addWidget(b);
  return b;
}

QPushButton* AddPanelButton(QVBoxLayout* box, const QString& caption) {
  auto* b = new QPushButton(caption);
  box->addWidget(b);
  return b;
}

// A details panel: its fields, then a group " Доступные функции " of four buttons.
template <std::size_t N>
QWidget* MakeDetailsPanel(QLabel* (&fields)[N], const char* const (&names)[N], QPushButton* (&buttons)[4],
                          const QString (&captions)[4]) {
  auto* panel = new QWidget;
  auto* outer = new QVBoxLayout(panel);
  auto* form = new QFormLayout;
  for (std::size_t i = 0; i < N; ++i) {
    fields[i] = new QLabel;
    fields[i]->setTextFormat(Qt::PlainText);  // names and vendor texts are never markup
    fields[i]->setWordWrap(true);
    fields[i]->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form->addRow(names[i], fields[i]);
  }
  outer->addLayout(form);
  auto* group = new QGroupBox(" Доступные функции ");
  auto* box = new QVBoxLayout(group);
  for (int i = 0; i < 4; ++i) buttons[i] = AddPanelButton(box, captions[i]);
  outer->addStretch(1);
  outer->addWidget(group);
  return panel;
}

}  // namespace

MainWindow::MainWindow(AppContext& ctx, QLabel* startupStatus) : ctx_(ctx), stepLabel_(startupStatus) {
  // The settings, the plug-ins and the lists come before the form: the
  // tickers' stored state is read beside the UI thread while the form, the
  // tree and the dialogs are made, and the form needs none of them.
  // 2. The settings file, read whole into memory.
  IniFile ini = ctx_.OpenSettingsFile();
  // 3. Numbers are read and written with '.' from here on, whatever the
  //    user's regional settings (before any worker or plug-in call).
  std::setlocale(LC_NUMERIC, "C");
  // 4. Message texts: the language file was chosen by start-up (app_lang).
  // 5. Program settings; the window's place follows with the form.
  ReadProgramSettings(ini, ctx_.settings);
  ConnectUpdates();
  // The tree's fixed images: a format plug-in without an icon of its own
  // shows the third.
  QStyle* st = style();
  fixedTreeImages = {st->standardIcon(QStyle::SP_DirClosedIcon), st->standardIcon(QStyle::SP_DirOpenIcon),
                     st->standardIcon(QStyle::SP_FileIcon)};
  // 9. Plug-ins, then the lists.
  LoadSourcePlugins();
  LoadFormatPlugins();
  ReadListsAndStartReads(ini);
  // 1. The form and its controls.
  CreateForm();
  // A place saved on a monitor that has gone since opens on one that is there.
  const QRect place = PlaceOnScreens(QRect(ctx_.settings.win_pos_x, ctx_.settings.win_pos_y,
                                           std::max({ctx_.settings.win_width, 650, FittingWidth()}),
                                           std::max(ctx_.settings.win_height, 464)),
                                     AvailableScreenAreas());
  move(place.topLeft());
  resize(place.size());
  // 6. The schedule starts now: the first periodic update comes a period later.
  Updates->ResetSchedule();
  // 7. The automatic-update button follows the setting.
  autoUpdateButton->setChecked(ctx_.settings.auto_update);
  OnAutoUpdateButton();
  // 8. The progress bar in the status bar's first panel, hidden.
  progressBar = new QProgressBar(progressPanel);
  progressBar->setTextVisible(false);
  static_cast<QHBoxLayout*>(progressPanel->layout())->insertWidget(0, progressBar, 1);
  progressBar->hide();
  BuildListTree();
  // 10. Later reloads of the lists show their progress on the wait panel.
  stepLabel_ = waitStatus;
  // 11. The tray takes the minimised window when hide_in_tray is on.
  if (QSystemTrayIcon::isSystemTrayAvailable()) {
    trayIcon = new QSystemTrayIcon(windowIcon().isNull() ? fixedTreeImages[0] : windowIcon(), this);
    trayIcon->setToolTip("Mirabar");
    QObject::connect(trayIcon, &QSystemTrayIcon::activated, this,
                     [this](QSystemTrayIcon::ActivationReason r) {
                       if (r == QSystemTrayIcon::DoubleClick) RestoreFromTray();
                     });
  }
  // 12. Autostart follows the setting at every start.
  SetAutostart(ctx_.settings.start_auto);
  // 13. The settings file is released without writing anything back.
  // 14. The dialogs, each once, in the order of start-up; the settings dialog
  //     after the plug-ins, whose names it shows.
  settingsDialog = new SettingsDialog(ctx_, this);
  aboutBox = new AboutBox(ctx_.plugins, this);
  // The dialogs of lists and tickers, each once, in start-up order.
  CreateDialogs();
  FinishLoadingLists();
}

MainWindow::~MainWindow() {
  // The run's destructor stops and joins every worker before the lists go.
  delete Updates;
  Updates = nullptr;
}

int MainWindow::FittingWidth() const {
  // A ticker node with a range in the user's form, a ticker of eight letters
  // and the change figure at its distance from the right edge.
  const QString node = QString::fromStdString(TickerNodeText(
      EncodeDateTime(2028, 12, 28, 20, 58, 0), EncodeDateTime(2028, 12, 28, 20, 58, 0), "WWWWWWWW"));
  const int figure = QFontMetrics(ChangeFigureFont(tree->font())).horizontalAdvance("-99.99%");
  const QStyle* st = tree->style();
  const int item = 2 * tree->indentation() + st->pixelMetric(QStyle::PM_SmallIconSize, nullptr, tree) +
                   2 * (st->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tree) + 1) + 8;
  const int treeWidth = item + tree->fontMetrics().horizontalAdvance(node) + 4 + std::max(60, figure + 4) +
                        2 * tree->frameWidth() + st->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, tree);
  const QMargins m = centralWidget()->layout()->contentsMargins();
  return treeWidth + centralWidget()->layout()->spacing() + detailsPanel->width() + m.left() + m.right();
}

// The automatic update is on exactly while the button is down; the file keeps
// the dialog's value.
void MainWindow::OnAutoUpdateButton() {
  const bool on = autoUpdateButton->isChecked();
  if (on)
    UpdateTimer->start();
  else
    UpdateTimer->stop();
  statusMode->setText(on ? "Auto update" : "Manual update");
  ctx_.settings.auto_update = on;
}

void MainWindow::CreateForm() {
  setWindowTitle("Mirabar");
  setMinimumSize(650, 464);
  resize(650, 464);

  toolBar = addToolBar("toolBar");
  toolBar->setMovable(false);
  updateButton = AddToolButton(toolBar, QStyle::SP_BrowserReload, "Обновить");
  autoUpdateButton = AddToolButton(toolBar, QStyle::SP_MediaPlay, "Автоматическое обновление");
  autoUpdateButton->setCheckable(true);
  toolBar->addSeparator();
  converterButton =
      AddToolButton(toolBar, QStyle::SP_FileDialogDetailedView, "Конвертор исторических данных");
  editorButton = AddToolButton(toolBar, QStyle::SP_FileDialogContentsView, "Редактор исторических данных");
  toolBar->addSeparator();
  newListButton = AddToolButton(toolBar, QStyle::SP_FileDialogNewFolder, "Добавить список");
  settingsButton = AddToolButton(toolBar, QStyle::SP_ComputerIcon, "Настройка программы");
  auto* spacer = new QWidget;
  spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  toolBar->addWidget(spacer);
  aboutButton = AddToolButton(toolBar, QStyle::SP_MessageBoxInformation, "Информация");
  // Their dialogs are not part of this build yet: shown, but not usable.
  for (QToolButton* b : {converterButton, editorButton, newListButton, settingsButton, aboutButton})
    b->setEnabled(false);
  QObject::connect(updateButton, &QToolButton::clicked, this, [this] { OnUpdateButton(); });
  QObject::connect(autoUpdateButton, &QToolButton::clicked, this, [this] { OnAutoUpdateButton(); });
  settingsButton->setEnabled(true);
  aboutButton->setEnabled(true);
  QObject::connect(settingsButton, &QToolButton::clicked, this, [this] { OnSettings(); });
  QObject::connect(aboutButton, &QToolButton::clicked, this, [this] { OnAbout(); });
  UpdateTimer = new QTimer(this);
  UpdateTimer->setInterval(1000);
  RefreshTimer = new QTimer(this);
  RefreshTimer->setInterval(1000);
  QObject::connect(UpdateTimer, &QTimer::timeout, this, [this] {
    UpdateTimer->stop();
    OnScheduleTick();
    if (autoUpdateButton->isChecked() && !quiescing_) UpdateTimer->start();
  });
  QObject::connect(RefreshTimer, &QTimer::timeout, this, [this] {
    RefreshTimer->stop();
    OnRefreshTick();
    if (!quiescing_) RefreshTimer->start();
  });

  auto* central = new QWidget;
  auto* row = new QHBoxLayout(central);
  tree = new QTreeWidget;
  tree->setHeaderHidden(true);
  tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // The tree keeps the desktop's font: a fixed small face is hard to read.
  tree->setExpandsOnDoubleClick(false);
  tree->setItemDelegate(new ChangeFigureDelegate(tree, [this](const QModelIndex& i, float& change) {
    QTreeWidgetItem* item = tree->itemFromIndex(i);
    TTickerRecord* t = item && item->parent() ? TickerOf(item) : nullptr;
    if (!t) return false;
    change = t->Last.ChangePercent;
    return true;
  }));
  QObject::connect(tree, &QTreeWidget::itemExpanded, tree->viewport(), qOverload<>(&QWidget::update));
  QObject::connect(tree, &QTreeWidget::itemCollapsed, tree->viewport(), qOverload<>(&QWidget::update));
  QObject::connect(tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* node) {
    // A list opens when it is selected: a double click has another meaning here.
    if (node && node->childCount() > 0) node->setExpanded(true);
    OnTreeSelection(node);
  });
  QObject::connect(tree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* node) {
    // The first click of this double click hit the check box and has toggled
    // it already; the second click toggles it back, as on any check box.
    if (node == checkClicked_) return;
    OnTreeDoubleClick();
  });
  QObject::connect(tree, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* node) {
    const ListData* l = ListOf(node);
    if (!l || node->parent() || !node->data(0, Qt::CheckStateRole).isValid()) return;
    const bool checked = node->checkState(0) == Qt::Checked;
    if (checked == (l->Record.Checked != 0)) return;  // not a click on the check box
    SetListChecked(node, checked);
    checkClicked_ = node;
    QTimer::singleShot(QApplication::doubleClickInterval(), this, [this] { checkClicked_ = nullptr; });
  });
  row->addWidget(tree, 1);

  detailsPanel = new QStackedWidget;
  detailsPanel->setFixedWidth(298);
  QPushButton* listButtons[4];
  QPushButton* tickerButtons[4];
  QLabel* listFields[6];
  QLabel* tickerFields[3];
  listPanel =
      MakeDetailsPanel(listFields, {"Источник:", "Площадка:", "Период:", "Каталог:", "Формат:", "Тикеров:"},
                       listButtons, {"Обновить", "Cвойства", "Удалить список", "Скачать данные за период"});
  tickerPanel =
      MakeDetailsPanel(tickerFields, {"Тикер:", "Описание:", "Цена:"}, tickerButtons,
                       {"Редактор данных", "Переименовать", "Удалить тикер", "Скачать данные за период"});
  ListSourceText = listFields[0];
  ListPlatformText = listFields[1];
  ListTimeFrameText = listFields[2];
  ListDirText = listFields[3];
  ListFormatText = listFields[4];
  listTickersText = listFields[5];
  TickerText = tickerFields[0];
  TickerInfoText = tickerFields[1];
  TickerLastText = tickerFields[2];
  updateListButton = listButtons[0];
  listPropertiesButton = listButtons[1];
  deleteListButton = listButtons[2];
  downloadListButton = listButtons[3];
  tickerEditorButton = tickerButtons[0];
  renameTickerButton = tickerButtons[1];
  deleteTickerButton = tickerButtons[2];
  downloadTickerButton = tickerButtons[3];
  for (QPushButton* b : {listPropertiesButton, downloadListButton, renameTickerButton, tickerEditorButton,
                         downloadTickerButton})
    b->setEnabled(false);
  QObject::connect(updateListButton, &QPushButton::clicked, this, [this] { OnUpdateList(); });
  QObject::connect(deleteListButton, &QPushButton::clicked, this, [this] { OnDeleteList(); });
  QObject::connect(deleteTickerButton, &QPushButton::clicked, this, [this] { OnDeleteTicker(); });
  detailsPanel->addWidget(listPanel);
  detailsPanel->addWidget(tickerPanel);
  row->addWidget(detailsPanel);
  setCentralWidget(central);

  waitPanel = new QWidget(central);
  auto* waitBox = new QVBoxLayout(waitPanel);
  auto* wait = new QLabel("Please wait...");
  wait->setAlignment(Qt::AlignCenter);
  waitStatus = new QLabel;
  waitStatus->setTextFormat(Qt::PlainText);
  waitStatus->setAlignment(Qt::AlignCenter);
  waitBox->addWidget(wait);
  waitBox->addWidget(waitStatus);
  waitPanel->setAutoFillBackground(true);
  waitPanel->setFixedSize(260, 70);
  waitPanel->hide();

  // Keys reach the window before its controls: Esc minimises, F5 starts or stops.
  auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  QObject::connect(esc, &QShortcut::activated, this, [this] { MinimizeApplication(); });
  auto* f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
  QObject::connect(f5, &QShortcut::activated, this, [this] { OnUpdateButton(); });

  // The status bar's three panels: the progress bar's, then the update mode
  // (100 pixels) and the clock in the last 297 pixels.
  statusLine = statusBar();
  progressPanel = new QWidget;
  auto* progressBox = new QHBoxLayout(progressPanel);
  progressBox->setContentsMargins(0, 0, 0, 0);
  statusMode = new QLabel("Manual update");
  statusMode->setFixedWidth(100);
  statusClock = new QLabel;
  // After a run the first panel tells how many tickers it left behind.
  statusFailures = new QLabel;
  statusFailures->setTextFormat(Qt::PlainText);
  statusFailures->hide();
  progressBox->addWidget(statusFailures);
  statusLine->addWidget(progressPanel);
  statusLine->addPermanentWidget(statusMode);
  statusLine->addPermanentWidget(statusClock, 1);
  statusLine->installEventFilter(this);
}

void MainWindow::ShowStep(const std::string& text) { ShowStatus(stepLabel_, QString::fromStdString(text)); }

void MainWindow::LoadSourcePlugins() {
  ctx_.plugins.LoadSourcePlugins(ctx_.programDir, [this](const std::string& s) { ShowStep(s); });
}

void MainWindow::LoadFormatPlugins() {
  ctx_.plugins.LoadFormatPlugins(
      ctx_.programDir, [this](const std::string& s) { ShowStep(s); },
      [this](int, const std::string& module) { formatImages.append(FormatIcon(module)); });
}

// The icon of a format plug-in travels with it as "<module stem>.png" beside
// the module file; without one the list-without-format image stands in, so
// that image indexes stay equal to format indexes.
QIcon MainWindow::FormatIcon(const std::string& modulePath) const {
  QFileInfo module(QString::fromStdString(modulePath));
  QString png = module.absolutePath() + "/" + module.completeBaseName() + ".png";
  if (QFileInfo::exists(png)) {
    QIcon icon(png);
    if (!icon.isNull() && !icon.availableSizes().isEmpty()) return icon;
  }
  return fixedTreeImages.value(2);
}

void MainWindow::LoadLists() {
  // A reload replaces everything: threads, records, images and nodes. The
  // callers have brought every worker to rest.
  RefreshTimer->stop();
  Updates->Clear();
  tree->clear();
  checkClicked_ = nullptr;
  Lists.clear();
  ReadListsAndStartReads(ctx_.OpenSettingsFile());
  BuildListTree();
  FinishLoadingLists();
}

void MainWindow::ReadListsAndStartReads(const IniFile& ini) {
  Lists = ReadLists(ini, ctx_.plugins, [this](const std::string& s) { ShowStep(s); });
  ListCount = Lists.size();
  Updates->StartRebuild(Lists);
}

void MainWindow::BuildListTree() {
  treeImageList = fixedTreeImages;
  {
    const QSignalBlocker building(tree);  // no item of it is the user's change
    for (std::size_t i = 0; i < Lists.size(); ++i) {
      ListData& l = *Lists[i];
      auto* node = new QTreeWidgetItem(tree, {QString::fromStdString(l.name)});
      node->setData(0, ListIndexRole, static_cast<int>(i));
      node->setData(0, TickerIndexRole, -1);
      node->setData(0, ImageIndexRole, 0);
      node->setIcon(0, fixedTreeImages[0]);
      SetCheckedState(node, l.Record.Checked != 0);
      const int format = l.Record.FormatIndex;
      treeImageList.append(format < formatImages.size() ? formatImages[format] : fixedTreeImages[2]);
      const int image = 3 + static_cast<int>(i);
      for (std::size_t t = 0; t < l.Tickers.size(); ++t) {
        auto* child = new QTreeWidgetItem(node, {QString::fromUtf8(l.Tickers[t].Ticker)});
        child->setData(0, ListIndexRole, static_cast<int>(i));
        child->setData(0, TickerIndexRole, static_cast<int>(t));
        child->setData(0, ImageIndexRole, image);
        child->setIcon(0, treeImageList[image]);
      }
    }
  }
}

void MainWindow::FinishLoadingLists() {
  Updates->FinishRebuild();
  if (tree->topLevelItemCount() > 0) tree->setCurrentItem(tree->topLevelItem(0));
  if (!quiescing_) RefreshTimer->start();
}

// The check box of a list node: a click on it, or a double click on the
// node, puts the list in or out of the full update.
void MainWindow::SetCheckedState(QTreeWidgetItem* node, bool checked) {
  node->setFlags(node->flags() | Qt::ItemIsUserCheckable);
  node->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
}

ListData* MainWindow::ListOf(const QTreeWidgetItem* node) const {
  if (!node) return nullptr;
  bool ok = false;
  int i = node->data(0, ListIndexRole).toInt(&ok);
  return ok && i >= 0 && static_cast<std::size_t>(i) < Lists.size() ? Lists[i].get() : nullptr;
}

TTickerRecord* MainWindow::TickerOf(const QTreeWidgetItem* node) const {
  ListData* l = ListOf(node);
  if (!l) return nullptr;
  int t = node->data(0, TickerIndexRole).toInt();
  return t >= 0 && static_cast<std::size_t>(t) < l->Tickers.size() ? &l->Tickers[t] : nullptr;
}

void MainWindow::OnTreeSelection(QTreeWidgetItem* node) {
  ListData* l = ListOf(node);
  if (!l) return;
  if (TTickerRecord* t = TickerOf(node)) {
    detailsPanel->setCurrentWidget(tickerPanel);
    TickerText->setText(QString::fromUtf8(FixedText(t->Ticker).data(), FixedText(t->Ticker).size()));
    TickerInfoText->setText(QString::fromUtf8(FixedText(t->Info).data(), FixedText(t->Info).size()));
    TickerLastText->setText(LastPriceText(t->Last));
    return;
  }
  detailsPanel->setCurrentWidget(listPanel);
  const TListRecord& r = l->Record;
  ListSourceText->setText(QString::fromStdString(l->source));
  ListPlatformText->setText(QString::fromStdString(l->platform));
  // An unknown time frame shows nothing rather than the previous list's.
  ListTimeFrameText->setText(TimeFrameDisplayName(r.TimeFrame));
  ListDirText->setText(QString::fromStdString(l->dir));
  ListFormatText->setText(QString::fromStdString(l->format));
  listTickersText->setText(QString::number(static_cast<std::uint32_t>(r.TickerCount)));
}

void MainWindow::OnTreeDoubleClick() {
  QTreeWidgetItem* node = tree->currentItem();
  ListData* l = ListOf(node);
  if (!l || node->parent()) return;
  SetListChecked(node, l->Record.Checked == 0);
}

void MainWindow::SetListChecked(QTreeWidgetItem* node, bool checked) {
  ListData* l = ListOf(node);
  if (!l) return;
  l->Record.Checked = checked ? 1 : 0;
  l->CheckedFlag = checked;
  SetCheckedState(node, checked);
  IniFile ini = ctx_.OpenSettingsFile();
  ini.WriteBool(l->name, "checked", checked);
  SaveSettingsFile(ini, this);
}

void MainWindow::ShowWaitPanel(bool on) {
  if (!on) {
    waitPanel->hide();
    return;
  }
  waitPanel->move((centralWidget()->width() - waitPanel->width()) / 2,
                  (centralWidget()->height() - waitPanel->height()) / 2);
  waitPanel->show();
  waitPanel->raise();
  waitPanel->repaint();
}

void MainWindow::ReloadListsWithWaitPanel() {
  Quiesce();
  ShowWaitPanel(true);
  LoadLists();
  ShowWaitPanel(false);
}

void MainWindow::OnDeleteList() {
  QTreeWidgetItem* node = tree->currentItem();
  if (node && node->parent()) node = node->parent();
  ListData* l = ListOf(node);
  if (!l) return;
  if (UpdateRunning()) ShowMessage(this, kMsgNotDuringUpdate, MsgKind::Info);
  if (ShowMessage(this, kMsgDeleteListQuestion, MsgKind::Question, QString::fromStdString(l->name) + " ?") ==
      MsgYes) {
    const std::string name = l->name;
    Quiesce();
    IniFile ini = ctx_.OpenSettingsFile();
    DeleteListFromIni(ini, name);
    if (SaveSettingsFile(ini, this)) ReloadListsWithWaitPanel();
  }
  tree->setFocus();
}

void MainWindow::OnDeleteTicker() {
  QTreeWidgetItem* node = tree->currentItem();
  ListData* l = ListOf(node);
  TTickerRecord* t = TickerOf(node);
  if (!l || !t) return;
  if (UpdateRunning()) ShowMessage(this, kMsgNotDuringUpdate, MsgKind::Info);
  if (ShowMessage(this, kMsgDeleteTickerAndData, MsgKind::Question) == MsgYes) {
    // No update thread may write this ticker after its data are deleted.
    Quiesce();
    const std::string ticker(FixedText(t->Ticker));
    PluginCalls(ctx_.plugins).Delete(l->Record.FormatIndex, l->dir, ticker);
    IniFile ini = ctx_.OpenSettingsFile();
    DeleteTickerFromIni(ini, l->name, ticker);
    if (SaveSettingsFile(ini, this)) ReloadListsWithWaitPanel();
  }
  tree->setFocus();
}

// FormClose: the window's place is kept for the next start, except after a
// silent start, whose window was never shown.
void MainWindow::closeEvent(QCloseEvent* event) {
  if (closing_) {  // a second request while the first one is being carried out
    event->ignore();
    return;
  }
  if (quiescing_) {  // closes once the workers rest
    pendingClose_ = true;
    event->ignore();
    return;
  }
  // A period download counts as a run in progress: it writes data files too.
  if ((UpdateRunning() || DownloadRunning()) &&
      ShowMessage(this, kMsgQuitDuringDownload, MsgKind::Question) != MsgYes) {
    event->ignore();
    return;
  }
  // No data file is left half written: every worker comes to rest first.
  closing_ = true;
  Quiesce();
  StopDownloadAndWait();  // the period download, too, ends before the program
  if (!ctx_.startedSilent) {
    IniFile ini = ctx_.OpenSettingsFile();
    ini.WriteInteger("main", "win_pos_x", x());
    ini.WriteInteger("main", "win_pos_y", y());
    ini.WriteInteger("main", "win_height", height());
    ini.WriteInteger("main", "win_width", width());
    SaveSettingsFile(ini, this);
  }
  QMainWindow::closeEvent(event);
  // The main window ends the program, also when it was never shown.
  QCoreApplication::exit(ExitCode);
}

void MainWindow::MinimizeApplication() {
  if (ctx_.settings.hide_in_tray && trayIcon) {
    trayIcon->show();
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
  if (trayIcon) trayIcon->hide();
}

void MainWindow::RestoreFromTray() {
  showNormal();
  raise();
  activateWindow();
  if (trayIcon) trayIcon->hide();
}

// The application's minimise handler: into the tray when asked and possible.
void MainWindow::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange && isMinimized() && ctx_.settings.hide_in_tray && trayIcon) {
    trayIcon->show();
    QTimer::singleShot(0, this, [this] { hide(); });
  }
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == statusLine && event->type() == QEvent::Resize) LayOutStatusPanels();
  return QMainWindow::eventFilter(watched, event);
}

void MainWindow::LayOutStatusPanels() {
  progressPanel->setFixedWidth(std::max(0, statusLine->width() - kStatusRightPanels));
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  tree->viewport()->update();
}
