// The Google Finance source in the tests that run over every web vendor.
#include "tests/source/webframe/web_vendor_cases.h"
#include "plugins/source/google/core/google_source.h"

namespace vendor_cases {

namespace {
// Indexed by month minus one to write a date as Google's answer spells it.
const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
}  // namespace

// Each web vendor's cases: the shared answer fixture, a run description whose lambda writes one
// answer line per bar, and the list names the vendor offers.
WebVendorCases google_cases() {
  return {
      {"Google", Loader<google::GoogleSource>("google.ini", Day(2009, 4, 20)), "google.ini", "url",
       "?cid=%d&startdate=%s&enddate=%s&output=csv", "[History]\nXYZ=4242,Xyz Corp\n", "History", 0, tfDay,
       "XYZ", Day(2009, 4, 3), Day(2009, 4, 7),
       "Date,Open,High,Low,Close,Volume\n7-Apr-09,10.00,10.50,9.90,10.20,123456\n"
       "6-Apr-09,9.80,10.10,9.70,10.00,100000\n3-Apr-09,9.50,9.90,9.40,9.80,90000\n",
       3},
      VendorRun{"G", "Google Finance", "google.ini", "[History]\nXYZ=4242,Xyz Corp\n", "url",
                "?cid=%d&startdate=%s&enddate=%s", "Date,Open,High,Low,Close,Volume",
                [](TDateTime d, float p) {
                  // Splits the bar's date into year, month and day for the line below.
                  Ymd t = Parts(d);
                  // For 5 March 2009 this gives "5-Mar-09," followed by the price four times and a
                  // volume of 1000; the year is cut to two zero-padded digits, so 2009 becomes
                  // "09".
                  return std::to_string(t.d) + "-" + kMonths[t.m - 1] + "-" +
                         Printf("%02d", t.y % 100, 0, 0) + "," + Num(p) + "," + Num(p) + "," + Num(p) + "," +
                         Num(p) + ",1000";
                },
                true},
      {"Google Finance", 1, "History", {"DAY"}},
  };
}

}  // namespace vendor_cases
