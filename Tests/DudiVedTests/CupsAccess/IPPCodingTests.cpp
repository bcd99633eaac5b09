/*
 * Tests the IPP decoder and encoder: byte bodies written as hex and quoted text are decoded into
 * compact text descriptions, then encoded back and compared byte for byte. Further tests pin the
 * offsets that decode errors report, the limits on collection nesting and reply size (measured on
 * the heap), and how memory is shared and released between a decoded message and the groups,
 * attributes and values taken from it, including under several threads. The encoder is checked
 * against worked examples and against fields too long for the wire. A final test round-trips a
 * reply from a private cupsd reached over a Unix socket.
 */
#include "DudiVed/CupsAccess/IPPCoding.h"
#include "DudiVed/CupsAccess/UnixSocketHTTP.h"
#include "DudiVedTests/ThrownError.h"
#include "Support/HeapUse.h"
#include "Support/PrivateCupsd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>

using namespace DudiVed;

namespace {

// Bytes from hexadecimal pairs; text between single quotes is taken as its
// bytes. Spaces separate freely: "44 00 01 'a'".
Bytes bytes(std::string_view source)
{
    // Builds the vector in one pass. Quoted text is copied verbatim and hex is read two characters
    // at a time, so the table rows can mix readable names with raw tags and lengths.
    Bytes out;
    for (std::size_t i = 0; i < source.size();) {
        const char c = source[i];
        if (c == ' ') {
            ++i;
        } else if (c == '\'') {
            // The closing quote is searched from just past the opening one, so the quote
            // characters themselves never reach the output.
            const std::size_t end = source.find('\'', i + 1);
            out.insert(out.end(), source.begin() + i + 1, source.begin() + end);
            i = end + 1;
        } else {
            // Exactly two characters are parsed in base 16, so "4a" gives 0x4a. A space is only
            // skipped where a pair would start, which means a space inside a pair would reach
            // std::stoi.
            out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(source.substr(i, 2)), nullptr, 16)));
            i += 2;
        }
    }
    return out;
}

// Lowercase hex with no separators: bytes 0x00 and 0xff give "00ff". Tests compare these strings
// instead of Bytes so that a failure prints a readable difference.
std::string hex(const Bytes& data)
{
    std::string out;
    char pair[4];
    for (auto b : data) {
        // "%02x" writes two digits and a terminator, which fits the four-byte buffer for any byte.
        std::snprintf(pair, sizeof pair, "%02x", b);
        out += pair;
    }
    return out;
}

// A tag as two lowercase hex digits, so a tag of 0x44 reads "44" inside descriptions such as
// "s44:'a'".
std::string tagText(IPPTag tag)
{
    char text[4];
    std::snprintf(text, sizeof text, "%02x", tag.rawValue);
    return text;
}

// Declared ahead because describing a collection value recurses into its member attributes.
std::string describe(const std::vector<IPPAttribute>& attributes);

// A compact, readable form of a value for the tables below.
std::string describe(const IPPValue& value)
{
    const auto& s = value.storage;
    if (const auto* v = std::get_if<IPPValue::Integer>(&s)) return "int:" + std::to_string(v->value);
    if (const auto* v = std::get_if<IPPValue::Boolean>(&s)) return v->value ? "true" : "false";
    if (const auto* v = std::get_if<IPPValue::Enumeration>(&s)) return "enum:" + std::to_string(v->value);
    // Strings carry their tag, so a name (42) and a keyword (44) holding the same text describe
    // differently. The text is inserted as raw bytes, so invalid UTF-8 shows as it is.
    if (const auto* v = std::get_if<IPPValue::String>(&s)) return "s" + tagText(v->tag) + ":'" + v->text + "'";
    if (const auto* v = std::get_if<IPPValue::StringWithLanguage>(&s))
        return "s" + tagText(v->tag) + ":" + v->language + ":'" + v->text + "'";
    if (const auto* v = std::get_if<IPPValue::OctetString>(&s)) return "octets:" + hex(v->bytes);
    // floor rather than truncation keeps a time before 1970 on its own day. The remainder, split
    // by hh_mm_ss, gives the clock time.
    if (const auto* v = std::get_if<IPPValue::DateTime>(&s)) {
        using namespace std::chrono;
        const auto day = floor<days>(v->date);
        const year_month_day ymd { day };
        const hh_mm_ss time { v->date - day };
        char text[64];
        // The subsecond count divided by 100 prints tenths of a second, the precision an IPP date
        // carries on the wire. This matches the table's ".3" for a deci-seconds byte of 03.
        std::snprintf(text, sizeof text, "date:%04d-%02u-%02u %02ld:%02ld:%02ld.%ld", int(ymd.year()),
            unsigned(ymd.month()), unsigned(ymd.day()), long(time.hours().count()), long(time.minutes().count()),
            long(time.seconds().count()), long(time.subseconds().count() / 100));
        return text;
    }
    if (const auto* v = std::get_if<IPPValue::Resolution>(&s))
        return "res:" + std::to_string(v->x) + "x" + std::to_string(v->y) + "/" + std::to_string(v->units);
    if (const auto* v = std::get_if<IPPValue::Range>(&s))
        return "range:" + std::to_string(v->lower) + ".." + std::to_string(v->upper);
    if (const auto* v = std::get_if<IPPValue::Collection>(&s)) return "{" + describe(v->members) + "}";
    if (const auto* v = std::get_if<IPPValue::OutOfBand>(&s)) return "oob" + tagText(v->tag);
    // Every other alternative has been tested above, so what is left is read as Other. An
    // alternative with no branch here would make std::get throw instead.
    const auto& other = std::get<IPPValue::Other>(s);
    return "other" + tagText(other.tag) + ":" + hex(other.bytes);
}

// Attributes are separated by single spaces and values by commas. An attribute with no values
// prints as "name=", as the "e=" member in the collection rows shows.
std::string describe(const std::vector<IPPAttribute>& attributes)
{
    std::string out;
    for (const auto& attribute : attributes) {
        if (!out.empty()) out += " ";
        out += attribute.name + "=";
        for (std::size_t i = 0; i < attribute.values.size(); ++i)
            out += (i ? "," : "") + describe(attribute.values[i]);
    }
    return out;
}

// "<major>.<minor> <code> #<request id> [<group tag> <attributes>]... data:<hex>"
std::string describe(const IPPMessage& message)
{
    std::string out = std::to_string(message.versionMajor) + "." + std::to_string(message.versionMinor) + " "
        + std::to_string(message.code) + " #" + std::to_string(message.requestID);
    for (const auto& group : message.groups) {
        const auto attributes = describe(group.attributes);
        out += " [" + tagText(group.tag) + (attributes.empty() ? "" : " " + attributes) + "]";
    }
    // Bytes after the end tag appear only when present, so a message with no data ends at its last
    // group.
    if (!message.data.empty()) out += " data:" + hex(message.data);
    return out;
}

// The description of the decoded message, or of the decoder's error.
std::string decodeDescription(const Bytes& body)
{
    try {
        return describe(IPPDecoder::decode(body));
    } catch (const IPPDecoder::DecodeError& error) {
        return "error: " + error.description();
    }
}

// Version 2.0, code 0 and request id 7. Every table row that starts with h is therefore described
// as "2.0 0 #7".
constexpr const char* header = "02 00 00 00 00 00 00 07 ";

// One table row. name feeds SCOPED_TRACE, so a failing row is named in the output.
struct DecodeCase {
    const char* name;
    std::string body;
    std::string expected;
    // The bytes the decoded message encodes back to; empty means the body
    // itself (and nothing for an error).
    std::string reencoded = {};
};

} // namespace

TEST(IPPDecoder, DecodesTheRecordTable)
{
    const std::string h = header;
    // In the truncation rows the offset is where the field that does not fit begins. In "value
    // cut", the header takes 8 bytes, then 01, 44, the two-byte name length and 'a' fill bytes 8
    // to 12, the value length fills 13 to 14, and the value would start at 15. The malformed rows
    // report the offset reached when the fault is seen. In "delimiter inside a collection", the 03
    // sits at byte 21 and 22 is reported.
    const DecodeCase cases[] = {
        { "no groups", h + "03", "2.0 0 #7" },
        { "empty operation group", h + "01 03", "2.0 0 #7 [01]" },
        { "empty groups kept", h + "01 04 03", "2.0 0 #7 [01] [04]" },
        { "any version, code and id", "01 01 04 06 ff ff ff fe 01 03", "1.1 1030 #-2 [01]" },
        { "version 9.9", "09 09 00 00 00 00 00 01 03", "9.9 0 #1" },
        { "unassigned delimiters open groups", h + "00 06 0f 03", "2.0 0 #7 [00] [06] [0f]" },
        { "additional value joins the last attribute whatever its tag",
            h + "01 44 00 0c 'printer-name' 00 01 'a' 42 00 00 00 01 'b' 03",
            "2.0 0 #7 [01 printer-name=s44:'a',s42:'b']" },
        { "repeated names are separate attributes",
            h + "04 21 00 01 'n' 00 04 00 00 00 01 21 00 01 'n' 00 04 ff ff ff ff 03",
            "2.0 0 #7 [04 n=int:1 n=int:-1]" },
        { "fixed-size values",
            h
                + "04 22 00 01 'b' 00 01 00 23 00 01 'e' 00 04 00 00 00 03 "
                  "32 00 01 'r' 00 09 00 00 02 58 00 00 01 2c 03 "
                  "33 00 01 'g' 00 08 00 00 00 01 7f ff ff ff 03",
            "2.0 0 #7 [04 b=false e=enum:3 r=res:600x300/3 g=range:1..2147483647]" },
        { "octet string and empty string", h + "04 30 00 01 'o' 00 02 00 ff 41 00 01 't' 00 00 03",
            "2.0 0 #7 [04 o=octets:00ff t=s41:'']" },
        { "integer of the wrong length is kept", h + "04 21 00 01 'i' 00 02 00 01 03", "2.0 0 #7 [04 i=other21:0001]" },
        { "boolean of the wrong length is kept", h + "04 22 00 01 'b' 00 00 03", "2.0 0 #7 [04 b=other22:]" },
        { "range of the wrong length is kept", h + "04 33 00 01 'r' 00 04 00 00 00 01 03",
            "2.0 0 #7 [04 r=other33:00000001]" },
        { "unknown tags are kept", h + "04 7f 00 01 'x' 00 01 aa 38 00 00 00 00 60 00 00 00 01 bb 03",
            "2.0 0 #7 [04 x=other7f:aa,other38:,other60:bb]" },
        { "end and member tags outside a collection", h + "04 37 00 01 'e' 00 01 00 4a 00 01 'm' 00 01 'z' 03",
            "2.0 0 #7 [04 e=other37:00 m=s4a:'z']" },
        { "out-of-band value bytes are dropped", h + "04 13 00 01 'n' 00 03 01 02 03 10 00 00 00 00 03",
            "2.0 0 #7 [04 n=oob13,oob10]", h + "04 13 00 01 'n' 00 00 10 00 00 00 00 03" },
        { "any non-zero boolean byte is true", h + "04 22 00 01 'b' 00 01 02 03", "2.0 0 #7 [04 b=true]",
            h + "04 22 00 01 'b' 00 01 01 03" },
        { "text with language", h + "04 35 00 01 't' 00 0a 00 02 'en' 00 04 'Hoi!' 03",
            "2.0 0 #7 [04 t=s35:en:'Hoi!']" },
        { "bytes after the text of a with-language value are dropped",
            h + "04 36 00 01 't' 00 0b 00 02 'en' 00 03 'abc' ff ff 03", "2.0 0 #7 [04 t=s36:en:'abc']",
            h + "04 36 00 01 't' 00 09 00 02 'en' 00 03 'abc' 03" },
        { "language past the value", h + "04 35 00 01 't' 00 05 00 09 'en' 00 03",
            "2.0 0 #7 [04 t=other35:0009656e00]" },
        { "text past the value", h + "04 35 00 01 't' 00 06 00 00 00 05 'ab' 03",
            "2.0 0 #7 [04 t=other35:000000056162]" },
        { "with-language value under 4 bytes", h + "04 35 00 01 't' 00 03 00 00 00 03",
            "2.0 0 #7 [04 t=other35:000000]" },
        { "date in UTC", h + "04 31 00 01 'd' 00 0b 07 e8 03 05 0e 07 09 03 2b 00 00 03",
            "2.0 0 #7 [04 d=date:2024-03-05 14:07:09.3]" },
        { "date west of UTC moves to UTC", h + "04 31 00 01 'd' 00 0b 07 e8 03 05 0e 07 09 03 2d 05 00 03",
            "2.0 0 #7 [04 d=date:2024-03-05 19:07:09.3]",
            h + "04 31 00 01 'd' 00 0b 07 e8 03 05 13 07 09 03 2b 00 00 03" },
        { "date east of UTC across midnight", h + "04 31 00 01 'd' 00 0b 07 e8 03 01 01 00 00 00 2b 05 1e 03",
            "2.0 0 #7 [04 d=date:2024-02-29 19:30:00.0]",
            h + "04 31 00 01 'd' 00 0b 07 e8 02 1d 13 1e 00 00 2b 00 00 03" },
        { "date with a zone no platform has is read as UTC",
            h + "04 31 00 01 'd' 00 0b 07 e8 03 05 0e 07 09 03 2d 13 00 03",
            "2.0 0 #7 [04 d=date:2024-03-05 14:07:09.3]",
            h + "04 31 00 01 'd' 00 0b 07 e8 03 05 0e 07 09 03 2b 00 00 03" },
        { "date of 10 bytes is kept", h + "04 31 00 01 'd' 00 0a 07 e8 03 05 0e 07 09 03 2b 00 03",
            "2.0 0 #7 [04 d=other31:07e803050e0709032b00]" },
        { "date with month 13 is kept", h + "04 31 00 01 'd' 00 0b 07 e8 0d 05 0e 07 09 03 2b 00 00 03",
            "2.0 0 #7 [04 d=other31:07e80d050e0709032b0000]" },
        { "date of February 30 is kept", h + "04 31 00 01 'd' 00 0b 07 e8 02 1e 00 00 00 00 2b 00 00 03",
            "2.0 0 #7 [04 d=other31:07e8021e000000002b0000]" },
        // A value keeps its bytes: a queue name that is not UTF-8 still names
        // its queue, and no other.
        { "bad UTF-8 in a name and a value", h + "04 44 00 03 'a' ff 'b' 00 02 c3 28 03",
            "2.0 0 #7 [04 a\xEF\xBF\xBD"
            "b=s44:'\xC3(']",
            h + "04 44 00 05 'a' ef bf bd 'b' 00 02 c3 28 03" },
        { "bad UTF-8 in a name-with-language value", h + "04 36 00 01 'n' 00 09 00 02 'e' 'n' 00 03 'b' 'a' ff 03",
            "2.0 0 #7 [04 n=s36:en:'ba\xFF']" },
        { "data after the end tag", h + "01 03 25 50 44 46", "2.0 0 #7 [01] data:25504446" },
        { "collection", h + "04 34 00 01 'c' 00 00 4a 00 00 00 01 'a' 21 00 00 00 04 00 00 00 01 37 00 00 00 00 03",
            "2.0 0 #7 [04 c={a=int:1}]" },
        { "collection with several values, an empty member and a repeat",
            h
                + "04 34 00 01 'c' 00 00 4a 00 00 00 01 'a' 44 00 00 00 01 'x' 44 00 00 00 01 'y' "
                  "4a 00 00 00 01 'e' 4a 00 00 00 01 'a' 22 00 00 00 01 01 37 00 00 00 00 03",
            "2.0 0 #7 [04 c={a=s44:'x',s44:'y' e= a=true}]" },
        { "nested collections and an additional collection value",
            h
                + "04 34 00 01 'm' 00 00 4a 00 00 00 04 'size' 34 00 00 00 00 4a 00 00 00 01 'x' 21 00 00 00 04 00 00 "
                  "52 08 "
                  "37 00 00 00 00 37 00 00 00 00 34 00 00 00 00 37 00 00 00 00 03",
            "2.0 0 #7 [04 m={size={x=int:21000}},{}]" },
        { "names and value bytes inside a collection are skipped",
            h
                + "04 34 00 01 'c' 00 02 aa bb 4a 00 03 'bad' 00 01 'a' 21 00 02 'zz' 00 04 00 00 00 01 37 00 01 'q' "
                  "00 01 cc 03",
            "2.0 0 #7 [04 c={a=int:1}]",
            h + "04 34 00 01 'c' 00 00 4a 00 00 00 01 'a' 21 00 00 00 04 00 00 00 01 37 00 00 00 00 03" },
        { "wrong-length value inside a collection",
            h + "04 34 00 01 'c' 00 00 4a 00 00 00 01 'a' 21 00 00 00 01 05 37 00 00 00 00 03",
            "2.0 0 #7 [04 c={a=other21:05}]" },

        { "empty body", "", "error: IPP response truncated at byte 0" },
        { "version cut", "02", "error: IPP response truncated at byte 1" },
        { "code cut", "02 00 00", "error: IPP response truncated at byte 2" },
        { "request id cut", "02 00 00 00 00 00 00", "error: IPP response truncated at byte 4" },
        { "no tag after the header", "02 00 00 00 00 00 00 07", "error: IPP response truncated at byte 8" },
        { "no end tag", h + "01 04", "error: IPP response truncated at byte 10" },
        { "name-length cut", h + "01 44 00", "error: IPP response truncated at byte 10" },
        { "name cut", h + "01 44 00 05 'abc'", "error: IPP response truncated at byte 12" },
        { "value-length cut", h + "01 44 00 01 'a' 00", "error: IPP response truncated at byte 13" },
        { "value cut", h + "01 44 00 01 'a' 00 04 'ab'", "error: IPP response truncated at byte 15" },
        { "value before any group", h + "44 00 01 61 00 01 62",
            "error: malformed IPP response at byte 9: value tag 0x44 outside a group" },
        { "integer before any group", h + "21 00 00",
            "error: malformed IPP response at byte 9: value tag 0x21 outside a group" },
        { "additional value first in a group", h + "01 44 00 00 00 02 'ab' 03",
            "error: malformed IPP response at byte 16: additional value with no preceding attribute" },
        { "additional value first in a later group", h + "01 44 00 01 'a' 00 00 04 21 00 00 00 04 00 00 00 01 03",
            "error: malformed IPP response at byte 25: additional value with no preceding attribute" },
        { "delimiter inside a collection", h + "04 34 00 01 'c' 00 00 4a 00 00 00 01 'a' 03",
            "error: malformed IPP response at byte 22: delimiter inside collection" },
        { "value before a member name", h + "04 34 00 01 'c' 00 00 21 00 01 'n' 00 04 00 00 00 01 37 00 00 00 00 03",
            "error: malformed IPP response at byte 19: collection value before memberAttrName" },
        { "collection without its end", h + "04 34 00 01 'c' 00 00 4a 00 00 00 01 'a' 21 00 00 00 04 00 00 00 01",
            "error: IPP response truncated at byte 30" },
        { "cut inside a collection's member name", h + "04 34 00 01 'c' 00 00 4a 00 00 00 05 'a'",
            "error: IPP response truncated at byte 20" },
    };
    // Each row is checked twice: the decoded description, and then, for successes only, the bytes
    // the decoded message encodes back to.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes body = bytes(c.body);
        EXPECT_EQ(decodeDescription(body), c.expected);
        // An error row has no message to encode, and calling decode again would throw.
        if (c.expected.starts_with("error")) continue;
        // Some rows do not encode back to their input. Out-of-band values are written with an
        // empty value, a true boolean as 01, and dates in UTC, so these rows give the bytes
        // expected instead.
        const Bytes expected = c.reencoded.empty() ? body : bytes(c.reencoded);
        EXPECT_EQ(hex(IPPEncoder::encode(IPPDecoder::decode(body))), hex(expected));
    }
}

TEST(IPPDecoder, ErrorsCarryTheirCaseAndOffset)
{
    // The header is followed by a lone 0x44. The tag byte at offset 8 is consumed before the
    // missing group is noticed, so 9 is reported.
    const auto outside = DudiVedTests::thrownError<IPPDecoder::DecodeError>(
        [] { IPPDecoder::decode(bytes(std::string(header) + "44")); });
    ASSERT_TRUE(outside);
    const auto* malformed = std::get_if<IPPDecoder::DecodeError::Malformed>(&outside->value());
    ASSERT_NE(malformed, nullptr);
    EXPECT_EQ(malformed->offset, 9);
    EXPECT_EQ(malformed->message, "value tag 0x44 outside a group");
    // what() puts the case and the offset in front of the message, in the same words the
    // description uses.
    EXPECT_STREQ(outside->what(), "malformed IPP response at byte 9: value tag 0x44 outside a group");
    // The version fits in bytes 0 and 1, but the two-byte operation code starting at byte 2 does
    // not, so the truncation offset is 2.
    const auto cut = DudiVedTests::thrownError<IPPDecoder::DecodeError>([] { IPPDecoder::decode(bytes("02 00")); });
    ASSERT_TRUE(cut);
    const auto* truncated = std::get_if<IPPDecoder::DecodeError::Truncated>(&cut->value());
    ASSERT_NE(truncated, nullptr);
    EXPECT_EQ(truncated->offset, 2);
}

namespace {

// A printer group with one collection nested `depth` levels deep.
Bytes nestedCollections(int depth)
{
    // Depth 1 is this single outer begCollection. Each further level adds a memberAttrName 'm'
    // followed by a begCollection, and depth endCollection records close them all. Depth 3, for
    // example, gives two member pairs and three ends, then the end tag.
    Bytes body = bytes(std::string(header) + "04 34 00 01 'c' 00 00");
    for (int level = 1; level < depth; ++level) {
        const Bytes member = bytes("4a 00 00 00 01 'm' 34 00 00 00 00");
        body.insert(body.end(), member.begin(), member.end());
    }
    for (int level = 0; level < depth; ++level) {
        const Bytes end = bytes("37 00 00 00 00");
        body.insert(body.end(), end.begin(), end.end());
    }
    body.push_back(0x03);
    return body;
}

} // namespace

TEST(IPPDecoder, RefusesCollectionsNestedMoreDeeplyThan32Levels)
{
    // The deepest nesting allowed must decode and then encode back to exactly the same bytes.
    const Bytes deepest = nestedCollections(IPPDecoder::maximumCollectionDepth);
    const auto message = IPPDecoder::decode(deepest);
    EXPECT_EQ(IPPEncoder::encode(message), deepest);

    const Bytes tooDeep = nestedCollections(IPPDecoder::maximumCollectionDepth + 1);
    // The 33rd begCollection record ends at 8 + 1 + 6 + 32 * 11 bytes.
    EXPECT_EQ(decodeDescription(tooDeep), "error: malformed IPP response at byte 367: collections nested too deeply");

    // A hostile body nesting far deeper fails the same way, without recursing.
    Bytes hostile = bytes(std::string(header) + "04 34 00 01 'c' 00 00");
    // These levels are never closed and the body has no end tag. The depth error must therefore
    // come before the decoder reaches the truncation at the end.
    const Bytes member = bytes("4a 00 00 00 01 'm' 34 00 00 00 00");
    for (int level = 0; level < 100000; ++level)
        hostile.insert(hostile.end(), member.begin(), member.end());
    EXPECT_TRUE(decodeDescription(hostile).ends_with("collections nested too deeply"));
}

namespace {

// A body of the header, `count` copies of `record` after `first`, then 0x03.
Bytes repeated(const std::string& first, const std::string& record, std::size_t count)
{
    // first is written once after the header. The body is resized once to fit count records plus
    // the end tag, so even millions of records cost a single allocation.
    Bytes body = bytes(std::string(header) + first);
    const Bytes one = bytes(record);
    const std::size_t start = body.size();
    body.resize(start + count * one.size() + 1);
    // The record, then what is there so far, doubling.
    std::copy(one.begin(), one.end(), body.begin() + static_cast<std::ptrdiff_t>(start));
    for (std::size_t filled = one.size(); filled < count * one.size();) {
        // The copied span never exceeds what is already filled, so source and destination never
        // overlap, as memcpy requires. For count 5 with record size r, the filled length runs r,
        // 2r, 4r, then 5r.
        const std::size_t n = std::min(filled, count * one.size() - filled);
        std::memcpy(body.data() + start + filled, body.data() + start, n);
        filled += n;
    }
    // The extra byte reserved by the resize takes the end tag.
    body.back() = 0x03;
    return body;
}

} // namespace

TEST(IPPDecoder, BoundsWhatOneReplyDecodesTo)
{
    using Limits = IPPDecoder::Limits;
    const std::string more = ", more than the ";
    const struct {
        const char* name;
        Bytes body;
        std::string error;
    } cases[] = {
        { "empty groups", repeated("", "04", Limits::groups + 1),
            "IPP response too large: 1000001 groups" + more + "1000000 one reply may hold" },
        { "attributes", repeated("04", "21 00 01 'a' 00 00", Limits::attributes + 1),
            "IPP response too large: 2000001 attributes" + more + "2000000 one reply may hold" },
        { "additional values", repeated("04 21 00 01 'a' 00 00", "21 00 00 00 00", Limits::values),
            "IPP response too large: 4000001 values" + more + "4000000 one reply may hold" },
        // Within every count, but more than the memory a reply may take.
        { "bytes", repeated("04", "21 00 01 'a' 00 04 00 00 00 01 21 00 00 00 04 00 00 00 02", Limits::attributes),
            "IPP response too large: 274000032 bytes decoded" + more + "268435456 one reply may hold" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The body is built before this point, so the figures below count only what decode
        // allocates.
        const std::size_t before = TestSupport::allocatedBytes();
        const TestSupport::HeapPeak peak;
        if (const auto error
            = DudiVedTests::thrownError<IPPDecoder::DecodeError>([&] { IPPDecoder::decode(c.body); })) {
            EXPECT_NE(std::get_if<IPPDecoder::DecodeError::TooLarge>(&error->value()), nullptr);
            EXPECT_EQ(error->description(), c.error);
        }
        // Refused before anything of the message is built, and nothing kept.
        EXPECT_LT(peak.aboveStart(), 1024u * 1024u);
        EXPECT_LT(TestSupport::allocatedBytes(), before + 64u * 1024u);
    }

    // A reply far beyond what cupsd sends, 25,000 jobs of 12 attributes,
    // decodes.
    IPPMessage jobs { 0 };
    // 25,000 job groups of 12 attributes each: job-id, seven names and four integers, 300,000
    // attributes in all, well inside the limits.
    jobs.groups.push_back(IPPGroup {
        IPPTag::operationAttributes, { IPPAttribute::string("attributes-charset", IPPTag::charset, { "utf-8" }) } });
    for (int id = 1; id <= 25000; ++id) {
        IPPGroup job { IPPTag::jobAttributes, {} };
        job.attributes.push_back(IPPAttribute { "job-id", { IPPValue::integer(id) } });
        for (const char* name : { "job-name", "job-originating-user-name", "job-printer-uri", "job-state-reasons",
                 "job-printer-state-message", "document-format", "job-uuid" })
            job.attributes.push_back(IPPAttribute::string(name, IPPTag::nameWithoutLanguage, { "ipp://localhost/x" }));
        for (const char* name : { "job-state", "job-k-octets", "time-at-creation", "job-impressions-completed" })
            job.attributes.push_back(IPPAttribute { name, { IPPValue::integer(id) } });
        jobs.groups.push_back(std::move(job));
    }
    // groupsWithTag leaves out the operation group, so exactly the 25,000 job groups are counted.
    EXPECT_EQ(IPPDecoder::decode(IPPEncoder::encode(jobs)).groupsWithTag(IPPTag::jobAttributes).size(), 25000u);
}

TEST(IPPDecoder, WhatIsTakenFromADecodedMessageOutlivesIt)
{
    // A decoded message keeps its names, texts and lists in one block of
    // memory that goes away with the last of its groups. Copies, moves and
    // grown lists taken from it must own what they read: AddressSanitizer
    // reports a read of the block after it was freed.
    const Bytes body = bytes(std::string(header)
        + "04 44 00 15 'printer-state-reasons' 00 0c 'media-needed' 44 00 00 00 04 'none' "
          "34 00 09 'media-col' 00 00 4a 00 00 00 0a 'media-size' 34 00 00 00 00 "
          "4a 00 00 00 0b 'x-dimension' 21 00 00 00 04 00 00 52 08 37 00 00 00 00 "
          "4a 00 00 00 0a 'media-type' 44 00 00 00 0a 'stationery' 37 00 00 00 00 "
          "41 00 04 'info' 00 02 c3 28 30 00 05 'octet' 00 02 00 ff "
          "02 21 00 06 'job-id' 00 04 00 00 00 07 03");
    // The expected descriptions are plain std::string values, so comparing them never reads the
    // freed block.
    const std::string reasons = "printer-state-reasons=s44:'media-needed',s44:'none'";
    const std::string mediaCol = "media-col={media-size={x-dimension=int:21000} media-type=s44:'stationery'}";
    const std::string printer = reasons + " " + mediaCol + " info=s41:'\xC3(' octet=octets:00ff";
    const auto describeGroup = [](const IPPGroup& group) { return describe(group.attributes); };
    const auto describeAttribute
        = [](const IPPAttribute& attribute) { return describe(std::vector<IPPAttribute> { attribute }); };

    std::vector<IPPGroup> printers;
    IPPMessage messageCopy;
    IPPGroup groupCopy;
    IPPAttribute attributeCopy, attributeMoved;
    IPPValue valueCopy = IPPValue::integer(0), valueMoved = IPPValue::integer(0);
    IPPAttributes membersMoved;
    IPPGroup grown, assigned;
    {
        IPPMessage message = IPPDecoder::decode(body);
        // Each of these copies must own its contents, because message and its block are destroyed
        // at the end of this scope.
        messageCopy = message;
        groupCopy = message.groups[0];
        attributeCopy = message.groups[0].attributes[1];
        valueCopy = message.groups[0].attributes[1].values[0];
        // groupsWithTag is called on an expiring message here, so the printer groups are taken
        // from it rather than copied.
        printers = std::move(message).groupsWithTag(IPPTag::printerAttributes);
    }
    {
        IPPMessage message = IPPDecoder::decode(body);
        auto& attributes = message.groups[0].attributes;
        // attributes[0] is printer-state-reasons, [1] media-col and [2] info. Each is moved out
        // before the message goes away.
        attributeMoved = std::move(attributes[0]);
        auto& collection = *std::get_if<IPPValue::Collection>(&attributes[1].values[0].storage);
        membersMoved = std::move(collection.members);
        valueMoved = std::move(attributes[2].values[0]);
    }
    {
        IPPMessage message = IPPDecoder::decode(body);
        IPPMessage other = IPPDecoder::decode(body);
        // Moving a group and then growing its lists mixes storage from the block with storage the
        // group now owns. Both must stay readable after both messages are gone.
        grown = std::move(message.groups[0]);
        grown.attributes.push_back(IPPAttribute::boolean("added", true));
        grown.attributes[0].values.push_back(IPPValue::string(IPPTag::keyword, "toner-low"));
        // The second move-assignment replaces a group taken from one message with a group from the
        // other. assigned must release the first block and keep the second one alive.
        assigned = std::move(message.groups[1]);
        assigned = std::move(other.groups[0]);
    }

    ASSERT_EQ(printers.size(), 1u);
    EXPECT_EQ(describeGroup(printers[0]), printer);
    EXPECT_EQ(describe(messageCopy), "2.0 0 #7 [04 " + printer + "] [02 job-id=int:7]");
    EXPECT_EQ(describeGroup(groupCopy), printer);
    EXPECT_EQ(describeAttribute(attributeCopy), mediaCol);
    EXPECT_EQ(describe(valueCopy), "{media-size={x-dimension=int:21000} media-type=s44:'stationery'}");
    EXPECT_EQ(describeAttribute(attributeMoved), reasons);
    EXPECT_EQ(describe(membersMoved), "media-size={x-dimension=int:21000} media-type=s44:'stationery'");
    EXPECT_EQ(describe(valueMoved), "s41:'\xC3('");
    EXPECT_EQ(describeGroup(grown),
        "printer-state-reasons=s44:'media-needed',s44:'none',s44:'toner-low' " + mediaCol
            + " info=s41:'\xC3(' octet=octets:00ff added=true");
    EXPECT_EQ(describeGroup(assigned), printer);
}

namespace {

// A reply of `jobs` job groups, each with one job-name: `prefix` and the job's
// number.
Bytes jobNamesReply(int jobs, const std::string& prefix)
{
    // Each job group is written as tag 02, then a nameWithoutLanguage (42) "job-name" attribute.
    // Its value length is written as 00 and one byte, so prefix plus number must stay under 256
    // bytes. "report 19999", for example, is 12 bytes.
    Bytes body = bytes(header);
    for (int job = 0; job < jobs; ++job) {
        const std::string name = prefix + std::to_string(job);
        body.insert(body.end(), { 0x02, 0x42, 0x00, 0x08 });
        for (const char c : std::string_view("job-name"))
            body.push_back(std::uint8_t(c));
        body.insert(body.end(), { 0x00, std::uint8_t(name.size()) });
        body.insert(body.end(), name.begin(), name.end());
    }
    body.push_back(0x03);
    return body;
}

// The job-name of every group, in order.
std::string names(const std::vector<IPPGroup>& groups)
{
    std::string all;
    // A group with no job-name string shows as "?". Every name is followed by a space.
    for (const auto& group : groups)
        all += group.string("job-name").value_or("?") + " ";
    return all;
}

} // namespace

TEST(IPPDecoder, ALargeReplysMemoryServesAnotherOnlyOnceNothingHoldsIt)
{
    // Replies large enough that their message's memory is mapped on its own,
    // and kept for the next large decode once the last group lets it go: one
    // of a few MB, and one whose block is larger than what is kept for sure
    // (IPPBlock::keptSize), of which part is handed back to the system.
    for (const int jobs : { 20'000, 400'000 }) {
        SCOPED_TRACE(jobs);
        const auto reply = [jobs](const std::string& prefix) { return jobNamesReply(jobs, prefix); };
        // The two replies have the same size and layout but different names. Memory handed out
        // again while still in use would show up as wrong names.
        const Bytes first = reply("report "), second = reply("draft ");
        const std::string firstNames = names(IPPDecoder::decode(first).groups);
        const std::string secondNames = names(IPPDecoder::decode(second).groups);
        ASSERT_NE(firstNames, secondNames);

        // The groups are taken from the temporary message returned by decode, so they alone keep
        // the first reply's block alive through the rounds.
        std::vector<IPPGroup> kept = IPPDecoder::decode(first).groups;
        for (int round = 0; round < 3; ++round) {
            // Each decode may take the memory the one before it gave back,
            // never that of the groups still kept.
            const IPPMessage message = IPPDecoder::decode(round % 2 ? first : second);
            EXPECT_EQ(names(message.groups), round % 2 ? firstNames : secondNames);
            EXPECT_EQ(names(kept), firstNames);
        }
        // Moving the vector moves the references to the block, so the decode that follows still
        // must not reuse it.
        std::vector<IPPGroup> moved = std::move(kept);
        const IPPMessage after = IPPDecoder::decode(second);
        EXPECT_EQ(names(moved), firstNames);
        EXPECT_EQ(names(after.groups), secondNames);
    }
}

TEST(IPPDecoder, ThreadsDecodeShareAndFreeRepliesAtOnce)
{
    // What threads share of decoded replies goes by atomics alone: the kept
    // blocks of each size class, a block's references, a list's untouched
    // mark. ThreadSanitizer (scripts/test) reports a race among them; in any
    // build, each thread reads what its own reply holds.
    const Bytes large = jobNamesReply(20'000, "large "), small = jobNamesReply(50, "small ");
    const std::string largeNames = names(IPPDecoder::decode(large).groups);
    const std::string smallNames = names(IPPDecoder::decode(small).groups);
    // Decoded once and read from every thread. Its groups[1] is the second job group, whose name
    // is "small 1".
    IPPMessage shared = IPPDecoder::decode(small);
    std::mutex handing;
    std::vector<IPPGroup> handedOver;
    const auto work = [&] {
        for (int round = 0; round < 8; ++round) {
            IPPMessage message = IPPDecoder::decode(round % 2 ? small : large);
            EXPECT_EQ(names(message.groups), round % 2 ? smallNames : largeNames);
            // Elements taken for change from one list by every thread, as
            // they may be from a std::vector.
            EXPECT_EQ(shared.groups[1].attributes[0].values[0].stringValue(), "small 1");
            // A group freed by whichever thread drops it last, its block
            // with it.
            std::lock_guard lock(handing);
            // The group is taken from this thread's own reply. It keeps that reply's block alive
            // after message is destroyed at the end of the round.
            handedOver.push_back(std::move(message.groups[1 + round]));
            // At most three groups are kept, and the oldest is dropped, often one that came from
            // another thread's reply. The lock is declared after message, so it is released before
            // message is destroyed. A thread's release of its reply can therefore run alongside
            // another thread's erase.
            if (handedOver.size() > 3) handedOver.erase(handedOver.begin());
        }
    };
    std::vector<std::thread> threads;
    // Four threads, each running eight decodes.
    for (int i = 0; i < 4; ++i)
        threads.emplace_back(work);
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(names(shared.groups), smallNames);
}

namespace {

// The addresses of every attribute, value, name and text of `attributes`, at
// any depth.
void collectAddresses(const IPPAttributes& attributes, std::vector<const void*>& addresses)
{
    // The addresses recorded are each attribute object, its name bytes, each value object, the
    // text of plain strings, and, by recursion, those of collection members. Texts with a language
    // and octet strings are not recorded.
    for (const auto& attribute : attributes) {
        addresses.push_back(&attribute);
        addresses.push_back(attribute.name.data());
        for (const auto& value : attribute.values) {
            addresses.push_back(&value);
            if (const auto* string = value.as<IPPValue::String>()) addresses.push_back(string->text.data());
            if (const auto* collection = value.as<IPPValue::Collection>())
                collectAddresses(collection->members, addresses);
        }
    }
}

} // namespace

TEST(IPPDecoder, WhatADecodedMessageOwnsGoesWithIt)
{
    // A decoded group whose elements own nothing is dropped without
    // destroying them one by one; memory that one of them comes to own, in
    // the decode or by a change afterwards, must still be freed with the
    // message. LeakSanitizer reports what is not.
    const Bytes clean = bytes(std::string(header)
        + "04 42 00 0c 'printer-name' 00 06 'office' 44 00 15 'printer-state-reasons' 00 04 'none' "
          "34 00 09 'media-col' 00 00 4a 00 00 00 0a 'media-type' 44 00 00 00 0a 'stationery' 37 00 00 00 00 "
          "02 21 00 06 'job-id' 00 04 00 00 00 07 03");
    // The name byte 0xff is not UTF-8, and the octet string is there too. Together they make the
    // decoded message own memory outside its block from the start.
    const Bytes owning = bytes(std::string(header)
        + "04 42 00 02 'n' ff 00 01 'x' 30 00 05 'octet' 00 02 00 ff 02 21 00 06 'job-id' 00 04 00 00 00 07 03");
    // 100 bytes, long enough that the replacement text is a heap allocation of its own.
    const std::string longText(100, 'a');
    const struct {
        const char* name;
        const Bytes& body;
        std::function<void(IPPMessage&)> change;
    } cases[] = {
        { "owned in the decode", owning, [](IPPMessage&) {} },
        { "a value replaced in place", clean,
            [&](IPPMessage& message) {
                // attributes[1] of the printer group is printer-state-reasons. Its value is
                // replaced by one that owns its text.
                message.groups[0].attributes[1].values[0] = IPPValue::string(IPPTag::keyword, longText);
            } },
        { "a name replaced through iteration", clean,
            [&](IPPMessage& message) {
                // groups[1] is the job group. Its names are replaced through the non-const
                // iteration, without indexing.
                for (auto& attribute : message.groups[1].attributes)
                    attribute.name = IPPText(longText);
            } },
        { "a collection member's value replaced", clean,
            [&](IPPMessage& message) {
                auto& value = message.groups[0].attributes.back().values.front();
                // The last printer attribute is media-col, and members[0] is its media-type. That
                // member's value becomes a 100-byte octet string.
                std::get_if<IPPValue::Collection>(&value.storage)->members[0].values[0]
                    = IPPValue::octetString(Bytes(100, 1));
            } },
        { "a moved-out group changed", clean,
            [&](IPPMessage& message) {
                // The group is taken from the message and changed inside the lambda, so it is
                // freed there, apart from the message it came from.
                auto groups = std::move(message).groupsWithTag(IPPTag::printerAttributes);
                groups[0].attributes.front().values.front() = IPPValue::string(IPPTag::keyword, longText);
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each message is destroyed at the end of its iteration. That is where anything its
        // elements came to own must be freed.
        IPPMessage message = IPPDecoder::decode(c.body);
        c.change(message);
    }
    IPPMessage message = IPPDecoder::decode(owning);
    // A name's invalid byte is replaced by the UTF-8 encoding of U+FFFD. Values, by contrast, keep
    // their bytes, as the table's bad UTF-8 rows show.
    EXPECT_EQ(message.groups[0].attributes[0].name, "n\xEF\xBF\xBD");
}

TEST(IPPDecoder, ACompactCopyOfAGroupKeepsNothingOfTheReplysBlock)
{
    const Bytes body = bytes(std::string(header)
        + "04 42 00 0c 'printer-name' 00 06 'office' 44 00 15 'printer-state-reasons' 00 0c 'media-needed' "
          "44 00 00 00 04 'none' 34 00 09 'media-col' 00 00 4a 00 00 00 0a 'media-type' 44 00 00 00 0a 'stationery' "
          "37 00 00 00 00 02 21 00 06 'job-id' 00 04 00 00 00 07 03");
    IPPMessage message = IPPDecoder::decode(body);
    // Every address of the decoded message lies in its one block.
    std::vector<const void*> block;
    for (const auto& group : message.groups)
        collectAddresses(group.attributes, block);
    // The lowest and highest recorded addresses bound the block. A copy whose addresses all lie
    // outside this span reads nothing from it.
    const auto bounds = std::minmax_element(block.begin(), block.end());
    const auto inBlock = [&](const void* address) { return address >= *bounds.first && address <= *bounds.second; };

    const IPPGroup compact = message.groups[0].compactCopy();
    // The group is moved after compactCopy, so the copy is made while the original still reads the
    // block.
    const IPPGroup moved = std::move(message.groups[0]);
    std::vector<const void*> compactAddresses, movedAddresses;
    collectAddresses(compact.attributes, compactAddresses);
    collectAddresses(moved.attributes, movedAddresses);
    EXPECT_EQ(std::count_if(compactAddresses.begin(), compactAddresses.end(), inBlock), 0);
    // A moved group still reads the block, and keeps it alive.
    EXPECT_EQ(std::count_if(movedAddresses.begin(), movedAddresses.end(), inBlock),
        static_cast<std::ptrdiff_t>(movedAddresses.size()));
    EXPECT_EQ(describe(compact.attributes), describe(moved.attributes));
    EXPECT_EQ(compact.tag, IPPTag::printerAttributes);
}

TEST(IPPEncoder, WritesTheWorkedExamples)
{
    IPPMessage request(IPPOperation::cupsGetDefault);
    request.requestID = 7;
    // cupsGetDefault is written as the code 40 01. A message with no groups and no data is just
    // the header and the end tag.
    EXPECT_EQ(hex(IPPEncoder::encode(request)), hex(bytes("02 00 40 01 00 00 00 07 03")));

    // The "absent" attribute has no values, and the expected bytes below contain nothing of it.
    request.groups.push_back({ IPPTag::operationAttributes,
        { IPPAttribute::string("requested-attributes", IPPTag::keyword, { "printer-name", "printer-state" }),
            IPPAttribute::string("absent", IPPTag::keyword, {}),
            IPPAttribute("c", { IPPValue::collection({ IPPAttribute("a", { IPPValue::integer(1) }) }) }) } });
    // An empty group is written as its tag byte alone, the 04 between the collection's end and the
    // job group.
    request.groups.push_back({ IPPTag::printerAttributes, {} });
    // The dates are written in UTC. 1709647629399 ms is 2024-03-05 14:07:09.399, which is written
    // with 3 tenths. One millisecond before the epoch is 1969-12-31 23:59:59.9, that is 07b1, 0c,
    // 1f, 17, 3b, 3b, 09. The last date is the first day of year 65535, ffff.
    request.groups.push_back({ IPPTag::jobAttributes,
        { IPPAttribute("d",
            { IPPValue::dateTime(IPPDate {} + std::chrono::milliseconds { 1709647629399 }),
                IPPValue::dateTime(IPPDate {} - std::chrono::milliseconds { 1 }),
                IPPValue::dateTime(IPPDate {} + std::chrono::days { 23216639 }) }) } });
    request.data = { '%', 'P', 'D', 'F' };
    EXPECT_EQ(hex(IPPEncoder::encode(request)),
        hex(bytes("02 00 40 01 00 00 00 07 01 "
                  "44 00 14 'requested-attributes' 00 0c 'printer-name' 44 00 00 00 0d 'printer-state' "
                  "34 00 01 'c' 00 00 4a 00 00 00 01 'a' 21 00 00 00 04 00 00 00 01 37 00 00 00 00 04 02 "
                  "31 00 01 'd' 00 0b 07 e8 03 05 0e 07 09 03 2b 00 00 "
                  "31 00 00 00 0b 07 b1 0c 1f 17 3b 3b 09 2b 00 00 "
                  "31 00 00 00 0b ff ff 01 01 00 00 00 00 2b 00 00 "
                  "03 '%PDF'")));
}

TEST(IPPEncoder, RefusesWhatTheWireCannotCarry)
{
    // A two-byte length carries at most 0xFFFF, so longest must encode and tooLong must be
    // refused.
    const std::string longest(0xFFFF, 'x');
    const std::string tooLong(0x10000, 'x');
    auto message = [](IPPAttribute attribute) {
        IPPMessage m(IPPOperation::getJobs);
        m.groups.push_back({ IPPTag::operationAttributes, { std::move(attribute) } });
        return m;
    };
    auto nested = [](int depth) {
        IPPValue value = IPPValue::integer(1);
        for (int level = 0; level < depth; ++level)
            value = IPPValue::collection({ IPPAttribute("m", { value }) });
        return IPPAttribute("c", { value });
    };
    // The last millisecond of year 65535, the latest time whose year fits the date's two bytes.
    const auto at65535
        = IPPValue::dateTime(IPPDate {} + std::chrono::days { 23216639 + 365 } - std::chrono::milliseconds { 1 });

    EXPECT_NO_THROW(IPPEncoder::encode(message(IPPAttribute(longest, { IPPValue::integer(1) }))));
    EXPECT_NO_THROW(
        IPPEncoder::encode(message(IPPAttribute("v", { IPPValue::string(IPPTag::textWithoutLanguage, longest) }))));
    // A with-language value holds two length fields plus the language and the text. With "en" that
    // is 6 bytes besides the text, so substr(6) makes exactly 0xFFFF and substr(5), below, is one
    // byte too many.
    EXPECT_NO_THROW(IPPEncoder::encode(message(
        IPPAttribute("v", { IPPValue::stringWithLanguage(IPPTag::textWithLanguage, "en", longest.substr(6)) }))));
    EXPECT_NO_THROW(IPPEncoder::encode(message(IPPAttribute("d", { at65535 }))));
    EXPECT_NO_THROW(IPPEncoder::encode(message(nested(IPPDecoder::maximumCollectionDepth))));

    // Each case is one step past a limit the accepted cases above reach: name length, value
    // length, date year (one day later, or one day before year 0 begins), and collection depth.
    const IPPAttribute refused[] = {
        IPPAttribute(tooLong, { IPPValue::integer(1) }),
        IPPAttribute("v", { IPPValue::integer(1), IPPValue::string(IPPTag::keyword, tooLong) }),
        IPPAttribute("v", { IPPValue::stringWithLanguage(IPPTag::textWithLanguage, "en", longest.substr(5)) }),
        IPPAttribute("v", { IPPValue::octetString(Bytes(0x10000)) }),
        IPPAttribute("v", { IPPValue::other(IPPTag { 0x7F }, Bytes(0x10000)) }),
        IPPAttribute("c", { IPPValue::collection({ IPPAttribute(tooLong, {}) }) }),
        IPPAttribute("d", { IPPValue::dateTime(IPPDate {} + std::chrono::days { 23216639 + 365 }) }),
        IPPAttribute("d", { IPPValue::dateTime(IPPDate {} - std::chrono::days { 719529 }) }),
        nested(IPPDecoder::maximumCollectionDepth + 1),
    };
    for (const auto& attribute : refused)
        EXPECT_THROW(IPPEncoder::encode(message(attribute)), std::length_error) << attribute.name.size();
}

// A request of ours goes to a real cupsd, and its reply decodes and encodes
// back to the very bytes cupsd sent.
TEST(IPPCoding, RoundTripsARealCupsdReply)
{
    auto& cupsd = TestSupport::PrivateCupsd::shared();
    cupsd.addQueue("Round_Trip");
    // printer-info gets a description with a UTF-8 é, and printer-location gets a room, so the
    // reply carries non-ASCII text.
    cupsd.mustRun("/usr/sbin/lpadmin", { "-p", "Round_Trip", "-D", "Caf\xC3\xA9 printer", "-L", "Room 1" });

    IPPMessage request(IPPOperation::getPrinterAttributes);
    request.requestID = 42;
    request.groups.push_back({ IPPTag::operationAttributes,
        { IPPAttribute::string("attributes-charset", IPPTag::charset, { "utf-8" }),
            IPPAttribute::string("attributes-natural-language", IPPTag::naturalLanguage, { "en" }),
            IPPAttribute::string("printer-uri", IPPTag::uri, { "ipp://localhost/printers/Round_Trip" }),
            IPPAttribute::string("requested-attributes", IPPTag::keyword, { "all" }) } });
    // The encoded request is posted to cupsd's socket as application/ipp, and the raw HTTP body is
    // kept for the byte comparison at the end.
    const auto response
        = UnixSocketHTTP::request("POST", cupsd.socketPath(), "/", "application/ipp", IPPEncoder::encode(request), 15);
    ASSERT_EQ(response.status, 200);

    const auto reply = IPPDecoder::decode(response.body);
    // On failure, the reply's status code is printed.
    EXPECT_TRUE(reply.isSuccess()) << reply.code;
    EXPECT_EQ(reply.requestID, 42);
    const auto printers = reply.groupsWithTag(IPPTag::printerAttributes);
    ASSERT_EQ(printers.size(), 1u);
    EXPECT_EQ(printers[0].string("printer-name"), "Round_Trip");
    EXPECT_EQ(printers[0].string("printer-info"), "Caf\xC3\xA9 printer");
    EXPECT_EQ(printers[0].string("printer-location"), "Room 1");
    EXPECT_EQ(printers[0].boolean("printer-is-accepting-jobs"), true);
    EXPECT_EQ(printers[0].integer("printer-state"), 3);
    // The date attribute is checked for presence before it is dereferenced, and its first value
    // must have decoded as a DateTime, not been kept as Other.
    ASSERT_NE(printers[0]["printer-state-change-date-time"], nullptr);
    EXPECT_TRUE(printers[0]["printer-state-change-date-time"]->values.at(0).is<IPPValue::DateTime>());

    // Encoding the decoded reply must reproduce cupsd's exact bytes, including attribute order,
    // value tags and date fields.
    EXPECT_EQ(hex(IPPEncoder::encode(reply)), hex(response.body));
}
