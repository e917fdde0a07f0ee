/*
 * Builds the volume-correction dialog: an explanation, a digit count from 0 to 100 and a ticker
 * list. OK accepts and Cancel rejects. Nothing is read or saved here; the caller fills the fields
 * before exec and reads them after an accepted close.
 */
#include "finam_vol_dialog.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "finam_form_util.h"

namespace finam {

TVolSetDlg::TVolSetDlg(QWidget* parent) : QDialog(parent, Qt::Tool) {
  setWindowTitle(QStringLiteral("Настройка коррекции объёмов"));
  Label1 = new QLabel(
      QStringLiteral("Объёмы по некотрым тикерам Финам выдаёт очень большие (например MICEX "
                     "V=46561270825), такое число никак не поместится в 4 байта float. Для таких "
                     "тикеров можно установить количество символов в поле \"Объём\" которые будут "
                     "вынесены в дробную часть"),
      this);
  Label1->setWordWrap(true);
  // Plain text, so the quotes and text are never taken as rich-text markup.
  Label1->setTextFormat(Qt::PlainText);
  Label2 = new QLabel(QStringLiteral("Кол-во символов:"), this);
  UpDown1 = new QSpinBox(this);
  UpDown1->setRange(0, 100);
  Label3 = new QLabel(QStringLiteral("Тикеры:"), this);
  Edit2 = new QLineEdit(this);
  Button1 = new QPushButton(QStringLiteral("OK"), this);
  Button2 = new QPushButton(QStringLiteral("Отмена"), this);
  // OK is the default button, so Enter accepts the dialog.
  Button1->setDefault(true);

  auto* fields = new QGridLayout;
  fields->addWidget(Label2, 0, 0);
  fields->addWidget(UpDown1, 0, 1);
  fields->addWidget(Label3, 1, 0);
  fields->addWidget(Edit2, 1, 1);
  auto* root = new QVBoxLayout(this);
  root->addWidget(Label1);
  root->addLayout(fields);
  root->addLayout(ButtonRow(Button1, Button2));
  connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
  connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
}

}  // namespace finam
