// The NASDAQ source in the tests that run over every web vendor.
#include "tests/source/webframe/web_vendor_cases.h"
#include "plugins/source/nasdaq/core/nasdaq_source.h"

namespace vendor_cases {

// Three entries for the cases shared by every vendor. The first loads from nasdaq.ini with the url
// pattern and a three-row newest-first answer over 4 to 6 January. The second makes rows with
// month/day/year dates and a volume of 1,000. The third lists History with DAY as its only frame.
WebVendorCases nasdaq_cases() {
  return {
      {"Nasdaq", Loader<nasdaq::NasdaqSource>("nasdaq.ini", Day(2010, 1, 20)), "nasdaq.ini", "url",
       "?timeframe=%d&symbol=%s", "", "History", 0, tfDay, "IBM", Day(2010, 1, 4), Day(2010, 1, 6),
       "Date\tOpen\tHigh\tLow\tClose\tVolume\n01/06/2010\t10.00\t10.20\t9.90\t10.10\t987,654\n"
       "01/05/2010\t9.90\t10.00\t9.80\t9.95\t876,543\n01/04/2010\t9.80\t9.95\t9.70\t9.90\t765,432\n",
       3, false, true},
      VendorRun{"N", "Nasdaq", "nasdaq.ini", "", "url", "?timeframe=%d&symbol=%s",
                "Date\tOpen\tHigh\tLow\tClose\tVolume",
                [](TDateTime d, float p) {
                  Ymd t = Parts(d);
                  // Month first, as the answer writes dates; all four prices are the same p.
                  return Printf("%02d/%02d/%04d", t.m, t.d, t.y) + "\t" + Num(p) + "\t" + Num(p) + "\t" +
                         Num(p) + "\t" + Num(p) + "\t1,000";
                },
                true},
      {"Nasdaq", 1, "History", {"DAY"}},
  };
}

}  // namespace vendor_cases
