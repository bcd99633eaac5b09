/*
 * Checks NumberText's decimal and hex text for the edges of the 64-bit range.
 */
#include "DudiVed/NumberText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

using namespace DudiVed;

TEST(NumberText, DecimalCoversTheWholeRangeOfEitherSign)
{
    EXPECT_EQ(NumberText::decimal(0), "0");
    EXPECT_EQ(NumberText::decimal(-42), "-42");
    // The magnitude of the smallest int64 has no positive int64, so this case shows that decimal
    // does not simply negate in the signed type.
    EXPECT_EQ(NumberText::decimal(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
    EXPECT_EQ(NumberText::decimal(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615");
}

TEST(NumberText, Hex)
{
    using NumberText::Letters;
    // minimumDigits pads with leading zeros and never cuts digits: 0x123 at two digits still gives
    // "123".
    const struct {
        std::uint64_t value;
        std::size_t minimumDigits;
        Letters letters;
        const char* expected;
    } cases[] = {
        { 0, 1, Letters::lower, "0" },
        { 0x7F, 1, Letters::lower, "7f" },
        { 0x5, 2, Letters::lower, "05" },
        { 0xAB, 2, Letters::upper, "AB" },
        { 0x123, 2, Letters::lower, "123" },
        { std::numeric_limits<std::uint64_t>::max(), 1, Letters::lower, "ffffffffffffffff" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(NumberText::hex(c.value, c.minimumDigits, c.letters), c.expected) << c.expected;
}
