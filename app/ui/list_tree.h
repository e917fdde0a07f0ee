// The tree of lists and tickers: the lists read from "mb.ini", a node per
// list and ticker, their images, the selection and the lists' check boxes,
// and the values the workers and the tools report for the nodes.
#ifndef MIRABAR_APP_UI_LIST_TREE_H
#define MIRABAR_APP_UI_LIST_TREE_H

#include <QIcon>
#include <QList>
#include <QTreeWidget>
#include <cstddef>
#include <functional>
#include <string>

#include "app/engine/lists.h"
#include "app/engine/update_run.h"

struct AppContext;
class IniFile;

// Roles of the tree's items: the list and ticker they show, and the image
// index in the tree's image list (0 list, 1 selected list, 2 no format, 3 + i
// the tickers of list i).
enum TreeRole {
  ListIndexRole = 0x0100,
  TickerIndexRole,  // -1 on a list node
  ImageIndexRole,
};

class ListTree : public QTreeWidget {
 public:
  explicit ListTree(AppContext& ctx);

  // What shows the selected node's details; called with every new current node.
  void SetOnSelected(std::function<void(QTreeWidgetItem* node)> shown) { onSelected_ = std::move(shown); }

  // A bound format plug-in's image, at its format index.
  void AddFormatImage(const std::string& modulePath);
  // The lists of ini, read anew; the nodes follow with Build.
  void ReadLists(const IniFile& ini, const std::function<void(const std::string&)>& status);
  void Build();
  // No nodes and no lists.
  void Clear();
  // After any end of a run the list nodes show their plain names.
  void ShowPlainListNames();

  // The list and ticker a node shows; null when it shows none.
  ListData* ListOf(const QTreeWidgetItem* node) const;
  TTickerRecord* TickerOf(const QTreeWidgetItem* node) const;
  // The selected node's list node (itself on a list node).
  QTreeWidgetItem* CurrentListNode() const;

  void OnDoubleClick();  // toggles the selected list's full-update check
  // Puts a list node's list in or out of the full update and writes it.
  void SetListChecked(QTreeWidgetItem* node, bool checked);

  // Applied on the UI thread from the workers' posts.
  void ApplyNodeUpdate(const NodeUpdate& u);
  void ApplyTickerInfo(int list, int ticker, const std::string& text);
  // A ticker's bars were written back: its Last and its node's text, found
  // by list name and ticker (nothing when they are gone).
  void ApplyEditedBars(const std::string& list, const std::string& ticker, const TLastValues& values,
                       const std::string& nodeText);
  // After a period download: the stored range and last values of the node's
  // tickers (every ticker of a list node).
  void RefreshAfterDownload(QTreeWidgetItem* node);

  // What the tree says while it has no list: how to make the first.
  static QString EmptyTreeHint();

  ListTable& lists() { return lists_; }
  std::size_t listCount() const { return listCount_; }
  // The tree's fixed images: 0 list, 1 selected list, 2 list without format.
  const QList<QIcon>& fixedImages() const { return fixedImages_; }
  // One image per bound format plug-in, at its format index.
  const QList<QIcon>& formatImages() const { return formatImages_; }
  // The tree's image list: the fixed images, then one image per list.
  const QList<QIcon>& images() const { return images_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void SetCheckedState(QTreeWidgetItem* node, bool checked);
  // The details follow a node that changed while it is the current one.
  void ReshowIfCurrent(QTreeWidgetItem* node);

  AppContext& ctx_;
  ListTable lists_;
  std::size_t listCount_ = 0;
  QList<QIcon> fixedImages_;
  QList<QIcon> formatImages_;
  QList<QIcon> images_;
  std::function<void(QTreeWidgetItem*)> onSelected_;
  QTreeWidgetItem* checkClicked_ = nullptr;  // a check box clicked within a double click's time
};

#endif
