// Releasing what a source plug-in hung on its info record, for tests.
#ifndef MIRABAR_TESTS_SUPPORT_INFO_RECORD_H
#define MIRABAR_TESTS_SUPPORT_INFO_RECORD_H

#include <cstdlib>

#include "plugin_api/mbapi.h"

// The strings an info entry hangs on its record belong to the plug-in for
// good; a test that is done with a record releases them only so that the
// leak checker sees no loss (it cannot follow the packed record's unaligned
// pointers).
inline void ReleaseInfoRecord(TSourceInfo& info) {
  std::free(info.Name);
  char** platforms = info.Platforms;
  for (int i = 0; platforms && i < info.PlatformCount; ++i) std::free(platforms[i]);
  std::free(platforms);
  std::free(info.TimeFrames);
  info = TSourceInfo{};
}

#endif
