// A data folder and the store's commands on it, through the plug-in's
// dispatcher as the host calls them.
#ifndef MIRABAR_TESTS_FORMAT_TEXTSTORE_STORE_FIXTURE_H
#define MIRABAR_TESTS_FORMAT_TEXTSTORE_STORE_FIXTURE_H

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "plugins/format/textstore/text_store_plugin.h"
#include "tests/format/textstore/textstore_test_util.h"
#include "tests/support/temp_dir.h"

// The layout dialog as the store sees it: answers as told, and records what
// it was shown.
class FakeDialog : public LayoutDialogPort {
 public:
  bool CanShow() const override { return canShow; }
  std::optional<TextLayout> Ask(const TextLayout& start, const std::string& target) override {
    asked.push_back(target);
    starts.push_back(start);
    if (whileShown) whileShown();
    return okUnchanged ? std::optional(start) : answer;
  }
  void TellUnreadable(const std::string& folder, const std::string& why) override {
    told.push_back(folder + " | " + why);
  }
  void TellNotWritten(const std::string& folder, const std::string& why) override {
    notWritten.push_back(folder + " | " + why);
  }
  bool canShow = true;
  bool okUnchanged = false;          // OK on what the dialog was shown
  std::optional<TextLayout> answer;  // otherwise: nothing is Cancel
  std::vector<std::string> asked;
  std::vector<TextLayout> starts;
  std::vector<std::string> told;
  std::vector<std::string> notWritten;
  std::function<void()> whileShown;
};

// A store command through the frame's dispatcher, as the module's handle
// entry runs it, on one plug-in object of the process (the data commands keep
// nothing between calls).
void* StoreCommand(int cmd, void* arg);

struct InfoResult {
  double first = -1, last = -1;
  bool hasValues = false;
  float lastClose = 0, changePercent = 0;
};

class StoreTest : public ::testing::Test {
 protected:
  TempDir dir;

  void Settings(const std::string& text) { WriteFileBytes(dir.file("_format_.ini"), text); }
  std::string File(const std::string& name) { return ReadFileBytes(dir.file(name)); }
  bool Exists(const std::string& name);

  void Write(const std::string& ticker, const TBarSeries* bars);
  void Append(const std::string& ticker, const TBarSeries* bars);
  BarSeriesPtr Read(const std::string& ticker);
  InfoResult Info(const std::string& ticker);
  void Rename(const std::string& from, const std::string& to);
  void Delete(const std::string& ticker);
  std::vector<std::string> List();
};

#endif
