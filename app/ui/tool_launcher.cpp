/*
 * Builds the toolbar's converter, editor, settings and about buttons and routes their clicks. The
 * converter and editor buttons call functions set from outside, and the settings and about buttons
 * open modal dialogs made once by CreateDialogs. AddToolButtons must come before SetConverter,
 * which enables and connects the converter button. CreateDialogs must come before any click on
 * settings or about.
 */
#include "app/ui/tool_launcher.h"

#include <QToolBar>
#include <QToolButton>

#include "app/engine/app_context.h"
#include "app/engine/update_run.h"
#include "app/ui/about_box.h"
#include "app/ui/list_tree.h"
#include "app/ui/main_window.h"
#include "app/ui/settings_dialog.h"
#include "app/ui/tool_button.h"
#include "app/ui/update_control.h"
#include "base/ui/messages.h"

// Parented to the window, so Qt deletes it along with the window.
ToolLauncher::ToolLauncher(AppContext& ctx, MainWindow& window, ListTree& tree, UpdateControl& updates)
    : QObject(&window), ctx_(ctx), window_(window), tree_(tree), updates_(updates) {}

void ToolLauncher::AddToolButtons(QToolBar* bar) {
  converterButton_ = AddToolButton(bar, QStyle::SP_FileDialogDetailedView, "Конвертор исторических данных");
  editorButton_ = AddToolButton(bar, QStyle::SP_FileDialogContentsView, "Редактор исторических данных");
  // Both buttons start disabled; SetConverter enables the converter button once it holds a
  // callable function.
  converterButton_->setEnabled(false);
  editorButton_->setEnabled(false);
}

void ToolLauncher::AddSettingsButton(QToolBar* bar) {
  settingsButton_ = AddToolButton(bar, QStyle::SP_ComputerIcon, "Настройка программы");
  QObject::connect(settingsButton_, &QToolButton::clicked, this, [this] { OnSettings(); });
}

void ToolLauncher::AddAboutButton(QToolBar* bar) {
  aboutButton_ = AddToolButton(bar, QStyle::SP_MessageBoxInformation, "Информация");
  QObject::connect(aboutButton_, &QToolButton::clicked, this, [this] { OnAbout(); });
}

void ToolLauncher::CreateDialogs() {
  settingsDialog_ = new SettingsDialog(ctx_, &window_);
  aboutBox_ = new AboutBox(ctx_.plugins, &window_);
}

void ToolLauncher::SetConverter(ConverterFn converter) {
  converter_ = std::move(converter);
  converterButton_->setEnabled(static_cast<bool>(converter_));
  // Dropping earlier connections first keeps one click from running the converter once per
  // SetConverter call.
  QObject::disconnect(converterButton_, &QToolButton::clicked, this, nullptr);
  QObject::connect(converterButton_, &QToolButton::clicked, this, [this] { OnConverterButton(); });
}

bool ToolLauncher::Convert(bool batch, bool closeAfter) {
  // An empty function gives false without being called.
  return converter_ && converter_(batch, closeAfter);
}

void ToolLauncher::OnConverterButton() {
  if (converter_) converter_(false, false);
}

void ToolLauncher::SetEditor(EditorCalls calls) { editor_ = std::move(calls); }

void ToolLauncher::OnEditFile() {
  if (editor_.editFile) editor_.editFile();
}

void ToolLauncher::OnEditTicker() {
  QTreeWidgetItem* node = tree_.currentItem();
  const TTickerRecord* ticker = tree_.TickerOf(node);
  const ListData* list = tree_.ListOf(node);
  if (!ticker || !list) return;
  // The message only informs; the editor is still called during a run.
  if (updates_.Running()) ShowMessage(&window_, kMsgNotDuringUpdate, MsgKind::Info);
  if (editor_.editTicker) editor_.editTicker(*list, *ticker);
  // Focus returns to the tree after the editor call, also when no editor is wired in.
  tree_.setFocus();
}

void ToolLauncher::OnSettings() {
  if (updates_.Running()) ShowMessage(&window_, kMsgNotDuringUpdate, MsgKind::Info);
  // Only an accepted dialog asks the run to renew its next scheduled update.
  if (settingsDialog_->exec() == QDialog::Accepted) updates_.run()->RenewNextUpdate();
  // Whatever the user chose: the button may have differed from the setting.
  updates_.FollowAutoUpdateSetting();
}

void ToolLauncher::OnAbout() { aboutBox_->exec(); }
