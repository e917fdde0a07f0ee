// The Finam source in the tests that run over every web vendor. Its road
// through the program is the main window's end-to-end test.
#include "tests/source/webframe/web_vendor_cases.h"
#include "plugins/source/finam/core/finam_source.h"

namespace vendor_cases {

WebVendorCases finam_cases() {
  return {
      {"Finam", Loader<finam::FinamSource>("finam.ini", Day(2009, 4, 20)), "finam.ini", "url",
       "?market=%d&em=%d&p=%d&df=%d&mf=%d&yf=%d&dt=%d&mt=%d&yt=%d&code=%s&datf=%d", "", "Forex", 8, tfDay,
       "EURUSD", Day(2009, 3, 5), Day(2009, 4, 10),
       "<DATE>,<TIME>,<OPEN>,<HIGH>,<LOW>,<CLOSE>,<VOL>\r\n05/03/"
       "09,00:00:00,101.5,103.2,100.1,102.7,12345\r\n"
       "06/03/09,00:00:00,102.7,104.0,101.9,103.5,98765\r\n",
       2},
      std::nullopt,
      {"FINAM",
       29,
       "ММВБ-Top",
       {"TIKS", "MIN1", "MIN5", "MIN10", "MIN15", "MIN30", "MIN60", "HOUR", "DAY", "WEEK", "MONTH"}},
  };
}

}  // namespace vendor_cases
