#include "change_figure.h"

#include <QAbstractItemView>
#include <QPainter>

#include "mbapi_helpers.h"

ChangeFigureText ChangeFigure(float change, const QColor& windowText) {
  ChangeFigureText f;
  if (change == kNoValue) return f;
  f.shown = true;
  f.text = QString::asprintf("%+6.2f%%", static_cast<double>(change));
  f.color = change == 0 ? windowText : change < 0 ? QColor(128, 0, 0) : QColor(0, 64, 0);
  return f;
}

ChangeFigureDelegate::ChangeFigureDelegate(QObject* parent, ChangeOf changeOf)
    : QStyledItemDelegate(parent), changeOf_(std::move(changeOf)) {}

void ChangeFigureDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
  QStyledItemDelegate::paint(painter, option, index);
  float change = 0;
  if (!changeOf_ || !changeOf_(index, change)) return;
  const ChangeFigureText f = ChangeFigure(change, option.palette.color(QPalette::WindowText));
  if (!f.shown) return;
  auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
  const int x = (view ? view->viewport()->width() : option.rect.right()) - 60;
  QFont font("Courier New");
  font.setPointSize(8);
  painter->save();
  painter->setFont(font);
  const QRect box(x, option.rect.top(), QFontMetrics(font).horizontalAdvance(f.text) + 2,
                  option.rect.height());
  painter->fillRect(box, option.palette.color(QPalette::Base));
  painter->setPen(f.color);
  painter->drawText(box, Qt::AlignLeft | Qt::AlignVCenter, f.text);
  painter->restore();
}
