// What the dialogs of the main window and of the tools share: modal showing
// and the folder chooser that tests can answer, the order of names and the
// list boxes that keep it, the checks a name passes before it enters "mb.ini",
// and dates of the date pickers.
#ifndef MIRABAR_BASE_UI_DIALOG_SUPPORT_H
#define MIRABAR_BASE_UI_DIALOG_SUPPORT_H

#include <QDate>
#include <QString>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/ui/modal_dialogs.h"
#include "plugin_api/mbapi.h"

class IniFile;
class PluginHost;
class QDialog;
class QListWidget;
class QWidget;

// The system folder chooser with a button to make a new folder; empty when
// cancelled. While a hook is set (tests), the hook answers.
QString ChooseFolder(QWidget* owner, const QString& prompt, const QString& start);
using FolderHook = std::function<QString(const QString& prompt, const QString& start)>;
void SetFolderHook(FolderHook hook);

// LessTextCi of two names shown in a list.
bool LessIgnoringCase(const QString& a, const QString& b);

// A list box of names kept in that order, several selectable at once.
QListWidget* NameList();
bool Contains(const QListWidget* box, const QString& line);
void AddLine(QListWidget* box, const QString& line);
// Moves the selected lines (or all) of from into to; a line already in to is
// not doubled there.
void MoveLines(QListWidget* from, QListWidget* to, bool selectedOnly);
// Every line of box, in its order.
std::vector<std::string> Lines(const QListWidget* box);

// A name that may enter "mb.ini" and the plug-in records: no control
// characters (they would break the file's lines), and at most 254 bytes of
// UTF-8 so that it fits a char[255] field uncut.
bool AcceptableName(const std::string& name);
// Said when a data folder does not fit the contract's char[255] field.
inline constexpr const char* kFolderTooLongText = "Путь к данным длиннее 254 байт.";

// The day of a TDateTime, and back (whole days; day 0 is 30.12.1899).
QDate DateOf(TDateTime t);
TDateTime DateTimeOf(const QDate& d);

#endif
