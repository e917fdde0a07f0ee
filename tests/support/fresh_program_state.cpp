// Linked into the test programs of the windows: every test starts with no
// dialog, message or folder answerer left over and no request to end the
// program pending, so that a test never sees what an earlier test of the same
// process set. (Each test makes its own AppContext: no plug-ins carry over.)
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include "base/ui/dialog_support.h"
#include "base/ui/messages.h"
#include "base/ui/modal_dialogs.h"

namespace {

class FreshProgramState : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override {
    SetDialogHook({});
    SetMessageHook({});
    SetFolderHook({});
    // A main window closed by an earlier test asked the application to end;
    // with no application loop running that request stays pending, and every
    // modal loop after it would return at once. A loop of the application's
    // own runs and ends, which settles it.
    if (QCoreApplication::instance()) {
      QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
      QCoreApplication::exec();
    }
  }
};

const bool registered = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new FreshProgramState);
  return true;
}();

}  // namespace
