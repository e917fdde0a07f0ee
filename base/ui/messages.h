// The program's message boxes: texts of string-table entries 100..136, the
// caption "Mirabar", plain text always (names and vendor texts are never read
// as markup). Tests replace the box with a hook that records and answers.
#ifndef MIRABAR_BASE_UI_MESSAGES_H
#define MIRABAR_BASE_UI_MESSAGES_H

#include <QString>
#include <functional>

#include "base/message_ids.h"

class QLocale;
class QWidget;

enum class MsgKind {
  Info,                // warnings and input checks: OK
  Error,               // an operation cannot be done: OK
  Question,            // confirmation: Yes / No
  QuestionWithCancel,  // confirmation that may also be put off: Yes / No / Cancel
};

enum MsgAnswer { MsgOk = 1, MsgCancel = 2, MsgYes = 6, MsgNo = 7 };

inline constexpr const char* kAppCaption = "Mirabar";

// The text of entry id, cut to 255 characters as the message buffer holds it;
// empty for an id the table does not hold. Translated when a language file
// was loaded (LoadLanguageFile).
QString MessageText(int id);

// Loads "mb.<language>" (first the full locale name, then the language alone)
// from the program folder as the source of message texts. False when none.
bool LoadLanguageFile(const QString& programDir);

// Loads Qt's own translations (the standard buttons, the folder chooser) for
// locale's language from the system's Qt translations folder, once. False
// when there are none for it (English needs none).
bool LoadQtTranslations(const QLocale& locale);

// Shows text in a box owned by owner; returns the answer.
int ShowMessageText(QWidget* owner, const QString& text, MsgKind kind);
// The same with a caption of the caller's own (a plug-in's boxes carry its
// name); the hook hears it like any other box.
int ShowCaptionedMessage(QWidget* owner, const QString& caption, const QString& text, MsgKind kind);
// Says in a box that the program does not run from its folder dir, which
// others can change, and how to mend that.
void ShowRefusedProgramFolder(const QString& dir);

// Shows MessageText(id) followed by suffix.
int ShowMessage(QWidget* owner, int id, MsgKind kind, const QString& suffix = QString());

using MessageHook = std::function<int(const QString& text, MsgKind kind)>;
// Replaces every box while set (tests); an empty hook restores the boxes.
void SetMessageHook(MessageHook hook);

#endif
