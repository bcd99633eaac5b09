/*
 * Checks the two text summaries made from a CUPS printer-type bit mask: its kind and its
 * capabilities. Each table pairs a mask, or nullopt for no mask, with the exact text expected.
 */
#include "DudiVed/CupsAccess/PrinterType.h"

#include <gtest/gtest.h>

using namespace DudiVed;

TEST(PrinterType, KindNamesClassOrPrinterThenRemoteDiscoveredFax)
{
    struct Case {
        std::optional<std::int64_t> type;
        const char* kind;
    };
    const Case cases[] = {
        { std::nullopt, "?" },
        { 0, "printer" },
        { 0x3, "class,remote" },
        { 0x2, "printer,remote" },
        { PrinterType::fax | PrinterType::discovered | PrinterType::remote, "printer,remote,discovered,fax" },
        { PrinterType::isClass | PrinterType::fax, "class,fax" },
        // Capability bits do not show in the kind.
        { PrinterType::color | PrinterType::duplex | PrinterType::mfp, "printer" },
    };
    for (const auto& c : cases) {
        // A missing mask is printed as -1 in the failure message.
        EXPECT_EQ(PrinterType::kind(c.type), c.kind) << (c.type ? *c.type : -1);
    }
}

TEST(PrinterType, CapabilitiesPreferColorOverBlackAndWhiteAndJoinWithCommaSpace)
{
    struct Case {
        std::optional<std::int64_t> type;
        const char* capabilities;
    };
    const Case cases[] = {
        { std::nullopt, "?" },
        { 0, "-" },
        { 0xC, "color" },
        { 0x14, "b/w, duplex" },
        { PrinterType::color | PrinterType::duplex | PrinterType::staple | PrinterType::scanner | PrinterType::mfp,
            "color, duplex, staple, scanner, mfp" },
        { PrinterType::bw | PrinterType::mfp, "b/w, mfp" },
        // Kind bits alone give no capability.
        { PrinterType::isClass | PrinterType::remote | PrinterType::fax | PrinterType::discovered, "-" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PrinterType::capabilities(c.type), c.capabilities) << (c.type ? *c.type : -1);
    }
}
