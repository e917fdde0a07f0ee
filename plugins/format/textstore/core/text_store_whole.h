// The store's reading commands the plain way: every line of the file in
// memory, each step done to the whole list. The head-and-tail paths of
// text_store.h must give the same results and the same file bytes; the tests
// and the benchmarks hold them against these.
#ifndef MIRABAR_PLUGINS_FORMAT_TEXTSTORE_CORE_TEXT_STORE_WHOLE_H
#define MIRABAR_PLUGINS_FORMAT_TEXTSTORE_CORE_TEXT_STORE_WHOLE_H

#include <optional>
#include <string>
#include <string_view>

#include "plugins/format/textstore/core/text_store.h"

namespace textstore {

[[nodiscard]] TextStoredRange WholeInfoOfFile(const std::string& path, const TextLayout& layout);
[[nodiscard]] BarSeriesPtr WholeReadBarsFile(const std::string& path, const TextLayout& layout);
// The bytes a merge leaves in the file, or nothing when it writes nothing.
[[nodiscard]] std::optional<std::string> WholeAppendBytes(const std::string& path, const TextLayout& layout,
                                                          std::string_view ticker, const TBarSeries* bars);
[[nodiscard]] bool WholeAppendBarsFile(const std::string& path, const TextLayout& layout,
                                       std::string_view ticker, const TBarSeries* bars);

}  // namespace textstore

#endif
