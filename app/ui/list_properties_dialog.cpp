#include "list_properties_dialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "dialog_support.h"
#include "ticker_dialogs.h"
#include "main_window.h"
#include "plugin_calls.h"
#include "plugin_host.h"
#include "settings.h"
#include "comma_text.h"
#include "ini_file.h"
#include "messages.h"

namespace {

void AddBound(QComboBox* box, const QString& text, int index) {
  box->addItem(text);
  box->setItemData(box->count() - 1, text, ListPropertiesDialog::WrittenRole);
  box->setItemData(box->count() - 1, index, ListPropertiesDialog::BoundRole);
}

void AddKept(QComboBox* box, const std::string& stored, const char* mark) {
  const QString text = QString::fromStdString(stored);
  box->addItem(text + mark);
  box->setItemData(box->count() - 1, text, ListPropertiesDialog::WrittenRole);
  box->setItemData(box->count() - 1, -1, ListPropertiesDialog::BoundRole);
}

QString Written(const QComboBox* box) {
  return box->currentIndex() < 0 ? QString() : box->currentData(ListPropertiesDialog::WrittenRole).toString();
}

int Bound(const QComboBox* box) {
  return box->currentIndex() < 0 ? -1 : box->currentData(ListPropertiesDialog::BoundRole).toInt();
}

int FindWritten(const QComboBox* box, const std::string& text) {
  return box->findData(QString::fromStdString(text), ListPropertiesDialog::WrittenRole, Qt::MatchExactly);
}

void SelectFirst(QComboBox* box) { box->setCurrentIndex(box->count() > 0 ? 0 : -1); }

std::string AsciiUpper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}


}  // namespace

ListPropertiesDialog::ListPropertiesDialog(MainWindow* owner, const PluginHost& host)
    : QDialog(owner), owner_(owner), host_(host) {
  CreateForm();
}

void ListPropertiesDialog::CreateForm() {
  Pages = new QStackedWidget;
  auto* outer = new QVBoxLayout(this);
  outer->addWidget(Pages);
  Panel0 = CreatePage1();
  Panel1 = CreatePage2();
  Pages->addWidget(Panel0);
  Pages->addWidget(Panel1);
  auto on = [this](QPushButton* b, void (ListPropertiesDialog::*handler)()) {
    QObject::connect(b, &QPushButton::clicked, this, [this, handler] { (this->*handler)(); });
  };
  on(Button1, &ListPropertiesDialog::Button1Click);
  on(Button5, &ListPropertiesDialog::Button5Click);
  on(Button2, &ListPropertiesDialog::Button2Click);
  on(Button13, &ListPropertiesDialog::Button13Click);
  on(Button15, &ListPropertiesDialog::Button15Click);
  on(Button16, &ListPropertiesDialog::Button16Click);
  on(Button17, &ListPropertiesDialog::Button17Click);
  on(Button18, &ListPropertiesDialog::Button18Click);
  on(Button4, &ListPropertiesDialog::Button4Click);
  on(Button11, &ListPropertiesDialog::Button11Click);
  QObject::connect(Button3, &QPushButton::clicked, this, &QDialog::reject);
  QObject::connect(Button9, &QPushButton::clicked, this, &QDialog::reject);
  // Only the user's choice runs the handlers; Execute runs them itself.
  QObject::connect(ComboBox1, &QComboBox::activated, this, [this] { ComboBox1Change(); });
  QObject::connect(ComboBox3, &QComboBox::activated, this, [this] { ComboBox3Change(); });
}

QWidget* ListPropertiesDialog::CreatePage1() {
  auto* page = new QWidget;
  auto* grid = new QGridLayout(page);
  Edit3 = new QLineEdit;
  Edit1 = new QLineEdit;
  Edit1->setReadOnly(true);
  Button1 = new QPushButton("...");
  ComboBox3 = new QComboBox;
  Button5 = new QPushButton("Настройка");
  Label7 = new QLabel("При изменении пути к данным может потребоваться повторная настройка формата");
  Label7->setEnabled(false);
  Label7->setWordWrap(true);
  grid->addWidget(new QLabel("Название списка:"), 0, 0, 1, 2);
  grid->addWidget(Edit3, 1, 0, 1, 2);
  grid->addWidget(new QLabel("Путь к данным:"), 2, 0, 1, 2);
  grid->addWidget(Edit1, 3, 0);
  grid->addWidget(Button1, 3, 1);
  grid->addWidget(new QLabel("Формат:"), 4, 0, 1, 2);
  grid->addWidget(ComboBox3, 5, 0);
  grid->addWidget(Button5, 5, 1);
  grid->addWidget(Label7, 6, 0, 1, 2);
  auto* group = new QGroupBox("Источник для обновления данных");
  auto* source = new QVBoxLayout(group);
  ComboBox1 = new QComboBox;
  ComboBox4 = new QComboBox;
  ComboBox2 = new QComboBox;
  for (auto [label, box] : {std::pair{"Источник:", ComboBox1}, std::pair{"Раздел:", ComboBox4},
                            std::pair{"Таймфрейм:", ComboBox2}}) {
    source->addWidget(new QLabel(label));
    source->addWidget(box);
  }
  grid->addWidget(group, 7, 0, 1, 2);
  Button2 = new QPushButton(">>");
  Button3 = new QPushButton("Отмена");
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  row->addWidget(Button2);
  row->addWidget(Button3);
  grid->addLayout(row, 8, 0, 1, 2);
  return page;
}

QWidget* ListPropertiesDialog::CreatePage2() {
  auto* page = new QWidget;
  auto* grid = new QGridLayout(page);
  ListBox2 = NameList();
  ListBox3 = NameList();
  auto* moves = new QVBoxLayout;
  Button15 = new QPushButton(">");
  Button16 = new QPushButton(">>");
  Button17 = new QPushButton("<");
  Button18 = new QPushButton("<<");
  Button4 = new QPushButton("M");
  moves->addStretch(1);
  for (QPushButton* b : {Button15, Button16, Button17, Button18, Button4}) moves->addWidget(b);
  moves->addStretch(1);
  grid->addWidget(ListBox2, 0, 0);
  grid->addLayout(moves, 0, 1);
  grid->addWidget(ListBox3, 0, 2);
  Button13 = new QPushButton("<<");
  Button11 = new QPushButton(MessageText(126));
  Button9 = new QPushButton("Отмена");
  auto* row = new QHBoxLayout;
  row->addWidget(Button13);
  row->addStretch(1);
  row->addWidget(Button11);
  row->addWidget(Button9);
  grid->addLayout(row, 1, 0, 1, 3);
  return page;
}

bool ListPropertiesDialog::Execute(int mode, QTreeWidgetItem* node) {
  if (!Prepare(mode, node)) return false;
  const bool confirmed = ExecModal(*this) == QDialog::Accepted;
  Finish();
  return confirmed;
}

void ListPropertiesDialog::FillPluginBoxes() {
  ComboBox1->clear();
  ComboBox3->clear();
  // The names are read by value: the records are packed.
  for (int i = 0; i < host_.SourceCount(); ++i) {
    const char* name = host_.SourceInfo(i)->Name;
    AddBound(ComboBox1, QString::fromUtf8(name), i);
  }
  for (int i = 0; i < host_.FormatCount(); ++i) {
    const char* name = host_.FormatInfo(i)->Name;
    AddBound(ComboBox3, QString::fromUtf8(name), i);
  }
}

bool ListPropertiesDialog::Prepare(int mode, QTreeWidgetItem* node) {
  if (host_.SourceCount() == 0) return ShowMessage(owner_, 123, MsgKind::Error), false;
  if (host_.FormatCount() == 0) return ShowMessage(owner_, 124, MsgKind::Error), false;
  FMode = mode;
  FListRecord = mode == EditMode ? owner_->ListOf(node) : nullptr;
  if (mode == EditMode && !FListRecord) return false;
  FillPluginBoxes();
  ListBox2->clear();
  ListBox3->clear();
  if (mode == AddMode) {
    setWindowTitle(MessageText(127));
    Button11->setText(MessageText(126));
    Edit3->clear();
    SelectFirst(ComboBox1);
    ComboBox1Change();
    SelectFirst(ComboBox3);
    ComboBox3Change();
    Edit1->setText(QString::fromStdString(OpenSettingsFile().ReadString("mru", "dir_grp_set", "")));
  } else {
    const ListData& l = *FListRecord;
    const QString name = QString::fromStdString(l.name);
    setWindowTitle(MessageText(128) + name);
    Button11->setText(MessageText(129));
    Edit3->setText(name);
    storedTimeFrame_ = OpenSettingsFile().ReadString(l.name, "time_frame", "");
    SelectStored(ComboBox1, l.Record.SourceIndex, l.source, kNotLoaded);
    ComboBox1Change();
    const bool boundPlatform = Bound(ComboBox1) >= 0 && l.Record.PlatformIndex != kNoIndex;
    ComboBox4->setCurrentIndex(boundPlatform ? l.Record.PlatformIndex : FindWritten(ComboBox4, l.platform));
    ComboBox2->setCurrentIndex(FindWritten(ComboBox2, storedTimeFrame_));
    Edit1->setText(QString::fromStdString(l.dir));
    SelectStored(ComboBox3, l.Record.FormatIndex, l.format, kNotLoaded);
    ComboBox3Change();
  }
  Pages->setCurrentWidget(Panel0);
  return true;
}

void ListPropertiesDialog::Finish() {
  if (FMode != AddMode) return;
  IniFile ini = OpenSettingsFile();
  ini.WriteString("mru", "dir_grp_set", Edit1->text().toStdString());
  SaveSettingsFile(ini, this);
}

// A stored plug-in name that names nothing bound this run is kept as an item
// of its own, so that saving the list does not erase it.
void ListPropertiesDialog::SelectStored(QComboBox* box, int boundIndex, const std::string& stored,
                                const char* mark) {
  if (boundIndex != kNoIndex && boundIndex < box->count()) {
    box->setCurrentIndex(boundIndex);
  } else if (stored.empty()) {
    box->setCurrentIndex(-1);
  } else {
    AddKept(box, stored, mark);
    box->setCurrentIndex(box->count() - 1);
  }
}

bool ListPropertiesDialog::ListsOwnSourceSelected() const {
  const int source = Bound(ComboBox1);
  return source >= 0 ? source == FListRecord->Record.SourceIndex : ComboBox1->currentIndex() >= 0;
}

// The edited list's platform and time frame, when its source does not offer
// them (or is not loaded), stay choosable as they were stored.
void ListPropertiesDialog::KeepStoredEntries() {
  const ListData& l = *FListRecord;
  const char* mark = Bound(ComboBox1) >= 0 ? kNotOffered : kNotLoaded;
  const bool platformBound = Bound(ComboBox1) >= 0 && l.Record.PlatformIndex != kNoIndex;
  if (!l.platform.empty() && !platformBound) AddKept(ComboBox4, l.platform, mark);
  if (!storedTimeFrame_.empty() && FindWritten(ComboBox2, storedTimeFrame_) < 0)
    AddKept(ComboBox2, storedTimeFrame_, mark);
}

void ListPropertiesDialog::Button1Click() {
  const QString folder = ChooseFolder(this, MessageText(130), Edit1->text());
  if (!folder.isEmpty()) Edit1->setText(folder);
}

int ListPropertiesDialog::SelectedSource() const { return Bound(ComboBox1); }
int ListPropertiesDialog::SelectedFormat() const { return Bound(ComboBox3); }

void ListPropertiesDialog::ComboBox1Change() {
  ComboBox4->clear();
  ComboBox2->clear();
  if (const TSourceInfo* s = host_.SourceInfo(SelectedSource())) {
    char** platforms = s->Platforms;
    const std::uint8_t* frames = s->TimeFrames;
    for (int i = 0; i < s->PlatformCount; ++i) AddBound(ComboBox4, QString::fromUtf8(platforms[i]), i);
    for (int i = 0; i < s->TimeFrameCount; ++i) {
      const int code = frames[i];
      if (code >= 1 && code <= kTimeFrameMax) AddBound(ComboBox2, TimeFrameText(code), code);
    }
  }
  if (FMode == EditMode && FListRecord && ListsOwnSourceSelected()) KeepStoredEntries();
  SelectFirst(ComboBox4);
  SelectFirst(ComboBox2);
}

void ListPropertiesDialog::ComboBox3Change() {
  const TFormatInfo* f = host_.FormatInfo(SelectedFormat());
  Button5->setEnabled(f && f->HasOptions != 0);
}

void ListPropertiesDialog::Button5Click() {
  if (Edit1->text().isEmpty()) {
    ShowMessage(this, 132, MsgKind::Info);
    return;
  }
  if (SelectedFormat() < 0) return;
  PluginCalls(host_).FormatOptions(SelectedFormat(), Edit1->text().toStdString());
}

bool ListPropertiesDialog::NameAccepted(const std::string& name) {
  if (name.empty() || Edit1->text().isEmpty()) return ShowMessage(this, 133, MsgKind::Info), false;
  // The file's two fixed sections, and names the file could not hold.
  const std::string upper = AsciiUpper(name);
  if (upper == "MAIN" || upper == "MRU" || !AcceptableName(name))
    return ShowMessage(this, 134, MsgKind::Info), false;
  if (!AcceptableName(Edit1->text().toStdString()))
    return ShowMessageText(this, kFolderTooLongText, MsgKind::Info), false;
  const bool ownName = FMode == EditMode && name == FListRecord->name;
  const QString wanted = QString::fromStdString(name);
  for (const std::string& entry : CommaTextSplit(OpenSettingsFile().ReadString("main", "lists", "")))
    if (!ownName && QString::compare(QString::fromStdString(entry), wanted, Qt::CaseInsensitive) == 0)
      return ShowMessage(this, 135, MsgKind::Info), false;
  return true;
}

void ListPropertiesDialog::FillTickerLists() {
  std::vector<std::string> own;
  if (FMode == EditMode) own = CommaTextSplit(OpenSettingsFile().ReadString(FListRecord->name, "tikers", ""));
  for (const std::string& t : own) AddLine(ListBox3, QString::fromStdString(t));
  if (SelectedFormat() < 0) return;
  TickerListPtr listed = PluginCalls(host_).ListTickers(SelectedFormat(), Edit1->text().toStdString());
  for (const std::string& t : TickerNames(listed.get()))
    if (std::find(own.begin(), own.end(), t) == own.end()) AddLine(ListBox2, QString::fromStdString(t));
}

void ListPropertiesDialog::Button2Click() {
  ListBox2->clear();
  ListBox3->clear();
  const std::string name = Edit3->text().trimmed().toStdString();
  if (!NameAccepted(name)) return;
  FillTickerLists();
  Pages->setCurrentWidget(Panel1);
}

void ListPropertiesDialog::Button13Click() { Pages->setCurrentWidget(Panel0); }
void ListPropertiesDialog::Button15Click() { MoveLines(ListBox2, ListBox3, true); }
void ListPropertiesDialog::Button16Click() { MoveLines(ListBox2, ListBox3, false); }
void ListPropertiesDialog::Button17Click() { MoveLines(ListBox3, ListBox2, true); }
void ListPropertiesDialog::Button18Click() { MoveLines(ListBox3, ListBox2, false); }

// A blank symbol, one the file could not hold, or one already in the list
// is not added.
void ListPropertiesDialog::Button4Click() {
  NewTickerDialog* dlg = owner_->NewTikerDlg;
  if (!dlg) return;
  dlg->FSourceIndex = SelectedSource();
  dlg->FPlatform = Written(ComboBox4);
  dlg->FormShow();
  if (ExecModal(*dlg) != QDialog::Accepted) return;
  const QString symbol = dlg->ComboBox1->currentText().trimmed();
  if (symbol.isEmpty() || !AcceptableName(symbol.toStdString()) || Contains(ListBox3, symbol)) return;
  AddLine(ListBox3, symbol);
  for (QListWidgetItem* stored : ListBox2->findItems(symbol, Qt::MatchExactly)) delete stored;
}

void ListPropertiesDialog::Button11Click() {
  const std::string name = Edit3->text().trimmed().toStdString();
  IniFile ini = OpenSettingsFile();
  std::vector<std::string> names = CommaTextSplit(ini.ReadString("main", "lists", ""));
  if (FMode == EditMode) {
    ini.EraseSection(FListRecord->name);
    names.erase(std::remove(names.begin(), names.end(), FListRecord->name), names.end());
  }
  names.push_back(name);
  SortIgnoringCase(names);
  ini.WriteString("main", "lists", CommaTextJoin(names));
  const std::vector<std::string> tickers = Lines(ListBox3);
  ini.WriteString(name, "dir", Edit1->text().toStdString());
  ini.WriteString(name, "source", Written(ComboBox1).toStdString());
  ini.WriteString(name, "platform", Written(ComboBox4).toStdString());
  ini.WriteString(name, "time_frame", Written(ComboBox2).toStdString());
  ini.WriteString(name, "format", Written(ComboBox3).toStdString());
  ini.WriteString(name, "tikers", CommaTextJoin(tickers));
  // A failed save keeps the dialog open with the user's choices.
  if (SaveSettingsFile(ini, this)) accept();
}
