// The change figure drawn after each ticker of the tree.
#ifndef MIRABAR_APP_UI_CHANGE_FIGURE_H
#define MIRABAR_APP_UI_CHANGE_FIGURE_H

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QString>
#include <QStyledItemDelegate>
#include <functional>

struct ChangeFigureText {
  bool shown = false;  // false for the no-value sentinel
  QString text;        // "%+6.2f%%"
  QColor color;        // window text at 0, dark red below, dark green above
};
ChangeFigureText ChangeFigure(float change, const QColor& windowText);

// A ticker node's text shortened to width pixels: the ticker's name after
// the stored range ("[range] NAME") stays whole, the range gives way first.
QString FitTickerText(const QString& text, const QFontMetrics& metrics, int width);

// The change figure's face: a fixed-pitch one at the tree's size.
QFont ChangeFigureFont(const QFont& treeFont);

// Paints an item, then the change figure of a ticker node at the viewport's
// right edge less 60 pixels (more when the figure is wider); the item's text
// is shortened so that the figure never covers it.
class ChangeFigureDelegate : public QStyledItemDelegate {
 public:
  // Gives the change of the ticker an index shows; false for other items.
  using ChangeOf = std::function<bool(const QModelIndex&, float&)>;
  ChangeFigureDelegate(QObject* parent, ChangeOf changeOf);
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  // How many texts paint had to shorten since the count was last reset: what
  // a window that is too narrow cuts (tests of the default size).
  int Shortened() const { return shortened_; }
  void ResetShortened() { shortened_ = 0; }

 private:
  ChangeOf changeOf_;
  mutable int shortened_ = 0;
};

#endif
