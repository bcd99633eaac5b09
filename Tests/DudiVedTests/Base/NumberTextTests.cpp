#include "DudiVed/Base/NumberText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>

using namespace DudiVed;

TEST(NumberText, DecimalCoversTheWholeRangeOfEitherSign)
{
    EXPECT_EQ(NumberText::decimal(0), "0");
    EXPECT_EQ(NumberText::decimal(-42), "-42");
    EXPECT_EQ(NumberText::decimal(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
    EXPECT_EQ(NumberText::decimal(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615");
}

TEST(NumberText, Hex)
{
    using NumberText::Letters;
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

TEST(NumberText, IntegerTakesOnlyASignedRunOfDigitsThatFits)
{
    constexpr auto minimum = std::numeric_limits<std::int64_t>::min();
    constexpr auto maximum = std::numeric_limits<std::int64_t>::max();
    const struct {
        const char* text;
        std::optional<std::int64_t> expected;
    } cases[] = {
        { "0", 0 }, { "+5", 5 }, { "-0", 0 }, { "007", 7 }, { "-9223372036854775808", minimum },
        { "9223372036854775807", maximum }, { "+9223372036854775807", maximum },
        { "9223372036854775808", std::nullopt }, { "-9223372036854775809", std::nullopt }, { "", std::nullopt },
        { "+", std::nullopt }, { "-", std::nullopt }, { "+-5", std::nullopt }, { "-+5", std::nullopt },
        { "--5", std::nullopt }, { " 5", std::nullopt }, { "5 ", std::nullopt }, { "1e3", std::nullopt },
        { "5.0", std::nullopt }, { "0x10", std::nullopt }, { "\xD9\xA3", std::nullopt }, // an Arabic-Indic digit
    };
    for (const auto& c : cases)
        EXPECT_EQ(NumberText::integer(c.text), c.expected) << '"' << c.text << '"';
}
