/*
 * Moves a bar series into and out of the first sheet of a Calc document over UNO. WriteBars names
 * the sheet, writes the title row and then every bar as one block each through XCellRangeData, and
 * only then formats the columns and selects the last cell. ReadBars finds the last filled row in
 * columns A to G, fetches rows 2 to that row in a single call, and turns each cell into a
 * SheetCell with CellOf. ReadSheetRow then checks each row, and the first bad row makes the whole
 * read fail. Values are stored as the shortest decimal of their float, so reading them back gives
 * the same float.
 */
#include "app/tools/spreadsheet/calc/sheet_io.h"

#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/container/XNamed.hpp>
#include <com/sun/star/lang/Locale.hpp>
#include <com/sun/star/sheet/CellFlags.hpp>
#include <com/sun/star/sheet/XCellRangeData.hpp>
#include <com/sun/star/sheet/XCellRangesQuery.hpp>
#include <com/sun/star/sheet/XSheetCellRanges.hpp>
#include <com/sun/star/table/CellRangeAddress.hpp>
#include <com/sun/star/table/XColumnRowRange.hpp>
#include <com/sun/star/util/XNumberFormats.hpp>
#include <com/sun/star/util/XNumberFormatsSupplier.hpp>
#include <com/sun/star/view/XSelectionSupplier.hpp>

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>

#include "app/tools/spreadsheet/calc/office_link.h"
#include "app/tools/spreadsheet/calc_api.h"
#include "app/tools/spreadsheet/sheet_text.h"

namespace calc {

using namespace com::sun::star;
using rtl::OUString;

namespace {

// Column A holds the date, and B to G hold Open, High, Low, Close, Volume and OpenInt.
constexpr sal_Int32 kColumns = 7;
// Seconds matter: intraday bars share a day.
constexpr char kDateFormat[] = "YYYY-MM-DD HH:MM:SS";

// Covers columns A to G over the 0-based rows firstRow to lastRow, both included; setDataArray
// needs a sequence of exactly that many rows of seven cells.
uno::Reference<sheet::XCellRangeData> RangeData(const uno::Reference<sheet::XSpreadsheet>& sheet,
                                                sal_Int32 firstRow, sal_Int32 lastRow) {
  return uno::Reference<sheet::XCellRangeData>(
      sheet->getCellRangeByPosition(0, firstRow, kColumns - 1, lastRow), uno::UNO_QUERY_THROW);
}

// Text is tried first; a date cell arrives as its serial number and so becomes Number.
SheetCell CellOf(const uno::Any& cell) {
  SheetCell out;
  OUString text;
  if (cell >>= text) {
    out.kind = SheetCell::Text;
    out.text = ToUtf8(text);
  } else if (cell >>= out.number) {
    out.kind = SheetCell::Number;
  }
  return out;  // an error value, or nothing
}

// The cell value of a stored float: the shortest decimal that reads back as
// the same float (270.6, not 270.600006103516), so the sheet shows what the
// program shows and the read-back gives the very float stored.
double CellNumber(float value) {
  // to_chars on a float prints the shortest text that reads back as that float, and 32 characters
  // hold any such text. For example, 270.6f prints as "270.6", which from_chars then reads as the
  // double 270.6.
  char text[32];
  const auto printed = std::to_chars(text, text + sizeof text, value);
  double shortest = 0;
  std::from_chars(text, printed.ptr, shortest);
  // Rounding twice (decimal to double to float) may in rare cases land on the
  // neighbouring float; the float's own double is exact then.
  return static_cast<float>(shortest) == value ? shortest : double{value};
}

void FormatColumns(const uno::Reference<sheet::XSpreadsheetDocument>& doc,
                   const uno::Reference<sheet::XSpreadsheet>& sheet) {
  // queryKey gives -1 when the code is not yet known for the default locale, so addNew runs only
  // on the first call for a document and later calls reuse the key.
  uno::Reference<util::XNumberFormats> formats(
      uno::Reference<util::XNumberFormatsSupplier>(doc, uno::UNO_QUERY_THROW)->getNumberFormats());
  const lang::Locale locale;
  const OUString code = OUString::createFromAscii(kDateFormat);
  sal_Int32 key = formats->queryKey(code, locale, false);
  if (key == -1) key = formats->addNew(code, locale);
  uno::Reference<container::XIndexAccess> columns(
      uno::Reference<table::XColumnRowRange>(sheet, uno::UNO_QUERY_THROW)->getColumns(),
      uno::UNO_QUERY_THROW);
  // Only column A gets the date format, so that its serial numbers show as dates.
  uno::Reference<beans::XPropertySet>(columns->getByIndex(0), uno::UNO_QUERY_THROW)
      ->setPropertyValue("NumberFormat", uno::Any(key));
  // Optimal width is measured from the content, which is why WriteBars calls this after both
  // setDataArray calls.
  for (sal_Int32 c = 0; c < kColumns; ++c)
    uno::Reference<beans::XPropertySet>(columns->getByIndex(c), uno::UNO_QUERY_THROW)
        ->setPropertyValue("OptimalWidth", uno::Any(true));
}

}  // namespace

uno::Reference<sheet::XSpreadsheet> WriteBars(const uno::Reference<sheet::XSpreadsheetDocument>& doc,
                                              const uno::Reference<frame::XController>& controller,
                                              const std::string& sheetName, const char* const* titles,
                                              const TBarSeries& bars) {
  uno::Reference<container::XIndexAccess> sheets(doc->getSheets(), uno::UNO_QUERY_THROW);
  uno::Reference<sheet::XSpreadsheet> sheet(sheets->getByIndex(0), uno::UNO_QUERY_THROW);
  // An empty cleaned name leaves the sheet's own name in place.
  const std::string name = CleanSheetName(sheetName);
  if (!name.empty()) uno::Reference<container::XNamed>(sheet, uno::UNO_QUERY_THROW)->setName(FromUtf8(name));

  uno::Sequence<uno::Any> head(kColumns);
  // titles must hold seven strings.
  for (sal_Int32 c = 0; c < kColumns; ++c) head.getArray()[c] <<= FromUtf8(titles[c]);
  RangeData(sheet, 0, 0)->setDataArray(uno::Sequence<uno::Sequence<uno::Any>>(&head, 1));

  // Bar i goes to 0-based row i + 1. With three bars, the bars fill rows 1 to 3, which are sheet
  // rows 2 to 4.
  const sal_Int32 n = bars.Count;
  uno::Sequence<uno::Sequence<uno::Any>> rows(n);
  uno::Sequence<uno::Any>* row = rows.getArray();
  for (sal_Int32 i = 0; i < n; ++i) {
    // The date goes in as a plain number; the date format that FormatColumns gives column A shows
    // it as a date.
    const uno::Any cells[kColumns] = {uno::Any(bars.Date[i]),
                                      uno::Any(CellNumber(bars.Open[i])),
                                      uno::Any(CellNumber(bars.High[i])),
                                      uno::Any(CellNumber(bars.Low[i])),
                                      uno::Any(CellNumber(bars.Close[i])),
                                      uno::Any(CellNumber(bars.Volume[i])),
                                      uno::Any(CellNumber(bars.OpenInt[i]))};
    row[i] = uno::Sequence<uno::Any>(cells, kColumns);
  }
  RangeData(sheet, 1, n)->setDataArray(rows);
  FormatColumns(doc, sheet);

  if (controller.is()) {
    uno::Reference<view::XSelectionSupplier> selection(controller, uno::UNO_QUERY);
    // Column G of the newest bar's row: with n = 3, that is 0-based row 3, which is cell G4.
    if (selection.is()) selection->select(uno::Any(sheet->getCellByPosition(kColumns - 1, n)));
  }
  return sheet;
}

BarSeriesPtr ReadBars(const uno::Reference<sheet::XSpreadsheet>& sheet, std::string* problem) {
  uno::Reference<sheet::XCellRangesQuery> query(
      sheet->getCellRangeByPosition(0, 1, kColumns - 1, MB_CALC_MAX_BARS), uno::UNO_QUERY_THROW);
  const uno::Sequence<table::CellRangeAddress> filled =
      query
          ->queryContentCells(sheet::CellFlags::VALUE | sheet::CellFlags::DATETIME |
                              sheet::CellFlags::STRING | sheet::CellFlags::FORMULA)
          ->getRangeAddresses();
  sal_Int32 lastRow = 0;
  // EndRow is 0-based and row 0 holds the titles, so it equals the number of bar rows. For
  // example, EndRow 4 means sheet rows 2 to 5, which is four bars.
  for (const table::CellRangeAddress& a : filled) lastRow = std::max(lastRow, a.EndRow);
  if (lastRow < 1) return BarSeriesPtr(new TBarSeries{});

  const uno::Sequence<uno::Sequence<uno::Any>> data = RangeData(sheet, 1, lastRow)->getDataArray();
  BarSeriesPtr bars(NewBarSeries(lastRow));
  // Guards against a data array shorter than the row count.
  const sal_Int32 n = std::min(lastRow, data.getLength());
  for (sal_Int32 i = 0; i < n; ++i) {
    const uno::Sequence<uno::Any>& row = data[i];
    SheetCell cells[kColumns];
    // A cell past the end of a short row keeps its default value.
    for (sal_Int32 c = 0; c < std::min(kColumns, row.getLength()); ++c) cells[c] = CellOf(row[c]);
    float fields[6];
    // Row i + 2 as the sheet numbers it: the titles take row 1.
    *problem = ReadSheetRow(cells, static_cast<int>(i) + 2, bars->Date[i], fields);
    // bars is freed on the way out, so a failed read hands nothing back.
    if (!problem->empty()) return nullptr;
    // Maps fields 0 to 5, which come from columns B to G, onto the series' columns in the same
    // order.
    float* const columns[] = {bars->Open, bars->High, bars->Low, bars->Close, bars->Volume, bars->OpenInt};
    for (int c = 0; c < 6; ++c) columns[c][i] = fields[c];
  }
  return bars;
}

}  // namespace calc
