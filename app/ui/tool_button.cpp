/*
 * Creates a button owned by the bar, with an icon from the bar's style and a tooltip.
 */
#include "app/ui/tool_button.h"

#include <QToolBar>
#include <QToolButton>

QToolButton* AddToolButton(QToolBar* bar, QStyle::StandardPixmap image, const QString& hint) {
  auto* b = new QToolButton(bar);
  b->setIcon(bar->style()->standardIcon(image));
  b->setToolTip(hint);
  bar->addWidget(b);
  return b;
}
