/*
 * Runs the two-page dialog that adds a ticker list or edits one. Execute calls Prepare to fill the
 * boxes from the loaded plug-ins (and, when editing, from the stored list), runs the dialog
 * modally, then calls Finish. Page one takes the name, folder, format and source. OnNext checks
 * them, makes the folder and fills both ticker lists for page two, and OnOk writes the whole list
 * section to the settings file. Each combo item carries the text to write and the plug-in index it
 * is bound to, which is -1 for a stored name kept without a loaded plug-in.
 */
#include "app/ui/list_properties_dialog.h"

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

#include "app/engine/app_context.h"
#include "app/engine/list_sections.h"
#include "app/engine/plugin_calls.h"
#include "app/engine/plugin_host.h"
#include "app/engine/settings.h"
#include "app/ui/list_tree.h"
#include "app/ui/main_window.h"
#include "app/ui/ticker_dialogs.h"
#include "app/ui/update_control.h"
#include "base/comma_text.h"
#include "base/encoding.h"
#include "base/file_io.h"
#include "base/ini_file.h"
#include "base/ui/dialog_support.h"
#include "base/ui/messages.h"
#include "base/ui/window_title.h"

namespace {

// A bound item writes the same text it shows, and its index is the plug-in's position or a time
// frame code.
void AddBound(QComboBox* box, const QString& text, int index) {
  box->addItem(text);
  box->setItemData(box->count() - 1, text, ListPropertiesDialog::WrittenRole);
  box->setItemData(box->count() - 1, index, ListPropertiesDialog::BoundRole);
}

// The mark is appended only to the shown text; the written role keeps the stored name, so saving
// writes it unchanged.
void AddKept(QComboBox* box, const std::string& stored, const char* mark) {
  const QString text = QString::fromStdString(stored);
  box->addItem(text + mark);
  box->setItemData(box->count() - 1, text, ListPropertiesDialog::WrittenRole);
  box->setItemData(box->count() - 1, -1, ListPropertiesDialog::BoundRole);
}

// No selection writes an empty string.
QString Written(const QComboBox* box) {
  return box->currentIndex() < 0 ? QString() : box->currentData(ListPropertiesDialog::WrittenRole).toString();
}

// -1 both for no selection and for a kept item.
int Bound(const QComboBox* box) {
  return box->currentIndex() < 0 ? -1 : box->currentData(ListPropertiesDialog::BoundRole).toInt();
}

// Matches the written role exactly, so a kept item's mark does not matter; -1 when absent, which
// setCurrentIndex takes as no selection.
int FindWritten(const QComboBox* box, const std::string& text) {
  return box->findData(QString::fromStdString(text), ListPropertiesDialog::WrittenRole, Qt::MatchExactly);
}

void SelectFirst(QComboBox* box) { box->setCurrentIndex(box->count() > 0 ? 0 : -1); }

// Only ASCII letters change, so "main" and "Mru" are caught by the comparison in NameAccepted.
std::string AsciiUpper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

}  // namespace

ListPropertiesDialog::ListPropertiesDialog(MainWindow* owner, AppContext& ctx)
    : QDialog(owner), owner_(owner), ctx_(ctx), host_(ctx.plugins) {
  CreateForm();
  KeepTitleWhole(this);  // the title names the list
}

void ListPropertiesDialog::CreateForm() {
  Pages = new QStackedWidget;
  auto* outer = new QVBoxLayout(this);
  outer->addWidget(Pages);
  firstPage = CreatePage1();
  secondPage = CreatePage2();
  Pages->addWidget(firstPage);
  Pages->addWidget(secondPage);
  // Connects a button's click to a member handler taking no arguments.
  auto on = [this](QPushButton* b, void (ListPropertiesDialog::*handler)()) {
    QObject::connect(b, &QPushButton::clicked, this, [this, handler] { (this->*handler)(); });
  };
  on(chooseFolderButton, &ListPropertiesDialog::OnChooseFolder);
  on(formatOptionsButton, &ListPropertiesDialog::OnFormatOptions);
  on(nextButton, &ListPropertiesDialog::OnNext);
  on(backButton, &ListPropertiesDialog::OnBack);
  on(addSelectedButton, &ListPropertiesDialog::OnAddSelected);
  on(addAllButton, &ListPropertiesDialog::OnAddAll);
  on(removeSelectedButton, &ListPropertiesDialog::OnRemoveSelected);
  on(removeAllButton, &ListPropertiesDialog::OnRemoveAll);
  on(newTickerButton, &ListPropertiesDialog::OnNewTicker);
  on(okButton, &ListPropertiesDialog::OnOk);
  QObject::connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
  QObject::connect(cancelButton2, &QPushButton::clicked, this, &QDialog::reject);
  // Only the user's choice runs the handlers; Execute runs them itself.
  QObject::connect(sourceBox, &QComboBox::activated, this, [this] { OnSourceChanged(); });
  QObject::connect(formatBox, &QComboBox::activated, this, [this] { OnFormatChanged(); });
}

QWidget* ListPropertiesDialog::CreatePage1() {
  auto* page = new QWidget;
  auto* grid = new QGridLayout(page);
  nameEdit = new QLineEdit;
  // Picked with "...", or typed: a folder not there yet is made (the first
  // list's folder usually is new).
  folderEdit = new QLineEdit;
  chooseFolderButton = new QPushButton("...");
  formatBox = new QComboBox;
  formatOptionsButton = new QPushButton("Настройка");
  folderNote = new QLabel("При изменении пути к данным может потребоваться повторная настройка формата");
  folderNote->setEnabled(false);
  folderNote->setWordWrap(true);
  grid->addWidget(new QLabel("Название списка:"), 0, 0, 1, 2);
  grid->addWidget(nameEdit, 1, 0, 1, 2);
  grid->addWidget(new QLabel("Путь к данным:"), 2, 0, 1, 2);
  grid->addWidget(folderEdit, 3, 0);
  grid->addWidget(chooseFolderButton, 3, 1);
  grid->addWidget(new QLabel("Формат:"), 4, 0, 1, 2);
  grid->addWidget(formatBox, 5, 0);
  grid->addWidget(formatOptionsButton, 5, 1);
  grid->addWidget(folderNote, 6, 0, 1, 2);
  auto* group = new QGroupBox("Источник для обновления данных");
  auto* source = new QVBoxLayout(group);
  sourceBox = new QComboBox;
  platformBox = new QComboBox;
  timeFrameBox = new QComboBox;
  // Each label is placed above its box inside the source group.
  for (auto [label, box] : {std::pair{"Источник:", sourceBox}, std::pair{"Раздел:", platformBox},
                            std::pair{"Таймфрейм:", timeFrameBox}}) {
    source->addWidget(new QLabel(label));
    source->addWidget(box);
  }
  grid->addWidget(group, 7, 0, 1, 2);
  nextButton = new QPushButton(">>");
  cancelButton = new QPushButton("Отмена");
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  row->addWidget(nextButton);
  row->addWidget(cancelButton);
  grid->addLayout(row, 8, 0, 1, 2);
  return page;
}

QWidget* ListPropertiesDialog::CreatePage2() {
  auto* page = new QWidget;
  auto* grid = new QGridLayout(page);
  storedTickers = NameList();
  listTickers = NameList();
  auto* moves = new QVBoxLayout;
  addSelectedButton = new QPushButton(">");
  addAllButton = new QPushButton(">>");
  removeSelectedButton = new QPushButton("<");
  removeAllButton = new QPushButton("<<");
  newTickerButton = new QPushButton("M");
  moves->addStretch(1);
  for (QPushButton* b :
       {addSelectedButton, addAllButton, removeSelectedButton, removeAllButton, newTickerButton})
    moves->addWidget(b);
  moves->addStretch(1);
  grid->addWidget(storedTickers, 0, 0);
  grid->addLayout(moves, 0, 1);
  grid->addWidget(listTickers, 0, 2);
  backButton = new QPushButton("<<");
  // The caption is set again in Prepare for each mode.
  okButton = new QPushButton(MessageText(kMsgAdd));
  cancelButton2 = new QPushButton("Отмена");
  auto* row = new QHBoxLayout;
  row->addWidget(backButton);
  row->addStretch(1);
  row->addWidget(okButton);
  row->addWidget(cancelButton2);
  grid->addLayout(row, 1, 0, 1, 3);
  return page;
}

bool ListPropertiesDialog::Execute(int mode, QTreeWidgetItem* node) {
  if (!Prepare(mode, node)) return false;
  // Finish runs on cancel too, so an added list's folder is remembered either way.
  const bool confirmed = ExecModal(*this) == QDialog::Accepted;
  Finish();
  return confirmed;
}

void ListPropertiesDialog::FillPluginBoxes() {
  sourceBox->clear();
  formatBox->clear();
  // The names are read by value: the records are packed.
  for (int i = 0; i < host_.SourceCount(); ++i) {
    const char* name = host_.SourceInfo(i)->Name;
    // Item i stores index i, so SelectStored can select a record's plug-in index directly as a
    // row.
    AddBound(sourceBox, QString::fromUtf8(name), i);
  }
  for (int i = 0; i < host_.FormatCount(); ++i) {
    const char* name = host_.FormatInfo(i)->Name;
    AddBound(formatBox, QString::fromUtf8(name), i);
  }
}

bool ListPropertiesDialog::Prepare(int mode, QTreeWidgetItem* node) {
  // The comma operator shows the error and then returns false.
  if (host_.SourceCount() == 0) return ShowMessage(owner_, kMsgNoSourcePlugin, MsgKind::Error), false;
  if (host_.FormatCount() == 0) return ShowMessage(owner_, kMsgNoFormatPlugin, MsgKind::Error), false;
  dialogMode = mode;
  editedList = mode == EditMode ? owner_->tree()->ListOf(node) : nullptr;
  // Edit mode needs a list behind the node; without one the dialog does not open, and no message
  // is shown.
  if (mode == EditMode && !editedList) return false;
  FillPluginBoxes();
  storedTickers->clear();
  listTickers->clear();
  if (mode == AddMode) {
    setWindowTitle(MessageText(kMsgNewListCaption));
    okButton->setText(MessageText(kMsgAdd));
    nameEdit->clear();
    // Selecting in code emits no activated signal, so the handlers are called by hand after each
    // selection.
    SelectFirst(sourceBox);
    OnSourceChanged();
    SelectFirst(formatBox);
    OnFormatChanged();
    folderEdit->setText(QString::fromStdString(ReadMru(ctx_.OpenSettingsFile(), mru_key::kListFolder)));
  } else {
    const ListData& l = *editedList;
    const QString name = QString::fromStdString(l.name);
    setWindowTitle(MessageText(kMsgListPropertiesCaption) + name);
    okButton->setText(MessageText(kMsgSave));
    nameEdit->setText(name);
    // The time frame is read by name from the settings file, since the boxes are matched by
    // written text.
    storedTimeFrame_ = ListSections(ctx_.OpenSettingsFile()).TimeFrame(l.name);
    SelectStored(sourceBox, l.Record.SourceIndex, l.source, kNotLoaded);
    OnSourceChanged();
    // The record's platform index is trusted only when the source is bound; otherwise the platform
    // is found by its text, or left unselected.
    const bool boundPlatform = Bound(sourceBox) >= 0 && l.Record.PlatformIndex != kNoIndex;
    platformBox->setCurrentIndex(boundPlatform ? l.Record.PlatformIndex
                                               : FindWritten(platformBox, l.platform));
    timeFrameBox->setCurrentIndex(FindWritten(timeFrameBox, storedTimeFrame_));
    folderEdit->setText(QString::fromStdString(l.dir));
    // The format is restored last because OnFormatChanged reads the selected format.
    SelectStored(formatBox, l.Record.FormatIndex, l.format, kNotLoaded);
    OnFormatChanged();
  }
  // Every opening starts on the first page.
  Pages->setCurrentWidget(firstPage);
  return true;
}

void ListPropertiesDialog::Finish() {
  // Only an added list's folder is written to the MRU.
  if (dialogMode != AddMode) return;
  const std::string folder = folderEdit->text().toStdString();
  WrittenOrTold(ctx_.ChangeSettingsFile([&](IniFile& ini) { WriteMru(ini, mru_key::kListFolder, folder); }),
                this);
}

// A stored plug-in name that names nothing bound this run is kept as an item
// of its own, so that saving the list does not erase it.
void ListPropertiesDialog::SelectStored(QComboBox* box, int boundIndex, const std::string& stored,
                                        const char* mark) {
  // An index within the box's count selects that row. kNoIndex, or an index past the loaded
  // plug-ins, falls back to the stored name: a record format index of 3 with two formats loaded
  // adds a kept item.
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
  const int source = Bound(sourceBox);
  // A bound source counts as the list's own when it matches the record's index. A kept item counts
  // whenever something is selected, since only the stored name produces it.
  return source >= 0 ? source == editedList->Record.SourceIndex : sourceBox->currentIndex() >= 0;
}

// The edited list's platform and time frame, when its source does not offer
// them (or is not loaded), stay choosable as they were stored.
void ListPropertiesDialog::KeepStoredEntries() {
  const ListData& l = *editedList;
  // kNotOffered when the source is loaded but lacks the entry; kNotLoaded when the source itself
  // is only a kept name.
  const char* mark = Bound(sourceBox) >= 0 ? kNotOffered : kNotLoaded;
  const bool platformBound = Bound(sourceBox) >= 0 && l.Record.PlatformIndex != kNoIndex;
  if (!l.platform.empty() && !platformBound) AddKept(platformBox, l.platform, mark);
  // The time frame is kept only when no offered item writes the same text.
  if (!storedTimeFrame_.empty() && FindWritten(timeFrameBox, storedTimeFrame_) < 0)
    AddKept(timeFrameBox, storedTimeFrame_, mark);
}

bool ListPropertiesDialog::MakeDataFolder() {
  const QString folder = folderEdit->text().trimmed();
  // The trimmed text is written back, so later reads of the field see the same path.
  folderEdit->setText(folder);
  std::string error;
  if (MakeFolder(folder.toStdString(), &error)) return true;
  ShowMessageText(this, "Не удалось создать каталог данных:\n" + QString::fromStdString(error),
                  MsgKind::Error);
  return false;
}

void ListPropertiesDialog::OnChooseFolder() {
  const QString folder = ChooseFolder(this, MessageText(kMsgChooseDataFolder), folderEdit->text());
  // An empty result means the choice was cancelled, and the field keeps its text.
  if (!folder.isEmpty()) folderEdit->setText(folder);
}

int ListPropertiesDialog::SelectedSource() const { return Bound(sourceBox); }
int ListPropertiesDialog::SelectedFormat() const { return Bound(formatBox); }

void ListPropertiesDialog::OnSourceChanged() {
  platformBox->clear();
  timeFrameBox->clear();
  if (const TSourceInfo* s = host_.SourceInfo(SelectedSource())) {
    char** platforms = s->Platforms;
    const std::uint8_t* frames = s->TimeFrames;
    // Platforms are bound by position in the source's list.
    for (int i = 0; i < s->PlatformCount; ++i) AddBound(platformBox, QString::fromUtf8(platforms[i]), i);
    for (int i = 0; i < s->TimeFrameCount; ++i) {
      const int code = frames[i];
      // Codes outside 1..kTimeFrameMax are skipped, and the bound role holds the code itself
      // rather than the row.
      if (code >= 1 && code <= kTimeFrameMax) AddBound(timeFrameBox, TimeFrameText(code), code);
    }
  }
  // Stored entries are added only while the list's own source is selected, and the first row is
  // then selected; Prepare overrides that selection afterwards.
  if (dialogMode == EditMode && editedList && ListsOwnSourceSelected()) KeepStoredEntries();
  SelectFirst(platformBox);
  SelectFirst(timeFrameBox);
}

void ListPropertiesDialog::OnFormatChanged() {
  const TFormatInfo* f = host_.FormatInfo(SelectedFormat());
  // Options can be set only for a format that reports having them.
  formatOptionsButton->setEnabled(f && f->HasOptions != 0);
}

void ListPropertiesDialog::OnFormatOptions() {
  if (folderEdit->text().trimmed().isEmpty()) {
    ShowMessage(this, kMsgDataFolderFirst, MsgKind::Info);
    return;
  }
  // The folder is made first, so the format's options are set for a folder that exists.
  if (SelectedFormat() < 0 || !MakeDataFolder()) return;
  PluginCalls(host_).FormatOptions(SelectedFormat(), folderEdit->text().toStdString());
}

bool ListPropertiesDialog::NameAccepted(const std::string& name) {
  if (name.empty() || folderEdit->text().trimmed().isEmpty())
    return ShowMessage(this, kMsgFieldsMissing, MsgKind::Info), false;
  // The file's two fixed sections, and names the file could not hold.
  const std::string upper = AsciiUpper(name);
  if (upper == "MAIN" || upper == "MRU" || !AcceptableName(name))
    return ShowMessage(this, kMsgBadListName, MsgKind::Info), false;
  if (!AcceptableName(folderEdit->text().toStdString()))
    return ShowMessageText(this, kFolderTooLongText, MsgKind::Info), false;
  // The edited list may keep its exact name; changing only its case is refused, because ownName
  // needs exact equality.
  const bool ownName = dialogMode == EditMode && name == editedList->name;
  for (const std::string& entry : ListSections(ctx_.OpenSettingsFile()).Names())
    if (!ownName && SameTextCi(entry, name))
      return ShowMessage(this, kMsgListNameTaken, MsgKind::Info), false;
  return true;
}

void ListPropertiesDialog::FillTickerLists() {
  std::vector<std::string> own;
  // In edit mode the list's stored tickers fill the right-hand list.
  if (dialogMode == EditMode) own = ListSections(ctx_.OpenSettingsFile()).Tickers(editedList->name);
  for (const std::string& t : own) AddLine(listTickers, QString::fromStdString(t));
  if (SelectedFormat() < 0) return;
  // Tickers the format finds in the folder, less the list's own, fill the left-hand list.
  TickerListPtr listed = PluginCalls(host_).ListTickers(SelectedFormat(), folderEdit->text().toStdString());
  for (const std::string& t : TickerNames(listed.get()))
    if (std::find(own.begin(), own.end(), t) == own.end()) AddLine(storedTickers, QString::fromStdString(t));
}

void ListPropertiesDialog::OnNext() {
  // Both lists are cleared first, so going back and forward again does not repeat entries.
  storedTickers->clear();
  listTickers->clear();
  const std::string name = nameEdit->text().trimmed().toStdString();
  if (!NameAccepted(name) || !MakeDataFolder()) return;
  FillTickerLists();
  Pages->setCurrentWidget(secondPage);
}

void ListPropertiesDialog::OnBack() { Pages->setCurrentWidget(firstPage); }
// true moves only the selected lines, false moves all of them.
void ListPropertiesDialog::OnAddSelected() { MoveLines(storedTickers, listTickers, true); }
void ListPropertiesDialog::OnAddAll() { MoveLines(storedTickers, listTickers, false); }
void ListPropertiesDialog::OnRemoveSelected() { MoveLines(listTickers, storedTickers, true); }
void ListPropertiesDialog::OnRemoveAll() { MoveLines(listTickers, storedTickers, false); }

// A blank symbol, one the file could not hold, or one already in the list
// is not added.
void ListPropertiesDialog::OnNewTicker() {
  NewTickerDialog* dlg = owner_->newTickerDialog();
  if (!dlg) return;
  // The new-ticker dialog offers symbols for the source and platform chosen on page one.
  dlg->sourceIndex = SelectedSource();
  dlg->platform = Written(platformBox);
  dlg->FillFromSource();
  if (ExecModal(*dlg) != QDialog::Accepted) return;
  const QString symbol = dlg->symbolBox->currentText().trimmed();
  // These three cases return silently.
  if (symbol.isEmpty() || !AcceptableName(symbol.toStdString()) || Contains(listTickers, symbol)) return;
  const std::string sharing = SharingDataFile(Lines(listTickers), symbol.toStdString());
  // A symbol that would share a data file with one already in the list is refused with a message.
  if (!sharing.empty())
    return void(ShowMessageText(this, SharedDataFileText(symbol.toStdString(), sharing), MsgKind::Info));
  AddLine(listTickers, symbol);
  // Removing the symbol from the left-hand list keeps it from standing in both lists.
  for (QListWidgetItem* stored : storedTickers->findItems(symbol, Qt::MatchExactly)) delete stored;
}

void ListPropertiesDialog::OnOk() {
  const std::vector<std::string> tickers = Lines(listTickers);
  // Stored tickers moved over may share a data file with the list's own.
  const auto [one, other] = FirstSharingDataFile(tickers);
  if (!one.empty()) return void(ShowMessageText(this, SharedDataFileText(one, other), MsgKind::Info));
  const std::string name = nameEdit->text().trimmed().toStdString();
  const ListSection list{name,
                         folderEdit->text().toStdString(),
                         Written(sourceBox).toStdString(),
                         Written(platformBox).toStdString(),
                         Written(timeFrameBox).toStdString(),
                         Written(formatBox).toStdString(),
                         tickers};
  // Empty for an added list; when editing, Put replaces the edited list's section, which may go by
  // its old name.
  const std::string replacing = dialogMode == EditMode ? editedList->name : std::string();
  // A failed save keeps the dialog open with the user's choices.
  if (WrittenOrTold(ctx_.ChangeSettingsFile([&](IniFile& ini) { ListSections(ini).Put(list, replacing); }),
                    this))
    accept();
}
