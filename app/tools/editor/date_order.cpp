/*
 * Builds the two texts the editor's OK and the sheet's write-back show for a fault
 * FindDateOrderFault found: bars f.first and f.second are named through name and dated with
 * GridDateText in the user's regional format.
 */
#include "app/tools/editor/date_order.h"

QString SameTimeText(const TBarSeries& bars, const DateOrderFault& f, const BarName& name,
                     const RegionalDates& dates) {
  // Only f.first's date is shown, since both bars hold the same time.
  return QStringLiteral(
             "два бара с одним и тем же временем (%1): %2 и %3. Исправьте дату одного из них или удалите "
             "лишний бар.")
      .arg(GridDateText(bars.Date[f.first], dates), name(f.first), name(f.second));
}

QString OutOfOrderQuestion(const TBarSeries& bars, const DateOrderFault& f, const BarName& name,
                           const RegionalDates& dates, const QString& noMeans) {
  return QStringLiteral(
             "Бары идут не по порядку дат: %1 — %2, а следом %3 — %4.\n"
             "Расположить бары по порядку дат и записать их?\n«Нет» — %5")
      .arg(name(f.first), GridDateText(bars.Date[f.first], dates), name(f.second),
           GridDateText(bars.Date[f.second], dates), noMeans);
}
