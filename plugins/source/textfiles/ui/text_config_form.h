// The settings dialog of the text-file source: the folders to scan, and the
// layout of each folder's files through the text layout dialog. Created by
// scSettings on the UI thread, shown modally and destroyed when it closes.
#ifndef MIRABAR_PLUGINS_SOURCE_TEXTFILES_UI_TEXT_CONFIG_FORM_H
#define MIRABAR_PLUGINS_SOURCE_TEXTFILES_UI_TEXT_CONFIG_FORM_H

#include <QDialog>
#include <QString>
#include <functional>

class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;

namespace localframe {
class LocalFileSource;
}

namespace textfiles {

class FolderSettingsDialog : public QDialog {
 public:
  explicit FolderSettingsDialog(localframe::LocalFileSource& source, QWidget* parent = nullptr);

  // "Добавить": a chosen folder goes to the end of the list (no check).
  void AddFolderClick();
  // "Удалить": the selected folder leaves the list.
  void DeleteFolderClick();
  // "Настроить": the layout dialog on the selected folder, which writes the
  // folder's "_format_.ini" itself.
  void SetupFormatClick();
  // "OK": the list becomes the source's folder list and is saved; the dialog
  // closes only when the file was written.
  void OkClick();

  QGroupBox* folderGroup;
  QListWidget* folderList;
  QPushButton* addFolderButton;
  QPushButton* deleteFolderButton;
  QPushButton* setupFormatButton;
  QLabel* noteLabel;
  QPushButton* okButton;
  QPushButton* cancelButton;

  // The folder chooser and the layout dialog; tests replace them, and an
  // empty function brings the real one back.
  using ChooseFolder = std::function<QString(QWidget* owner, const QString& caption, const QString& start)>;
  using SetupFormat = std::function<void(const QString& folder)>;
  static void SetChooseFolder(ChooseFolder choose);
  static void SetSetupFormat(SetupFormat setup);

 private:
  localframe::LocalFileSource& source_;
};

// scSettings: the dialog, modal.
void ShowFolderSettings(localframe::LocalFileSource& source);

}  // namespace textfiles

#endif
