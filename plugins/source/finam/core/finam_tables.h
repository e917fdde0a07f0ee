// The vendor's markets and periods as the request URL names them.
#ifndef MIRABAR_PLUGINS_SOURCE_FINAM_CORE_FINAM_TABLES_H
#define MIRABAR_PLUGINS_SOURCE_FINAM_CORE_FINAM_TABLES_H

#include <optional>

#include "plugins/source/sourcecommon/source_entry.h"

namespace finam {

inline constexpr int kFinamMarketCount = 29;

struct FinamMarket {
  const char* platform;  // the platform name, as lists and "finam.dat" name it
  int code;              // the market code of the URL
};

// The 29 markets in platform-index order.
const FinamMarket* FinamMarkets();
// The market code of a platform index; nullopt outside the table.
std::optional<int> FinamMarketCode(int platformIndex);
// The vendor's period code of a time frame (tfTiks .. tfMonth); nullopt for
// any other code.
std::optional<int> FinamPeriodCode(int timeFrame);

// "FINAM": the 29 platforms, the time frames 1 to 11, settings and a list.
const sourcecommon::SourceSpec& FinamSpec();

}  // namespace finam

#endif
