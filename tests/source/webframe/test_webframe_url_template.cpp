// The URL template filler: what it accepts, what makes it fail, and the
// encoding of values.
#include <gtest/gtest.h>

#include <climits>

#include "plugins/source/webframe/core/url_template.h"

using namespace webframe;

namespace {

using Args = std::vector<TemplateArg>;

// Each case gives a template, its arguments and the expected fill; nullopt means FillTemplate
// refuses the template. A literal percent must be written as %%, so "%%2C" gives "%2C", while
// "%2C" is refused. %u of -1 gives 4294967295, a 32-bit unsigned reading. Refused are %n, %f, a
// length modifier, a star width, a bare "." precision, a trailing lone %, a type mismatch, too few
// arguments and a width of 99999.
TEST(FillTemplate, ConversionsAndFailures) {
  const struct {
    const char* tmpl;
    Args args;
    std::optional<std::string> out;
  } cases[] = {
      {"%d/%s", {5, std::string("x")}, "5/x"},
      {"%%2C", {}, "%2C"},
      {"%02d", {5}, "05"},
      {"%-4d|", {5}, "5   |"},
      {"%+d % d", {5, 5}, "+5  5"},
      {"%x %X %#x", {255, 255, 255}, "ff FF 0xff"},
      {"%.3d|%5.2d", {7, 7}, "007|   07"},
      {"%u", {-1}, "4294967295"},
      {"%i", {INT_MIN}, "-2147483648"},
      {"%d", {-11}, "-11"},
      {"%5s|%-3s|%.1s", {std::string("ab"), std::string("c"), std::string("xy")}, "   ab|c  |x"},
      {"no conversion", {1, 2}, "no conversion"},  // extra arguments are ignored
      {"", {}, ""},
      {"%n", {5}, std::nullopt},
      {"%f", {5}, std::nullopt},
      {"%2C", {5}, std::nullopt},
      {"%ld", {5}, std::nullopt},
      {"%*d", {5, 5}, std::nullopt},
      {"%.d", {5}, std::nullopt},
      {"50%", {}, std::nullopt},
      {"%s", {5}, std::nullopt},
      {"%d", {std::string("x")}, std::nullopt},
      {"%d%d", {5}, std::nullopt},
      {"%s", {}, std::nullopt},
      {"%99999d", {5}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(FillTemplate(c.tmpl, c.args), c.out) << c.tmpl;
}

// Eleven arguments, ints and one string, are consumed strictly in template order, so the code
// lands between the ninth and eleventh numbers.
TEST(FillTemplate, FinamTemplateWithElevenArguments) {
  const std::string tmpl =
      "http://127.0.0.1:41234/export?market=%d&em=%d&p=%d&df=%d&mf=%d&yf=%d&dt=%d&mt=%d&yt=%d"
      "&code=%s&datf=%d";
  Args args = {5, 83, 8, 5, 2, 2009, 10, 3, 2009, std::string("EURUSD"), 5};
  EXPECT_EQ(FillTemplate(tmpl, args),
            "http://127.0.0.1:41234/export?market=5&em=83&p=8&df=5&mf=2&yf=2009&dt=10&mt=3"
            "&yt=2009&code=EURUSD&datf=5");
}

// As the cases show, letters, digits and ".-_~" pass and other bytes become uppercase %XX. An
// existing valid escape such as %5E is kept, but a % that starts no valid escape becomes %25. A
// value made only of dots is encoded in full, while dots among other characters stay.
TEST(EncodeUrlArg, ReservedAndNonAsciiBytesArePercentEncoded) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"^GSPC", "%5EGSPC"},
      {"%5EGSPC", "%5EGSPC"},
      {"A B&C", "A%20B%26C"},
      {"a#b?c", "a%23b%3Fc"},
      {"Ж", "%D0%96"},
      {"x+y=z/w.-_~", "x%2By%3Dz%2Fw.-_~"},
      {"a\rb", "a%0Db"},
      {"GC=F", "GC%3DF"},
      {"50%", "50%25"},
      {"%zz", "%25zz"},
      {"../../ok", "..%2F..%2Fok"},
      {"..", "%2E%2E"},
      {".", "%2E"},
      {"BRK.B", "BRK.B"},
      {"a..b", "a..b"},
      {"a;b:c@d,e", "a%3Bb%3Ac%40d%2Ce"},
  };
  for (const auto& c : cases) EXPECT_EQ(EncodeUrlArg(c.in), c.out) << c.in;
}

}  // namespace
