// The volume-correction dialog: how many digits of the volume the vendor
// sends for some tickers go behind a decimal point, and for which tickers.
// Its owner reads the two values when it closes with OK.
#ifndef MIRABAR_SOURCE_FINAM_VOL_DIALOG_H
#define MIRABAR_SOURCE_FINAM_VOL_DIALOG_H

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace finam {

class TVolSetDlg : public QDialog {
 public:
  explicit TVolSetDlg(QWidget* parent = nullptr);

  QLabel* Label1;  // the explanation
  QLabel* Label2;
  QSpinBox* UpDown1;  // the digits edit with its up-down control, 0 to 100
  QLabel* Label3;
  QLineEdit* Edit2;  // the tickers, comma-separated
  QPushButton* Button1;
  QPushButton* Button2;
};

}  // namespace finam

#endif
