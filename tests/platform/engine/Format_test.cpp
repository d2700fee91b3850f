/*
 * Checks the conversion between numbers and text in both directions: seven-digit and shortest
 * round-trip output, fixed decimals, and parsing of whole strings into optional values. The
 * formatting tests walk tables of value and expected text. The parse tests look at the returned
 * optional, so a rejected text shows up as an empty result and not as a zero. The last test
 * changes the C locale of the whole process and puts it back before it ends.
 */
#include "platform/engine/Format.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>

namespace {

struct G7Case {
  float value;
  const char* text;
};

// Plain notation covers 0.0001 up to 9999999; 1e7 turns into "1E+07" and 1e-5 into "1E-05". Digits
// past the seventh are rounded, so 12345678 gives "1.234568E+07", and both zeros print as "0".
TEST(FormatG7, GeneralFormatWithSevenSignificantDigits) {
  const float inf = std::numeric_limits<float>::infinity();
  const G7Case cases[] = {
      {0.5f, "0.5"},
      {100.0f, "100"},
      {1e8f, "1E+08"},
      {1e-5f, "1E-05"},
      {1.5e-5f, "1.5E-05"},
      {123456.7f, "123456.7"},
      {1234567.0f, "1234567"},
      {1e7f, "1E+07"},
      {12345678.0f, "1.234568E+07"},
      {0.0001f, "0.0001"},
      {-2.5f, "-2.5"},
      {0.1f, "0.1"},
      {1.0f / 3.0f, "0.3333333"},
      {2.0f / 3.0f, "0.6666667"},
      {9999999.0f, "9999999"},
      {0.0f, "0"},
      {-0.0f, "0"},
      {3.4028235e38f, "3.402823E+38"},
      {-1e-10f, "-1E-10"},
      {inf, "Infinity"},
      {-inf, "-Infinity"},
      {std::nanf(""), "NaN"},
  };
  for (const auto& c : cases) EXPECT_EQ(engine::FormatG7(c.value), c.text) << c.text;
  // The same value widened to double prints as 0.10000000149011612 in the next test, so a float
  // argument must keep its own precision here.
  EXPECT_EQ(engine::FormatDefault(0.1f), "0.1");
}

// Uses the fewest digits that parse back to the same double. Fifteen integer digits still print
// plainly, while 1e15 switches to the exponent form.
TEST(FormatDefault, ShortestRoundTripText) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0.1, "0.1"},
      {100.0, "100"},
      {0.0, "0"},
      {-1.5, "-1.5"},
      {1.0 / 3.0, "0.3333333333333333"},
      {123456789012345.0, "123456789012345"},
      {1e15, "1E+15"},
      {1.2345678901234567e17, "1.2345678901234566E+17"},
      {0.0001, "0.0001"},
      {1e-5, "1E-05"},
      {5e-324, "5E-324"},
      {static_cast<double>(0.1f), "0.10000000149011612"},
  };
  for (const auto& c : cases) EXPECT_EQ(engine::FormatDefault(c.value), c.text) << c.text;
}

// 1.25 and 0.125 are exact in binary and so are true halves: they become "1.3" and "0.13". A carry
// may add a digit, as 99.96 to "100.0", and -0.04 rounds to zero and loses its sign.
TEST(FormatFixed, RoundsHalvesAwayFromZeroAndDropsNegativeZero) {
  const struct {
    double value;
    int decimals;
    const char* text;
  } cases[] = {
      {1.25, 1, "1.3"},    {-1.25, 1, "-1.3"},
      {0.95, 1, "0.9"},  // 0.95 is below .95 in binary
      {9.5, 0, "10"},      {-9.5, 0, "-10"},
      {2.5, 0, "3"},       {0.125, 2, "0.13"},
      {99.96, 1, "100.0"}, {3.0, 2, "3.00"},
      {-0.04, 1, "0.0"},   {1e20, 1, "100000000000000000000.0"},
      {0.1, 1, "0.1"},     {12.345678, 3, "12.346"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(engine::FormatFixed(c.value, c.decimals), c.text) << c.value << " f" << c.decimals;
  }
}

TEST(FormatParse, AcceptsInvariantNumbersOnly) {
  EXPECT_EQ(engine::ParseInt(" 42 "), 42);
  EXPECT_EQ(engine::ParseInt("+7"), 7);
  EXPECT_EQ(engine::ParseInt("-2147483648"), INT32_MIN);
  // One above the largest 32-bit value is refused, neither wrapped nor clamped.
  EXPECT_FALSE(engine::ParseInt("2147483648"));
  EXPECT_FALSE(engine::ParseInt("12abc"));
  EXPECT_FALSE(engine::ParseInt(""));
  EXPECT_FALSE(engine::ParseInt("+-1"));
  EXPECT_EQ(engine::ParseInt64("9000000000"), 9000000000LL);

  EXPECT_EQ(engine::ParseFloat("0.5"), 0.5f);
  EXPECT_EQ(engine::ParseFloat("1E+08"), 1e8f);
  EXPECT_EQ(engine::ParseFloat("-.25"), -0.25f);
  // Underflow is accepted as zero, whereas the overflow in the next check is refused.
  EXPECT_EQ(engine::ParseFloat("1e-50"), 0.0f);
  EXPECT_FALSE(engine::ParseFloat("1e50"));
  EXPECT_FALSE(engine::ParseFloat("1,5"));
  EXPECT_TRUE(std::isinf(*engine::ParseFloat("Infinity")));
  EXPECT_EQ(engine::ParseDouble("0.1"), 0.1);
  EXPECT_FALSE(engine::ParseDouble("abc"));
}

TEST(FormatParse, IgnoresTheCLocale) {
  // A decimal-comma locale must not change the text; skip quietly where none is installed.
  const char* previous = std::setlocale(LC_ALL, nullptr);
  // Copied into a string because a later setlocale call may overwrite the buffer behind the
  // returned pointer.
  std::string saved = previous ? previous : "C";
  // A failed setlocale leaves the locale as it was, so the skip path has nothing to restore.
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8") && !std::setlocale(LC_ALL, "fr_FR.UTF-8")) {
    GTEST_SKIP() << "no decimal-comma locale installed";
  }
  EXPECT_EQ(engine::FormatG7(0.5f), "0.5");
  EXPECT_EQ(engine::FormatFixed(1.5, 1), "1.5");
  EXPECT_EQ(engine::ParseDouble("1.5"), 1.5);
  std::setlocale(LC_ALL, saved.c_str());
}

}  // namespace
