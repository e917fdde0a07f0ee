/*
 * Settings dialog of the text-file source. It lists the source's folders, lets the user add and
 * remove entries, and runs the layout editor on the selected folder. OK hands the whole list to
 * the source's ReplaceFolders and closes only when that succeeds; otherwise it shows the error and
 * stays open. The folder chooser and the layout editor are reached through two function-local
 * statics shared by every dialog. The static setters replace them, and an empty function restores
 * the default. The layout editor writes its file at once, whatever this dialog later returns.
 */
#include "plugins/source/textfiles/ui/text_config_form.h"

#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <string>
#include <vector>

#include "base/ui/messages.h"
#include "plugins/format/textstore/ui/layout_dialog.h"
#include "plugins/source/localframe/local_source.h"

namespace textfiles {

namespace {

QString DefaultChooseFolder(QWidget* owner, const QString& caption, const QString& start) {
  return QFileDialog::getExistingDirectory(owner, caption, start);
}

FolderSettingsDialog::ChooseFolder& ChooseFolderFn() {
  // A function-local static, made on first use. A replacement set here applies to every dialog
  // opened afterwards.
  static FolderSettingsDialog::ChooseFolder fn = DefaultChooseFolder;
  return fn;
}

// The text store's layout dialog with its Russian texts, run without an
// owner on the folder; it writes the folder's "_format_.ini" on OK.
void DefaultSetupFormat(const QString& folder) {
  // toStdString converts the folder name to UTF-8.
  textstore::EditFolderLayout(folder.toStdString(), textstore::LayoutLanguage::Russian);
}

FolderSettingsDialog::SetupFormat& SetupFormatFn() {
  static FolderSettingsDialog::SetupFormat fn = DefaultSetupFormat;
  return fn;
}

}  // namespace

void FolderSettingsDialog::SetChooseFolder(ChooseFolder choose) {
  // Calling an empty std::function would throw, so an empty argument falls back to the default
  // chooser.
  ChooseFolderFn() = choose ? std::move(choose) : DefaultChooseFolder;
}

void FolderSettingsDialog::SetSetupFormat(SetupFormat setup) {
  SetupFormatFn() = setup ? std::move(setup) : DefaultSetupFormat;
}

FolderSettingsDialog::FolderSettingsDialog(localframe::LocalFileSource& source, QWidget* parent)
    : QDialog(parent), source_(source) {
  setWindowTitle(QStringLiteral("Text Files source settings"));
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

  // Every widget has the dialog or its group box as parent, so Qt deletes them with the dialog.
  folderGroup = new QGroupBox(QStringLiteral("Каталоги сканирования текстовых файлов"), this);
  folderList = new QListWidget(folderGroup);
  // The list starts as the source's folders, in the source's order.
  for (const std::string& f : source_.Folders()) folderList->addItem(QString::fromStdString(f));
  addFolderButton = new QPushButton(QStringLiteral("Добавить"), folderGroup);
  deleteFolderButton = new QPushButton(QStringLiteral("Удалить"), folderGroup);
  setupFormatButton = new QPushButton(QStringLiteral("Настроить"), folderGroup);
  auto* groupButtons = new QHBoxLayout;
  groupButtons->addWidget(addFolderButton);
  groupButtons->addWidget(deleteFolderButton);
  groupButtons->addWidget(setupFormatButton);
  groupButtons->addStretch();
  auto* groupLayout = new QVBoxLayout(folderGroup);
  groupLayout->addWidget(folderList);
  groupLayout->addLayout(groupButtons);

  noteLabel = new QLabel(
      QStringLiteral("При  добавлении каталога, необходимо настроить  формат текстовых файлов в нем "
                     "(в результате появиться файл _format_.ini в этом каталоге). Если в разных "
                     "каталогах будут файлы с одинаковыми именами - обработается файл из первого "
                     "добавленного каталога."),
      this);
  noteLabel->setWordWrap(true);
  // A disabled label is drawn greyed, which sets the note apart from the controls.
  noteLabel->setEnabled(false);

  okButton = new QPushButton(QStringLiteral("OK"), this);
  cancelButton = new QPushButton(QStringLiteral("Отмена"), this);
  // Enter closes without saving, as Esc does.
  okButton->setAutoDefault(false);
  cancelButton->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(okButton);
  buttons->addWidget(cancelButton);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(folderGroup);
  layout->addWidget(noteLabel);
  layout->addLayout(buttons);
  // At least 460 by 320, and fixed so the user cannot resize it.
  setFixedSize(sizeHint().expandedTo(QSize(460, 320)));

  // With this as context, each connection ends when the dialog is destroyed.
  connect(addFolderButton, &QPushButton::clicked, this, [this] { AddFolderClick(); });
  connect(deleteFolderButton, &QPushButton::clicked, this, [this] { DeleteFolderClick(); });
  connect(setupFormatButton, &QPushButton::clicked, this, [this] { SetupFormatClick(); });
  connect(okButton, &QPushButton::clicked, this, [this] { OkClick(); });
  connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void FolderSettingsDialog::AddFolderClick() {
  // The chooser starts in the process's current directory. A cancelled chooser returns an empty
  // string, and nothing is added. A folder already in the list is added again.
  const QString folder = ChooseFolderFn()(this, QStringLiteral("Выберите каталог"), QStringLiteral("."));
  if (!folder.isEmpty()) folderList->addItem(folder);
}

void FolderSettingsDialog::DeleteFolderClick() {
  const int row = folderList->currentRow();
  // currentRow is -1 when no row is selected. takeItem hands the item over, so it must be deleted
  // here.
  if (row >= 0) delete folderList->takeItem(row);
}

void FolderSettingsDialog::SetupFormatClick() {
  const int row = folderList->currentRow();
  if (row < 0) return;
  // The layout file is written now, even if this dialog is then cancelled.
  SetupFormatFn()(folderList->item(row)->text());
}

void FolderSettingsDialog::OkClick() {
  std::vector<std::string> folders;
  // Folders are collected in list order, as UTF-8.
  for (int i = 0; i < folderList->count(); ++i) folders.push_back(folderList->item(i)->text().toStdString());
  std::string error;
  // On failure the edited list stays on screen, so the user can correct it or cancel.
  if (!source_.ReplaceFolders(std::move(folders), &error)) {
    ShowCaptionedMessage(this, windowTitle(), QString::fromStdString(error), MsgKind::Error);
    return;
  }
  accept();
}

void ShowFolderSettings(localframe::LocalFileSource& source) {
  // A parentless dialog on the stack. exec blocks until it closes, and its result is not needed
  // because OkClick has already saved.
  FolderSettingsDialog dialog(source);
  dialog.exec();
}

}  // namespace textfiles
