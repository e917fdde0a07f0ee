#include "FrmMain.h"

#include <QApplication>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <clocale>

#include "Common.h"
#include "PluginHost.h"
#include "Settings.h"
#include "ini_file.h"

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

// A details panel: a group " Доступные функции " of four buttons.
QWidget* MakeFunctionsPanel(QPushButton* (&buttons)[4], const QString (&captions)[4]) {
  auto* panel = new QWidget;
  auto* outer = new QVBoxLayout(panel);
  auto* group = new QGroupBox(" Доступные функции ");
  auto* box = new QVBoxLayout(group);
  for (int i = 0; i < 4; ++i) buttons[i] = AddPanelButton(box, captions[i]);
  outer->addStretch(1);
  outer->addWidget(group);
  return panel;
}

}  // namespace

TFormMain::TFormMain(QWidget* parent) : QMainWindow(parent) {
  // 1. The form and its controls.
  CreateForm();
  // 2. The settings file, read whole into memory.
  IniFile ini(SettingsPath);
  // 3. Numbers are read and written with '.' from here on, whatever the
  //    user's regional settings (before any worker or plug-in call).
  std::setlocale(LC_NUMERIC, "C");
  // 4. Message texts: the language file was chosen by start-up (app_lang).
  // 5. Program settings and the window's place.
  Settings.app_lang = ReadAppLang(ini);
  // 6.-7. The schedule and the automatic-update button.
  // 8. The progress bar inside the status bar, hidden.
  ProgressBar1 = new QProgressBar(StatusBar1);
  ProgressBar1->setTextVisible(false);
  StatusBar1->addWidget(ProgressBar1, 1);
  ProgressBar1->hide();
  // 9. Plug-ins, then the lists.
  LoadSourcePlugins();
  LoadFormatPlugins();
  // 10. Later reloads of the lists show their progress on the wait panel.
  StatusLabel = Panel6Status;
  // 11.-12. The tray and autostart.
  // 13. The settings file is released without writing anything back.
}

TFormMain::~TFormMain() {
  if (StatusLabel == Panel6Status) StatusLabel = nullptr;
}

void TFormMain::CreateForm() {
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
  for (QToolButton* b : {ToolButton1, ToolButton2, ToolButton5, ToolButton8, ToolButton4,
                         ToolButton6, ToolButton16})
    b->setEnabled(false);

  auto* central = new QWidget;
  auto* row = new QHBoxLayout(central);
  TreeView1 = new QTreeWidget;
  TreeView1->setHeaderHidden(true);
  TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  QFont treeFont("Tahoma");
  treeFont.setPointSize(7);
  TreeView1->setFont(treeFont);
  row->addWidget(TreeView1, 1);

  PanelDetails = new QStackedWidget;
  PanelDetails->setFixedWidth(298);
  QPushButton* listButtons[4];
  QPushButton* tickerButtons[4];
  PanelList = MakeFunctionsPanel(listButtons, {"Обновить", "Cвойства", "Удалить список",
                                               "Скачать данные за период"});
  PanelTicker = MakeFunctionsPanel(tickerButtons, {"Редактор данных", "Переименовать",
                                                   "Удалить тикер", "Скачать данные за период"});
  BitBtn01 = listButtons[0];
  BitBtn02 = listButtons[1];
  BitBtn03 = listButtons[2];
  BitBtn04 = listButtons[3];
  BitBtn12 = tickerButtons[0];
  BitBtn11 = tickerButtons[1];
  BitBtn13 = tickerButtons[2];
  BitBtn14 = tickerButtons[3];
  for (QPushButton* b : {BitBtn01, BitBtn02, BitBtn03, BitBtn04, BitBtn11, BitBtn12, BitBtn13,
                         BitBtn14})
    b->setEnabled(false);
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

  StatusBar1 = statusBar();
  StatusMode = new QLabel("Manual update");
  StatusClock = new QLabel;
  StatusBar1->addPermanentWidget(StatusMode);
  StatusBar1->addPermanentWidget(StatusClock);
}

void TFormMain::LoadSourcePlugins() {
  Plugins().LoadSourcePlugins(ProgramDir,
                              [](const std::string& s) { ShowStatus(QString::fromStdString(s)); });
}

void TFormMain::LoadFormatPlugins() {
  Plugins().LoadFormatPlugins(
      ProgramDir, [](const std::string& s) { ShowStatus(QString::fromStdString(s)); },
      [this](int, const std::string& module) { ImageListFormat.append(FormatIcon(module)); });
}

// The icon of a format plug-in travels with it as "<module stem>.png" beside
// the module file; without one the list-without-format image stands in, so
// that image indexes stay equal to format indexes.
QIcon TFormMain::FormatIcon(const std::string& modulePath) const {
  QFileInfo module(QString::fromStdString(modulePath));
  QString png = module.absolutePath() + "/" + module.completeBaseName() + ".png";
  if (QFileInfo::exists(png)) {
    QIcon icon(png);
    if (!icon.isNull() && !icon.availableSizes().isEmpty()) return icon;
  }
  return TreeImages.value(2);
}
