/*
 * Builds a modal layout dialog in English or Russian and runs the round trip between a TextLayout
 * and its controls. The constructor builds one group box per part of the layout and then loads the
 * no-file layout. Load fills every control from a layout, exec shows the dialog, and Collect turns
 * the controls back into a layout. The date and time separator edits rebuild their combo of forms
 * whenever their text changes, so a stored form number is only applied after its separator has
 * been set. AskLayout, EditFolderLayout and the two Tell functions wrap this for callers: read the
 * folder's layout, ask the user, write it, and report failures in the chosen language.
 */
#include "plugins/format/textstore/ui/layout_dialog.h"

#include <fcntl.h>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <array>
#include <memory>

#include "base/ui/messages.h"

namespace textstore {
namespace {

// Holds every caption and message for one language; TextsOf picks the table. Both tables are
// filled by position, so the strings in kEnglish and kRussian must follow this field order
// exactly.
struct Texts {
  const char* caption;
  const char* fields;
  const char* fieldSeparator;
  const char* dateFormat;
  const char* timeFormat;
  const char* fractionalPart;
  const char* numSigns;
  const char* read;
  const char* cutVolumes;
  const char* skipStrings;
  const char* extension;
  const char* write;
  const char* fieldCustom;
  const char* addHeader;
  const char* cancel;
  // unreadable and unwritten end in a newline because the Tell functions append the reason
  // directly after them.
  const char* unreadable;
  const char* unwritten;
};

constexpr Texts kEnglish = {"Format settings Text/CSV - ",
                            "Fields/Order",
                            "Field separator",
                            "Date format",
                            "Time format",
                            "Fractional part",
                            "num. signs",
                            "Read",
                            "To cut off volumes:",
                            "Skip strings:",
                            "Extension:",
                            "Write",
                            "Field CUSTOM:",
                            "Add header",
                            "Cancel",
                            "The folder's layout file cannot be read, so the folder is neither "
                            "read nor written until it is mended or removed:\n",
                            "The layout was not saved; the folder's layout file stays as it was:\n"};
constexpr Texts kRussian = {"Настройки формата Text/CSV - ",
                            "Поля/порядок",
                            "Разделитель полей",
                            "Формат даты",
                            "Формат времени",
                            "Дробная часть",
                            "кол-во знаков",
                            "Чтение",
                            "Обрезать объёмы:",
                            "Проп-ть строк:",
                            "Расширение:",
                            "Запись",
                            "Поле CUSTOM:",
                            "Добавить заголовок",
                            "Отмена",
                            "Файл настроек формата каталога не читается; пока он не исправлен или "
                            "не удалён, каталог не читается и не записывается:\n",
                            "Настройки формата не сохранены, файл настроек каталога остался прежним:\n"};

// Any language other than Russian gets the English texts.
const Texts& TextsOf(LayoutLanguage language) {
  return language == LayoutLanguage::Russian ? kRussian : kEnglish;
}
// The tables are UTF-8 literals, and fromUtf8 keeps their non-ASCII characters, such as the
// Russian texts and the arrow glyphs, intact.
QString Tr(const char* utf8) { return QString::fromUtf8(utf8); }

// Maps the one-letter column code kept in a layout's columns to the name shown in the field list
// and the add menu.
struct Field {
  char letter;
  const char* name;
};
// The add-field menu is built in this order, and FieldName and LetterOf search this table in both
// directions.
constexpr std::array<Field, 10> kFields = {{{'D', "DATE"},
                                            {'T', "TIME"},
                                            {'O', "OPEN"},
                                            {'H', "HIGH"},
                                            {'L', "LOW"},
                                            {'C', "CLOSE"},
                                            {'V', "VOLUME"},
                                            {'I', "OP_INT"},
                                            {'N', "TIKER"},
                                            {'U', "CUSTOM"}}};

// Returns 0 for a name not in the table; the list only ever gets names from this table, through
// Load or the menu.
char LetterOf(const QString& name) {
  for (const Field& f : kFields)
    if (name == QLatin1String(f.name)) return f.letter;
  return 0;
}

// A separator is one byte of the settings; the edits show it as the
// character of that code and give the code back.
QString CharText(char c) { return c ? QString(QChar(static_cast<unsigned char>(c))) : QString(); }
// Gives the first UTF-16 unit of the text as a byte when it fits, and otherwise none. For example,
// "" with none ',' gives ','; "/" gives '/'. Text that Load set through CharText holds a byte up
// to 0xFF, so it comes back unchanged.
char FirstChar(const QString& text, char none) {
  if (text.isEmpty()) return none;
  const char16_t u = text.at(0).unicode();
  return u <= 0xFF ? static_cast<char>(u) : none;
}

// Joins the parts of each form with the separator; a nullptr part ends the form early, which is
// how a two-part time form is written. For example, {"dd","mm","yy"} with '/' gives "dd/mm/yy",
// and with separator 0 gives "ddmmyy".
QStringList Forms(std::initializer_list<std::array<const char*, 3>> forms, char separator) {
  QStringList out;
  for (const auto& parts : forms) {
    QString form;
    for (const char* part : parts) {
      if (!part) break;
      // The separator goes only between parts, never before the first one.
      if (!form.isEmpty() && separator) form += QChar(static_cast<unsigned char>(separator));
      form += QLatin1String(part);
    }
    out << form;
  }
  return out;
}

// Every counter in the dialog allows 0 to 100; QSpinBox clamps a loaded value outside that range.
QSpinBox* Counter(QWidget* parent) {
  auto* spin = new QSpinBox(parent);
  spin->setRange(0, 100);
  return spin;
}

// One printable ASCII character: what the settings can keep as a separator.
QLineEdit* SeparatorEdit(const QString& text, QWidget* parent) {
  // With one character at most, the "?" in the pattern still allows an empty edit, and space or
  // tab are refused here. The field separator offers those through its own radio buttons instead.
  auto* edit = new QLineEdit(text, parent);
  edit->setMaxLength(1);
  edit->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[\\x21-\\x7e]?")), edit));
  // Three widths of 'W' in the edit's own font leave room for a single character.
  edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QLatin1Char('W')) * 3);
  return edit;
}

// Tries the desktop theme icon first, then the style's standard pixmap, then the fallback text.
// SP_CustomBase marks "no standard pixmap", so the add and delete buttons skip the style step.
QToolButton* GlyphButton(QStyle::StandardPixmap pixmap, const char* theme, const char* fallback,
                         QWidget* parent) {
  auto* button = new QToolButton(parent);
  QIcon icon = QIcon::fromTheme(QLatin1String(theme));
  if (icon.isNull() && pixmap != QStyle::SP_CustomBase) icon = parent->style()->standardIcon(pixmap);
  if (icon.isNull())
    button->setText(Tr(fallback));
  else
    button->setIcon(icon);
  return button;
}

}  // namespace

// Gives an empty string for an unknown letter, so Load leaves such letters out of the list.
QString FieldName(char letter) {
  for (const Field& f : kFields)
    if (f.letter == letter) return QLatin1String(f.name);
  return {};
}

// A form's position in this list is the number stored as format_date, because Load selects it by
// index and Collect stores the index. With '/', index 0 is "dd/mm/yy" and index 5 is "yyyy/mm/dd".
QStringList DateForms(char separator) {
  return Forms({{"dd", "mm", "yy"},
                {"mm", "dd", "yy"},
                {"yy", "mm", "dd"},
                {"dd", "mm", "yyyy"},
                {"mm", "dd", "yyyy"},
                {"yyyy", "mm", "dd"}},
               separator);
}

// The position is format_time: with ':', index 0 is "hh:mm" and index 1 is "hh:mm:ss".
QStringList TimeForms(char separator) {
  return Forms({{"hh", "mm", nullptr}, {"hh", "mm", "ss"}}, separator);
}

LayoutDialog::LayoutDialog(LayoutLanguage language, QWidget* parent)
    : QDialog(parent, Qt::Tool), language_(language) {
  const Texts& t = TextsOf(language);
  BuildFieldGroup();
  BuildSeparatorGroup();
  dateGroup = BuildFormGroup(Tr(t.dateFormat), dateSeparatorEdit, dateFormCombo);
  timeGroup = BuildFormGroup(Tr(t.timeFormat), timeSeparatorEdit, timeFormCombo);
  // These setText calls come before the textChanged connections, so they rebuild nothing by
  // themselves.
  dateSeparatorEdit->setText(QStringLiteral("/"));
  timeSeparatorEdit->setText(QStringLiteral(":"));
  connect(dateSeparatorEdit, &QLineEdit::textChanged, this, [this] { RebuildDateForms(); });
  connect(timeSeparatorEdit, &QLineEdit::textChanged, this, [this] { RebuildTimeForms(); });
  // The explicit rebuilds fill the date and time combos, because the separators above were set
  // before any rebuild was connected.
  RebuildDateForms();
  RebuildTimeForms();
  BuildFractionGroup();
  BuildReadGroup();
  BuildWriteGroup();

  okButton = new QPushButton(QStringLiteral("OK"), this);
  cancelButton = new QPushButton(Tr(t.cancel), this);
  okButton->setDefault(true);
  connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);

  auto* grid = new QGridLayout(this);
  // The field list spans rows 0 to 2 of the first column; the write group spans two columns of row
  // 3, and the buttons take the last cell.
  grid->addWidget(fieldGroup, 0, 0, 3, 1);
  grid->addWidget(separatorGroup, 0, 1);
  grid->addWidget(dateGroup, 1, 1);
  grid->addWidget(timeGroup, 2, 1);
  grid->addWidget(fractionGroup, 0, 2);
  grid->addWidget(readGroup, 1, 2, 2, 1);
  grid->addWidget(writeGroup, 3, 0, 1, 2);
  auto* buttons = new QVBoxLayout;
  buttons->addStretch();
  buttons->addWidget(okButton);
  buttons->addWidget(cancelButton);
  grid->addLayout(buttons, 3, 2);
  // The fixed-size constraint makes the dialog take exactly its layout's size, so the user cannot
  // resize it.
  grid->setSizeConstraint(QLayout::SetFixedSize);  // not sizeable
  // A dialog built on its own already shows a complete layout, and its caption names no target
  // until Load is called again.
  Load(NoFileLayout(), QString());
}

void LayoutDialog::BuildFieldGroup() {
  fieldGroup = new QGroupBox(Tr(TextsOf(language_).fields), this);
  fieldList = new QListWidget(fieldGroup);
  // The fallback glyphs are used only when neither the theme nor the style offers an icon.
  moveUpButton = GlyphButton(QStyle::SP_ArrowUp, "go-up", "↑", fieldGroup);
  moveDownButton = GlyphButton(QStyle::SP_ArrowDown, "go-down", "↓", fieldGroup);
  addFieldButton = GlyphButton(QStyle::SP_CustomBase, "list-add", "+", fieldGroup);
  deleteFieldButton = GlyphButton(QStyle::SP_CustomBase, "list-remove", "−", fieldGroup);
  addFieldMenu = new QMenu(this);
  for (const Field& f : kFields) {
    const QString name = QLatin1String(f.name);
    // Each action captures its field name by value, so the slot still has it after the loop.
    connect(addFieldMenu->addAction(name), &QAction::triggered, this, [this, name] { InsertField(name); });
  }
  connect(moveUpButton, &QToolButton::clicked, this, [this] { MoveFieldUp(); });
  connect(moveDownButton, &QToolButton::clicked, this, [this] { MoveFieldDown(); });
  connect(deleteFieldButton, &QToolButton::clicked, this, [this] { DeleteField(); });
  // A left click opens the menu at the mouse pointer; the right-click path below opens it at the
  // clicked point, mapped to screen coordinates.
  connect(addFieldButton, &QToolButton::clicked, this, [this] { ShowAddFieldMenu(QCursor::pos()); });
  // A right click on the add button opens the same menu.
  addFieldButton->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(addFieldButton, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { ShowAddFieldMenu(addFieldButton->mapToGlobal(pos)); });
  auto* column = new QVBoxLayout;
  for (QToolButton* b : {moveUpButton, moveDownButton, addFieldButton, deleteFieldButton})
    column->addWidget(b);
  column->addStretch();
  auto* row = new QHBoxLayout(fieldGroup);
  row->addWidget(fieldList);
  row->addLayout(column);
}

void LayoutDialog::BuildSeparatorGroup() {
  separatorGroup = new QGroupBox(Tr(TextsOf(language_).fieldSeparator), this);
  tabRadio = new QRadioButton(QStringLiteral("Tab"), separatorGroup);
  charRadio = new QRadioButton(QStringLiteral("Char:"), separatorGroup);
  spacesRadio = new QRadioButton(QStringLiteral("Space(s):"), separatorGroup);
  charEdit = SeparatorEdit(QStringLiteral(","), separatorGroup);
  spacesSpin = Counter(separatorGroup);
  // charRadio is checked and charEdit has its text before the UpdateOk connections exist, so
  // UpdateOk, which touches okButton, cannot run before the constructor creates okButton.
  charRadio->setChecked(true);
  // "Char:" with no character would store no separator: OK waits for one.
  connect(charEdit, &QLineEdit::textChanged, this, [this] { UpdateOk(); });
  connect(charRadio, &QRadioButton::toggled, this, [this] { UpdateOk(); });
  auto* grid = new QGridLayout(separatorGroup);
  grid->addWidget(tabRadio, 0, 0);
  grid->addWidget(charRadio, 1, 0);
  grid->addWidget(charEdit, 1, 1);
  grid->addWidget(spacesRadio, 2, 0);
  grid->addWidget(spacesSpin, 2, 1);
}

// Stores the new edit and combo in the caller's members through the reference parameters, so one
// builder serves both date and time. The separator starts empty; the constructor sets it
// afterwards.
QGroupBox* LayoutDialog::BuildFormGroup(const QString& title, QLineEdit*& separator, QComboBox*& forms) {
  auto* group = new QGroupBox(title, this);
  separator = SeparatorEdit(QString(), group);
  forms = new QComboBox(group);
  auto* row = new QHBoxLayout(group);
  row->addWidget(separator);
  row->addWidget(forms, 1);
  return group;
}

void LayoutDialog::BuildFractionGroup() {
  const Texts& t = TextsOf(language_);
  fractionGroup = new QGroupBox(Tr(t.fractionalPart), this);
  decimalSeparatorEdit = SeparatorEdit(QStringLiteral("."), fractionGroup);
  decimalsSpin = Counter(fractionGroup);
  auto* row = new QHBoxLayout(fractionGroup);
  row->addWidget(decimalSeparatorEdit);
  row->addWidget(decimalsSpin);
  row->addWidget(new QLabel(Tr(t.numSigns), fractionGroup));
}

void LayoutDialog::BuildReadGroup() {
  const Texts& t = TextsOf(language_);
  readGroup = new QGroupBox(Tr(t.read), this);
  volumeDigitsSpin = Counter(readGroup);
  skipLinesSpin = Counter(readGroup);
  extensionCombo = new QComboBox(readGroup);
  extensionCombo->addItems({QStringLiteral("Txt"), QStringLiteral("Csv")});
  auto* grid = new QGridLayout(readGroup);
  grid->addWidget(new QLabel(Tr(t.cutVolumes), readGroup), 0, 0, 1, 2);
  grid->addWidget(volumeDigitsSpin, 1, 0);
  grid->addWidget(new QLabel(Tr(t.numSigns), readGroup), 1, 1);
  grid->addWidget(new QLabel(Tr(t.skipStrings), readGroup), 2, 0);
  grid->addWidget(skipLinesSpin, 2, 1);
  grid->addWidget(new QLabel(Tr(t.extension), readGroup), 3, 0);
  grid->addWidget(extensionCombo, 3, 1);
}

void LayoutDialog::BuildWriteGroup() {
  const Texts& t = TextsOf(language_);
  writeGroup = new QGroupBox(Tr(t.write), this);
  customEdit = new QLineEdit(QStringLiteral("D"), writeGroup);
  addHeaderCheck = new QCheckBox(Tr(t.addHeader), writeGroup);
  auto* row = new QHBoxLayout(writeGroup);
  row->addWidget(new QLabel(Tr(t.fieldCustom), writeGroup));
  row->addWidget(customEdit);
  row->addWidget(addHeaderCheck);
}

// OK is disabled only when "Char:" is chosen with an empty edit; Tab and Space(s) always allow OK.
void LayoutDialog::UpdateOk() {
  okButton->setEnabled(!charRadio->isChecked() || !charEdit->text().isEmpty());
}

void LayoutDialog::Load(const TextLayout& l, const QString& target) {
  setWindowTitle(Tr(TextsOf(language_).caption) + target);
  fieldList->clear();
  for (char letter : UsedColumns(l))
    if (QString name = FieldName(letter); !name.isEmpty()) fieldList->addItem(name);
  // The count is loaded even when another separator is chosen, so switching to Space(s) shows the
  // stored count. A nonzero spaces_n wins over del_column; for example, del_column ' ' with
  // spaces_n 2 shows Space(s) with 2.
  spacesSpin->setValue(l.spaces_n);
  if (l.spaces_n != 0) {
    spacesRadio->setChecked(true);
  } else if (l.del_column == '\t') {
    tabRadio->setChecked(true);
  } else {
    charRadio->setChecked(true);
    // Only this branch writes charEdit; a zero del_column leaves it empty, and the UpdateOk at the
    // end then disables OK.
    charEdit->setText(CharText(l.del_column));
  }
  // Setting a separator rebuilds its forms; then the stored form is chosen,
  // the first one when the stored number names none.
  dateSeparatorEdit->setText(CharText(l.del_date));
  // The explicit rebuild makes the combo hold the forms of this separator whether or not setText
  // emitted textChanged, before the stored index is applied.
  RebuildDateForms();
  // A stored number past the list falls back to the first form; for example, format_date 7 with
  // six forms selects index 0.
  dateFormCombo->setCurrentIndex(l.format_date < dateFormCombo->count() ? l.format_date : 0);
  timeSeparatorEdit->setText(CharText(l.del_time));
  RebuildTimeForms();
  timeFormCombo->setCurrentIndex(l.format_time < timeFormCombo->count() ? l.format_time : 0);
  decimalSeparatorEdit->setText(CharText(l.del_decimal));
  decimalsSpin->setValue(l.dec_n);
  addHeaderCheck->setChecked(l.add_header);
  customEdit->setText(QString::fromStdString(l.custom_col));
  skipLinesSpin->setValue(l.skip_line);
  volumeDigitsSpin->setValue(l.vol_trunc);
  extensionCombo->setCurrentIndex(l.ext_csv ? 1 : 0);
  // Recomputes OK from the separator choice just loaded.
  UpdateOk();
}

TextLayout LayoutDialog::Collect() const {
  TextLayout l;
  // columns is cleared before appending, so only the fields listed in the dialog end up in it.
  l.columns.clear();
  for (int i = 0; i < fieldList->count(); ++i) l.columns += LetterOf(fieldList->item(i)->text());
  l.columns_n = static_cast<std::uint16_t>(l.columns.size());
  if (tabRadio->isChecked())
    l.del_column = '\t';
  else if (spacesRadio->isChecked())
    l.del_column = ' ';
  else
    l.del_column = FirstChar(charEdit->text(), ',');
  // spaces_n is nonzero only when Space(s) is chosen, which is what Load checks first to select
  // that radio again.
  l.spaces_n = static_cast<std::uint16_t>(spacesRadio->isChecked() ? spacesSpin->value() : 0);
  l.del_date = FirstChar(dateSeparatorEdit->text(), 0);
  l.del_time = FirstChar(timeSeparatorEdit->text(), 0);
  // An empty combo reports index -1, which is stored as form 0.
  l.format_date = static_cast<std::uint16_t>(std::max(dateFormCombo->currentIndex(), 0));
  l.format_time = static_cast<std::uint16_t>(std::max(timeFormCombo->currentIndex(), 0));
  l.custom_col = customEdit->text().toStdString();
  l.del_decimal = FirstChar(decimalSeparatorEdit->text(), '.');
  l.dec_n = static_cast<std::uint16_t>(decimalsSpin->value());
  l.skip_line = static_cast<std::uint16_t>(skipLinesSpin->value());
  l.vol_trunc = static_cast<std::uint16_t>(volumeDigitsSpin->value());
  l.add_header = addHeaderCheck->isChecked();
  // Index 0 is "Txt" and 1 is "Csv", the order in which BuildReadGroup added them.
  l.ext_csv = extensionCombo->currentIndex() != 0;
  return l;
}

void LayoutDialog::MoveFieldUp() {
  const int row = fieldList->currentRow();
  // A field moves only when it is both current and selected; row 0 cannot move up. takeItem and
  // insertItem move the same item, and setCurrentRow keeps it current so that repeated presses
  // keep moving it.
  if (row <= 0 || !fieldList->currentItem()->isSelected()) return;
  fieldList->insertItem(row - 1, fieldList->takeItem(row));
  fieldList->setCurrentRow(row - 1);
}

void LayoutDialog::MoveFieldDown() {
  const int row = fieldList->currentRow();
  // The last row cannot move down; the check also covers an empty list, where currentRow is -1.
  if (row < 0 || row + 1 >= fieldList->count() || !fieldList->currentItem()->isSelected()) return;
  fieldList->insertItem(row + 1, fieldList->takeItem(row));
  fieldList->setCurrentRow(row + 1);
}

void LayoutDialog::ShowAddFieldMenu(const QPoint& at) { addFieldMenu->popup(at); }

void LayoutDialog::InsertField(const QString& name) {
  const int row = fieldList->currentRow();
  // A name already in the list is added again, since nothing here checks for duplicates.
  if (row >= 0 && fieldList->currentItem()->isSelected())
    fieldList->insertItem(row, name);
  else
    fieldList->addItem(name);
}

void LayoutDialog::DeleteField() {
  const int row = fieldList->currentRow();
  if (row < 0 || !fieldList->currentItem()->isSelected()) return;
  // takeItem hands the item back to the caller, so it is deleted here.
  delete fieldList->takeItem(row);
}

void LayoutDialog::RebuildDateForms() {
  // Clearing the combo loses the selection; the first form is selected again, and Load sets the
  // stored one afterwards.
  dateFormCombo->clear();
  dateFormCombo->addItems(DateForms(FirstChar(dateSeparatorEdit->text(), 0)));
  dateFormCombo->setCurrentIndex(0);
}

void LayoutDialog::RebuildTimeForms() {
  timeFormCombo->clear();
  timeFormCombo->addItems(TimeForms(FirstChar(timeSeparatorEdit->text(), 0)));
  timeFormCombo->setCurrentIndex(0);
}

std::optional<TextLayout> AskLayout(const TextLayout& start, const std::string& target,
                                    LayoutLanguage language, QWidget* owner) {
  // The dialog is parented to owner but also held by unique_ptr, so it is destroyed when this
  // returns. Collect runs only after OK.
  auto dialog = std::make_unique<LayoutDialog>(language, owner);
  dialog->Load(start, QString::fromStdString(target));
  if (dialog->exec() != QDialog::Accepted) return std::nullopt;
  return dialog->Collect();
}

void TellUnreadableLayout(const std::string& folder, const std::string& why, LayoutLanguage language,
                          QWidget* owner) {
  const Texts& t = TextsOf(language);
  // The title is the caption followed by the folder, and the body is the fixed text followed by
  // the reason.
  ShowCaptionedMessage(owner, Tr(t.caption) + QString::fromStdString(folder),
                       Tr(t.unreadable) + QString::fromStdString(why), MsgKind::Error);
}

void TellUnwrittenLayout(const std::string& folder, const std::string& why, LayoutLanguage language,
                         QWidget* owner) {
  const Texts& t = TextsOf(language);
  ShowCaptionedMessage(owner, Tr(t.caption) + QString::fromStdString(folder),
                       Tr(t.unwritten) + QString::fromStdString(why), MsgKind::Error);
}

bool EditFolderLayout(const std::string& folder, LayoutLanguage language, QWidget* owner) {
  std::string why;
  // AT_FDCWD makes a relative folder path resolve against the current working directory.
  const std::optional<TextLayout> start = ReadFolderLayout(folder, AT_FDCWD, &why);
  // An unreadable settings file is reported and never replaced, because the dialog is not shown at
  // all.
  if (!start) {
    TellUnreadableLayout(folder, why, language, owner);
    return false;
  }
  std::optional<TextLayout> chosen = AskLayout(*start, folder, language, owner);
  if (!chosen) return false;
  std::string error;
  // Returns true only when OK was pressed and the write succeeded; a failed write is reported with
  // the writer's error.
  if (WriteTextLayout(folder, *chosen, &error)) return true;
  TellUnwrittenLayout(folder, error, language, owner);
  return false;
}

}  // namespace textstore
