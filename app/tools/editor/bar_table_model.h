// The data editor's grid as a table model over the series itself: one row
// per bar, eight columns formatted when the view asks (no text is kept per
// cell), so millions of bars cost no more than the series.
//
//   column  title    text
//   0       "№"      the bar's index from 0
//   1       "DATE"   GridDateText (the user's order and separators)
//   2..5    prices   "%.*f" with PriceDecimals of the last close
//   6       VOLUME   "%.0f"
//   7       OP_INT   as the prices
//
// An edit is taken when it ends (setData). A text that does not read wholly
// as a date, or as a number the way the user types it (ReadTypedNumber: the
// locale's decimal point and groups, or '.'), keeps the cell's value: the
// cell shows it again and refused says so. The price format is chosen again when the series is
// set, after Add, Insert, Delete and Split, as the grid is filled again then;
// an edit or Truncate keeps it.
//
// UI thread only, as every model.
#ifndef MIRABAR_APP_TOOLS_EDITOR_BAR_TABLE_MODEL_H
#define MIRABAR_APP_TOOLS_EDITOR_BAR_TABLE_MODEL_H

#include <QAbstractTableModel>
#include <QLocale>
#include <functional>

#include "app/engine/regional_dates.h"
#include "plugin_api/mbapi_helpers.h"

struct SplitParams;

class BarTableModel : public QAbstractTableModel {
 public:
  enum Column {
    IndexColumn,
    DateColumn,
    OpenColumn,
    HighColumn,
    LowColumn,
    CloseColumn,
    VolumeColumn,
    OpenIntColumn,
    ColumnCount
  };

  explicit BarTableModel(RegionalDates dates = RegionalDates::FromSystem(),
                         QLocale numbers = QLocale::system(), QObject* parent = nullptr);

  // Told the message of an edit that was not taken (kNotANumber, kNotADate
  // with the text typed).
  std::function<void(const QString& message)> refused;
  static constexpr const char* kNotANumber = "«%1» — не число: в ячейке оставлено прежнее значение.";
  static constexpr const char* kNotADate = "«%1» — не дата: в ячейке оставлена прежняя дата.";

  // The series to show; the model owns it until TakeSeries.
  void SetSeries(BarSeriesPtr bars);
  BarSeriesPtr TakeSeries();
  const TBarSeries* Series() const { return bars_.get(); }
  // The bars shown: the series' count, except while a row operation runs.
  int Count() const { return rows_; }
  int Decimals() const { return decimals_; }
  const RegionalDates& Dates() const { return dates_; }

  // Row operations on the bar of a row (the selected one); a row outside the
  // series does nothing.
  void Add(int row);       // a zero bar after it
  void Insert(int row);    // a zero bar in its place, it moves down
  void Delete(int row);    // removed, unless it is the only bar
  void Truncate(int row);  // every bar after it dropped
  // The split on the series; the row count stays.
  void Split(const SplitParams& p);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

  // The text of a cell, as data() shows it.
  QString CellText(int row, int column) const;

 private:
  void ChooseDecimals();
  void InsertAt(int row, int at);
  // After rows moved from row on: the index column and, when the price
  // format changed, every number below it.
  void Refilled(int row, int oldDecimals);

  BarSeriesPtr bars_;
  // A refused edit: the cell shows its value again, the user is told.
  bool Refuse(const QModelIndex& index, const char* message, const QString& text);

  RegionalDates dates_;
  QLocale numbers_;
  int rows_ = 0;
  // How many bars the series' columns have room for: reserved by the first
  // Add or Insert, used by the next ones; Delete and Truncate leave it.
  int capacity_ = 0;
  int decimals_ = 6;
};

#endif
