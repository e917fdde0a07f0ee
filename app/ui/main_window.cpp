#include "dialog_support.h"
#include "status_line.h"
#include "main_window.h"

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
#include <QStackedWidget>
#include <QStatusBar>
#include <QShortcut>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <clocale>

#include "program_paths.h"
#include "status_line.h"
#include "settings_dialog.h"
#include "about_box.h"
#include "plugin_calls.h"
#include "plugin_host.h"
#include "user_commands.h"
#include "change_figure.h"
#include "settings.h"
#include "date_helpers.h"
#include "ini_file.h"
#include "mbapi_helpers.h"
#include "messages.h"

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
QWidget* MakeDetailsPanel(QLabel* (&fields)[N], const char* const (&names)[N],
                          QPushButton* (&buttons)[4], const QString (&captions)[4]) {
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

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
  // 1. The form and its controls.
  CreateForm();
  ConnectUpdates();
  // 2. The settings file, read whole into memory.
  IniFile ini(SettingsPath);
  // 3. Numbers are read and written with '.' from here on, whatever the
  //    user's regional settings (before any worker or plug-in call).
  std::setlocale(LC_NUMERIC, "C");
  // 4. Message texts: the language file was chosen by start-up (app_lang).
  // 5. Program settings and the window's place.
  ReadProgramSettings(ini, Settings);
  move(Settings.win_pos_x, Settings.win_pos_y);
  resize(std::max(Settings.win_width, 650), std::max(Settings.win_height, 464));
  // 6. The schedule starts now: the first periodic update comes a period later.
  Updates->ResetSchedule();
  // 7. The automatic-update button follows the setting.
  ToolButton2->setChecked(Settings.auto_update);
  ToolButton2Click();
  // 8. The progress bar inside the status bar, hidden.
  ProgressBar1 = new QProgressBar(StatusBar1);
  ProgressBar1->setTextVisible(false);
  StatusBar1->addWidget(ProgressBar1, 1);
  ProgressBar1->hide();
  // 9. Plug-ins, then the lists.
  LoadSourcePlugins();
  LoadFormatPlugins();
  LoadLists();
  RefreshTimer->start();
  // 10. Later reloads of the lists show their progress on the wait panel.
  StatusLabel = Panel6Status;
  // 11. The tray takes the minimised window when hide_in_tray is on.
  if (QSystemTrayIcon::isSystemTrayAvailable()) {
    CTrayIcon1 = new QSystemTrayIcon(windowIcon().isNull() ? TreeImages[0] : windowIcon(), this);
    CTrayIcon1->setToolTip("Mirabar");
    QObject::connect(CTrayIcon1, &QSystemTrayIcon::activated, this,
                     [this](QSystemTrayIcon::ActivationReason r) {
                       if (r == QSystemTrayIcon::DoubleClick) CTrayIcon1Restore();
                     });
  }
  // 12. Autostart follows the setting at every start.
  SetAutostart(Settings.start_auto);
  // 13. The settings file is released without writing anything back.
  // 14. The dialogs, each once, in the order of start-up; the settings dialog
  //     after the plug-ins, whose names it shows.
  SettingsDlg = new SettingsDialog(this);
  FormAbout = new AboutBox(this);
  // The dialogs of lists and tickers, each once, in start-up order.
  CreateDialogs();
}

MainWindow::~MainWindow() {
  // The run's destructor stops and joins every worker before the lists go.
  delete Updates;
  Updates = nullptr;
  if (StatusLabel == Panel6Status) StatusLabel = nullptr;
}

// The automatic update is on exactly while the button is down; the file keeps
// the dialog's value.
void MainWindow::ToolButton2Click() {
  const bool on = ToolButton2->isChecked();
  if (on)
    UpdateTimer->start();
  else
    UpdateTimer->stop();
  StatusMode->setText(on ? "Auto update" : "Manual update");
  Settings.auto_update = on;
}

void MainWindow::CreateForm() {
  setWindowTitle("Mirabar");
  setMinimumSize(650, 464);
  resize(650, 464);
  QStyle* st = style();
  TreeImages = {st->standardIcon(QStyle::SP_DirClosedIcon), st->standardIcon(QStyle::SP_DirOpenIcon),
                st->standardIcon(QStyle::SP_FileIcon)};

  ToolBar1 = addToolBar("ToolBar1");
  ToolBar1->setMovable(false);
  ToolButton1 = AddToolButton(ToolBar1, QStyle::SP_BrowserReload, "Обновить");
  ToolButton2 = AddToolButton(ToolBar1, QStyle::SP_MediaPlay, "Автоматическое обновление");
  ToolButton2->setCheckable(true);
  ToolBar1->addSeparator();
  ToolButton5 = AddToolButton(ToolBar1, QStyle::SP_FileDialogDetailedView, "Конвертор исторических данных");
  ToolButton8 = AddToolButton(ToolBar1, QStyle::SP_FileDialogContentsView, "Редактор исторических данных");
  ToolBar1->addSeparator();
  ToolButton4 = AddToolButton(ToolBar1, QStyle::SP_FileDialogNewFolder, "Добавить список");
  ToolButton6 = AddToolButton(ToolBar1, QStyle::SP_ComputerIcon, "Настройка программы");
  auto* spacer = new QWidget;
  spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  ToolBar1->addWidget(spacer);
  ToolButton16 = AddToolButton(ToolBar1, QStyle::SP_MessageBoxInformation, "Информация");
  // Their dialogs are not part of this build yet: shown, but not usable.
  for (QToolButton* b : {ToolButton5, ToolButton8, ToolButton4, ToolButton6, ToolButton16})
    b->setEnabled(false);
  QObject::connect(ToolButton1, &QToolButton::clicked, this, [this] { ToolButton1Click(); });
  QObject::connect(ToolButton2, &QToolButton::clicked, this, [this] { ToolButton2Click(); });
  ToolButton6->setEnabled(true);
  ToolButton16->setEnabled(true);
  QObject::connect(ToolButton6, &QToolButton::clicked, this, [this] { ToolButton6Click(); });
  QObject::connect(ToolButton16, &QToolButton::clicked, this, [this] { ToolButton7Click(); });
  UpdateTimer = new QTimer(this);
  UpdateTimer->setInterval(1000);
  RefreshTimer = new QTimer(this);
  RefreshTimer->setInterval(1000);
  QObject::connect(UpdateTimer, &QTimer::timeout, this, [this] {
    UpdateTimer->stop();
    UpdateTimerTimer();
    if (ToolButton2->isChecked() && !quiescing_) UpdateTimer->start();
  });
  QObject::connect(RefreshTimer, &QTimer::timeout, this, [this] {
    RefreshTimer->stop();
    RefreshTimerTimer();
    if (!quiescing_) RefreshTimer->start();
  });

  auto* central = new QWidget;
  auto* row = new QHBoxLayout(central);
  TreeView1 = new QTreeWidget;
  TreeView1->setHeaderHidden(true);
  TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  QFont treeFont("Tahoma");
  treeFont.setPointSize(7);
  TreeView1->setFont(treeFont);
  TreeView1->setExpandsOnDoubleClick(false);
  TreeView1->setItemDelegate(new ChangeFigureDelegate(TreeView1, [this](const QModelIndex& i, float& change) {
    QTreeWidgetItem* item = TreeView1->itemFromIndex(i);
    TTickerRecord* t = item && item->parent() ? TickerOf(item) : nullptr;
    if (!t) return false;
    change = t->Last.ChangePercent;
    return true;
  }));
  QObject::connect(TreeView1, &QTreeWidget::itemExpanded, TreeView1->viewport(),
                   qOverload<>(&QWidget::update));
  QObject::connect(TreeView1, &QTreeWidget::itemCollapsed, TreeView1->viewport(),
                   qOverload<>(&QWidget::update));
  QObject::connect(TreeView1, &QTreeWidget::currentItemChanged, this,
                   [this](QTreeWidgetItem* node) { TreeView1Change(node); });
  QObject::connect(TreeView1, &QTreeWidget::itemDoubleClicked, this,
                   [this] { TreeView1DblClick(); });
  row->addWidget(TreeView1, 1);

  PanelDetails = new QStackedWidget;
  PanelDetails->setFixedWidth(298);
  QPushButton* listButtons[4];
  QPushButton* tickerButtons[4];
  QLabel* listFields[6];
  QLabel* tickerFields[3];
  PanelList = MakeDetailsPanel(
      listFields, {"Источник:", "Площадка:", "Период:", "Каталог:", "Формат:", "Тикеров:"},
      listButtons, {"Обновить", "Cвойства", "Удалить список", "Скачать данные за период"});
  PanelTicker = MakeDetailsPanel(
      tickerFields, {"Тикер:", "Описание:", "Цена:"}, tickerButtons,
      {"Редактор данных", "Переименовать", "Удалить тикер", "Скачать данные за период"});
  ListSourceText = listFields[0];
  ListPlatformText = listFields[1];
  ListTimeFrameText = listFields[2];
  ListDirText = listFields[3];
  ListFormatText = listFields[4];
  ListTickersText = listFields[5];
  TickerText = tickerFields[0];
  TickerInfoText = tickerFields[1];
  TickerLastText = tickerFields[2];
  BitBtn01 = listButtons[0];
  BitBtn02 = listButtons[1];
  BitBtn03 = listButtons[2];
  BitBtn04 = listButtons[3];
  BitBtn12 = tickerButtons[0];
  BitBtn11 = tickerButtons[1];
  BitBtn13 = tickerButtons[2];
  BitBtn14 = tickerButtons[3];
  for (QPushButton* b : {BitBtn02, BitBtn04, BitBtn11, BitBtn12, BitBtn14})
    b->setEnabled(false);
  QObject::connect(BitBtn01, &QPushButton::clicked, this, [this] { BitBtn01Click(); });
  QObject::connect(BitBtn03, &QPushButton::clicked, this, [this] { BitBtn03Click(); });
  QObject::connect(BitBtn13, &QPushButton::clicked, this, [this] { BitBtn13Click(); });
  PanelDetails->addWidget(PanelList);
  PanelDetails->addWidget(PanelTicker);
  row->addWidget(PanelDetails);
  setCentralWidget(central);

  Panel6 = new QWidget(central);
  auto* waitBox = new QVBoxLayout(Panel6);
  auto* wait = new QLabel("Please wait...");
  wait->setAlignment(Qt::AlignCenter);
  Panel6Status = new QLabel;
  Panel6Status->setTextFormat(Qt::PlainText);
  Panel6Status->setAlignment(Qt::AlignCenter);
  waitBox->addWidget(wait);
  waitBox->addWidget(Panel6Status);
  Panel6->setAutoFillBackground(true);
  Panel6->setFixedSize(260, 70);
  Panel6->hide();

  // Keys reach the window before its controls: Esc minimises, F5 starts or stops.
  auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  QObject::connect(esc, &QShortcut::activated, this, [this] { MinimizeApplication(); });
  auto* f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
  QObject::connect(f5, &QShortcut::activated, this, [this] { ToolButton1Click(); });

  StatusBar1 = statusBar();
  StatusMode = new QLabel("Manual update");
  StatusMode->setFixedWidth(100);
  StatusClock = new QLabel;
  StatusClock->setMinimumWidth(120);
  StatusBar1->addPermanentWidget(StatusMode);
  StatusBar1->addPermanentWidget(StatusClock);
}

void MainWindow::LoadSourcePlugins() {
  Plugins().LoadSourcePlugins(ProgramDir,
                              [](const std::string& s) { ShowStatus(QString::fromStdString(s)); });
}

void MainWindow::LoadFormatPlugins() {
  Plugins().LoadFormatPlugins(
      ProgramDir, [](const std::string& s) { ShowStatus(QString::fromStdString(s)); },
      [this](int, const std::string& module) { ImageListFormat.append(FormatIcon(module)); });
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
  return TreeImages.value(2);
}

void MainWindow::LoadLists() {
  // A reload replaces everything: threads, records, images and nodes. The
  // callers have brought every worker to rest.
  RefreshTimer->stop();
  Updates->Clear();
  TreeView1->clear();
  Lists.clear();
  TreeImageList = TreeImages;

  IniFile ini = OpenSettingsFile();
  Lists = ReadLists(ini, Plugins(), [](const std::string& s) { ShowStatus(QString::fromStdString(s)); });
  ListCount = Lists.size();
  for (std::size_t i = 0; i < Lists.size(); ++i) {
    ListData& l = *Lists[i];
    auto* node = new QTreeWidgetItem(TreeView1, {QString::fromStdString(l.name)});
    node->setData(0, ListIndexRole, static_cast<int>(i));
    node->setData(0, TickerIndexRole, -1);
    node->setData(0, ImageIndexRole, 0);
    node->setIcon(0, TreeImages[0]);
    SetCheckedState(node, l.Record.Checked != 0);
    const int format = l.Record.FormatIndex;
    TreeImageList.append(format < ImageListFormat.size() ? ImageListFormat[format] : TreeImages[2]);
    const int image = 3 + static_cast<int>(i);
    for (std::size_t t = 0; t < l.Tickers.size(); ++t) {
      auto* child = new QTreeWidgetItem(node, {QString::fromUtf8(l.Tickers[t].Ticker)});
      child->setData(0, ListIndexRole, static_cast<int>(i));
      child->setData(0, TickerIndexRole, static_cast<int>(t));
      child->setData(0, ImageIndexRole, image);
      child->setIcon(0, TreeImageList[image]);
    }
  }
  Updates->Rebuild(Lists);
  if (TreeView1->topLevelItemCount() > 0) TreeView1->setCurrentItem(TreeView1->topLevelItem(0));
  if (!quiescing_) RefreshTimer->start();
}

// The state image of a list node: a check box the user cannot click; only a
// double click toggles it.
void MainWindow::SetCheckedState(QTreeWidgetItem* node, bool checked) {
  node->setFlags(node->flags() & ~Qt::ItemIsUserCheckable);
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

void MainWindow::TreeView1Change(QTreeWidgetItem* node) {
  ListData* l = ListOf(node);
  if (!l) return;
  if (TTickerRecord* t = TickerOf(node)) {
    PanelDetails->setCurrentWidget(PanelTicker);
    TickerText->setText(QString::fromUtf8(FixedText(t->Ticker).data(), FixedText(t->Ticker).size()));
    TickerInfoText->setText(QString::fromUtf8(FixedText(t->Info).data(), FixedText(t->Info).size()));
    TickerLastText->setText(LastPriceText(t->Last));
    return;
  }
  PanelDetails->setCurrentWidget(PanelList);
  const TListRecord& r = l->Record;
  ListSourceText->setText(QString::fromStdString(l->source));
  ListPlatformText->setText(QString::fromStdString(l->platform));
  // An unknown time frame shows nothing rather than the previous list's.
  ListTimeFrameText->setText(TimeFrameDisplayName(r.TimeFrame));
  ListDirText->setText(QString::fromStdString(l->dir));
  ListFormatText->setText(QString::fromStdString(l->format));
  ListTickersText->setText(QString::number(static_cast<std::uint32_t>(r.TickerCount)));
}

void MainWindow::TreeView1DblClick() {
  QTreeWidgetItem* node = TreeView1->currentItem();
  ListData* l = ListOf(node);
  if (!l || node->parent()) return;
  const bool checked = l->Record.Checked == 0;
  l->Record.Checked = checked ? 1 : 0;
  l->CheckedFlag = checked;
  SetCheckedState(node, checked);
  IniFile ini = OpenSettingsFile();
  ini.WriteBool(l->name, "checked", checked);
  SaveSettingsFile(ini, this);
}

void MainWindow::ShowWaitPanel(bool on) {
  if (!on) {
    Panel6->hide();
    return;
  }
  Panel6->move((centralWidget()->width() - Panel6->width()) / 2,
               (centralWidget()->height() - Panel6->height()) / 2);
  Panel6->show();
  Panel6->raise();
  Panel6->repaint();
}

void MainWindow::ReloadListsWithWaitPanel() {
  Quiesce();
  ShowWaitPanel(true);
  LoadLists();
  ShowWaitPanel(false);
}

void MainWindow::BitBtn03Click() {
  QTreeWidgetItem* node = TreeView1->currentItem();
  if (node && node->parent()) node = node->parent();
  ListData* l = ListOf(node);
  if (!l) return;
  if (UpdateRunning()) ShowMessage(this, 100, MsgKind::Info);
  if (ShowMessage(this, 103, MsgKind::Question, QString::fromStdString(l->name) + " ?") == MsgYes) {
    const std::string name = l->name;
    Quiesce();
    IniFile ini = OpenSettingsFile();
    DeleteListFromIni(ini, name);
    if (SaveSettingsFile(ini, this)) ReloadListsWithWaitPanel();
  }
  TreeView1->setFocus();
}

void MainWindow::BitBtn13Click() {
  QTreeWidgetItem* node = TreeView1->currentItem();
  ListData* l = ListOf(node);
  TTickerRecord* t = TickerOf(node);
  if (!l || !t) return;
  if (UpdateRunning()) ShowMessage(this, 100, MsgKind::Info);
  if (ShowMessage(this, 105, MsgKind::Question) == MsgYes) {
    // No update thread may write this ticker after its data are deleted.
    Quiesce();
    const std::string ticker(FixedText(t->Ticker));
    PluginCalls(Plugins()).Delete(l->Record.FormatIndex, l->dir, ticker);
    IniFile ini = OpenSettingsFile();
    DeleteTickerFromIni(ini, l->name, ticker);
    if (SaveSettingsFile(ini, this)) ReloadListsWithWaitPanel();
  }
  TreeView1->setFocus();
}

// FormClose: the window's place is kept for the next start, except after a
// silent start, whose window was never shown.
void MainWindow::closeEvent(QCloseEvent* event) {
  if (quiescing_) {  // closes once the workers rest
    pendingClose_ = true;
    event->ignore();
    return;
  }
  // A period download counts as a run in progress: it writes data files too.
  if ((UpdateRunning() || DownloadRunning()) && ShowMessage(this, 136, MsgKind::Question) != MsgYes) {
    event->ignore();
    return;
  }
  // No data file is left half written: every worker comes to rest first.
  Quiesce();
  StopDownloadAndWait();  // the period download, too, ends before the program
  if (!StartedSilent) {
    IniFile ini = OpenSettingsFile();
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
  if (Settings.hide_in_tray && CTrayIcon1) {
    CTrayIcon1->show();
    hide();
    return;
  }
  showMinimized();
}

void MainWindow::CTrayIcon1Restore() {
  showNormal();
  raise();
  activateWindow();
  if (CTrayIcon1) CTrayIcon1->hide();
}

// The application's minimise handler: into the tray when asked and possible.
void MainWindow::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange && isMinimized() && Settings.hide_in_tray &&
      CTrayIcon1) {
    CTrayIcon1->show();
    QTimer::singleShot(0, this, [this] { hide(); });
  }
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  TreeView1->viewport()->update();
}
