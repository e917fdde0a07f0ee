/*
 * Serves the editor grid straight from the bar series. rows_ follows the series count and
 * capacity_ is the room InsertZeroBar may fill. Each row operation changes the series through the
 * bar_edit functions inside the begin/end calls the view needs, then Refilled repaints the rows
 * that shifted. Cell text is built when asked, from the columns and decimals_; ChooseDecimals sets
 * decimals_ again from the last close after a set, insert, delete or split. setData reads typed
 * text with the stored date and number locales and either writes the column or refuses, repainting
 * the cell and calling refused.
 */
#include "app/tools/editor/bar_table_model.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "app/tools/editor/bar_edit.h"
#include "app/tools/editor/split.h"
#include "app/tools/editor/typed_number.h"

namespace {

// Indexed by Column, so the order must follow the enum; headerData reads one per section.
const char* const kTitles[BarTableModel::ColumnCount] = {"№",   "DATE",  "OPEN",   "HIGH",
                                                         "LOW", "CLOSE", "VOLUME", "OP_INT"};

// The float column behind a number column.
float* NumberColumn(const TBarSeries& s, int column) {
  // IndexColumn and DateColumn fall to the default and give null, which setData takes as not a
  // number column. CellText handles VolumeColumn before it gets here, but setData still writes
  // Volume through this switch.
  switch (column) {
    case BarTableModel::OpenColumn:
      return s.Open;
    case BarTableModel::HighColumn:
      return s.High;
    case BarTableModel::LowColumn:
      return s.Low;
    case BarTableModel::CloseColumn:
      return s.Close;
    case BarTableModel::VolumeColumn:
      return s.Volume;
    case BarTableModel::OpenIntColumn:
      return s.OpenInt;
    default:
      return nullptr;
  }
}

}  // namespace

BarTableModel::BarTableModel(RegionalDates dates, QLocale numbers, QObject* parent)
    : QAbstractTableModel(parent), dates_(std::move(dates)), numbers_(std::move(numbers)) {}

void BarTableModel::SetSeries(BarSeriesPtr bars) {
  beginResetModel();
  bars_ = std::move(bars);
  // A negative Count shows as no rows.
  rows_ = bars_ ? std::max(bars_->Count, 0) : 0;
  // No room is reserved yet: that copies the series, which would double the
  // time to open it; the first Add or Ins does, for the ones after it.
  capacity_ = rows_;
  ChooseDecimals();
  endResetModel();
}

BarSeriesPtr BarTableModel::TakeSeries() {
  beginResetModel();
  BarSeriesPtr bars = std::move(bars_);
  rows_ = 0;
  capacity_ = 0;
  endResetModel();
  return bars;
}

void BarTableModel::ChooseDecimals() {
  // An absent or empty series gets 6, the same as PriceDecimals gives for a close of 0; a last
  // close of 75.3 gives 3.
  decimals_ = bars_ && bars_->Count > 0 ? PriceDecimals(bars_->Close[bars_->Count - 1]) : 6;
}

void BarTableModel::Refilled(int row, int oldDecimals) {
  const int last = Count() - 1;
  // When the last bar is deleted, row is the old last index and the new last is one less, so no
  // row below shifted and nothing repaints.
  if (row > last) return;
  // A new price format repaints every cell; otherwise only the index numbers from row down change,
  // since each of those bars moved by one.
  if (decimals_ != oldDecimals)
    emit dataChanged(index(0, 0), index(last, ColumnCount - 1));
  else
    emit dataChanged(index(row, IndexColumn), index(last, IndexColumn));
}

// Add puts the zero bar after row, Insert at row itself. Add on the last row gives at == Count,
// which InsertZeroBar accepts.
void BarTableModel::Add(int row) { InsertAt(row, row + 1); }

void BarTableModel::Insert(int row) { InsertAt(row, row); }

void BarTableModel::InsertAt(int row, int at) {
  if (row < 0 || row >= Count()) return;
  // The series changes first, so that running out of memory leaves it and
  // the view as they were; the view learns of the new row in between.
  InsertZeroBar(*bars_, at, capacity_);
  const int old = decimals_;
  beginInsertRows(QModelIndex(), at, at);
  // rowCount reports rows_, not the series count, so the view sees the new count only between
  // beginInsertRows and endInsertRows.
  rows_ = bars_->Count;
  ChooseDecimals();
  endInsertRows();
  Refilled(at, old);
}

void BarTableModel::Delete(int row) {
  // The only bar is never removed, as RemoveBar also refuses.
  if (row < 0 || row >= Count() || Count() == 1) return;
  const int old = decimals_;
  beginRemoveRows(QModelIndex(), row, row);
  RemoveBar(*bars_, row);
  rows_ = bars_->Count;
  ChooseDecimals();
  endRemoveRows();
  Refilled(row, old);
}

void BarTableModel::Truncate(int row) {
  // The last row would drop nothing, so it returns. capacity_ stays, because TruncateAfter does
  // not reallocate the columns.
  if (row < 0 || row >= Count() - 1) return;
  beginRemoveRows(QModelIndex(), row + 1, Count() - 1);
  TruncateAfter(*bars_, row);
  rows_ = bars_->Count;
  endRemoveRows();
}

void BarTableModel::Split(const SplitParams& p) {
  if (Count() == 0) return;
  ApplySplit(*bars_, p);
  ChooseDecimals();
  // A split may change every price and the format, so every cell repaints.
  emit dataChanged(index(0, 0), index(Count() - 1, ColumnCount - 1));
}

int BarTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : Count(); }

int BarTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QString BarTableModel::CellText(int row, int column) const {
  if (row < 0 || row >= Count()) return QString();
  const TBarSeries& s = *bars_;
  switch (column) {
    case IndexColumn:
      return QString::number(row);
    case DateColumn:
      return GridDateText(s.Date[row], dates_);
    case VolumeColumn:
      return QString::fromStdString(DecimalText(s.Volume[row], 0));
    default: {
      const float* col = NumberColumn(s, column);
      return col ? QString::fromStdString(DecimalText(col[row], decimals_)) : QString();
    }
  }
}

QVariant BarTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole)) return QVariant();
  return CellText(index.row(), index.column());
}

QVariant BarTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= ColumnCount)
    return QVariant();
  return QString::fromUtf8(kTitles[section]);
}

Qt::ItemFlags BarTableModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (index.column() != IndexColumn) f |= Qt::ItemIsEditable;
  return f;
}

bool BarTableModel::Refuse(const QModelIndex& index, const char* message, const QString& text) {
  // Repainting the cell drops the refused text from the view and shows the value it kept.
  emit dataChanged(index, index);
  if (refused) refused(QString::fromUtf8(message).arg(text));
  return false;
}

bool BarTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  // The row is checked against Count, so an index left from before a removal writes nothing.
  if (!index.isValid() || role != Qt::EditRole || index.row() >= Count()) return false;
  const int row = index.row();
  const QString text = value.toString();
  if (index.column() == DateColumn) {
    const std::optional<TDateTime> date = ParseGridDate(text, dates_);
    if (!date) return Refuse(index, kNotADate, text);
    bars_->Date[row] = *date;
  } else if (float* col = NumberColumn(*bars_, index.column())) {
    const std::optional<double> v = ReadTypedNumber(text, numbers_);
    if (!v) return Refuse(index, kNotANumber, text);
    // Beyond a float it is an infinity, as a float column holds it.
    col[row] = std::fabs(*v) > FLT_MAX ? (*v < 0 ? -INFINITY : INFINITY) : static_cast<float>(*v);
  } else {
    // The index column takes no edit; flags also keeps it from being editable.
    return false;
  }
  emit dataChanged(index, index);
  return true;
}
