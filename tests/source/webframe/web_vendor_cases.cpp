/*
 * Pairs each web source of the build with its cases: the macro expands to one <folder>_cases
 * pointer per source, in kBuiltWebSources order, so index i matches.
 */
#include "tests/source/webframe/web_vendor_cases.h"

namespace vendor_cases {

std::vector<WebVendor> BuiltWebVendors() {
  using Cases = WebVendorCases (*)();
#define MB_WEB_VENDOR_CASES(folder) &folder##_cases,
  const Cases cases[] = {MB_FOR_EACH_WEB_SOURCE(MB_WEB_VENDOR_CASES)};
#undef MB_WEB_VENDOR_CASES
  std::vector<WebVendor> all;
  for (std::size_t i = 0; i < std::size(kBuiltWebSources); ++i)
    all.push_back({kBuiltWebSources[i], cases[i]()});
  return all;
}

}  // namespace vendor_cases
