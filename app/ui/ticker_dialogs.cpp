/*
 * Two small tool dialogs for the tickers of a list. RenameTickerDialog reads the list and ticker
 * of a tree node in Prepare, runs modally and checks the typed symbol in OnOk. Rename then stops
 * the update threads, has the format plug-in move the data and checks the move against the store.
 * Only then does it rewrite the settings file, the ticker record, the node text and the list
 * worker's symbol. NewTickerDialog offers an editable combo box filled with the source plug-in's
 * ticker names, and an event filter closes it on Enter or Esc.
 */
#include "app/ui/ticker_dialogs.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidgetItem>
#include <QVBoxLayout>
#include <algorithm>

#include "app/engine/app_context.h"
#include "app/engine/list_sections.h"
#include "app/engine/list_update_worker.h"
#include "app/engine/plugin_calls.h"
#include "app/engine/plugin_host.h"
#include "app/engine/settings.h"
#include "app/ui/list_tree.h"
#include "app/ui/main_window.h"
#include "app/ui/update_control.h"
#include "base/comma_text.h"
#include "base/ini_file.h"
#include "base/ui/dialog_support.h"
#include "base/ui/messages.h"
#include "base/ui/window_title.h"

RenameTickerDialog::RenameTickerDialog(MainWindow* owner, AppContext& ctx)
    : QDialog(owner, Qt::Tool), owner_(owner), ctx_(ctx), host_(ctx.plugins) {
  setWindowTitle("Укажите имя");
  symbolEdit = new QLineEdit;
  okButton = new QPushButton("OK");
  cancelButton = new QPushButton("Отмена");
  okButton->setDefault(true);  // Enter
  auto* box = new QVBoxLayout(this);
  box->addWidget(symbolEdit);
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  row->addWidget(okButton);
  row->addWidget(cancelButton);
  box->addLayout(row);
  QObject::connect(okButton, &QPushButton::clicked, this, [this] { OnOk(); });
  QObject::connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
  KeepTitleWhole(this);
}

bool RenameTickerDialog::Execute(QTreeWidgetItem* node) {
  // Short-circuits: a node without a list or ticker opens nothing, a cancel renames nothing, and
  // an unchanged symbol makes Rename return false.
  return Prepare(node) && ExecModal(*this) == QDialog::Accepted && Rename();
}

bool RenameTickerDialog::Prepare(QTreeWidgetItem* node) {
  node_ = node;
  list_ = owner_->tree()->ListOf(node);
  ticker_ = owner_->tree()->TickerOf(node);
  if (!list_ || !ticker_) return false;
  old_ = std::string(FixedText(ticker_->Ticker));
  new_ = old_;
  symbolEdit->setText(QString::fromStdString(old_));
  symbolEdit->selectAll();
  symbolEdit->setFocus();
  return true;
}

// Another ticker of the list, or stored data under the symbol: a rename would
// overwrite them.
bool RenameTickerDialog::SymbolTaken(const std::string& symbol) const {
  const bool inList = std::any_of(list_->Tickers.begin(), list_->Tickers.end(),
                                  [&](const TTickerRecord& t) { return FixedText(t.Ticker) == symbol; });
  // A nonzero first value from the format plug-in's Info means data are already stored under the
  // symbol.
  return inList || PluginCalls(host_).Info(list_->Record.FormatIndex, list_->dir, symbol).first != 0;
}

void RenameTickerDialog::OnOk() {
  // A symbol that is unchanged after trimming is accepted without checks, and Rename then does
  // nothing.
  new_ = symbolEdit->text().trimmed().toStdString();
  if (new_ != old_) {
    // Each refusal shows its message and returns without accept, so the dialog stays open with the
    // typed text.
    if (new_.empty()) return void(ShowMessage(this, kMsgFieldsMissing, MsgKind::Info));
    if (!AcceptableName(new_)) return void(ShowMessageText(this, kBadSymbol, MsgKind::Info));
    if (SymbolTaken(new_)) return void(ShowMessageText(this, kTakenSymbol, MsgKind::Info));
    // The other symbols leave out this ticker, so its own old name is not counted as sharing a
    // data file with the new one.
    std::vector<std::string> others;
    for (const TTickerRecord& t : list_->Tickers)
      if (&t != ticker_) others.emplace_back(FixedText(t.Ticker));
    const std::string sharing = SharingDataFile(others, new_);
    if (!sharing.empty())
      return void(ShowMessageText(this, SharedDataFileText(new_, sharing), MsgKind::Info));
  }
  accept();
}

void RenameTickerDialog::RewriteTickers() const {
  const auto rename = [&](IniFile& ini) { ListSections(ini).RenameTicker(list_->name, old_, new_); };
  WrittenOrTold(ctx_.ChangeSettingsFile(rename), owner_);
}

void RenameTickerDialog::RefreshNode() {
  const StoredTickerView s = PluginCalls(host_).Info(list_->Record.FormatIndex, list_->dir, new_);
  // Dates appear in the node text only when both ends are nonzero; otherwise the bare symbol is
  // shown.
  const bool range = s.first != 0 && s.last != 0;
  node_->setText(0, QString::fromStdString(range ? TickerNodeText(s.first, s.last, new_) : new_));
  // Without a source plug-in, the record's Info gets a fixed text. With one, Info is left as it
  // was when the plug-in gives no answer.
  if (list_->Record.SourceIndex == kNoIndex) {
    CopyFixed255(ticker_->Info, "no plugin");
    return;
  }
  if (auto info = PluginCalls(host_).TickerInfo(list_->Record.SourceIndex, list_->Record, new_))
    CopyFixed255(ticker_->Info, *info);
}

bool RenameTickerDialog::Rename() {
  if (new_ == old_) return false;
  // No update thread may write the old symbol while its data move.
  owner_->updates().Quiesce();
  // The contract's rename answers nothing: what the store holds afterwards
  // tells whether the data moved. Stored data that stayed under the old
  // symbol keep the list as it was, or it would name a ticker without data.
  const PluginCalls calls(host_);
  const int format = list_->Record.FormatIndex;
  // Example: the old symbol had data, and after the call the new one has none or the old one still
  // has some. The rename is then reported as refused and nothing else changes. When there were no
  // data before, no check is made.
  const bool hadData = calls.Info(format, list_->dir, old_).first != 0;
  calls.Rename(format, list_->dir, old_, new_);
  if (hadData &&
      (calls.Info(format, list_->dir, new_).first == 0 || calls.Info(format, list_->dir, old_).first != 0)) {
    ShowMessageText(this, RenameRefusedText(old_, new_), MsgKind::Error);
    return false;
  }
  // The settings file, the record and the node all move to the new symbol, and the node text is
  // read back from the store under that symbol.
  RewriteTickers();
  CopyFixed255(ticker_->Ticker, new_);
  RefreshNode();
  // The list's update thread asks for the new symbol from its next run on.
  const int list = node_->data(0, ListIndexRole).toInt();
  const int ticker = node_->data(0, TickerIndexRole).toInt();
  auto& workers = owner_->updates().run()->Workers();
  // Node indices that name no worker are skipped.
  if (list >= 0 && static_cast<std::size_t>(list) < workers.size()) workers[list]->RenameTicker(ticker, new_);
  return true;
}

QString RenameTickerDialog::RenameRefusedText(const std::string& from, const std::string& to) {
  return QStringLiteral(
             "Модуль формата не переименовал данные тикера %1 в %2: они остались под прежним именем.\n"
             "Тикер остаётся в списке под именем %1.")
      .arg(QString::fromStdString(from), QString::fromStdString(to));
}

NewTickerDialog::NewTickerDialog(QWidget* owner, const PluginHost& host)
    : QDialog(owner, Qt::Tool), host_(host) {
  setWindowTitle("Введите название тикера:");
  symbolBox = new QComboBox;
  symbolBox->setEditable(true);
  symbolBox->setInsertPolicy(QComboBox::NoInsert);  // Enter must not add the typed text
  symbolBox->setMinimumWidth(220);
  auto* box = new QVBoxLayout(this);
  box->addWidget(symbolBox);
  symbolBox->installEventFilter(this);
  // Key presses reach the line edit while the user types, so the filter is installed on it as well
  // as on the combo box.
  symbolBox->lineEdit()->installEventFilter(this);
  KeepTitleWhole(this);
}

void NewTickerDialog::FillFromSource() {
  symbolBox->clear();
  const TSourceInfo* source = host_.SourceInfo(sourceIndex);
  // Without a source record or its ticker listing, the box stays empty for free typing.
  if (!source || !source->CanListTickers) return;
  TickerListPtr names = PluginCalls(host_).SourceTickers(sourceIndex, platform.toStdString());
  for (const std::string& n : TickerNames(names.get()))
    if (AcceptableName(n)) symbolBox->addItem(QString::fromStdString(n));
  // Nothing is chosen after the fill, so the edit starts empty.
  symbolBox->setCurrentIndex(-1);
  symbolBox->clearEditText();
}

void NewTickerDialog::OnKey(int key) {
  if (key == Qt::Key_Escape) reject();
  if (key == Qt::Key_Return || key == Qt::Key_Enter) accept();
}

bool NewTickerDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) {
      OnKey(key);
      // Returning true consumes Enter and Esc, so neither the combo box nor its line edit acts on
      // them.
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}
