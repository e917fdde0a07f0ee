// What the spreadsheet tests of one program share: the one headless soffice
// (a private profile in a temporary folder; it takes seconds to start), the
// session options that reach it, message boxes answered from a script, and
// waiting for the office's posts with a deadline.
#ifndef MIRABAR_TESTS_APP_TOOLS_SPREADSHEET_CALC_FIXTURE_H
#define MIRABAR_TESTS_APP_TOOLS_SPREADSHEET_CALC_FIXTURE_H

#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "app/tools/spreadsheet/spreadsheet_session.h"
#include "tests/app/tools/spreadsheet/calc_driver.h"
#include "tests/support/temp_dir.h"

inline constexpr char kOfficeDir[] = "/usr/lib/libreoffice/program/";

// The office of the program, started before the first test.
struct SharedOffice {
  TempDir profile;
  std::string pipe;
  CalcDriver driver;
  bool started = false;
  std::string error;
  // Options of a session that edits in this office, headless.
  SpreadsheetOptions Options() const;
};
SharedOffice& TheOffice();

// Records every message box and answers from a script (Yes when it runs out).
struct MessageScript {
  std::vector<QString> shown;
  std::vector<int> answers;
  MessageScript();
  ~MessageScript();
  int Count(const QString& text) const;
};

// Serves the office's posts until cond holds; false after a minute.
bool WaitFor(const std::function<bool()>& cond);

#endif
