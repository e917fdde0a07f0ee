// The main window's saved place against the screens there are now.
#include <gtest/gtest.h>

#include "app/ui/window_place.h"

namespace {

// Each case gives a saved rectangle and the screens, with the primary first. A window that is off
// its screen is shifted just inside the screen it overlaps most: with only the left screen, x 2000
// becomes 1920−700=1220. A window off every screen goes to the primary, one that is too large is
// clamped to its screen, and with no screens the saved rectangle is kept.
TEST(WindowPlace, KeptOnAScreenThatIsThere) {
  const QRect left(0, 0, 1920, 1050), right(1920, 0, 1280, 1000);
  struct Case {
    const char* what;
    QRect saved;
    QList<QRect> screens;
    QRect expected;
  } cases[] = {
      {"on the first screen: as saved", {100, 80, 700, 500}, {left, right}, {100, 80, 700, 500}},
      {"on the second screen: as saved", {2000, 100, 700, 500}, {left, right}, {2000, 100, 700, 500}},
      {"second screen gone: on the first", {2000, 100, 700, 500}, {left}, {1220, 100, 700, 500}},
      {"far off every screen: on the primary", {-5000, 9000, 700, 500}, {right, left}, {1920, 500, 700, 500}},
      {"across both: onto the one it overlaps most",
       {1800, 10, 700, 500},
       {left, right},
       {1920, 10, 700, 500}},
      {"larger than the screen: shrunk to it", {50, 50, 2500, 1400}, {left}, {0, 0, 1920, 1050}},
      {"no screens: as saved", {-900, -900, 700, 500}, {}, {-900, -900, 700, 500}},
  };
  for (const Case& c : cases) EXPECT_EQ(PlaceOnScreens(c.saved, c.screens), c.expected) << c.what;
}

}  // namespace
