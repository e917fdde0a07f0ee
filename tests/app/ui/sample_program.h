// A program folder as a user has it after a few period downloads: the
// plug-ins of the build, two lists ("Акции ММВБ" with three tickers, "Forex"
// with two) and four months of daily bars of each ticker in the text store.
// For the pictures in the documentation and the tests of the default sizes.
#ifndef MIRABAR_TESTS_APP_UI_SAMPLE_PROGRAM_H
#define MIRABAR_TESTS_APP_UI_SAMPLE_PROGRAM_H

#include <QTemporaryDir>
#include <string>

#include "app/engine/app_context.h"

class MainWindow;

class SampleProgram {
 public:
  // Copies the plug-ins (and their images) from binDir, stores the bars and
  // points its context and the current folder at the copy.
  explicit SampleProgram(const std::string& binDir);
  // False, with a line on stderr, when the build has no format plug-in.
  bool ok() const { return ok_; }
  const std::string& dir() const { return dir_; }
  // The program of the copy, for its windows.
  AppContext& context() { return ctx_; }
  // The data folder of the first list.
  std::string SharesDir() const { return dir_ + "data/Акции ММВБ/"; }

 private:
  QTemporaryDir tmp_;
  std::string dir_;
  AppContext ctx_;
  bool ok_ = false;
};

// The window as after the downloads: the stored ranges and changes, the
// clock, every list open and the second ticker of the first list selected.
void ShowStoredRanges(MainWindow& form);

#endif
