// The stores of the build (plugins/plugin_list.cmake) as the parameter of
// the tests that every store must pass. A test keeps its own parameter type,
// made from each store:
//   INSTANTIATE_TEST_SUITE_P(Stores, Suite, ::testing::ValuesIn(EveryStore([](const BuiltStore& s) {
//     return Param{s.file, s.label}; })), ...);
#ifndef MIRABAR_TESTS_SUPPORT_EVERY_STORE_H
#define MIRABAR_TESTS_SUPPORT_EVERY_STORE_H

#include <vector>

#include "built_plugins.h"

template <class Make>
auto EveryStore(Make make) {
  std::vector<decltype(make(kBuiltStores[0]))> all;
  for (const BuiltStore& s : kBuiltStores) all.push_back(make(s));
  return all;
}

#endif  // MIRABAR_TESTS_SUPPORT_EVERY_STORE_H
