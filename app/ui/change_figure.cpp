/*
 * Turns a ticker's percentage change into a signed, coloured figure and paints it at the right
 * edge of a tree item. ChangeFigure formats the number and picks its colour, ChangeFigureFont
 * gives the fixed-pitch face, and FitTickerText shortens the item's own text so the figure does
 * not cover it. ChangeFigureDelegate::paint uses all three: it draws the shortened item through
 * the style first, then the figure on a filled box over it. paint counts every shortening in a
 * mutable counter, so the count keeps growing across const paints until ResetShortened.
 */
#include "app/ui/change_figure.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <algorithm>

#include "plugin_api/mbapi_helpers.h"

ChangeFigureText ChangeFigure(float change, const QColor& windowText) {
  ChangeFigureText f;
  // The sentinel leaves shown false, so paint draws the plain item instead.
  if (change == kNoValue) return f;
  f.shown = true;
  // The sign is always printed and the width is six with two decimals: 3.5 gives " +3.50%" and
  // -12.345 gives "-12.35%".
  f.text = QString::asprintf("%+6.2f%%", static_cast<double>(change));
  f.color = change == 0 ? windowText : change < 0 ? QColor(128, 0, 0) : QColor(0, 64, 0);
  return f;
}

ChangeFigureDelegate::ChangeFigureDelegate(QObject* parent, ChangeOf changeOf)
    : QStyledItemDelegate(parent), changeOf_(std::move(changeOf)) {}

QString FitTickerText(const QString& text, const QFontMetrics& metrics, int width) {
  if (metrics.horizontalAdvance(text) <= width) return text;
  // The last "] " is taken, so the name is what follows the final range marker even if the range
  // itself holds brackets.
  const int end = text.lastIndexOf(QStringLiteral("] "));
  if (end < 0) return metrics.elidedText(text, Qt::ElideRight, width);
  const QString name = text.mid(end + 2);
  const int nameWidth = metrics.horizontalAdvance(name);
  // When even the name alone is too wide, the range is dropped entirely and the name is elided.
  if (nameWidth >= width) return metrics.elidedText(name, Qt::ElideRight, width);
  // Example: width 100 and a 40 px name leave 60 px, into which the "[range] " part is elided
  // before the whole name is appended.
  return metrics.elidedText(text.left(end + 2), Qt::ElideRight, width - nameWidth) + name;
}

QFont ChangeFigureFont(const QFont& treeFont) {
  QFont font(QStringLiteral("Courier New"));
  font.setStyleHint(QFont::TypeWriter);
  // A font sized in pixels reports a point size of -1, so its pixel size is copied instead.
  if (treeFont.pointSizeF() > 0)
    font.setPointSizeF(treeFont.pointSizeF());
  else
    font.setPixelSize(treeFont.pixelSize());
  return font;
}

void ChangeFigureDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
  float change = 0;
  ChangeFigureText f;
  if (changeOf_ && changeOf_(index, change))
    f = ChangeFigure(change, option.palette.color(QPalette::WindowText));
  if (!f.shown) {
    QStyledItemDelegate::paint(painter, option, index);
    return;
  }
  const QFont font = ChangeFigureFont(option.font);
  const int advance = QFontMetrics(font).horizontalAdvance(f.text);
  auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
  // Left edge of the figure: the viewport's width (or the item's right edge without a view), less
  // 60 or advance+4 if larger. With a 400 px viewport, a 48 px figure starts at 340 and a 70 px
  // figure starts at 326.
  const int x = (view ? view->viewport()->width() : option.rect.right()) - std::max(60, advance + 4);

  QStyleOptionViewItem item = option;
  // Fills item.text and item.font from the model, which the width fitting below needs.
  initStyleOption(&item, index);
  const QWidget* widget = option.widget;
  const QStyle* style = widget ? widget->style() : QApplication::style();
  const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &item, widget);
  const int margins = 2 * (style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1);
  const QString whole = item.text;
  // The room runs from the text rectangle's left to 4 px before the figure, less the focus frame's
  // margin on both sides.
  item.text = FitTickerText(whole, QFontMetrics(item.font), x - 4 - text.left() - margins);
  if (item.text != whole) ++shortened_;
  style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);

  // save/restore keeps this font and pen from reaching items painted later.
  painter->save();
  painter->setFont(font);
  const QRect box(x, option.rect.top(), advance + 2, option.rect.height());
  // The Base fill hides whatever the item drew under the figure.
  painter->fillRect(box, option.palette.color(QPalette::Base));
  painter->setPen(f.color);
  painter->drawText(box, Qt::AlignLeft | Qt::AlignVCenter, f.text);
  painter->restore();
}
