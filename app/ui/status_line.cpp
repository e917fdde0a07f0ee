#include "status_line.h"

#include <QCoreApplication>
#include <QLabel>

#include "program_paths.h"

QLabel* StatusLabel = nullptr;

void ShowStatus(const QString& text) {
  if (!StatusLabel) return;
  StartupTrace("status " + text);
  StatusLabel->setText(text);
  StatusLabel->repaint();
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

