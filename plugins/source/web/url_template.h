// Filling a user's URL template with a request's values.
//
// The template is written in printf style, but it is never given to printf:
// this filler accepts "%%" and, for each argument in turn,
//   %[-+ 0#]*[0-9]*(.[0-9]+)?  followed by d, i, u, x or X (an int argument)
//                                        or s (a string argument).
// Any other conversion ("%n", "%f", "%2C", a lone '%'), a conversion whose
// type does not match its argument, or more conversions than arguments make
// the whole template fail; extra arguments are ignored, as printf does.
#ifndef MIRABAR_SOURCE_WEB_URL_TEMPLATE_H
#define MIRABAR_SOURCE_WEB_URL_TEMPLATE_H

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

using TemplateArg = std::variant<int, std::string>;

std::optional<std::string> FillTemplate(std::string_view tmpl, const std::vector<TemplateArg>& args);

// A value for a %s of a URL: control characters, blank, " # & + < > ? \ ^ `
// { | } and bytes from 0x80 up become %XX; '%' stays, so that a value written
// already encoded ("%5EGSPC") goes through unchanged.
std::string EncodeUrlArg(std::string_view value);

// Appends '%' and the byte's two upper-case hexadecimal digits.
void AppendPercentByte(std::string& out, unsigned char c);

#endif
