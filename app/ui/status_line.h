// The line that shows the current step of start-up or of a reload.
#ifndef MIRABAR_APP_UI_STATUS_LINE_H
#define MIRABAR_APP_UI_STATUS_LINE_H

#include <QString>
#include <vector>

#include "app/engine/list_update_worker.h"

class QLabel;

// Shows text in label at once, while the caller keeps the UI thread busy;
// nothing when there is no label (start-up with "/silent").
void ShowStatus(QLabel* label, const QString& text);

// The status bar's word on the last run: how many tickers it could not bring
// up to date ("Не обновлено: N", hidden when none), each with its reason in
// the tool tip.
void ShowFailures(QLabel* label, const std::vector<TickerFailure>& failures);
// One line per failure: "list: ticker: why".
QString FailureLine(const TickerFailure& f);

#endif
