// The Ukrainian exchange source in the tests that run over every web vendor.
#include "tests/source/webframe/web_vendor_cases.h"
#include "plugins/source/ua/core/ua_source.h"

namespace vendor_cases {

// The first entry drives the shared vendor tests: a loader with its clock day, the ini and url
// key, the URL template, and an answer expected to give 2 bars. The second builds answers line by
// line from a date and price, and the third lists the offered time frames by name.
WebVendorCases ua_cases() {
  return {
      {"Ukrainian", Loader<ua::UaSource>("ua.ini", Day(2010, 1, 20)), "ua.ini", "url",
       "?code=%s&d1=%d.%d.%d&d2=%d.%d.%d&period=%d", "", "History", 0, tfMin15, "UNAF", Day(2010, 1, 4),
       Day(2010, 1, 4),
       "TICKER;PER;DATE;TIME;OPEN;HIGH;LOW;CLOSE;VOL\nUNAF;15;04.01.2010;10:30:00;1.5;1.7;1.4;1.6;1000\n"
       "UNAF;15;04.01.2010;10:45:00;1.6;1.8;1.5;1.7;800\n",
       2, true},
      VendorRun{"U", "Украинская биржа", "ua.ini", "", "url", "?code=%s&d1=%d.%d.%d&d2=%d.%d.%d&p=%d",
                "TICKER;PER;DATE;TIME;OPEN;HIGH;LOW;CLOSE;VOL",
                [](TDateTime d, float p) {
                  // The line is day-first like the real answer, with the one price in all four
                  // price fields and a fixed volume of 1000.
                  Ymd t = Parts(d);
                  return "XYZ;1440;" + Printf("%02d.%02d.%04d", t.d, t.m, t.y) + ";00:00:00;" + Num(p) + ";" +
                         Num(p) + ";" + Num(p) + ";" + Num(p) + ";1000";
                },
                false},
      {"Украинская биржа", 1, "History", {"TIKS", "MIN1", "MIN5", "MIN15", "MIN30", "HOUR", "DAY"}},
  };
}

}  // namespace vendor_cases
