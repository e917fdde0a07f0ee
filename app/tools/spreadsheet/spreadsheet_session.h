// A live edit of one series in LibreOffice Calc: the bars go into a new
// spreadsheet, the user edits them there with the program still usable, and
// closing the spreadsheet asks whether to write them back.
//
// The office is driven by mb_calc.so (calc_api.h), loaded from the program
// folder at the first edit; without it, or without LibreOffice, the edit says
// that Calc is not installed. At most one edit is open per session object.
//
// Threads: every method runs on the UI thread. The office's events arrive on
// UNO bridge threads and reach this object only as queued posts.
#ifndef MIRABAR_APP_TOOLS_SPREADSHEET_SPREADSHEET_SESSION_H
#define MIRABAR_APP_TOOLS_SPREADSHEET_SPREADSHEET_SESSION_H

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <string>

#include "app/tools/editor/write_back.h"
#include "app/tools/spreadsheet/calc_api.h"
#include "plugin_api/mbapi.h"

// What an edit writes back to, held by value from its start: the tree may be
// rebuilt while the spreadsheet is open, and no node survives that.
struct SpreadsheetTarget {
  // Node mode: the list's name (to find its node again), its folder, the
  // ticker and the format plug-in. File mode: only the format plug-in that
  // opened the file and saves it back.
  EditTarget node;
  QString filePath;  // file mode: the data file; node mode: empty
  SeriesStamp read;  // node mode: the stored series the sheet was filled from
  bool FileMode() const { return !filePath.isEmpty(); }
  // The sheet's name: the ticker, or the file's name without folder and extension.
  QString SheetName() const;
};

struct SpreadsheetOptions {
  QString modulePath;  // mb_calc.so
  QString officeDir = QStringLiteral("/usr/lib/libreoffice/program/");
  // Empty: one name per run of the program, which nobody else can guess, so
  // that later edits of the run reuse the office.
  QString pipeName;
  QString profileUrl;  // empty: the user's LibreOffice profile
  bool headless = false;
  int answerTimeoutMs = 0;  // how long an office that accepted may take to answer; 0: the module's
};

class SpreadsheetSession : public QObject {
 public:
  // Writes the bars read back from the sheet; false, with a text, when they
  // were not written (an empty text: the user was told already, as by a
  // question answered No). The series stays the caller's.
  using WriteBack =
      std::function<bool(const SpreadsheetTarget& target, const TBarSeries& bars, QString* error)>;

  // Starting: the office is being reached on a thread of its own while the
  // window goes on painting.
  enum class State { Idle, Starting, Open, Asking };

  SpreadsheetSession(QWidget* owner, SpreadsheetOptions options, WriteBack writeBack);
  // An open spreadsheet is left to the user, unwatched. The office is ended
  // when the edits started it and no document is open in it (EndOffices).
  ~SpreadsheetSession() override;

  // Ends the office each loaded module started, unless it holds a document;
  // an office the user had running is left alone. Run by the destructor, so
  // the program's session does it when the program ends.
  static void EndOffices();

  // Where the office is and how it is reached; taken by the next edit.
  void SetOptions(SpreadsheetOptions options);

  // Whether an edit can start at all: the module loads and LibreOffice's
  // soffice is in its folder. Otherwise message 109 has been shown.
  bool Available();
  // Opens the bars in a new spreadsheet. True when Calc shows them; otherwise
  // the reason has been shown (message 108, 109, the connection failure or a
  // series longer than a sheet).
  bool Start(const SpreadsheetTarget& target, const TBarSeries& bars);
  // An edit is open (message 108 for any further edit).
  bool IsOpen() const { return state_ != State::Idle; }
  // As IsOpen, but an edit whose office went away without a word (a crash)
  // is ended first.
  bool Busy();
  State state() const { return state_; }
  const SpreadsheetTarget& target() const { return target_; }

  // The texts that are not in the string table.
  // The pipe of this run's edits when the options name none.
  static QString DefaultPipeName();

  static QString ConnectionFailedText();
  static QString ForeignPipeText(const QString& socketPath);
  static QString NoAnswerText();
  static QString NoWindowsText(const QString& officeDir);
  static QString TooLongText(int count);
  static QString ReadFailedText(const QString& reason);
  static QString WriteFailedText(const QString& reason);

 private:
  static void OnClosingEvent(void* context, int modified);
  static void OnEndedEvent(void* context, int reason);
  void OnClosing(bool modified);
  void OnEnded();
  // Yes: reads back and writes; false (said to the user) keeps the edit open.
  bool WriteBackFromSheet();
  void Finish(bool closeDocument);
  const MbCalcApi* LoadApi();
  // api_->start on a thread of its own, serving the window meanwhile.
  MbCalcSession* StartOffThread(const MbCalcStart& args, int* failure, char* error, size_t size);
  static SpreadsheetOptions WithDefaults(SpreadsheetOptions options);

  QPointer<QWidget> owner_;
  SpreadsheetOptions options_;
  WriteBack writeBack_;
  const MbCalcApi* api_ = nullptr;
  MbCalcSession* session_ = nullptr;
  SpreadsheetTarget target_;
  State state_ = State::Idle;
  bool ended_ = false;  // the document went away while message 110 was shown
};

#endif
