/*
 * Keeps one reusable split dialog: a date picker, the price ratio, and a volume ratio whose fields
 * are enabled only while its box is ticked. OK reads every field it needs before anything is kept;
 * a field that does not read leaves the dialog open and the last SplitParams unchanged. The picker
 * holds whole days, and the time of day kept from the start value is added back when the date is
 * read.
 */
#include "app/tools/editor/split_dialog.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cfloat>
#include <cmath>
#include <optional>

#include "app/tools/editor/typed_number.h"
#include "base/ui/messages.h"
#include "base/ui/modal_dialogs.h"
#include "base/ui/typed_dates.h"

namespace {

// The picker's first value: 27.03.2009 at 16:00:15.546.
constexpr double kInitialSplitDate = 39899.66684659724;
// Dates are counted in days from this day, with the time of day as the fraction.
const QDate kDayZero(1899, 12, 30);

// Every ratio field has the same fixed width and starts with the given text.
QLineEdit* RatioEdit(QWidget* parent, const char* text) {
  auto* e = new QLineEdit(QString::fromLatin1(text), parent);
  e->setFixedWidth(60);
  return e;
}

}  // namespace

// The locale is kept for reading the ratio fields on each OK.
SplitDialog::SplitDialog(QWidget* owner, const QLocale& locale) : QDialog(owner, Qt::Tool), locale_(locale) {
  setWindowTitle("Stock Split");
  // The whole part of the start value becomes the picker's day; the fraction left is the time of
  // day added back at each OK.
  const double day = static_cast<double>(static_cast<long long>(kInitialSplitDate));
  timeOfDay_ = kInitialSplitDate - day;

  auto* dateGroup = new QGroupBox("Stock split date", this);
  auto* dateLayout = new QVBoxLayout(dateGroup);
  dateLayout->addWidget(new QLabel("Enter the last date before the stock split:", dateGroup));
  splitDateEdit = new QDateEdit(kDayZero.addDays(static_cast<qint64>(day)), dateGroup);
  splitDateEdit->setCalendarPopup(true);
  SelectPartOnClick(splitDateEdit);
  dateLayout->addWidget(splitDateEdit);

  auto* basisGroup = new QGroupBox("Split basis", this);
  auto* basis = new QGridLayout(basisGroup);
  // The fields start as "1 for 2" for prices and volumes alike.
  priceNumEdit = RatioEdit(basisGroup, "1");
  priceDenEdit = RatioEdit(basisGroup, "2");
  volumesCheck = new QCheckBox("Volumes", basisGroup);
  volumeNumEdit = RatioEdit(basisGroup, "1");
  volumeForLabel = new QLabel("for", basisGroup);
  volumeDenEdit = RatioEdit(basisGroup, "2");
  basis->addWidget(priceNumEdit, 0, 0);
  basis->addWidget(new QLabel("for", basisGroup), 0, 1);
  basis->addWidget(priceDenEdit, 0, 2);
  basis->addWidget(volumesCheck, 1, 0, 1, 3);
  basis->addWidget(volumeNumEdit, 2, 0);
  basis->addWidget(volumeForLabel, 2, 1);
  basis->addWidget(volumeDenEdit, 2, 2);
  // The box starts unticked, so the volume fields start disabled.
  VolumesToggled(false);
  connect(volumesCheck, &QCheckBox::toggled, this, [this](bool on) { VolumesToggled(on); });

  okButton = new QPushButton("OK", this);
  okButton->setDefault(true);
  cancelButton = new QPushButton("Отмена", this);
  connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(okButton);
  buttons->addWidget(cancelButton);
  buttons->addStretch();

  auto* groups = new QVBoxLayout;
  groups->addWidget(dateGroup);
  groups->addWidget(basisGroup);
  auto* layout = new QHBoxLayout(this);
  layout->addLayout(groups);
  layout->addLayout(buttons);
  resize(331, 182);
}

void SplitDialog::VolumesToggled(bool on) {
  volumeNumEdit->setEnabled(on);
  volumeForLabel->setEnabled(on);
  volumeDenEdit->setEnabled(on);
}

void SplitDialog::accept() {
  // The volume ratio counts only when the box is ticked; its fields are
  // disabled otherwise and cannot be put right, so they are not asked then.
  const bool volumes = volumesCheck->isChecked();
  // Index k pairs each field with its value: 0 and 1 the price ratio, 2 and 3 the volume ratio.
  QLineEdit* const edits[4] = {priceNumEdit, priceDenEdit, volumeNumEdit, volumeDenEdit};
  // The volume entries start from the last kept ratio, so with the box unticked the kept volume
  // ratio stays as it was.
  float values[4] = {0, 0, params_.volumeNum, params_.volumeDen};
  for (int k = 0; k < (volumes ? 4 : 2); ++k) {
    const std::optional<double> v = ReadTypedNumber(edits[k]->text(), locale_);
    // A ratio is a finite positive quantity that fits the series' numbers.
    if (!v || !std::isfinite(*v) || !(*v > 0) || *v > FLT_MAX) {
      ShowMessageText(this, kBadRatio, MsgKind::Info);
      edits[k]->setFocus();
      edits[k]->selectAll();
      return;
    }
    values[k] = static_cast<float>(*v);
  }
  // The kept time of day is added to the picked day: ApplySplit adjusts bars strictly before this
  // moment, so bars of the picked day before that time are adjusted, later ones are not.
  params_.date = static_cast<double>(kDayZero.daysTo(splitDateEdit->date())) + timeOfDay_;
  params_.adjustVolumes = volumes;
  params_.priceNum = values[0];
  params_.priceDen = values[1];
  params_.volumeNum = values[2];
  params_.volumeDen = values[3];
  // params_ changes only here, after every field needed has read.
  QDialog::accept();
}
