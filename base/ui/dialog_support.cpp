/*
 * Shared dialog helpers. The folder chooser reads its test hook under a mutex, and the name lists
 * sort through NameItem using LessTextCi. Names are checked against the fixed text field size, and
 * dates convert by whole days counted from kDayZero.
 */
#include "base/ui/dialog_support.h"

#include "base/encoding.h"
#include "base/ini_file.h"
#include "base/ui/messages.h"

#include <QDialog>
#include <QFileDialog>
#include <QListWidget>
#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "plugin_api/date_helpers.h"
#include "plugin_api/mbapi_helpers.h"
#include "plugin_api/text_fields.h"

namespace {

std::mutex g_hooksMutex;
FolderHook g_folderHook;

// The hook is copied under the lock and called outside it, so a hook may itself call
// SetFolderHook.
template <typename Hook>
Hook Current(const Hook& hook) {
  std::lock_guard<std::mutex> lock(g_hooksMutex);
  return hook;
}

const QDate kDayZero(1899, 12, 30);

}  // namespace

QString ChooseFolder(QWidget* owner, const QString& prompt, const QString& start) {
  if (FolderHook hook = Current(g_folderHook)) return hook(prompt, start);
  // The non-native chooser has the button that makes a new folder.
  return QFileDialog::getExistingDirectory(owner, prompt, start,
                                           QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
}

void SetFolderHook(FolderHook hook) {
  std::lock_guard<std::mutex> lock(g_hooksMutex);
  g_folderHook = std::move(hook);
}

bool LessIgnoringCase(const QString& a, const QString& b) {
  return LessTextCi(a.toStdString(), b.toStdString());
}

namespace {

// The lists keep their lines in the order of list and ticker names.
class NameItem : public QListWidgetItem {
 public:
  using QListWidgetItem::QListWidgetItem;
  // The list's sorting calls this, but only for items created by AddLine.
  bool operator<(const QListWidgetItem& other) const override {
    return LessIgnoringCase(text(), other.text());
  }
};

}  // namespace

QListWidget* NameList() {
  auto* l = new QListWidget;
  // With sorting on, each AddLine places its item at once by NameItem's order.
  l->setSortingEnabled(true);
  l->setSelectionMode(QAbstractItemView::ExtendedSelection);
  return l;
}

bool Contains(const QListWidget* box, const QString& line) {
  for (int i = 0; i < box->count(); ++i)
    if (box->item(i)->text() == line) return true;
  return false;
}

void AddLine(QListWidget* box, const QString& line) { box->addItem(new NameItem(line)); }

void MoveLines(QListWidget* from, QListWidget* to, bool selectedOnly) {
  // Walking from the end keeps the indexes of lines not yet visited valid while items are taken
  // out. The unique_ptr deletes each taken item.
  for (int i = from->count() - 1; i >= 0; --i) {
    if (selectedOnly && !from->item(i)->isSelected()) continue;
    std::unique_ptr<QListWidgetItem> item(from->takeItem(i));
    if (!Contains(to, item->text())) AddLine(to, item->text());
  }
}

std::vector<std::string> Lines(const QListWidget* box) {
  std::vector<std::string> lines;
  for (int i = 0; i < box->count(); ++i) lines.push_back(box->item(i)->text().toStdString());
  return lines;
}

bool AcceptableName(const std::string& name) {
  // The size check counts bytes of the UTF-8 string, not characters. A name must be shorter than
  // kFixedText.
  if (name.size() >= static_cast<std::size_t>(kFixedText)) return false;
  return std::none_of(name.begin(), name.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b < 0x20 || b == 0x7f;
  });
}

// floor moves a time before day zero to the previous day: -0.5 gives 29.12.1899, where truncation
// would give day zero itself.
QDate DateOf(TDateTime t) { return kDayZero.addDays(static_cast<qint64>(std::floor(t))); }

// Only whole days are counted, so the result never has a time of day.
TDateTime DateTimeOf(const QDate& d) { return static_cast<TDateTime>(kDayZero.daysTo(d)); }
