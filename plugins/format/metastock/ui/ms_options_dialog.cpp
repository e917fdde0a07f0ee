#include "plugins/format/metastock/ui/ms_options_dialog.h"

#include <QComboBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace cedar {

namespace {

constexpr char kPeriods[] = {'D', 'W', 'M', 'Y'};

}  // namespace

MsOptionsDialog::MsOptionsDialog(const MsLayout& layout, QWidget* parent)
    : QDialog(parent), layout_(layout) {
  setWindowTitle("MetaStock format options");
  setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setFixedSize(284, 217);
  setFont(QFont("Tahoma", 8));

  noteLabel = new QLabel(
      "If at a destination directory already there are data MetaStock, format customisations "
      "will be taken from existing base, and tickers will be added in this base. Be attentive!",
      this);
  noteLabel->setWordWrap(true);
  noteLabel->setGeometry(8, 4, 268, 56);

  dailyRadio = new QRadioButton("Daily", this);
  dailyRadio->setGeometry(8, 64, 80, 18);
  dailyRadio->setChecked(true);
  dailyFieldsCombo = new QComboBox(this);
  dailyFieldsCombo->addItems(
      {"5 fields (D,H,L,C,V)", "6 fields (D,O,H,L,C,V)", "7 fields (D,O,H,L,C,V,OI)"});
  dailyFieldsCombo->setCurrentIndex(2);
  dailyFieldsCombo->setGeometry(24, 86, 170, 22);
  periodCombo = new QComboBox(this);
  periodCombo->addItems({"Day", "Week", "Month", "Year"});
  periodCombo->setGeometry(200, 86, 76, 22);

  intradayRadio = new QRadioButton("Intraday", this);
  intradayRadio->setGeometry(8, 116, 80, 18);
  intradayFieldsCombo = new QComboBox(this);
  intradayFieldsCombo->addItems(
      {"6 fields (D,T,H,L,C,V)", "7 fields (D,T,O,H,L,C,V)", "8 fields (D,T,O,H,L,C,V,OI)"});
  intradayFieldsCombo->setGeometry(24, 138, 170, 22);
  minutesEdit = new QLineEdit("60", this);
  minutesEdit->setGeometry(200, 138, 30, 22);
  // One byte holds the minutes: a larger number is not taken at all rather
  // than cut to its low byte.
  minutesEdit->setValidator(new QIntValidator(0, 255, minutesEdit));
  minutesLabel = new QLabel("min. (0- tiks)", this);
  minutesLabel->setGeometry(234, 141, 48, 16);

  okButton = new QPushButton("OK", this);
  okButton->setGeometry(112, 184, 75, 25);
  okButton->setDefault(true);
  cancelButton = new QPushButton("Cancel", this);
  cancelButton->setGeometry(200, 184, 75, 25);

  connect(dailyRadio, &QRadioButton::clicked, this, [this] { OnDailyClicked(); });
  connect(intradayRadio, &QRadioButton::clicked, this, [this] { OnIntradayClicked(); });
  connect(minutesEdit, &QLineEdit::textChanged, this, [this] { UpdateOkButton(); });
  connect(okButton, &QPushButton::clicked, this, [this] {
    CollectLayout();
    accept();
  });
  connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);

  if (IsIntraday(layout.period)) {
    intradayRadio->setChecked(true);
    if (layout.fields >= 6 && layout.fields <= 8) intradayFieldsCombo->setCurrentIndex(layout.fields - 6);
    minutesEdit->setText(QString::number(layout.minutes));
    OnIntradayClicked();
  } else {
    dailyRadio->setChecked(true);
    if (layout.fields >= 5 && layout.fields <= 7) dailyFieldsCombo->setCurrentIndex(layout.fields - 5);
    int period = 0;
    for (int i = 0; i < 4; ++i)
      if (layout.period == kPeriods[i]) period = i;
    periodCombo->setCurrentIndex(period);
    OnDailyClicked();
  }
  CollectLayout();
}

void MsOptionsDialog::OnDailyClicked() {
  dailyFieldsCombo->setEnabled(true);
  periodCombo->setEnabled(true);
  intradayFieldsCombo->setEnabled(false);
  minutesEdit->setEnabled(false);
  UpdateOkButton();
}

void MsOptionsDialog::OnIntradayClicked() {
  dailyFieldsCombo->setEnabled(false);
  periodCombo->setEnabled(false);
  intradayFieldsCombo->setEnabled(true);
  minutesEdit->setEnabled(true);
  UpdateOkButton();
}

void MsOptionsDialog::CollectLayout() {
  if (dailyRadio->isChecked()) {
    layout_.fields = static_cast<std::uint8_t>(5 + dailyFieldsCombo->currentIndex());
    layout_.period = kPeriods[periodCombo->currentIndex()];
    layout_.minutes = 0;
    return;
  }
  layout_.fields = static_cast<std::uint8_t>(6 + intradayFieldsCombo->currentIndex());
  layout_.period = 'I';
  if (minutesEdit->hasAcceptableInput()) layout_.minutes = static_cast<std::uint8_t>(minutesEdit->text().toInt());
}

void MsOptionsDialog::UpdateOkButton() {
  okButton->setEnabled(dailyRadio->isChecked() || minutesEdit->hasAcceptableInput());
}

}  // namespace cedar
