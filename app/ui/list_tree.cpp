/*
 * Shows the lists read from the settings file and their tickers as a two-level tree, with each
 * item carrying its list index, ticker index and image index in data roles so that ListOf and
 * TickerOf can map it back to lists_. ReadLists fills lists_, and Build then makes the nodes.
 * Build needs every AddFormatImage call made first, in format-index order. A change of a list's
 * check box is written to the settings file through ctx_. The Apply methods take worker and tool
 * results, check their indexes against lists_, and reshow the details when the changed node is the
 * current one.
 */
#include "app/ui/list_tree.h"

#include <QApplication>
#include <QFileInfo>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyle>
#include <QTimer>

#include "app/engine/app_context.h"
#include "app/engine/list_sections.h"
#include "app/engine/list_update_worker.h"
#include "app/engine/plugin_calls.h"
#include "app/ui/change_figure.h"
#include "base/ini_file.h"
#include "base/ui/dialog_support.h"
#include "plugin_api/mbapi_helpers.h"

namespace {

// The icon of a format plug-in travels with it as "<module stem>.png" beside
// the module file; without one the list-without-format image stands in, so
// that image indexes stay equal to format indexes.
QIcon FormatIcon(const std::string& modulePath, const QIcon& without) {
  // Example: module "/p/fmt.x.so" gives completeBaseName "fmt.x", so the icon looked for is
  // "/p/fmt.x.png".
  QFileInfo module(QString::fromStdString(modulePath));
  QString png = module.absolutePath() + "/" + module.completeBaseName() + ".png";
  if (QFileInfo::exists(png)) {
    QIcon icon(png);
    // A file that loads with no sizes counts as no icon, so each format still adds exactly one
    // entry.
    if (!icon.isNull() && !icon.availableSizes().isEmpty()) return icon;
  }
  return without;
}

}  // namespace

QString ListTree::EmptyTreeHint() {
  return "Списков пока нет.\n\nНовый список: кнопка «Добавить список» на панели инструментов.";
}

// The base paints first; the hint is drawn over the empty viewport only, inset by two average
// character widths on each side.
void ListTree::paintEvent(QPaintEvent* event) {
  QTreeWidget::paintEvent(event);
  if (topLevelItemCount() > 0) return;
  QPainter painter(viewport());
  painter.setPen(palette().color(QPalette::PlaceholderText));
  const int margin = fontMetrics().averageCharWidth() * 2;
  painter.drawText(viewport()->rect().adjusted(margin, margin, -margin, -margin),
                   Qt::AlignCenter | Qt::TextWordWrap, EmptyTreeHint());
}

ListTree::ListTree(AppContext& ctx) : ctx_(ctx) {
  // A format plug-in without an icon of its own shows the third.
  QStyle* st = style();
  // Index order matters: 0 closed folder for a list, 1 open folder, 2 file for a list without
  // format; Build puts per-list images after these three.
  fixedImages_ = {st->standardIcon(QStyle::SP_DirClosedIcon), st->standardIcon(QStyle::SP_DirOpenIcon),
                  st->standardIcon(QStyle::SP_FileIcon)};
  setHeaderHidden(true);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  // The tree keeps the desktop's font: a fixed small face is hard to read.
  setExpandsOnDoubleClick(false);
  // The delegate gets a change figure only for ticker nodes with a valid ticker index; list nodes
  // have no parent and return false.
  setItemDelegate(new ChangeFigureDelegate(this, [this](const QModelIndex& i, float& change) {
    QTreeWidgetItem* item = itemFromIndex(i);
    TTickerRecord* t = item && item->parent() ? TickerOf(item) : nullptr;
    if (!t) return false;
    change = t->Last.ChangePercent;
    return true;
  }));
  QObject::connect(this, &QTreeWidget::itemExpanded, viewport(), qOverload<>(&QWidget::update));
  QObject::connect(this, &QTreeWidget::itemCollapsed, viewport(), qOverload<>(&QWidget::update));
  QObject::connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* node) {
    // A list opens when it is selected: a double click has another meaning here.
    if (node && node->childCount() > 0) node->setExpanded(true);
    if (onSelected_) onSelected_(node);
  });
  QObject::connect(this, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* node) {
    // The first click of this double click hit the check box and has toggled
    // it already; the second click toggles it back, as on any check box.
    if (node == checkClicked_) return;
    OnDoubleClick();
  });
  // itemChanged also fires on text changes. Comparing with the stored Checked lets only a real
  // toggle through, and it also stops the second itemChanged that SetListChecked's own
  // setCheckState raises.
  QObject::connect(this, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* node) {
    const ListData* l = ListOf(node);
    if (!l || node->parent() || !node->data(0, Qt::CheckStateRole).isValid()) return;
    const bool checked = node->checkState(0) == Qt::Checked;
    if (checked == (l->Record.Checked != 0)) return;  // not a click on the check box
    SetListChecked(node, checked);
    checkClicked_ = node;
    // checkClicked_ is kept for one double-click interval so a double click starting on the check
    // box does not toggle the list twice.
    QTimer::singleShot(QApplication::doubleClickInterval(), this, [this] { checkClicked_ = nullptr; });
  });
}

void ListTree::AddFormatImage(const std::string& modulePath) {
  // value(2) is the constructor's no-format icon.
  formatImages_.append(FormatIcon(modulePath, fixedImages_.value(2)));
}

void ListTree::ReadLists(const IniFile& ini, const std::function<void(const std::string&)>& status) {
  lists_ = ::ReadLists(ini, ctx_.plugins, status);
  listCount_ = lists_.size();
}

void ListTree::Clear() {
  clear();
  checkClicked_ = nullptr;
  lists_.clear();
}

void ListTree::Build() {
  // Starting from the fixed images on each build keeps list i's image at index 3 + i.
  images_ = fixedImages_;
  // The blocker keeps the itemChanged handler from treating the check states set here as clicks.
  const QSignalBlocker building(this);  // no item of it is the user's change
  for (std::size_t i = 0; i < lists_.size(); ++i) {
    ListData& l = *lists_[i];
    auto* node = new QTreeWidgetItem(this, {QString::fromStdString(l.name)});
    node->setData(0, ListIndexRole, static_cast<int>(i));
    node->setData(0, TickerIndexRole, -1);
    node->setData(0, ImageIndexRole, 0);
    node->setIcon(0, fixedImages_[0]);
    SetCheckedState(node, l.Record.Checked != 0);
    const int format = l.Record.FormatIndex;
    // Example: list 1 with format 4 appends formatImages_[4] as images_[4]; a format past the
    // format images takes fixed image 2.
    images_.append(format < formatImages_.size() ? formatImages_[format] : fixedImages_[2]);
    const int image = 3 + static_cast<int>(i);
    for (std::size_t t = 0; t < l.Tickers.size(); ++t) {
      auto* child = new QTreeWidgetItem(node, {QString::fromUtf8(l.Tickers[t].Ticker)});
      child->setData(0, ListIndexRole, static_cast<int>(i));
      child->setData(0, TickerIndexRole, static_cast<int>(t));
      child->setData(0, ImageIndexRole, image);
      child->setIcon(0, images_[image]);
    }
  }
}

void ListTree::ShowPlainListNames() {
  // This relies on top-level item i showing lists_[i], as Build creates them in order.
  for (int i = 0; i < topLevelItemCount(); ++i)
    topLevelItem(i)->setText(0, QString::fromStdString(lists_[i]->name));
}

// The check box of a list node: a click on it, or a double click on the
// node, puts the list in or out of the full update.
void ListTree::SetCheckedState(QTreeWidgetItem* node, bool checked) {
  node->setFlags(node->flags() | Qt::ItemIsUserCheckable);
  node->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
}

// An item without the role makes toInt fail and gives null.
ListData* ListTree::ListOf(const QTreeWidgetItem* node) const {
  if (!node) return nullptr;
  bool ok = false;
  int i = node->data(0, ListIndexRole).toInt(&ok);
  return ok && i >= 0 && static_cast<std::size_t>(i) < lists_.size() ? lists_[i].get() : nullptr;
}

TTickerRecord* ListTree::TickerOf(const QTreeWidgetItem* node) const {
  ListData* l = ListOf(node);
  if (!l) return nullptr;
  // A list node holds -1 here, so it gives null.
  int t = node->data(0, TickerIndexRole).toInt();
  return t >= 0 && static_cast<std::size_t>(t) < l->Tickers.size() ? &l->Tickers[t] : nullptr;
}

QTreeWidgetItem* ListTree::CurrentListNode() const {
  QTreeWidgetItem* node = currentItem();
  // On a ticker node this gives its parent; it gives null when nothing is current.
  return node && node->parent() ? node->parent() : node;
}

void ListTree::OnDoubleClick() {
  QTreeWidgetItem* node = currentItem();
  ListData* l = ListOf(node);
  // Only list nodes toggle; a double click on a ticker does nothing.
  if (!l || node->parent()) return;
  SetListChecked(node, l->Record.Checked == 0);
}

void ListTree::SetListChecked(QTreeWidgetItem* node, bool checked) {
  ListData* l = ListOf(node);
  if (!l) return;
  // Both the record and CheckedFlag follow the new state before the node does, so the itemChanged
  // raised by SetCheckedState finds them equal and returns.
  l->Record.Checked = checked ? 1 : 0;
  l->CheckedFlag = checked;
  SetCheckedState(node, checked);
  WrittenOrTold(
      ctx_.ChangeSettingsFile([&](IniFile& ini) { ListSections(ini).SetChecked(l->name, checked); }),
      window());
}

void ListTree::ReshowIfCurrent(QTreeWidgetItem* node) {
  if (currentItem() == node && onSelected_) onSelected_(node);
}

void ListTree::ApplyNodeUpdate(const NodeUpdate& u) {
  // Indexes outside the current lists are dropped.
  if (u.list < 0 || static_cast<std::size_t>(u.list) >= lists_.size()) return;
  ListData& l = *lists_[u.list];
  QTreeWidgetItem* node = topLevelItem(u.list);
  if (!node) return;
  const QString name = QString::fromStdString(l.name);
  if (u.listText == NodeUpdate::Plain)
    node->setText(0, name);
  else if (u.listText == NodeUpdate::Progress)
    node->setText(0, QString("%1 [update %2 / %3]").arg(name).arg(u.current + 1).arg(u.tickerCount));
  if (!u.refreshed || u.ticker < 0 || static_cast<std::size_t>(u.ticker) >= l.Tickers.size()) return;
  TTickerRecord& t = l.Tickers[u.ticker];
  // Without values all four fields become kNoValue.
  t.Last = u.hasValues ? u.values : TLastValues{kNoValue, kNoValue, kNoValue, kNoValue};
  // The node keeps its old text unless both range ends are nonzero.
  if (u.first != 0 && u.last != 0)
    node->child(u.ticker)->setText(
        0, QString::fromStdString(TickerNodeText(u.first, u.last, std::string(FixedText(t.Ticker)))));
  // Child u.ticker is taken as the node of Tickers[u.ticker], as Build made them in the same
  // order.
  ReshowIfCurrent(node->child(u.ticker));
  viewport()->update();
}

void ListTree::ApplyTickerInfo(int list, int ticker, const std::string& text) {
  if (list < 0 || static_cast<std::size_t>(list) >= lists_.size()) return;
  ListData& l = *lists_[list];
  if (ticker < 0 || static_cast<std::size_t>(ticker) >= l.Tickers.size()) return;
  CopyFixed255(l.Tickers[ticker].Info, text);
  ReshowIfCurrent(topLevelItem(list)->child(ticker));
}

void ListTree::ApplyEditedBars(const std::string& listName, const std::string& tickerName,
                               const TLastValues& values, const std::string& nodeText) {
  // Found again by name: the tree may have been built anew since the edit began.
  for (std::size_t l = 0; l < lists_.size(); ++l) {
    ListData& list = *lists_[l];
    if (list.name != listName) continue;
    for (std::size_t t = 0; t < list.Tickers.size(); ++t) {
      TTickerRecord& ticker = list.Tickers[t];
      if (FixedText(ticker.Ticker) != tickerName) continue;
      ticker.Last = values;
      QTreeWidgetItem* node = topLevelItem(static_cast<int>(l))->child(static_cast<int>(t));
      if (!node) return;
      node->setText(0, QString::fromStdString(nodeText));
      ReshowIfCurrent(node);
      viewport()->update();
      return;
    }
  }
}

void ListTree::RefreshAfterDownload(QTreeWidgetItem* node) {
  const ListData* l = ListOf(node);
  // A list without format has no plug-in to ask for stored data.
  if (!l || l->Record.FormatIndex == kNoIndex) return;
  const int list = node->data(0, ListIndexRole).toInt();
  // A list node holds -1, so every ticker is refreshed; on a ticker node with index 3 only t == 3
  // is.
  const int only = node->data(0, TickerIndexRole).toInt();
  for (int t = 0; t < static_cast<int>(l->Tickers.size()); ++t) {
    if (only >= 0 && t != only) continue;
    // Each ticker's stored first and last times and last values are read through the list's format
    // plug-in from the list's folder.
    const StoredTickerView s =
        PluginCalls(ctx_.plugins)
            .Info(l->Record.FormatIndex, l->dir, std::string(FixedText(l->Tickers[t].Ticker)));
    NodeUpdate u;
    u.list = list;
    u.ticker = t;
    u.tickerCount = static_cast<int>(l->Tickers.size());
    u.refreshed = true;
    u.first = s.first;
    u.last = s.last;
    u.hasValues = s.hasValues;
    u.values = s.values;
    ApplyNodeUpdate(u);
  }
}
