// The text layout dialog: the fifteen layout keys of a folder's
// "_format_.ini" (or of one file) in one modal dialog, with English texts for
// the text store and Russian ones for the text-file source.
//
// Three steps, so that tests need no modal loop: Load() fills the controls
// from a layout, exec() shows the dialog, Collect() reads the layout back.
// EditFolderLayout() and AskLayout() are the whole round for callers.
// Widgets: on the UI thread only (see OnWidgetThread in base/ui).
#ifndef MIRABAR_PLUGINS_FORMAT_TEXTSTORE_UI_LAYOUT_DIALOG_H
#define MIRABAR_PLUGINS_FORMAT_TEXTSTORE_UI_LAYOUT_DIALOG_H

#include <QDialog>
#include <QString>
#include <optional>
#include <string>

#include "plugins/format/textstore/core/text_layout.h"

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QToolButton;

namespace textstore {

enum class LayoutLanguage { English, Russian };

class LayoutDialog : public QDialog {
 public:
  explicit LayoutDialog(LayoutLanguage language, QWidget* parent = nullptr);

  // The caption names target (a folder or a file); the controls show layout.
  // A date or time form outside the lists shows the first one.
  void Load(const TextLayout& layout, const QString& target);
  // The layout the controls hold. "Space(s):" stores the space as field
  // separator, so that what the store writes reads back.
  TextLayout Collect() const;

  // The field list's buttons and the menu of field names.
  void MoveFieldUp();
  void MoveFieldDown();
  void ShowAddFieldMenu(const QPoint& at);
  // Inserts the name before the selected field, or at the end.
  void InsertField(const QString& name);
  void DeleteField();
  // The forms of the date (time) combo, written with the separator field's
  // character; the first form is selected.
  void RebuildDateForms();
  void RebuildTimeForms();

  QGroupBox* fieldGroup;
  QListWidget* fieldList;
  QToolButton* moveUpButton;
  QToolButton* moveDownButton;
  QToolButton* addFieldButton;
  QToolButton* deleteFieldButton;
  QMenu* addFieldMenu;
  QGroupBox* separatorGroup;
  QRadioButton* tabRadio;
  QRadioButton* charRadio;
  QLineEdit* charEdit;
  QRadioButton* spacesRadio;
  QSpinBox* spacesSpin;
  QGroupBox* dateGroup;
  QLineEdit* dateSeparatorEdit;
  QComboBox* dateFormCombo;
  QGroupBox* timeGroup;
  QLineEdit* timeSeparatorEdit;
  QComboBox* timeFormCombo;
  QGroupBox* fractionGroup;
  QLineEdit* decimalSeparatorEdit;
  QSpinBox* decimalsSpin;
  QGroupBox* readGroup;
  QSpinBox* volumeDigitsSpin;
  QSpinBox* skipLinesSpin;
  QComboBox* extensionCombo;
  QGroupBox* writeGroup;
  QLineEdit* customEdit;
  QCheckBox* addHeaderCheck;
  QPushButton* okButton;
  QPushButton* cancelButton;

 private:
  void BuildFieldGroup();
  void BuildSeparatorGroup();
  QGroupBox* BuildFormGroup(const QString& title, QLineEdit*& separator, QComboBox*& forms);
  void BuildFractionGroup();
  void BuildReadGroup();
  void BuildWriteGroup();
  void UpdateOk();

  LayoutLanguage language_;
};

// The field names in letter order: "DATE" D, "TIME" T, ... "CUSTOM" U.
QString FieldName(char letter);
// The date and time forms with a separator (0: written together).
QStringList DateForms(char separator);
QStringList TimeForms(char separator);

// Runs the dialog on target from start; the layout on OK, nothing on Cancel.
std::optional<TextLayout> AskLayout(const TextLayout& start, const std::string& target,
                                    LayoutLanguage language, QWidget* owner = nullptr);
// Tells the user, in place of the dialog, why a folder's settings file cannot
// be read (ReadFolderLayout's why).
void TellUnreadableLayout(const std::string& folder, const std::string& why, LayoutLanguage language,
                          QWidget* owner = nullptr);
// Tells the user that the layout chosen was not written into the folder's
// settings file, and why.
void TellUnwrittenLayout(const std::string& folder, const std::string& why, LayoutLanguage language,
                         QWidget* owner = nullptr);
// The folder's round: its layout (or that of a folder without settings file)
// in the dialog, and on OK all fifteen keys written into its "_format_.ini",
// every other key kept. True when OK was pressed and the file was written. A
// settings file that cannot be read, or written, is left as it is, and the
// user told why.
bool EditFolderLayout(const std::string& folder, LayoutLanguage language, QWidget* owner = nullptr);

}  // namespace textstore

#endif
