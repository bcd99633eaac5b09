#include "DudiVed/Base/CompactString.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>

using namespace DudiVed;

// Texts on both sides of the longest one held in place.
TEST(CompactString, KeepsEveryTextWhole)
{
    // Short texts are copied in words of eight bytes, four, or byte by byte.
    for (const std::size_t size : { std::size_t(0), std::size_t(1), std::size_t(3), std::size_t(4), std::size_t(7),
             std::size_t(8), CompactString::inPlaceLimit, CompactString::inPlaceLimit + 1, std::size_t(300) }) {
        std::string text(size, 'a');
        for (std::size_t i = 0; i < size; ++i)
            text[i] = static_cast<char>('a' + i % 26);
        const CompactString held(text);
        EXPECT_EQ(held.view(), text) << size;
        EXPECT_EQ(held.size(), size);
        EXPECT_EQ(std::strlen(held.c_str()), size) << "ends with a NUL byte";

        CompactString copy(held);
        EXPECT_EQ(copy, held) << size;
        CompactString moved(std::move(copy));
        EXPECT_EQ(moved.view(), text) << size;
        // What was moved from takes a text again, and frees nothing twice.
        copy = CompactString("y");
        EXPECT_EQ(copy, "y");

        CompactString assigned("x");
        assigned = held;
        EXPECT_EQ(assigned, text) << size;
        assigned = CompactString("a text longer than the place");
        EXPECT_EQ(assigned, "a text longer than the place");
        assigned = std::move(moved);
        EXPECT_EQ(assigned.view(), text) << size;
    }
}

TEST(CompactString, TakesAPartOfItsOwnText)
{
    CompactString text("the first part, then the second part");
    text.assign(text.view().substr(4, 25));
    EXPECT_EQ(text, "first part, then the seco");
    text.assign(text.view().substr(0, 5));
    EXPECT_EQ(text, "first");
    const CompactString& same = text;
    text = same;
    EXPECT_EQ(text, "first");

    // Every part of a text held in place, taken from its own bytes.
    const std::string whole = "abcdefghijklmn";
    for (std::size_t at = 0; at < whole.size(); ++at) {
        for (std::size_t size = 0; at + size <= whole.size(); ++size) {
            CompactString held(whole);
            held.assign(held.view().substr(at, size));
            EXPECT_EQ(held.view(), whole.substr(at, size)) << at << " " << size;
            EXPECT_EQ(std::strlen(held.c_str()), size);
        }
    }
}

TEST(CompactString, ComparesAndJoinsAsItsText)
{
    const CompactString a("Letter");
    EXPECT_EQ(a, std::string("Letter"));
    EXPECT_NE(a, "Legal");
    EXPECT_LT(a, CompactString("Tabloid"));
    EXPECT_EQ(a + ", " + CompactString("A4"), "Letter, A4");
    EXPECT_EQ(std::string(a), "Letter");
    EXPECT_EQ(std::hash<CompactString> {}(a), std::hash<std::string_view> {}("Letter"));
}
