// Filling a user's URL template with a request's values.
//
// The template is written in printf style, but it is never given to printf:
// this filler accepts "%%" and, for each argument in turn,
//   %[-+ 0#]*[0-9]*(.[0-9]+)?  followed by d, i, u, x or X (an int argument)
//                                        or s (a string argument).
// Any other conversion ("%n", "%f", "%2C", a lone '%'), a conversion whose
// type does not match its argument, or more conversions than arguments make
// the whole template fail; extra arguments are ignored, as printf does.
#ifndef MIRABAR_PLUGINS_SOURCE_WEBFRAME_CORE_URL_TEMPLATE_H
#define MIRABAR_PLUGINS_SOURCE_WEBFRAME_CORE_URL_TEMPLATE_H

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace webframe {

using TemplateArg = std::variant<int, std::string>;

[[nodiscard]] std::optional<std::string> FillTemplate(std::string_view tmpl,
                                                      const std::vector<TemplateArg>& args);

// A value for a %s of a URL, safe in a path segment as in a query: every
// byte but the unreserved ones (letters, digits, - . _ ~) becomes %XX, so a
// '/' or '?' of a ticker can never change where the request goes, and the
// dots of a value of dots alone ("..") are encoded too. A '%' that begins an
// escape ("%5EGSPC", written already encoded) stays; a blank becomes blankAs
// when that is given.
std::string EncodeUrlArg(std::string_view value, std::string_view blankAs = {});

// Appends '%' and the byte's two upper-case hexadecimal digits.
void AppendPercentByte(std::string& out, unsigned char c);

}  // namespace webframe

#endif
