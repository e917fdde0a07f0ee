// The ticker picker of fcOpenFile: one ticker of a MetaStock folder. A double
// click on a name chooses it as OK does.
#ifndef MIRABAR_PLUGINS_FORMAT_METASTOCK_UI_TICKER_PICKER_DIALOG_H
#define MIRABAR_PLUGINS_FORMAT_METASTOCK_UI_TICKER_PICKER_DIALOG_H

#include <QDialog>
#include <optional>
#include <string>
#include <vector>

class QListWidget;
class QPushButton;

namespace metastock {

class TickerPickerDialog : public QDialog {
 public:
  explicit TickerPickerDialog(const std::vector<std::string>& names, QWidget* parent = nullptr);

  // The selected name, if any.
  std::optional<std::string> selectedTicker() const;

  QListWidget* tickerList;
  QPushButton* okButton;
  QPushButton* cancelButton;
};

}  // namespace metastock

#endif
