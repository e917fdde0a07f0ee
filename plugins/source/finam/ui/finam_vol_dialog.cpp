/*
 * Lays out the volume-correction dialog: an explanatory note, then a two-row grid with the digit
 * count and the ticker list, then OK and Cancel wired to accept and reject. Nothing is stored
 * here; the caller sets and reads the widgets.
 */
#include "plugins/source/finam/ui/finam_vol_dialog.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "plugins/source/finam/ui/finam_form_util.h"
#include "plugins/source/webframe/ui/config_form.h"

namespace finam {

VolumeDialog::VolumeDialog(QWidget* parent) : QDialog(parent, Qt::Tool) {
  setWindowTitle(QStringLiteral("Настройка коррекции объёмов"));
  noteLabel =
      new QLabel(QStringLiteral("Объёмы по некотрым тикерам Финам выдаёт очень большие (например MICEX "
                                "V=46561270825), такое число никак не поместится в 4 байта float. Для таких "
                                "тикеров можно установить количество символов в поле \"Объём\" которые будут "
                                "вынесены в дробную часть"),
                 this);
  noteLabel->setWordWrap(true);
  // Plain text keeps the quotes and digits of the note from ever being read as rich-text markup.
  noteLabel->setTextFormat(Qt::PlainText);
  digitsLabel = new QLabel(QStringLiteral("Кол-во символов:"), this);
  digitsSpin = new QSpinBox(this);
  // Zero moves no digits of the volume behind the point.
  digitsSpin->setRange(0, 100);
  tickersLabel = new QLabel(QStringLiteral("Тикеры:"), this);
  tickersEdit = new QLineEdit(this);
  okButton = new QPushButton(QStringLiteral("OK"), this);
  cancelButton = new QPushButton(QStringLiteral("Отмена"), this);
  // Enter accepts, unlike the alias dialog, where Enter cancels.
  okButton->setDefault(true);

  auto* fields = new QGridLayout;
  fields->addWidget(digitsLabel, 0, 0);
  fields->addWidget(digitsSpin, 0, 1);
  fields->addWidget(tickersLabel, 1, 0);
  fields->addWidget(tickersEdit, 1, 1);
  auto* root = new QVBoxLayout(this);
  root->addWidget(noteLabel);
  root->addLayout(fields);
  root->addLayout(webframe::ButtonRow(okButton, cancelButton));
  connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

}  // namespace finam
