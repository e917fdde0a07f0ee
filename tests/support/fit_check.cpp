/*
 * Walks a window and every descendant not hidden relative to it, handing each to the checker for
 * its widget kind. Each checker compares the room the widget has now with what its text needs in
 * the widget's own font, and appends a line naming the widget, the text and both sizes. Each
 * widget goes to the first kind it matches, tried in the order label, button, group box, combo
 * box, header, other item view.
 */
#include "tests/support/fit_check.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QStyle>
#include <QTableView>
#include <QTextDocument>
#include <QToolButton>
#include <QTreeView>

namespace {

// Class name, then the object name when one is set.
QString Name(const QWidget* w) {
  return QString::fromLatin1(w->metaObject()->className()) +
         (w->objectName().isEmpty() ? QString() : " " + w->objectName());
}

// A button's or label's text as drawn: the mnemonic marks taken out.
QString Shown(QString text) {
  // A doubled && is a literal ampersand: it is parked as \x01, lone & marks are removed, then \x01
  // goes back, so "Save && &Quit" shows as "Save & Quit".
  return text.replace(QLatin1String("&&"), QLatin1String("\x01")).remove(u'&').replace(u'\x01', u'&');
}

void CheckLabel(const QLabel* l, QStringList& cut) {
  // Rich text is skipped, since plain font metrics do not measure it as drawn.
  if (l->text().isEmpty() || (l->textFormat() == Qt::RichText || Qt::mightBeRichText(l->text()))) return;
  const QRect room = l->contentsRect();
  const QString text = Shown(l->text());
  if (l->wordWrap()) {
    // A wrapped label fails when the height it needs at its present width exceeds its height.
    if (l->heightForWidth(l->width()) > l->height()) cut << Name(l) + ": " + text + " (wrapped, too low)";
    return;
  }
  const QSize need = l->fontMetrics().size(Qt::TextShowMnemonic, l->text());
  if (need.width() > room.width() + 2 * l->margin() || need.height() > room.height() + 2 * l->margin())
    cut << QString("%1: %2 (%3 px for %4)").arg(Name(l), text).arg(room.width()).arg(need.width());
}

void CheckButton(const QAbstractButton* b, QStringList& cut) {
  if (b->text().isEmpty()) return;
  // Icon-only tool buttons draw no text, so they cannot cut it.
  if (auto* tool = qobject_cast<const QToolButton*>(b);
      tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly)
    return;
  const QSize need = b->sizeHint();
  // A push button's hint has a floor wider than its text needs; the text
  // itself must fit, and the height must.
  const int textNeed = b->fontMetrics().horizontalAdvance(Shown(b->text()));
  // The width passes at the smaller of the hint and the text width plus 8, so a hint of 80 and
  // text of 40 need only 48 px; the height must reach the hint.
  if (b->width() < std::min(need.width(), textNeed + 8) || b->height() < need.height())
    cut << QString("%1: %2 (%3x%4 for %5x%6)")
               .arg(Name(b), Shown(b->text()))
               .arg(b->width())
               .arg(b->height())
               .arg(need.width())
               .arg(need.height());
}

void CheckGroup(const QGroupBox* g, QStringList& cut) {
  if (g->title().isEmpty()) return;
  // The title width plus a fixed 16 px must fit in the box's whole width.
  const int need = g->fontMetrics().horizontalAdvance(Shown(g->title())) + 16;
  if (need > g->width())
    cut << QString("%1: %2 (%3 px for %4)").arg(Name(g), g->title()).arg(g->width()).arg(need);
}

void CheckCombo(const QComboBox* c, QStringList& cut) {
  // The combo must be as wide as its own size hint; the current text only names it in the line.
  const int need = c->sizeHint().width();
  if (c->width() < need)
    cut << QString("%1: %2 (%3 px for %4)").arg(Name(c), c->currentText()).arg(c->width()).arg(need);
}

void CheckHeader(const QHeaderView* h, QStringList& cut) {
  const QAbstractItemModel* m = h->model();
  if (!m || h->orientation() != Qt::Horizontal) return;
  // The header margin counts on both sides of each section's text; vertical headers and hidden
  // sections are not checked.
  const int margins = 2 * (h->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, h));
  for (int s = 0; s < h->count(); ++s) {
    if (h->isSectionHidden(s)) continue;
    const QString text = m->headerData(s, Qt::Horizontal).toString();
    const int need = h->fontMetrics().horizontalAdvance(text) + margins;
    if (need > h->sectionSize(s))
      cut << QString("%1: %2 (%3 px for %4)").arg(Name(h), text).arg(h->sectionSize(s)).arg(need);
  }
}

// The cells of the rows shown: a column narrower than its widest cell cuts.
void CheckColumns(QAbstractItemView* v, QStringList& cut) {
  const QAbstractItemModel* m = v->model();
  if (!m) return;
  int width = 0;
  // Tables and trees give each column's width, -1 when hidden; any other view is treated as one
  // column as wide as its viewport.
  auto columnWidth = [&](int c) {
    if (auto* t = qobject_cast<QTableView*>(v)) return t->isColumnHidden(c) ? -1 : t->columnWidth(c);
    if (auto* t = qobject_cast<QTreeView*>(v)) return t->isColumnHidden(c) ? -1 : t->columnWidth(c);
    return v->viewport()->width();
  };
  for (int c = 0; c < m->columnCount(); ++c) {
    if ((width = columnWidth(c)) < 0) continue;
    const int need = v->sizeHintForColumn(c);
    if (need > width) cut << QString("%1: column %2 (%3 px for %4)").arg(Name(v)).arg(c).arg(width).arg(need);
  }
}

}  // namespace

QStringList CutTexts(QWidget* window) {
  QStringList cut;
  QList<QWidget*> widgets = window->findChildren<QWidget*>();
  // The window itself is checked first, and it passes the visibility test even before it is shown.
  widgets.prepend(window);
  for (QWidget* w : widgets) {
    if (!w->isVisibleTo(window) && w != window) continue;
    if (auto* l = qobject_cast<QLabel*>(w))
      CheckLabel(l, cut);
    else if (auto* b = qobject_cast<QAbstractButton*>(w))
      CheckButton(b, cut);
    else if (auto* g = qobject_cast<QGroupBox*>(w))
      CheckGroup(g, cut);
    else if (auto* c = qobject_cast<QComboBox*>(w))
      CheckCombo(c, cut);
    else if (auto* h = qobject_cast<QHeaderView*>(w))
      CheckHeader(h, cut);
    else if (auto* v = qobject_cast<QAbstractItemView*>(w); v && !qobject_cast<QHeaderView*>(w))
      CheckColumns(v, cut);
  }
  return cut;
}
