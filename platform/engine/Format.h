#pragma once
// Culture-invariant number text. Every number the system writes into a log line, a key, a URL
// or a data file goes through these helpers, so the text never depends on the C locale.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

// General format with at most 7 significant digits, no trailing zeros; exponent form
// ("1E+08", "1.5E-05") when the decimal exponent is 7 or more, or -5 or less. This is also the
// default text of a float. NaN and infinities give "NaN", "Infinity", "-Infinity"; -0 gives "0".
std::string FormatG7(float value);

// Default text of a float: the same as FormatG7.
inline std::string FormatDefault(float value) {
  return FormatG7(value);
}

// Default text of a double: the shortest text that reads back as the same double, in fixed form
// for decimal exponents -5 < e < 15, otherwise "1.2345E+15" / "1E-05".
std::string FormatDefault(double value);

// Fixed-point text with `decimals` digits after the point (0..99), rounded to nearest from the
// exact binary value. A result that rounds to zero has no minus sign ("0.0", not "-0.0").
std::string FormatFixed(double value, int decimals);

std::string FormatInt(int64_t value);

// Parsing: leading and trailing white space and a leading "+" are accepted; anything else that
// is not part of the number makes the result empty. Out-of-range integers give empty.
std::optional<int32_t> ParseInt(std::string_view text);
std::optional<int64_t> ParseInt64(std::string_view text);
// Decimal or exponent form, "NaN" and "Infinity" in any case. A value too large for the type
// gives empty; one too small gives zero.
std::optional<float> ParseFloat(std::string_view text);
std::optional<double> ParseDouble(std::string_view text);

}  // namespace engine
