#include "DudiVed/CupsAccess/CupsTools.h"
#include "DudiVed/CupsAccess/Format.h"
#include "DudiVed/CupsAccess/IPPCoding.h"
#include "Support/PrivateCupsd.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>

using namespace DudiVed;
using namespace std::chrono;

namespace {

// Sets TZ for one test and puts the previous value back.
class TimeZone {
public:
    explicit TimeZone(const char* zone)
    {
        if (const char* old = std::getenv("TZ")) previous_ = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~TimeZone()
    {
        if (previous_) {
            ::setenv("TZ", previous_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }

private:
    std::optional<std::string> previous_;
};

IPPValue keyword(const std::string& text) { return IPPValue::string(IPPTag::keyword, text); }

IPPValue bytes(std::string_view text) { return IPPValue::octetString(Bytes(text.begin(), text.end())); }

IPPDate utc(int year, unsigned month, unsigned day, int hour, int minute, int second, int milliseconds = 0)
{
    return sys_days { std::chrono::year { year } / month / day } + hours { hour } + minutes { minute }
    + seconds { second } + std::chrono::milliseconds { milliseconds };
}

// `depth` collections, each the one value of member "c" of the one around it;
// the innermost holds v=1.
IPPValue nested(int depth)
{
    IPPValue value = IPPValue::collection({ IPPAttribute("v", { IPPValue::integer(1) }) });
    for (int i = 1; i < depth; ++i) {
        std::vector<IPPValue> values;
        values.push_back(std::move(value));
        std::vector<IPPAttribute> members;
        members.emplace_back("c", std::move(values));
        value = IPPValue::collection(std::move(members));
    }
    return value;
}

std::string repeat(int n, const std::string& text)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += text;
    return out;
}

} // namespace

TEST(Format, StatesNameTheTableValuesAndNumberTheRest)
{
    EXPECT_EQ(Format::printerState(3), "idle");
    EXPECT_EQ(Format::printerState(4), "processing");
    EXPECT_EQ(Format::printerState(5), "stopped");
    EXPECT_EQ(Format::printerState(6), "state-6");
    EXPECT_EQ(Format::printerState(-1), "state--1");
    EXPECT_EQ(Format::printerState(std::nullopt), "?");

    const char* jobStates[] = { "pending", "held", "processing", "stopped", "canceled", "aborted", "completed" };
    for (int state = 3; state <= 9; ++state)
        EXPECT_EQ(Format::jobState(state), jobStates[state - 3]);
    EXPECT_EQ(Format::jobState(0), "state-0");
    EXPECT_EQ(Format::jobState(10), "state-10");
    EXPECT_EQ(Format::jobState(std::nullopt), "?");
}

TEST(Format, DatesUseThePatternInTheLocalTimeZone)
{
    {
        TimeZone zone("UTC0");
        EXPECT_EQ(Format::epoch(1), "1970-01-01 00:00:01");
        EXPECT_EQ(Format::epoch(1709647629), "2024-03-05 14:07:09");
        EXPECT_EQ(Format::timestamp(utc(2024, 3, 5, 14, 7, 9, 900)), "2024-03-05 14:07:09");
        // Before 1970, fractions still round down.
        EXPECT_EQ(Format::timestamp(utc(1969, 12, 31, 23, 59, 59, 500)), "1969-12-31 23:59:59");
        EXPECT_EQ(Format::timestamp(utc(812, 1, 2, 3, 4, 5)), "0812-01-02 03:04:05");
        EXPECT_EQ(Format::timestamp(utc(9999, 12, 31, 23, 59, 59)), "9999-12-31 23:59:59");
        EXPECT_EQ(Format::epoch(253402300800), "10000-01-01 00:00:00");
        EXPECT_EQ(Format::epoch(INT64_MAX), "9223372036854775807");
        EXPECT_EQ(Format::timestamp(system_clock::time_point(seconds(86399))), "1970-01-01 23:59:59");
    }
    {
        TimeZone zone("XST-2");
        EXPECT_EQ(Format::epoch(1), "1970-01-01 02:00:01");
    }
    {
        TimeZone zone("XST+5");
        EXPECT_EQ(Format::epoch(1), "1969-12-31 19:00:01");
    }
    {
        // The zone's rules for each date: summer time in July, not in January.
        TimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
        EXPECT_EQ(Format::timestamp(utc(2024, 7, 1, 12, 0, 0)), "2024-07-01 14:00:00");
        EXPECT_EQ(Format::timestamp(utc(2024, 1, 1, 12, 0, 0)), "2024-01-01 13:00:00");
    }
    EXPECT_EQ(Format::epoch(0), "-");
    EXPECT_EQ(Format::epoch(-5), "-");
    EXPECT_EQ(Format::epoch(std::nullopt), "-");
}

TEST(Format, KilobytesAndMegabytes)
{
    struct Case {
        std::optional<std::int64_t> kilobytes;
        const char* text;
    };
    const Case cases[] = {
        { std::nullopt, "-" },
        { 0, "0K" },
        { 1023, "1023K" },
        { -5000, "-5000K" },
        { 1024, "1.0M" },
        { 1536, "1.5M" },
        { 10 * 1024 * 1024, "10240.0M" },
        { INT64_MAX, "9007199254740992.0M" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(Format::kilobytes(c.kilobytes), c.text);

    // The same digits and rounding as "%.1fM" in the C locale.
    for (std::int64_t kilobytes = 1024; kilobytes < 300000; kilobytes += 7) {
        char expected[32];
        std::snprintf(expected, sizeof expected, "%.1fM", static_cast<double>(kilobytes) / 1024.0);
        ASSERT_EQ(Format::kilobytes(kilobytes), expected) << kilobytes;
    }
}

TEST(Format, NumbersKeepADecimalPointUnderACommaLocale)
{
    // Qt sets the process locale from the user's settings. Use an installed
    // locale with a decimal comma, else build one into a temporary folder.
    const char* previous = std::setlocale(LC_ALL, nullptr);
    const std::string saved = previous ? previous : "C";
    const char* chosen = nullptr;
    for (const char* name : { "de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8" }) {
        if (std::setlocale(LC_ALL, name) != nullptr) {
            chosen = name;
            break;
        }
    }
    TestSupport::TemporaryDirectory folder;
    if (chosen == nullptr && std::filesystem::exists("/usr/bin/localedef")) {
        CupsTools::run("/usr/bin/localedef", { "-i", "de_DE", "-f", "UTF-8", folder.path() + "/de_DE.UTF-8" });
        ::setenv("LOCPATH", folder.path().c_str(), 1);
        if (std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr) chosen = "de_DE.UTF-8";
    }
    if (chosen == nullptr) {
        ::unsetenv("LOCPATH");
        GTEST_SKIP() << "no locale with a decimal comma is available";
    }
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    const std::string kilobytes = Format::kilobytes(1536);
    const std::string date = Format::epoch(1);
    std::setlocale(LC_ALL, saved.c_str());
    ::unsetenv("LOCPATH");
    ASSERT_STREQ(probe, "1,5") << chosen;
    EXPECT_EQ(kilobytes, "1.5M");
    EXPECT_EQ(date.size(), 19u) << date;
}

TEST(Format, YesNoAndReasons)
{
    EXPECT_EQ(Format::yesNo(true), "yes");
    EXPECT_EQ(Format::yesNo(false), "no");
    EXPECT_EQ(Format::yesNo(std::nullopt), "?");

    using List = std::vector<std::string>;
    EXPECT_EQ(Format::reasons({}), "none");
    EXPECT_EQ(Format::reasons(List { "none" }), "none");
    EXPECT_EQ(Format::reasons(List { "none", "media-empty", "none", "paused" }), "media-empty,paused");
    EXPECT_EQ(Format::reasons(List { "paused" }), "paused");
    // Only the exact keyword is dropped.
    EXPECT_EQ(Format::reasons(List { "None", "none-error" }), "None,none-error");
}

TEST(Format, ValueOfEachCase)
{
    TimeZone zone("UTC0");
    struct Case {
        IPPValue value;
        const char* attribute;
        std::string text;
    };
    const Case cases[] = {
        { IPPValue::integer(-42), "copies-default", "-42" },
        { IPPValue::integer(946684800), "time-at-creation", "946684800" },
        { IPPValue::integer(946684801), "time-at-creation", "946684801 (2000-01-01 00:00:01)" },
        { IPPValue::integer(1709647629), "printer-state-change-time", "1709647629 (2024-03-05 14:07:09)" },
        { IPPValue::integer(946684801), "job-id", "946684801" },
        { IPPValue::integer(946684801), "Time-at-creation", "946684801" },
        { IPPValue::integer(946684801), "time", "946684801" },
        { IPPValue::enumeration(946684801), "time-at-creation", "946684801" },
        { IPPValue::boolean(true), "printer-is-shared", "true" },
        { IPPValue::boolean(false), "printer-is-shared", "false" },
        { IPPValue::enumeration(3), "printer-state", "idle" },
        { IPPValue::integer(3), "printer-state", "3" },
        { IPPValue::enumeration(9), "job-state", "completed" },
        { IPPValue::enumeration(2), "job-state", "state-2" },
        { IPPValue::enumeration(4), "print-quality-supported", "normal" },
        { IPPValue::enumeration(5), "print-quality-default", "high" },
        { IPPValue::enumeration(7), "print-quality-supported", "7" },
        { IPPValue::enumeration(4), "orientation-requested", "4" },
        { keyword("one-sided"), "sides", "one-sided" },
        { IPPValue::string(IPPTag::nameWithoutLanguage, ""), "printer-info", "" },
        { IPPValue::stringWithLanguage(IPPTag::textWithLanguage, "fr", "Bonjour"), "printer-info", "Bonjour [fr]" },
        { bytes("abc"), "x", "abc" },
        { bytes(""), "x", "" },
        { bytes("caf\xC3\xA9\x7F"), "x", "caf\xC3\xA9\x7F" },
        { bytes("a\tb"), "x", "<3 bytes>" },
        { bytes("\r\n"), "x", "<2 bytes>" },
        { bytes(std::string_view("\0", 1)), "x", "<1 bytes>" },
        { bytes("\xFF\xFE\xFD"), "x", "<3 bytes>" },
        { IPPValue::dateTime(utc(2024, 3, 5, 14, 7, 9, 300)), "printer-current-time", "2024-03-05 14:07:09" },
        { IPPValue::resolution(600, 600, 3), "printer-resolution-default", "600dpi" },
        { IPPValue::resolution(600, 300, 3), "printer-resolution-default", "600x300dpi" },
        { IPPValue::resolution(118, 118, 4), "printer-resolution-default", "118dpcm" },
        { IPPValue::resolution(600, 600, 5), "printer-resolution-default", "600units5" },
        { IPPValue::range(1, 99), "copies-supported", "1-99" },
        { IPPValue::range(-5, 3), "x", "-5-3" },
        { IPPValue::outOfBand(IPPTag::unsupported), "x", "(unsupported)" },
        { IPPValue::outOfBand(IPPTag::unknown), "x", "(unknown)" },
        { IPPValue::outOfBand(IPPTag::noValue), "x", "(no-value)" },
        { IPPValue::outOfBand(IPPTag(0x11)), "x", "(out-of-band 0x11)" },
        { IPPValue::other(IPPTag::extensionTag, { 1, 2 }), "x", "<tag 0x7f, 2 bytes>" },
        { IPPValue::other(IPPTag(0x05), {}), "x", "<tag 0x5, 0 bytes>" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(Format::value(c.value, c.attribute), c.text) << c.attribute;
}

TEST(Format, CollectionsShowTheirMembersAndFormatValuesByMemberName)
{
    const IPPValue mediaCol = IPPValue::collection({
        IPPAttribute("media-size",
            { IPPValue::collection({ IPPAttribute("x-dimension", { IPPValue::integer(21000) }),
                IPPAttribute("y-dimension", { IPPValue::integer(29700) }) }) }),
        IPPAttribute("media-type", { keyword("stationery") }),
    });
    EXPECT_EQ(Format::value(mediaCol, "media-col-default"),
        "{media-size={x-dimension=21000 y-dimension=29700} media-type=stationery}");

    EXPECT_EQ(Format::value(IPPValue::collection({}), "x"), "{}");
    const IPPValue members = IPPValue::collection({
        IPPAttribute("empty", {}),
        IPPAttribute("list", { IPPValue::integer(1), IPPValue::integer(2), keyword("three") }),
        IPPAttribute("job-state", { IPPValue::enumeration(7) }),
        IPPAttribute("printer-state", { IPPValue::enumeration(7) }),
    });
    EXPECT_EQ(Format::value(members, "job-state"), "{empty= list=1,2,three job-state=canceled printer-state=state-7}");
}

TEST(Format, CollectionsNestedBeyondTheDecoderLimitStayBounded)
{
    const int limit = IPPDecoder::maximumCollectionDepth;
    // As deep as a decoded reply can be: everything shows.
    EXPECT_EQ(Format::value(nested(limit), "x"), repeat(limit - 1, "{c=") + "{v=1}" + repeat(limit - 1, "}"));
    // Deeper levels show as "{…}".
    EXPECT_EQ(Format::value(nested(limit + 1), "x"), repeat(limit, "{c=") + "{\u2026}" + repeat(limit, "}"));
    const std::string deep = Format::value(nested(1000), "x");
    EXPECT_EQ(deep, repeat(limit, "{c=") + "{\u2026}" + repeat(limit, "}"));
}
