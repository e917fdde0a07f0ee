// The RTS source in the tests that run over every web vendor.
#include "tests/source/webframe/web_vendor_cases.h"
#include "plugins/source/rts/core/rts_source.h"

namespace vendor_cases {

// Returns the RTS entries for the tests shared by every web vendor: a case whose answer has the
// column header and two lines dated 15 and 18 January 2010, a run whose answer lines come from the
// lambda below, and a third entry for PTC on the History platform.
WebVendorCases rts_cases() {
  return {
      {"Rts", Loader<rts::RtsSource>("rts.ini", Day(2010, 1, 20)), "rts.ini", "url",
       "?ticker=%s&from=%d-%d-%d&to=%d-%d-%d", "", "History", 0, tfDay, "GAZP", Day(2010, 1, 15),
       Day(2010, 1, 18),
       "DATE,a,b,c,OPEN,HIGH,LOW,CLOSE,x,y,VOL,z\n15.01.2010,a,b,c,10.5,11,10,10.8,x,y,900,z\n"
       "18.01.2010,a,b,c,10.8,11.2,10.6,11.0,x,y,1000,z\n",
       2},
      VendorRun{"R", "PTC", "rts.ini", "", "url", "?ticker=%s&from=%d-%d-%d&to=%d-%d-%d",
                "DATE,a,b,c,OPEN,HIGH,LOW,CLOSE,x,y,VOL,z",
                [](TDateTime d, float p) {
                  // One answer line per day and price: the date as dd.mm.yyyy, the filler fields
                  // a,b,c, then Num(p) for open, high, low and close, x,y, volume 1000 and a
                  // trailing z. The z matters because the parser reads a field only when a comma
                  // follows it.
                  Ymd t = Parts(d);
                  return Printf("%02d.%02d.%04d", t.d, t.m, t.y) + ",a,b,c," + Num(p) + "," + Num(p) + "," +
                         Num(p) + "," + Num(p) + ",x,y,1000,z";
                },
                false},
      {"PTC", 1, "History", {"DAY"}},
  };
}

}  // namespace vendor_cases
