/*
 * Provides one soffice per test program, started by a gtest global environment before the first
 * test and stopped after the last; TheOffice holds its pipe, profile and driver, and Options
 * points a session at that same pipe and profile. MessageScript replaces the program's message
 * hook with one that records and answers, and WaitFor pumps Qt events while it polls.
 */
#include "tests/app/tools/spreadsheet/calc_fixture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>

#include "base/ui/messages.h"

namespace {

class OfficeEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    SharedOffice& o = TheOffice();
    // The process id keeps concurrently running test programs on separate pipes.
    o.pipe = "mirabar_test_" + std::to_string(getpid());
    // A failed start is recorded, not thrown; each test asserts started and prints the error.
    o.started = o.driver.Start(kOfficeDir, o.pipe, o.profile.path() + "profile", &o.error);
  }
  void TearDown() override { TheOffice().driver.Stop(); }
};

// Registered during static initialization, before RUN_ALL_TESTS; gtest takes ownership of the
// environment.
const bool registered = [] {
  ::testing::AddGlobalTestEnvironment(new OfficeEnvironment);
  return true;
}();

}  // namespace

// A function-local static exists on first use, whatever order static initializers run in.
SharedOffice& TheOffice() {
  static SharedOffice office;
  return office;
}

SpreadsheetOptions SharedOffice::Options() const {
  SpreadsheetOptions o;
  o.modulePath = QStringLiteral(MB_BIN_DIR "/mb_calc.so");
  o.officeDir = kOfficeDir;
  o.pipeName = QString::fromStdString(pipe);
  o.profileUrl = QString::fromStdString("file://" + profile.path() + "profile");
  o.headless = true;
  return o;
}

MessageScript::MessageScript() {
  SetMessageHook([this](const QString& text, MsgKind) {
    shown.push_back(text);
    // An exhausted script answers MsgYes; answers are consumed front first.
    if (answers.empty()) return static_cast<int>(MsgYes);
    const int a = answers.front();
    answers.erase(answers.begin());
    return a;
  });
}

// Clears the hook, so only one script can be active at a time.
MessageScript::~MessageScript() { SetMessageHook({}); }

int MessageScript::Count(const QString& text) const {
  return static_cast<int>(std::count(shown.begin(), shown.end(), text));
}

bool WaitFor(const std::function<bool()>& cond) {
  return WaitUntil(
      [&] {
        QCoreApplication::processEvents();
        return cond();
      },
      std::chrono::seconds(60));
}
