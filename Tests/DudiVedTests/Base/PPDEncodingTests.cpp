#include "DudiVed/Base/PPDEncoding.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

using namespace DudiVed;

TEST(PPDEncoding, BytesHandedOverAreDecodedAsTheirViewIsAndValidUTF8IsNotCopied)
{
    const std::string utf8 = "*PPD-Adobe: \"4.3\"\n*NickName: \"Imprimante Qualité Élevée\"\n";
    std::string handed = utf8;
    // Where the bytes lie, as a number: the same bytes come back.
    const auto before = reinterpret_cast<std::uintptr_t>(handed.data());
    const std::string kept = PPDEncoding::decode(std::move(handed));
    EXPECT_EQ(kept, utf8);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(kept.data()), before);

    // Not UTF-8: decoded by the *LanguageEncoding it declares, as its view is.
    for (const std::string& bytes : { std::string("*LanguageEncoding: ISOLatin1\n*NickName: \"Qualit\xe9\"\n"),
             std::string("*LanguageEncoding: WindowsANSI\n*NickName: \"\x93Smart\x94\x85\"\n"),
             std::string("*NickName: \"\xe9t\xe9\"\n") }) {
        const std::string expected = PPDEncoding::decode(std::string_view(bytes));
        EXPECT_EQ(PPDEncoding::decode(std::string(bytes)), expected) << bytes;
        EXPECT_NE(expected, bytes);
    }
}
