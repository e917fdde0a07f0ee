// The split dialog: the last date before a stock split and the ratio ("1 for
// 2") of the prices, and on request of the volumes. Created once with the
// data editor and reused, so its texts and date stay from one use to the next.
#ifndef MIRABAR_APP_TOOLS_EDITOR_SPLIT_DIALOG_H
#define MIRABAR_APP_TOOLS_EDITOR_SPLIT_DIALOG_H

#include <QDialog>
#include <QLocale>

#include "app/tools/editor/split.h"

class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;

class SplitDialog : public QDialog {
 public:
  // Numbers are read as the user types them in the locale (ReadTypedNumber).
  explicit SplitDialog(QWidget* owner, const QLocale& locale = QLocale::system());

  // OK: reads the price ratio, and the volume ratio when its box is ticked,
  // before anything is kept; when a field does not read as a finite positive
  // number it says so, marks the field and the dialog stays open, so that a mistyped field
  // never brings back an earlier ratio.
  void accept() override;
  // The volume ratio's fields are enabled while the box is ticked.
  void VolumesToggled(bool on);
  // What the last OK read.
  const SplitParams& Params() const { return params_; }

  // The message of a ratio field that does not read.
  static constexpr const char* kBadRatio = "Соотношение должно быть положительным числом.";

  QDateEdit* splitDateEdit;
  QLineEdit* priceNumEdit;
  QLineEdit* priceDenEdit;
  QCheckBox* volumesCheck;
  QLineEdit* volumeNumEdit;
  QLabel* volumeForLabel;
  QLineEdit* volumeDenEdit;
  QPushButton* okButton;
  QPushButton* cancelButton;

 private:
  QLocale locale_;
  // The picker shows the date only; its time of day, set once, stays.
  double timeOfDay_;
  SplitParams params_;
};

#endif
