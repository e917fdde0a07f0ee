// The options dialog of a MetaStock folder: the layout (daily or intraday,
// the field count, the period or the minutes) that the folder's first ticker
// gets. It touches no file; its owner reads layout() after OK.
#ifndef MIRABAR_PLUGINS_FORMAT_METASTOCK_UI_MS_OPTIONS_DIALOG_H
#define MIRABAR_PLUGINS_FORMAT_METASTOCK_UI_MS_OPTIONS_DIALOG_H

#include <QDialog>

#include "plugins/format/metastock/core/ms_layout.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace metastock {

class MsOptionsDialog : public QDialog {
 public:
  // Shows layout; an unknown period reads as "Day", an unknown field count as
  // the list's first choice, and layout() gives them in that form until the
  // user changes anything.
  explicit MsOptionsDialog(const MsLayout& layout, QWidget* parent = nullptr);

  // The layout the controls show (daily layouts have 0 minutes).
  MsLayout layout() const { return layout_; }

  // The handlers of the two radio buttons and of OK.
  void OnDailyClicked();
  void OnIntradayClicked();
  void CollectLayout();

  QLabel* noteLabel;
  QRadioButton* dailyRadio;
  QComboBox* dailyFieldsCombo;
  QComboBox* periodCombo;
  QRadioButton* intradayRadio;
  QComboBox* intradayFieldsCombo;
  QLineEdit* minutesEdit;  // 0 to 255; 0 stands for ticks
  QLabel* minutesLabel;
  QPushButton* okButton;
  QPushButton* cancelButton;

 private:
  void UpdateOkButton();
  MsLayout layout_;
};

}  // namespace metastock

#endif
