// The change figure drawn after each ticker of the tree.
#ifndef MIRABAR_APP_UI_CHANGE_FIGURE_H
#define MIRABAR_APP_UI_CHANGE_FIGURE_H

#include <QColor>
#include <QString>
#include <QStyledItemDelegate>
#include <functional>

struct ChangeFigureText {
  bool shown = false;  // false for the no-value sentinel
  QString text;        // "%+6.2f%%"
  QColor color;        // window text at 0, dark red below, dark green above
};
ChangeFigureText ChangeFigure(float change, const QColor& windowText);

// Paints an item as usual, then the change figure of a ticker node at the
// viewport's right edge less 60 pixels.
class ChangeFigureDelegate : public QStyledItemDelegate {
 public:
  // Gives the change of the ticker an index shows; false for other items.
  using ChangeOf = std::function<bool(const QModelIndex&, float&)>;
  ChangeFigureDelegate(QObject* parent, ChangeOf changeOf);
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;

 private:
  ChangeOf changeOf_;
};

#endif
