/*
 * Builds the folder dialog. The memo starts with the source's current folders, one a line. OK
 * hands the lines to the source through OkClick and closes only on success; Cancel rejects without
 * touching the source. ShowHistoryFolders runs the dialog modally without a parent.
 */
#include "plugins/source/mt4/ui/mt4_config_form.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <string>
#include <vector>

#include "base/ui/messages.h"
#include "plugins/source/localframe/local_source.h"

namespace mt4 {

HistoryFoldersDialog::HistoryFoldersDialog(localframe::LocalFileSource& source, QWidget* parent)
    : QDialog(parent), source_(source) {
  setWindowTitle(QStringLiteral("Meta Trader 4 settings"));
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  promptLabel =
      new QLabel(QStringLiteral("Specify folders of placing loaded historical data Meta Trader 4:"), this);
  folderMemo = new QPlainTextEdit(this);
  folderMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
  QStringList lines;
  for (const std::string& f : source_.Folders()) lines << QString::fromStdString(f);
  // The folders are joined with '\n' so that OkClick's split gives the same lines back.
  folderMemo->setPlainText(lines.join('\n'));
  okButton = new QPushButton(QStringLiteral("OK"), this);
  cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(okButton);
  buttons->addWidget(cancelButton);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(promptLabel);
  layout->addWidget(folderMemo);
  layout->addLayout(buttons);
  // The dialog is never smaller than 460 by 240 and cannot be resized afterwards.
  setFixedSize(sizeHint().expandedTo(QSize(460, 240)));
  connect(okButton, &QPushButton::clicked, this, [this] { OkClick(); });
  connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void HistoryFoldersDialog::OkClick() {
  // Each line is a folder; the settings file drops the empty ones on reading.
  std::vector<std::string> folders;
  for (const QString& line : folderMemo->toPlainText().split('\n')) folders.push_back(line.toStdString());
  std::string error;
  // On failure the error text is shown and the dialog stays open with the lines as typed, so they
  // can be corrected and OK pressed again.
  if (!source_.ReplaceFolders(std::move(folders), &error)) {
    ShowCaptionedMessage(this, windowTitle(), QString::fromStdString(error), MsgKind::Error);
    return;
  }
  accept();
}

void ShowHistoryFolders(localframe::LocalFileSource& source) {
  // The dialog lives on the stack: exec() blocks until OK succeeds or Cancel is pressed, and the
  // dialog is destroyed on return.
  HistoryFoldersDialog dialog(source);
  dialog.exec();
}

}  // namespace mt4
