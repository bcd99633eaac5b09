#include "DudiVed/Base/TarnelError.h"

#include <gtest/gtest.h>

using namespace DudiVed;

TEST(IPPStatus, NamesTheKnownCodesAndWritesOthersInHex)
{
    struct Case {
        std::uint16_t code;
        const char* name;
    };
    const Case cases[] = {
        { 0x0400, "client-error-bad-request" },
        { 0x0401, "client-error-forbidden" },
        { 0x0402, "client-error-not-authenticated" },
        { 0x0403, "client-error-not-authorized" },
        { 0x0404, "client-error-not-possible" },
        { 0x0405, "client-error-timeout" },
        { 0x0406, "client-error-not-found" },
        { 0x0407, "client-error-gone" },
        { 0x040B, "client-error-attributes-or-values-not-supported" },
        { 0x0500, "server-error-internal-error" },
        { 0x0501, "server-error-operation-not-supported" },
        { 0x0502, "server-error-service-unavailable" },
        { 0x0503, "server-error-version-not-supported" },
        { 0x0408, "ipp-status-0x0408" },
        { 0x040A, "ipp-status-0x040a" },
        { 0x040C, "ipp-status-0x040c" },
        { 0x0504, "ipp-status-0x0504" },
        { 0x0000, "ipp-status-0x0000" },
        { 0x0001, "ipp-status-0x0001" },
        { 0xFFFF, "ipp-status-0xffff" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(IPPStatus::name(c.code), c.name) << c.code;
    EXPECT_EQ(IPPStatus::notFound, 0x0406);
}

TEST(TarnelError, DescriptionIsTheTextOrTheStatusNameAndMessage)
{
    struct Case {
        TarnelError error;
        const char* description;
    };
    const Case cases[] = {
        { TarnelError::usage("Queue names may not contain spaces."), "Queue names may not contain spaces." },
        { TarnelError::transport("cupsd closed the connection"), "cupsd closed the connection" },
        { TarnelError::failed("lpinfo -m: failed"), "lpinfo -m: failed" },
        { TarnelError::failed(""), "" },
        { TarnelError::ipp(0x0406, "The printer or class does not exist."),
            "client-error-not-found: The printer or class does not exist." },
        { TarnelError::ipp(0x0406, ""), "client-error-not-found" },
        { TarnelError::ipp(0x0406), "client-error-not-found" },
        { TarnelError::ipp(0x040A, "x"), "ipp-status-0x040a: x" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.description(), c.description);
        EXPECT_STREQ(c.error.what(), c.description);
    }
}

TEST(TarnelError, CasesAreToldApartByMatching)
{
    const TarnelError notFound = TarnelError::ipp(IPPStatus::notFound, "gone");
    EXPECT_TRUE(notFound.isNotFound());
    ASSERT_NE(notFound.as<TarnelError::IPP>(), nullptr);
    EXPECT_EQ(notFound.as<TarnelError::IPP>()->message, "gone");
    EXPECT_FALSE(TarnelError::ipp(0x0400).isNotFound());
    // A text that names the status is not the status.
    EXPECT_FALSE(TarnelError::failed("client-error-not-found").isNotFound());
    EXPECT_NE(TarnelError::usage("x").as<TarnelError::Usage>(), nullptr);
    EXPECT_EQ(TarnelError::usage("x").as<TarnelError::Failed>(), nullptr);

    // Thrown, it is caught as a standard exception with the same text.
    try {
        throw TarnelError::transport("no reply");
    } catch (const std::exception& error) {
        EXPECT_STREQ(error.what(), "no reply");
    }
}
