/*
 * Writes start-up steps and a count of failed tickers into status-bar labels.
 */
#include "app/ui/status_line.h"

#include <QCoreApplication>
#include <QLabel>
#include <QStringList>

#include "app/engine/program_paths.h"

void ShowStatus(QLabel* label, const QString& text) {
  if (!label) return;
  StartupTrace("status " + text);
  label->setText(text);
  label->repaint();
  // The repaint and this event pass, with user input held back, make the text visible while the
  // caller keeps the UI thread busy.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

QString FailureLine(const TickerFailure& f) {
  return QString::fromStdString(f.list + ": " + f.ticker + ": " + f.why);
}

void ShowFailures(QLabel* label, const std::vector<TickerFailure>& failures) {
  QStringList lines;
  for (const TickerFailure& f : failures) lines << FailureLine(f);
  label->setText(QString("Не обновлено: %1").arg(failures.size()));
  label->setToolTip(lines.join('\n'));
  label->setVisible(!failures.empty());
}
