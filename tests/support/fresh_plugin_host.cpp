// Linked into the test programs that use the program's one plug-in host: every
// test starts with an empty host, so that a test never sees what an earlier
// test of the same process bound.
#include <gtest/gtest.h>

#include "plugin_host.h"

namespace {

class FreshPluginHost : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { ResetPlugins(); }
};

const bool registered = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new FreshPluginHost);
  return true;
}();

}  // namespace
