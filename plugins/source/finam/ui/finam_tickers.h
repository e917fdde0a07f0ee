// The dialogs over the ticker dictionary "finam.dat": the ticker form, which
// shows it market by market and rebuilds it from the vendor's ticker script,
// and the dialog of a new alias, which picks the vendor's code from it.
#ifndef MIRABAR_PLUGINS_SOURCE_FINAM_UI_FINAM_TICKERS_H
#define MIRABAR_PLUGINS_SOURCE_FINAM_UI_FINAM_TICKERS_H

#include <memory>

#include "plugins/source/finam/ui/finam_form_util.h"

class QGroupBox;
class QLineEdit;
class QPushButton;

namespace webframe {
class HttpClient;
}  // namespace webframe

namespace finam {

class FinamSource;

class TickerForm : public MarketBrowser {
 public:
  explicit TickerForm(FinamSource& source, QWidget* parent = nullptr);
  ~TickerForm() override;

  // "Обновить": rebuilds "finam.dat", then shows its markets anew.
  void RefreshClick();
  // Downloads the script with the form's own client and replaces "finam.dat"
  // after a complete parse; says what went wrong otherwise, and then the
  // file stays as it was.
  void RefreshDictionary();

  QPushButton* refreshButton;
  QLabel* statusLabel;  // the status during the refresh

 private:
  FinamSource& source_;
  std::unique_ptr<webframe::HttpClient> http_;
};

class NewAliasDialog : public MarketBrowser {
 public:
  explicit NewAliasDialog(const std::string& datPath, QWidget* parent = nullptr);

  QGroupBox* tickerGroup;
  QLineEdit* tickerEdit;  // the ticker as the host names it
  QGroupBox* codeGroup;
  QPushButton* okButton;
  QPushButton* cancelButton;  // the default button: Enter cancels
};

}  // namespace finam

#endif
