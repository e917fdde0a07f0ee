// Showing modal dialogs so that tests can answer them, and writing the
// settings file with a message when that fails: what every window of the
// program shares, the main window's and the tools'.
#ifndef MIRABAR_BASE_UI_MODAL_DIALOGS_H
#define MIRABAR_BASE_UI_MODAL_DIALOGS_H

#include <functional>

class IniFile;
struct IniWriteResult;
class QDialog;
class QWidget;

// Shows d modally and returns its result. While a hook is set (tests), the
// hook gets the dialog instead and its return value is the result.
int ExecModal(QDialog& d);
using DialogHook = std::function<int(QDialog& d)>;
void SetDialogHook(DialogHook hook);

// Whether a settings file was written; when it was not, the user is told
// why (the old file stays).
bool WrittenOrTold(const IniWriteResult& result, QWidget* owner);
// Writes ini atomically, then WrittenOrTold.
bool SaveSettingsFile(const IniFile& ini, QWidget* owner);

#endif
