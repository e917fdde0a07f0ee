// The Yahoo Finance source in the tests that run over every web vendor.
#include "tests/source/webframe/web_vendor_cases.h"
#include "plugins/source/yahoo/core/yahoo_source.h"

namespace vendor_cases {

WebVendorCases yahoo_cases() {
  // The first case hands the source a body of three daily bars listed newest first, 2010-01-06
  // down to 2010-01-04, and expects 3 bars back.
  return {
      {"Yahoo", Loader<yahoo::YahooSource>("yahoo.ini", Day(2010, 1, 20)), "yahoo.ini", "url1",
       "?s=%s&a=%d&b=%d&c=%d&d=%d&e=%d&f=%d&g=d", "", "History", 0, tfDay, "ABC", Day(2010, 1, 4),
       Day(2010, 1, 6),
       "Date,Open,High,Low,Close,Volume,Adj Close\n2010-01-06,1.30,1.40,1.20,1.35,3000,1.35\n"
       "2010-01-05,1.20,1.30,1.10,1.25,2000,1.25\n2010-01-04,1.10,1.20,1.00,1.15,1000,1.15\n",
       3},
      VendorRun{"Y", "Yahoo Finance", "yahoo.ini", "", "url1", "?s=%s&a=%d&b=%d&c=%d&d=%d&e=%d&f=%d",
                "Date,Open,High,Low,Close,Volume,Adj Close",
                [](TDateTime d, float p) {
                  Ymd t = Parts(d);
                  // Each row repeats p as open, high, low, close and adjusted close with a fixed
                  // volume of 1000; %04d-%02d-%02d pads the day, so 2010-01-04 starts the row
                  // "2010-01-04,".
                  return Printf("%04d-%02d-%02d", t.y, t.m, t.d) + "," + Num(p) + "," + Num(p) + "," +
                         Num(p) + "," + Num(p) + ",1000," + Num(p);
                },
                true},
      {"Yahoo Finance", 1, "History", {"DAY"}},
  };
}

}  // namespace vendor_cases
