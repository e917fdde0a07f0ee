// Bars into and out of the first sheet of a Calc document: titles in row 1,
// bar i in row i + 2, dates in column A as date cells, the six values in
// columns B to G as numbers.
#ifndef MIRABAR_APP_TOOLS_SPREADSHEET_CALC_SHEET_IO_H
#define MIRABAR_APP_TOOLS_SPREADSHEET_CALC_SHEET_IO_H

#include <com/sun/star/frame/XController.hpp>
#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>

#include <string>

#include "plugin_api/mbapi.h"
#include "plugin_api/mbapi_helpers.h"

namespace calc {

namespace uno = com::sun::star::uno;

// Names the document's first sheet (when the name is not empty), writes titles
// and bars into it, and with a controller (a shown view) selects the newest
// bar's last cell. Returns the sheet.
// Throws uno::Exception.
uno::Reference<com::sun::star::sheet::XSpreadsheet> WriteBars(
    const uno::Reference<com::sun::star::sheet::XSpreadsheetDocument>& doc,
    const uno::Reference<com::sun::star::frame::XController>& controller, const std::string& sheetName,
    const char* const* titles, const TBarSeries& bars);

// Rows 2 to the last row with a value in columns A to G (not the used range:
// notes or formatting further down are no bars); a series of Count 0 when
// there is none. Null, with the reason in problem, when a row is no bar (a
// date that does not read, a value that is not a number: ReadSheetRow), so
// that nothing of a sheet with such a row is written. Throws uno::Exception.
BarSeriesPtr ReadBars(const uno::Reference<com::sun::star::sheet::XSpreadsheet>& sheet, std::string* problem);

}  // namespace calc

#endif
