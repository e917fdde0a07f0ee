#include "plugins/source/finam/core/finam_tables.h"

namespace finam {

namespace {

// Look-alike letters are Cyrillic in "ММВБ", "РТС", "АДР", "США", "СПФБ" and
// "ФОРТС", Latin in "Top", "RTS", "GTS", "GAZ", "BATS", "BOARD", "ETF", "Forex".
constexpr FinamMarket kMarkets[kFinamMarketCount] = {
    {"ММВБ-Top", 200},
    {"ММВБ Акции", 1},
    {"ММВБ ПИФы", 29},
    {"ММВБ облигации", 2},
    {"ММВБ Внесписочные облигации", 12},
    {"АДР", 8},
    {"Мировые Индексы", 6},
    {"Товары", 24},
    {"Forex", 5},
    {"Фьючерсы ФОРТС", 14},
    {"РТС", 3},
    {"RTS Standard", 38},
    {"РТС-GTS", -11},
    {"Курс рубля", 41},
    {"RTS Board", 20},
    {"РТС-GAZ", 10},
    {"Акции США(BATS)", 25},
    {"Фьючерсы США", 7},
    {"Отрасли экономики США", 27},
    {"Гособлигации США", 26},
    {"ETF", 28},
    {"Индексы мировой экономики", 30},
    {"ФОРТС Архив", 17},
    {"Сырье Архив", 31},
    {"ММВБ Архив", 16},
    {"РТС Архив", 18},
    {"СПФБ Архив", 9},
    {"РТС-BOARD Архив", 32},
    {"АДР Архив", 39},
};

// Indexed by the time-frame code; 0 = not offered. MIN60 and HOUR both mean
// one hour and still get different codes.
constexpr int kPeriods[] = {0, 1, 2, 3, 4, 5, 6, 11, 7, 8, 9, 10};

}  // namespace

const FinamMarket* FinamMarkets() { return kMarkets; }

std::optional<int> FinamMarketCode(int platformIndex) {
  if (platformIndex < 0 || platformIndex >= kFinamMarketCount) return std::nullopt;
  return kMarkets[platformIndex].code;
}

std::optional<int> FinamPeriodCode(int timeFrame) {
  constexpr int n = static_cast<int>(sizeof(kPeriods) / sizeof(kPeriods[0]));
  if (timeFrame < 1 || timeFrame >= n) return std::nullopt;
  return kPeriods[timeFrame];
}

const sourcecommon::SourceSpec& FinamSpec() {
  static const sourcecommon::SourceSpec spec = [] {
    sourcecommon::SourceSpec s;
    s.name = "FINAM";
    for (const FinamMarket& m : kMarkets) s.platforms.emplace_back(m.platform);
    for (std::uint8_t tf = tfTiks; tf <= tfMonth; ++tf) s.timeFrames.push_back(tf);
    s.hasSettings = true;
    s.canListTickers = true;
    return s;
  }();
  return spec;
}

}  // namespace finam
