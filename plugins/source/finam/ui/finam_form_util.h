// What the Finam dialogs share: their message boxes, the two-column grids
// that stand for value-list editors, the status panel, and the market list
// with its grid of "finam.dat" entries.
#ifndef MIRABAR_PLUGINS_SOURCE_FINAM_UI_FINAM_FORM_UTIL_H
#define MIRABAR_PLUGINS_SOURCE_FINAM_UI_FINAM_FORM_UTIL_H

#include <QString>
#include <string>

#include "base/ui/messages.h"
#include "plugins/source/webframe/ui/config_form.h"

class QComboBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QTableWidget;

namespace finam {

// A message box captioned "FINAM".
int ShowFinamMessage(QWidget* owner, const QString& text, MsgKind kind);

// A grid of key and value columns with these titles; whole rows are
// selected, nothing is edited in place.
QTableWidget* NewValueGrid(QWidget* parent, const QString& keyTitle, const QString& valueTitle);
void AppendGridRow(QTableWidget* grid, const QString& key, const QString& value);
// The selected row (-1 for none) and its key (empty for none).
int SelectedRow(const QTableWidget* grid);
QString SelectedKey(const QTableWidget* grid);

// A hidden status panel, and showing it with a text before a blocking call.
QLabel* NewStatusPanel(QWidget* parent);
void ShowStatus(QLabel* panel, const QString& text);

QString FromStd(const std::string& s);
std::string ToStd(const QString& s);

// The market list and its grid over "finam.dat": the dialog of a new alias
// and the ticker form.
class MarketBrowser : public webframe::KeyPreviewDialog {
 public:
  MarketBrowser(std::string datPath, QWidget* parent);

  // The grid shows the selected market's entries, ordered by the whole line
  // without regard to case: the code, and as its value the id and the name.
  void ShowMarket();
  // The market list anew from the file, the first market selected.
  void LoadMarkets();

  QComboBox* marketCombo;
  QTableWidget* codeTable;

 protected:
  const std::string& DatPath() const { return datPath_; }

 private:
  std::string datPath_;
};

}  // namespace finam

#endif
