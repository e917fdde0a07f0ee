// The volume-correction dialog: how many digits of the volume the vendor
// sends for some tickers go behind a decimal point, and for which tickers.
// Its owner reads the two values when it closes with OK.
#ifndef MIRABAR_PLUGINS_SOURCE_FINAM_UI_FINAM_VOL_DIALOG_H
#define MIRABAR_PLUGINS_SOURCE_FINAM_UI_FINAM_VOL_DIALOG_H

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace finam {

class VolumeDialog : public QDialog {
 public:
  explicit VolumeDialog(QWidget* parent = nullptr);

  QLabel* noteLabel;  // the explanation
  QLabel* digitsLabel;
  QSpinBox* digitsSpin;  // the digits edit with its up-down control, 0 to 100
  QLabel* tickersLabel;
  QLineEdit* tickersEdit;  // the tickers, comma-separated
  QPushButton* okButton;
  QPushButton* cancelButton;
};

}  // namespace finam

#endif
