// The Yahoo Finance settings form: the frame's controls with two URL lines
// on page "General", and the alias table on page "Aliases".
#ifndef MIRABAR_PLUGINS_SOURCE_YAHOO_UI_YAHOO_CONFIG_FORM_H
#define MIRABAR_PLUGINS_SOURCE_YAHOO_UI_YAHOO_CONFIG_FORM_H

#include <string>

#include "plugins/source/webframe/core/web_settings.h"
#include "plugins/source/webframe/ui/config_form.h"

class QLineEdit;
class QTabWidget;
class QTableWidget;

namespace yahoo {

// "OK": the [main] keys and the alias rows into "yahoo.ini", then both into
// memory. Rows with an empty symbol are dropped. False, with *error, when the
// file could not be written: then memory stays as it was.
bool SaveYahooSettings(webframe::WebSource& source, webframe::FrameSettings frame,
                       const webframe::AliasTable& rows, std::string* error = nullptr);

class SettingsForm : public webframe::KeyPreviewDialog, public webframe::FrameControls {
 public:
  explicit SettingsForm(webframe::WebSource& source, QWidget* parent = nullptr);

  void UseProxyClick() { EnableProxyControls(); }
  // "Add": one empty row at the end of the alias grid.
  void AddAliasClick();
  // "OK": checks the port (a port that is no integer shows the conversion
  // error and closes the form with nothing saved), then saves.
  void OkClick();

  QTabWidget* pages;
  QLineEdit* url1Edit;  // url1
  QLineEdit* url2Edit;  // url2
  QTableWidget* aliasTable;
  QPushButton* addAliasButton;
  QPushButton* okButton;
  QPushButton* cancelButton;

 private:
  webframe::WebSource& source_;
};

// scSettings: the form, on the UI thread only.
void ShowYahooSettingsForm(webframe::WebSource& source);

}  // namespace yahoo

#endif
