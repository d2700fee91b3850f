/*
 * Converts numbers to text and back with to_chars and from_chars, which ignore the locale. The
 * floating-point formatters deal with non-finite values first, then differ in how they choose
 * digits: seven significant, shortest round-trip, or a fixed number of decimals. The parsers share
 * one clean-up of spaces and sign, and return nullopt unless the whole remaining text is a number.
 */
#include "platform/engine/Format.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace engine {
namespace {

// The value must be NaN or infinite; a finite one would also be named an infinity.
const char* NonFiniteText(double value) {
  if (std::isnan(value)) return "NaN";
  return value > 0 ? "Infinity" : "-Infinity";
}

// "e+08" -> "E+08"; to_chars already writes at least two exponent digits.
void UpperExponent(std::string& text) {
  for (char& c : text) {
    if (c == 'e') c = 'E';
  }
}

std::string_view Trim(std::string_view text) {
  constexpr std::string_view kSpace = " \t\n\r\v\f";
  auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  auto last = text.find_last_not_of(kSpace);
  return text.substr(first, last - first + 1);
}

// Trims and drops one leading "+" (from_chars does not take it). Empty when nothing is left.
std::string_view NumberBody(std::string_view text) {
  text = Trim(text);
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    // Without this check "+-5" would lose its plus and parse as -5.
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) return {};
  }
  return text;
}

template <typename Int>
std::optional<Int> ParseInteger(std::string_view text) {
  text = NumberBody(text);
  if (text.empty()) return std::nullopt;
  Int value{};
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The pointer test refuses trailing text such as "12abc"; the error code covers overflow and
  // text with no digits.
  if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

// Whether an out-of-range decimal text is too small (underflow) rather than too large.
bool IsUnderflow(std::string_view body) {
  auto e = body.find_first_of("eE");
  if (e != std::string_view::npos) {
    return e + 1 < body.size() && body[e + 1] == '-';
  }
  // No exponent: too small only when there is no non-zero digit before the point.
  for (char c : body) {
    if (c == '.') break;
    if (c >= '1' && c <= '9') return false;
  }
  return true;
}

template <typename Real>
std::optional<Real> ParseReal(std::string_view text) {
  text = NumberBody(text);
  if (text.empty()) return std::nullopt;
  Real value{};
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value, std::chars_format::general);
  if (ptr != end) return std::nullopt;
  // from_chars leaves value unset here and does not say which end was passed: "1e-400" becomes 0,
  // "-1e-400" becomes -0, and "1e400" is refused.
  if (ec == std::errc::result_out_of_range) {
    if (!IsUnderflow(text)) return std::nullopt;
    return text.front() == '-' ? -Real(0) : Real(0);
  }
  if (ec != std::errc()) return std::nullopt;
  return value;
}

// Digits after the decimal point in the exact expansion of a finite double.
int FractionDigits(double value) {
  if (value == 0.0) return 0;
  int exponent = 0;
  // The value is rewritten as an odd integer times a power of two; a negative power -k means
  // exactly k decimal digits. For 0.125, frexp gives 0.5 and -2, the mantissa is 2^52, and -2 - 53
  // + 52 = -3, so three digits.
  double fraction = std::frexp(std::fabs(value), &exponent);
  auto mantissa = static_cast<uint64_t>(std::ldexp(fraction, 53));
  int binaryExponent = exponent - 53 + std::countr_zero(mantissa);
  return binaryExponent >= 0 ? 0 : -binaryExponent;
}

}  // namespace

std::string FormatG7(float value) {
  if (!std::isfinite(value)) return NonFiniteText(value);
  // Returning early also drops the sign of negative zero, which to_chars would write as "-0".
  if (value == 0.0f) return "0";
  char buf[64];
  // Seven significant digits, so 12345678 comes out as "1.234568e+07" before the exponent letter
  // is raised.
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 7);
  std::string text(buf, res.ptr);
  UpperExponent(text);
  return text;
}

std::string FormatDefault(double value) {
  if (!std::isfinite(value)) return NonFiniteText(value);
  if (value == 0.0) return "0";
  char buf[64];
  // Shortest round-trip digits in scientific form: "-d.ddde+XX".
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<size_t>(res.ptr - buf));
  bool negative = sci.front() == '-';
  if (negative) sci.remove_prefix(1);
  auto ePos = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, ePos)) {
    if (c != '.') digits += c;
  }
  int exponent = 0;
  std::string_view expText = sci.substr(ePos + 1);
  if (expText.front() == '+') expText.remove_prefix(1);
  std::from_chars(expText.data(), expText.data() + expText.size(), exponent);

  std::string out = negative ? "-" : "";
  // Exponents from -4 to 14 are written plainly: 1e14 gives "100000000000000", 1e15 gives "1E+15"
  // and 0.00001 gives "1E-05".
  if (exponent >= 15 || exponent < -4) {
    out += digits[0];
    if (digits.size() > 1) {
      out += '.';
      out.append(digits, 1);
    }
    out += exponent < 0 ? "E-" : "E+";
    int magnitude = exponent < 0 ? -exponent : exponent;
    if (magnitude < 10) out += '0';
    out += std::to_string(magnitude);
  } else if (exponent >= 0) {
    // For 1234.5 the digits are "12345" and the exponent 3, so the point goes after four digits.
    // For 120 the digits "12" need one zero of padding.
    auto intDigits = static_cast<size_t>(exponent) + 1;
    if (digits.size() <= intDigits) {
      out += digits;
      out.append(intDigits - digits.size(), '0');
    } else {
      out.append(digits, 0, intDigits);
      out += '.';
      out.append(digits, intDigits);
    }
  } else {
    out += "0.";
    // 0.00012 has exponent -4, so three zeros go between the point and "12".
    out.append(static_cast<size_t>(-exponent - 1), '0');
    out += digits;
  }
  return out;
}

std::string FormatFixed(double value, int decimals) {
  if (!std::isfinite(value)) return NonFiniteText(value);
  // The upper limit also keeps the text inside buf: 309 integer digits, a sign, a point and 100
  // decimals make 411 characters.
  decimals = std::clamp(decimals, 0, 99);
  char buf[512];
  std::string text;
  if (FractionDigits(value) <= decimals + 1) {
    // The decimal expansion is short enough to be written exactly: a half is a true tie, and
    // ties round away from zero.
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals + 1);
    text.assign(buf, res.ptr);
    // One digit more than asked for was written and nothing follows it, so it alone decides: 0.125
    // to two decimals becomes "0.12" with a 5 removed, then "0.13".
    bool up = text.back() >= '5';
    text.pop_back();
    if (decimals == 0) text.pop_back();  // the point
    if (up) {
      // Carries leftwards through nines, with npos meaning the carry was absorbed. Otherwise i is
      // where a new leading 1 goes: "9" becomes "10", and "-9" becomes "-10" because i steps back
      // past the sign.
      size_t i = text.size();
      while (i > 0) {
        char& c = text[--i];
        if (c == '.') continue;
        if (c == '-') {
          ++i;
          break;
        }
        if (c == '9') {
          c = '0';
          continue;
        }
        ++c;
        i = std::string::npos;
        break;
      }
      if (i != std::string::npos) text.insert(i, 1, '1');
    }
  } else {
    // With more digits than that the value cannot be a tie, so to_chars rounds to the nearer side:
    // 2.675 is stored slightly low and gives "2.67".
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    text.assign(buf, res.ptr);
  }
  // A negative value that rounds to zero loses its sign: -0.04 to one decimal gives "0.0".
  if (!text.empty() && text.front() == '-' &&
      text.find_first_of("123456789") == std::string::npos) {
    text.erase(0, 1);
  }
  return text;
}

std::string FormatInt(int64_t value) {
  char buf[32];
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, res.ptr);
}

std::optional<int32_t> ParseInt(std::string_view text) {
  return ParseInteger<int32_t>(text);
}
std::optional<int64_t> ParseInt64(std::string_view text) {
  return ParseInteger<int64_t>(text);
}
std::optional<float> ParseFloat(std::string_view text) {
  return ParseReal<float>(text);
}
std::optional<double> ParseDouble(std::string_view text) {
  return ParseReal<double>(text);
}

}  // namespace engine
