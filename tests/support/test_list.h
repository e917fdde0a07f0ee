// A list record for worker tests, as LoadLists would build it.
#ifndef MIRABAR_TESTS_SUPPORT_TEST_LIST_H
#define MIRABAR_TESTS_SUPPORT_TEST_LIST_H

#include <memory>
#include <string>
#include <vector>

#include "app/engine/lists.h"

// Platform 0 and the daily time frame; a source or format index of 255 (kNoIndex)
// stands for a plug-in that is not loaded.
std::unique_ptr<ListData> MakeTestList(const std::string& name, const std::string& dir,
                                       const std::vector<std::string>& tickers, int source, int format,
                                       bool checked = true);

#endif
