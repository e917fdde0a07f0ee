/*
 * Shows a copy of an MsLayout. Two radio buttons choose between a daily group (field count and
 * period) and an intraday group (field count and minutes), and only the chosen group is enabled.
 * The constructor sets the controls from the layout and then calls CollectLayout, so layout_
 * matches what is shown from the start. OK collects again before accepting. The OK button stays
 * enabled only while daily is chosen or the minutes text passes its 0 to 255 validator.
 */
#include "plugins/format/metastock/ui/ms_options_dialog.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QGridLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>

namespace metastock {

namespace {

// CollectLayout and the constructor index this by periodCombo's position, so the order must match
// "Day", "Week", "Month", "Year".
constexpr char kPeriods[] = {'D', 'W', 'M', 'Y'};

}  // namespace

MsOptionsDialog::MsOptionsDialog(const MsLayout& layout, QWidget* parent) : QDialog(parent), layout_(layout) {
  setWindowTitle("MetaStock format options");
  setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  noteLabel = new QLabel(
      "If at a destination directory already there are data MetaStock, format customisations "
      "will be taken from existing base, and tickers will be added in this base. Be attentive!",
      this);
  noteLabel->setWordWrap(true);

  dailyRadio = new QRadioButton("Daily", this);
  dailyRadio->setChecked(true);
  dailyFieldsCombo = new QComboBox(this);
  dailyFieldsCombo->addItems({"5 fields (D,H,L,C,V)", "6 fields (D,O,H,L,C,V)", "7 fields (D,O,H,L,C,V,OI)"});
  // Index 2 is 7 fields; a daily layout whose count is outside 5 to 7 keeps this choice.
  dailyFieldsCombo->setCurrentIndex(2);
  periodCombo = new QComboBox(this);
  periodCombo->addItems({"Day", "Week", "Month", "Year"});

  intradayRadio = new QRadioButton("Intraday", this);
  intradayFieldsCombo = new QComboBox(this);
  intradayFieldsCombo->addItems(
      {"6 fields (D,T,H,L,C,V)", "7 fields (D,T,O,H,L,C,V)", "8 fields (D,T,O,H,L,C,V,OI)"});
  // For a daily layout this text stays "60" but is disabled, and CollectLayout stores 0 minutes.
  minutesEdit = new QLineEdit("60", this);
  // One byte holds the minutes: a larger number is not taken at all rather
  // than cut to its low byte.
  minutesEdit->setValidator(new QIntValidator(0, 255, minutesEdit));
  // Three digits wide, in whatever font the desktop uses.
  // (A line edit's hint is 17 'x' wide plus its frame.)
  const QFontMetrics digits = minutesEdit->fontMetrics();
  // The hint is reduced by its 17 'x' and widened by four zeros. For example, a hint of 130 px
  // with a 6 px 'x' and 6 px digits gives 130 − 102 + 24 = 52 px.
  minutesEdit->setMaximumWidth(minutesEdit->sizeHint().width() - 17 * digits.horizontalAdvance(u'x') +
                               digits.horizontalAdvance(QStringLiteral("0000")));
  minutesLabel = new QLabel("min. (0- tiks)", this);

  okButton = new QPushButton("OK", this);
  okButton->setDefault(true);
  cancelButton = new QPushButton("Cancel", this);

  // Laid out by the texts in the desktop's font, so that none is cut; the
  // combo boxes are indented under their radio buttons.
  auto* choices = new QGridLayout;
  // The combo boxes in column 1 start where a radio button's label text starts.
  const int indent = style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth) +
                     style()->pixelMetric(QStyle::PM_RadioButtonLabelSpacing);
  choices->setColumnMinimumWidth(0, indent);
  // The radio buttons span all four columns; column 0 holds only the indent.
  choices->addWidget(dailyRadio, 0, 0, 1, 4);
  choices->addWidget(dailyFieldsCombo, 1, 1);
  choices->addWidget(periodCombo, 1, 2, 1, 2);
  choices->addWidget(intradayRadio, 2, 0, 1, 4);
  choices->addWidget(intradayFieldsCombo, 3, 1);
  choices->addWidget(minutesEdit, 3, 2);
  choices->addWidget(minutesLabel, 3, 3);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(okButton);
  buttons->addWidget(cancelButton);
  auto* rows = new QVBoxLayout(this);
  rows->addWidget(noteLabel);
  rows->addLayout(choices);
  rows->addStretch();
  rows->addLayout(buttons);
  // The note wraps at the width the rows below need.
  noteLabel->setMinimumWidth(choices->sizeHint().width());
  // The dialog is fixed at its layout's size hint and cannot be resized.
  rows->setSizeConstraint(QLayout::SetFixedSize);

  connect(dailyRadio, &QRadioButton::clicked, this, [this] { OnDailyClicked(); });
  connect(intradayRadio, &QRadioButton::clicked, this, [this] { OnIntradayClicked(); });
  // Each edit re-checks OK, so an empty or out-of-range minutes text disables it.
  connect(minutesEdit, &QLineEdit::textChanged, this, [this] { UpdateOkButton(); });
  connect(okButton, &QPushButton::clicked, this, [this] {
    // The layout is collected before accept(), so layout() after exec() holds the confirmed
    // choice.
    CollectLayout();
    accept();
  });
  connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);

  if (IsIntraday(layout.period)) {
    intradayRadio->setChecked(true);
    // Counts outside 6 to 8 leave the combo at index 0 (6 fields), since it is not set anywhere
    // else.
    if (layout.fields >= 6 && layout.fields <= 8) intradayFieldsCombo->setCurrentIndex(layout.fields - 6);
    minutesEdit->setText(QString::number(layout.minutes));
    OnIntradayClicked();
  } else {
    dailyRadio->setChecked(true);
    if (layout.fields >= 5 && layout.fields <= 7) dailyFieldsCombo->setCurrentIndex(layout.fields - 5);
    int period = 0;
    // An unmatched period keeps index 0 (Day); for example 'M' gives index 2.
    for (int i = 0; i < 4; ++i)
      if (layout.period == kPeriods[i]) period = i;
    periodCombo->setCurrentIndex(period);
    OnDailyClicked();
  }
  // A daily layout with period 'X' and 30 minutes reads back as 'D' with 0 minutes.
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
    // Indices 0 to 2 give 5 to 7 fields.
    layout_.fields = static_cast<std::uint8_t>(5 + dailyFieldsCombo->currentIndex());
    layout_.period = kPeriods[periodCombo->currentIndex()];
    layout_.minutes = 0;
    return;
  }
  // Indices 0 to 2 give 6 to 8 fields; 'I' marks intraday.
  layout_.fields = static_cast<std::uint8_t>(6 + intradayFieldsCombo->currentIndex());
  layout_.period = 'I';
  // When the text is not acceptable, layout_.minutes keeps its earlier value; OK is disabled in
  // that state.
  if (minutesEdit->hasAcceptableInput())
    layout_.minutes = static_cast<std::uint8_t>(minutesEdit->text().toInt());
}

void MsOptionsDialog::UpdateOkButton() {
  okButton->setEnabled(dailyRadio->isChecked() || minutesEdit->hasAcceptableInput());
}

}  // namespace metastock
