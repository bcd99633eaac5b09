/*
 * Checks the IPP data model used to build and read CUPS messages: how a raw tag byte is classed,
 * which typed read each kind of value answers, how a group of attributes answers lookups by name,
 * and what a new message holds by default. The lookup tests build groups with duplicate names,
 * empty attributes and mixed value kinds, so each reader shows which single attribute and which
 * values it consults. The last test runs a value list through growth, self-insertion, copies,
 * moves and self-assignment, and checks that order survives each step.
 */
#include "DudiVed/CupsAccess/IPPTypes.h"

#include <gtest/gtest.h>

#include <unordered_set>

using namespace DudiVed;

namespace {

using Strings = std::vector<std::string>;
using Integers = std::vector<std::int64_t>;

// The group tag is fixed because these tests exercise only name lookups, which read the attribute
// list.
IPPGroup groupWith(std::vector<IPPAttribute> attributes) { return IPPGroup { IPPTag::printerAttributes, attributes }; }

} // namespace

TEST(IPPTag, ClassifiesBytesByRange)
{
    // One row per byte: whether that byte counts as a delimiter, an out-of-band tag or a
    // character-string tag.
    struct Case {
        std::uint8_t byte;
        bool delimiter, outOfBand, characterString;
    };
    // Rows sit on both ends of each class: 0x00–0x0F delimiters, 0x10–0x1F out-of-band, 0x40–0x5F
    // character strings; 0x21, 0x3F, 0x60, 0xC4 and 0xFF fall in none of them.
    const Case cases[] = {
        { 0x00, true, false, false },
        { 0x0F, true, false, false },
        { 0x10, false, true, false },
        { 0x1F, false, true, false },
        { 0x21, false, false, false },
        { 0x3F, false, false, false },
        { 0x40, false, false, true },
        { 0x5F, false, false, true },
        { 0x60, false, false, false },
        { 0xC4, false, false, false },
        { 0xFF, false, false, false },
    };
    for (const auto& c : cases) {
        const IPPTag tag { c.byte };
        // The byte is streamed as an int so a failure prints its number; a uint8_t would print as
        // a character.
        EXPECT_EQ(tag.isDelimiter(), c.delimiter) << int(c.byte);
        EXPECT_EQ(tag.isOutOfBand(), c.outOfBand) << int(c.byte);
        EXPECT_EQ(tag.isCharacterString(), c.characterString) << int(c.byte);
    }
    // Three insertions leaving two elements proves that IPPTag::keyword and a tag built from 0x44
    // hash and compare equal, while nameWithoutLanguage stays distinct.
    std::unordered_set<IPPTag> tags { IPPTag::keyword, IPPTag { 0x44 }, IPPTag::nameWithoutLanguage };
    EXPECT_EQ(tags.size(), 2u);
}

TEST(IPPValue, GivesTagsAndTypedReadsOnlyForTheirOwnCases)
{
    const Bytes abc { 'a', 'b', 'c' };
    EXPECT_EQ(IPPValue::string(IPPTag::uri, "x").tag(), IPPTag::uri);
    EXPECT_EQ(IPPValue::stringWithLanguage(IPPTag::nameWithLanguage, "en", "x").tag(), IPPTag::nameWithLanguage);
    EXPECT_EQ(IPPValue::outOfBand(IPPTag::noValue).tag(), IPPTag::noValue);
    // A value made with other() and an unknown byte reports extensionTag, not the byte it was
    // given.
    EXPECT_EQ(IPPValue::other(IPPTag { 0x7F }, {}).tag(), IPPTag::extensionTag);
    EXPECT_EQ(IPPValue::collection({}).tag(), IPPTag::begCollection);
    EXPECT_EQ(IPPValue::range(1, 2).tag(), IPPTag::rangeOfInteger);

    EXPECT_EQ(IPPValue::enumeration(-1).intValue(), -1);
    EXPECT_EQ(IPPValue::integer(2147483647).intValue(), 2147483647);
    // intValue answers only integer and enumeration values, up to 2147483647; a boolean or a range
    // gives nullopt, and boolValue likewise refuses an integer.
    EXPECT_EQ(IPPValue::boolean(true).intValue(), std::nullopt);
    EXPECT_EQ(IPPValue::range(1, 2).intValue(), std::nullopt);
    EXPECT_EQ(IPPValue::integer(1).boolValue(), std::nullopt);
    EXPECT_EQ(IPPValue::boolean(false).boolValue(), false);

    EXPECT_EQ(IPPValue::stringWithLanguage(IPPTag::textWithLanguage, "en", "Hello").stringValue(), "Hello");
    // Octet strings read as text when their bytes form it: "abc" does, while a lone 0xFF byte,
    // never valid UTF-8, gives nullopt.
    EXPECT_EQ(IPPValue::octetString(abc).stringValue(), "abc");
    EXPECT_EQ(IPPValue::octetString({ 0xFF }).stringValue(), std::nullopt);
    EXPECT_EQ(IPPValue::integer(5).stringValue(), std::nullopt);
    // A value built through other() gives no string even when its tag is keyword and its bytes are
    // text.
    EXPECT_EQ(IPPValue::other(IPPTag::keyword, abc).stringValue(), std::nullopt);
}

TEST(IPPGroup, LookupsReadOnlyTheFirstAttributeOfAName)
{
    const auto group = groupWith({
        IPPAttribute("printer-state", { IPPValue::enumeration(3) }),
        IPPAttribute("printer-state", { IPPValue::enumeration(5) }),
        IPPAttribute("sides",
            { IPPValue::string(IPPTag::keyword, "one-sided"), IPPValue::integer(7),
                IPPValue::string(IPPTag::nameWithoutLanguage, "two") }),
    });
    // Of the two "printer-state" attributes, integer and integers both read only the first (3);
    // the 5 is still stored, as the next line checks.
    EXPECT_EQ(group.integer("printer-state"), 3);
    EXPECT_EQ(group.integers("printer-state"), Integers { 3 });
    EXPECT_EQ(group.attributes[1].values[0].intValue(), 5);
    // Only `last` reads the other end.
    EXPECT_EQ(group.last("printer-state"), &group.attributes[1]);
    EXPECT_EQ(group.last("sides"), &group.attributes[2]);
    EXPECT_EQ(group.last("Sides"), nullptr);

    // The singular readers look only at the first value: string finds "one-sided", while integer
    // gives nullopt because the first value is a keyword, not the 7.
    EXPECT_EQ(group.string("sides"), "one-sided");
    // The plural readers filter every value by kind: strings skips the 7, integers keeps only it.
    EXPECT_EQ(group.strings("sides"), (Strings { "one-sided", "two" }));
    EXPECT_EQ(group.integer("sides"), std::nullopt);
    EXPECT_EQ(group.integers("sides"), Integers { 7 });

    // Names match case-sensitively, so "Sides" finds nothing.
    EXPECT_EQ(group["Sides"], nullptr);
    EXPECT_EQ(group.string("Sides"), std::nullopt);
    EXPECT_EQ(group["absent"], nullptr);
    EXPECT_EQ(group.strings("absent"), Strings {});
}

TEST(IPPGroup, LookupsNeverFallBackToLaterValuesOrOtherCases)
{
    const auto group = groupWith({
        IPPAttribute("empty", {}),
        IPPAttribute("missing", { IPPValue::outOfBand(IPPTag::noValue), IPPValue::string(IPPTag::keyword, "late") }),
        IPPAttribute("one", { IPPValue::integer(1) }),
        IPPAttribute("yes", { IPPValue::boolean(true) }),
        IPPAttribute("number-text", { IPPValue::string(IPPTag::keyword, "42") }),
        IPPAttribute("bytes", { IPPValue::octetString({ 0xFF }), IPPValue::octetString({ 'o', 'k' }) }),
    });
    // The attribute exists yet has no values, so each singular reader gives nullopt and each
    // plural reader an empty list.
    ASSERT_NE(group["empty"], nullptr);
    EXPECT_EQ(group.string("empty"), std::nullopt);
    EXPECT_EQ(group.strings("empty"), Strings {});
    EXPECT_EQ(group.integer("empty"), std::nullopt);
    EXPECT_EQ(group.integers("empty"), Integers {});
    EXPECT_EQ(group.boolean("empty"), std::nullopt);

    // A noValue first value makes every singular reader give nullopt instead of moving on to
    // "late", while strings still collects "late".
    EXPECT_EQ(group.string("missing"), std::nullopt);
    EXPECT_EQ(group.integer("missing"), std::nullopt);
    EXPECT_EQ(group.boolean("missing"), std::nullopt);
    EXPECT_EQ(group.strings("missing"), Strings { "late" });

    EXPECT_EQ(group.boolean("one"), std::nullopt);
    EXPECT_EQ(group.string("one"), std::nullopt);
    EXPECT_EQ(group.integer("yes"), std::nullopt);
    EXPECT_EQ(group.boolean("yes"), true);
    // A keyword holding "42" is never parsed into a number.
    EXPECT_EQ(group.integer("number-text"), std::nullopt);
    // The 0xFF octet string is dropped and "ok" kept, so strings filters by readable text as well
    // as by kind.
    EXPECT_EQ(group.strings("bytes"), Strings { "ok" });
}

TEST(IPPAttribute, BuildsStringAndBooleanAttributes)
{
    const auto keywords = IPPAttribute::string("requested-attributes", IPPTag::keyword, { "a", "b" });
    ASSERT_EQ(keywords.values.size(), 2u);
    EXPECT_EQ(keywords.values[1].tag(), IPPTag::keyword);
    EXPECT_EQ(keywords.values[1].stringValue(), "b");
    // An empty text list builds an attribute with no values.
    EXPECT_TRUE(IPPAttribute::string("none", IPPTag::keyword, {}).values.empty());
    const auto flag = IPPAttribute::boolean("printer-is-shared", false);
    ASSERT_EQ(flag.values.size(), 1u);
    EXPECT_EQ(flag.values[0].boolValue(), false);
}

TEST(IPPMessage, DefaultsGroupSelectionAndSuccess)
{
    const IPPMessage bare(IPPOperation::cupsGetPrinters);
    EXPECT_EQ(bare.versionMajor, 2);
    EXPECT_EQ(bare.versionMinor, 0);
    // The code field holds the operation it was built with.
    EXPECT_EQ(bare.code, 0x4002);
    EXPECT_EQ(bare.requestID, 1);
    EXPECT_TRUE(bare.groups.empty());
    EXPECT_TRUE(bare.data.empty());

    // Codes 0x0000 through 0x00FF count as success; 0x0100 is the first failure.
    for (std::uint16_t code : { 0x0000, 0x00FF })
        EXPECT_TRUE(IPPMessage(code).isSuccess()) << code;
    for (std::uint16_t code : { 0x0100, 0x0406 })
        EXPECT_FALSE(IPPMessage(code).isSuccess()) << code;

    IPPMessage reply(0);
    reply.groups = { IPPGroup { IPPTag::printerAttributes, { IPPAttribute("printer-name", {}) } },
        IPPGroup { IPPTag::jobAttributes, {} }, IPPGroup { IPPTag::printerAttributes, {} } };
    // No group has the operationAttributes tag, so operationGroup gives null.
    EXPECT_EQ(reply.operationGroup(), nullptr);
    const auto printers = reply.groupsWithTag(IPPTag::printerAttributes);
    ASSERT_EQ(printers.size(), 2u);
    EXPECT_EQ(printers[0].attributes.size(), 1u);
    EXPECT_TRUE(printers[1].attributes.empty());

    // groupsWithTag on a temporary copy still yields whole groups in order, and the original reply
    // keeps its attribute.
    auto moved = IPPMessage(reply).groupsWithTag(IPPTag::printerAttributes);
    ASSERT_EQ(moved.size(), 2u);
    EXPECT_EQ(moved[0].attributes.at(0).name, "printer-name");
    EXPECT_EQ(reply.groups[0].attributes.size(), 1u);

    reply.groups.push_back(IPPGroup { IPPTag::operationAttributes, { IPPAttribute("first", {}) } });
    reply.groups.push_back(IPPGroup { IPPTag::operationAttributes, {} });
    ASSERT_NE(reply.operationGroup(), nullptr);
    // With two operation groups, operationGroup gives the first, the one holding "first".
    EXPECT_EQ(reply.operationGroup()->attributes.size(), 1u);
}

TEST(IPPTypes, AnAttributesValuesKeepTheirOrderThroughGrowthCopiesAndMoves)
{
    // A list the program builds: it grows, takes a value of its own while
    // growing, and is copied and moved.
    const auto texts = [](const IPPValues& values) {
        std::vector<std::string> out;
        for (const auto& value : values)
            out.push_back(value.stringValue().value_or("?"));
        return out;
    };
    IPPValues values;
    EXPECT_TRUE(values.empty());
    // A text long enough to need its own heap storage, so copies and moves must carry an owned
    // buffer.
    values.push_back(IPPValue::string(IPPTag::keyword, "a long value beyond the small-string buffer"));
    EXPECT_EQ(texts(values), std::vector<std::string>({ "a long value beyond the small-string buffer" }));
    // front() refers into the list being grown; the new element must hold the text that was there
    // before any reallocation.
    values.push_back(values.front()); // a value of the list itself, while it grows
    for (const char* text : { "c", "d", "e" })
        values.emplace_back(IPPValue::String { IPPTag::keyword, text });
    const std::vector<std::string> five { "a long value beyond the small-string buffer",
        "a long value beyond the small-string buffer", "c", "d", "e" };
    EXPECT_EQ(texts(values), five);

    IPPValues copy = values;
    IPPValues moved = std::move(values);
    EXPECT_EQ(texts(copy), five);
    EXPECT_EQ(texts(moved), five);
    IPPValues single { IPPValue::integer(7) };
    IPPValues fromSingle = std::move(single);
    EXPECT_EQ(fromSingle.at(0).intValue(), 7);
    // at checks bounds: the single element is index 0, index 1 throws.
    EXPECT_THROW(fromSingle.at(1), std::out_of_range);
    copy = fromSingle;
    EXPECT_EQ(copy.size(), 1u);
    // Assigned to itself, through a second name.
    const IPPValues& same = copy;
    // Self-assignment through a reference must leave the one value intact.
    copy = same;
    EXPECT_EQ(copy.back().intValue(), 7);
    // The list converts to a std::vector<IPPValue> with all five values.
    const std::vector<IPPValue> asVector = moved;
    EXPECT_EQ(asVector.size(), 5u);
    moved.clear();
    EXPECT_TRUE(moved.empty());
}
