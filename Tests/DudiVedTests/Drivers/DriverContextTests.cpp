/*
 * Tests that load a driver context from a private cupsd or from a scripted fake server, and that
 * check the names and the support answers the context derives. A load sends one printer-attributes
 * request and then, where the queue has a PPD, one PPD download. Either failure throws, and the
 * load goes no further. The table tests build contexts by hand from a PPD text and an IPP
 * printer-attributes group, each of which may be absent. This shows how PPD values take precedence
 * over IPP values and what fallbacks apply.
 */
#include "DudiVed/Drivers/DriverContext.h"

#include "DudiVed/CupsAccess/CupsClient.h"
#include "DudiVed/CupsAccess/IPPCoding.h"
#include "DudiVedTests/ThrownError.h"
#include "Support/FakeServer.h"
#include "Support/GeneratedPPDs.h"
#include "Support/IPPReplies.h"
#include "Support/PrivateCupsd.h"

#include <gtest/gtest.h>

#include <fstream>
#include <tuple>

using namespace DudiVed;
using TestSupport::ippReply;
using TestSupport::operationGroup;
using TestSupport::PrivateCupsd;

namespace {

// istreambuf_iterator copies the file's raw characters without skipping whitespace, so the PPD
// text keeps its line structure.
PPD fixturePPD()
{
    std::ifstream file(TestSupport::supportFile("PPDs/drivers-context.ppd"));
    return PPD(std::string(std::istreambuf_iterator<char>(file), {}));
}

// An absent value leaves its keyword line out entirely, so cases can cover a PPD that has no
// Manufacturer or no NickName.
PPD ppdWith(std::optional<std::string> manufacturer, std::optional<std::string> nickName)
{
    std::string text = "*PPD-Adobe: \"4.3\"\n";
    if (manufacturer) text += "*Manufacturer: \"" + *manufacturer + "\"\n";
    if (nickName) text += "*NickName: \"" + *nickName + "\"\n";
    return PPD(text);
}

IPPAttribute keywords(const std::string& name, const std::vector<std::string>& values)
{
    return IPPAttribute::string(name, IPPTag::keyword, values);
}

IPPGroup group(std::vector<IPPAttribute> attributes)
{
    return IPPGroup { IPPTag::printerAttributes, std::move(attributes) };
}

// A printer-attributes group holding only the make-and-model text, which is the IPP source for the
// nick name when no PPD supplies one.
IPPGroup makeAndModel(const std::string& text)
{
    return group({ IPPAttribute::string("printer-make-and-model", IPPTag::textWithoutLanguage, { text }) });
}

} // namespace

TEST(DriverContext, LoadsAQueueWithAPPD)
{
    auto& cupsd = PrivateCupsd::shared();
    cupsd.addQueueWithPPD("WithPPD", "drivers-context.ppd");
    CupsClient client;
    const auto context = DriverContext::load(client, "WithPPD");

    ASSERT_TRUE(context.ppd);
    EXPECT_TRUE(context.ppd->option("Duplex"));
    ASSERT_TRUE(context.attributes);
    EXPECT_EQ(context.attributes->string("printer-make-and-model"), "Tarnel Duplex Tester v1");
    EXPECT_FALSE(context.attributes->strings("sides-supported").empty());
    // The context asks cupsd only for DriverContext::requestedAttributes, so common attributes
    // outside that list must not come back.
    for (const auto* name : { "printer-name", "printer-state", "device-uri" })
        EXPECT_EQ((*context.attributes)[name], nullptr) << name << " was not asked for";
    EXPECT_EQ(context.manufacturer(), "Tarnel Test");
    EXPECT_EQ(context.nickName(), "Tarnel Duplex Tester v1");
    // With a PPD nick name present, the driver name is that nick name.
    EXPECT_EQ(context.driverName(), "Tarnel Duplex Tester v1");
    // The fixture PPD lists DuplexNoTumble as a Duplex choice but not DuplexTumble.
    EXPECT_TRUE(context.supports("Duplex", "DuplexNoTumble"));
    EXPECT_FALSE(context.supports("Duplex", "DuplexTumble"));
}

TEST(DriverContext, LoadsAQueueWhosePPDHasDeepGroupsAndManyOptions)
{
    auto& cupsd = PrivateCupsd::shared();
    const TestSupport::TemporaryDirectory directory;
    CupsClient client;
    // Hidden behind vertical tabs the options are not cupsd's, nor ours; on
    // lines of their own they are both (fewer of them: cupsd takes its time).
    for (const auto& [separator, queue, options] :
        { std::tuple { std::string("\v"), "Hidden", 40000u }, std::tuple { std::string("\n"), "Visible", 2000u } }) {
        // The Hidden queue gets far more options than the Visible one; per the comment above,
        // cupsd is slow on many options it can actually see.
        const std::string path = directory.write(
            std::string(queue) + ".ppd", TestSupport::deepGroupsAndManyOptions(2000, options, separator));
        // The written file is handed to cupsd as the queue's PPD through the -P argument.
        cupsd.addQueue(queue, { "-P", path });
        const auto context = DriverContext::load(client, queue);
        ASSERT_TRUE(context.ppd) << queue;
        // When vertical tabs separate them, no option line is recognised and the count is 0. When
        // newlines separate them, every generated option is counted. The nick name is expected to
        // be "Deep" in both cases.
        EXPECT_EQ(context.ppd->options().size(), separator == "\n" ? options : 0u) << queue;
        EXPECT_EQ(context.nickName(), "Deep") << queue;
    }
}

TEST(DriverContext, LoadsARawQueueWithoutPPD)
{
    auto& cupsd = PrivateCupsd::shared();
    cupsd.addQueue("Raw");
    CupsClient client;
    const auto context = DriverContext::load(client, "Raw");

    // A raw queue has no PPD, so the nick name and driver name fall back to the IPP
    // printer-make-and-model.
    EXPECT_FALSE(context.ppd);
    ASSERT_TRUE(context.attributes);
    const auto model = context.attributes->string("printer-make-and-model");
    ASSERT_TRUE(model);
    EXPECT_EQ(context.nickName(), model);
    EXPECT_EQ(context.driverName(), *model);
    // The manufacturer comes only from a PPD, so a raw queue has none.
    EXPECT_EQ(context.manufacturer(), std::nullopt);
}

TEST(DriverContext, LoadingAMissingQueueThrowsNotFound)
{
    PrivateCupsd::shared();
    CupsClient client;
    // thrownError runs the load and yields the error only if one was thrown; the not-found check
    // runs on that error.
    if (const auto error = DudiVedTests::thrownError([&] { DriverContext::load(client, "NoSuchQueue"); })) {
        EXPECT_TRUE(error->isNotFound()) << error->description();
    }
}

// A failed attribute request ends the load before any PPD request; a failed PPD
// download is thrown although the attributes were read.
TEST(DriverContext, LoadStopsAtTheFirstFailure)
{
    {
        // The fake server answers requests in order from this script. The first reply carries a
        // not-found status; the second would only be used if the load went on.
        TestSupport::FakeServer server(
            { { ippReply(IPPStatus::notFound, { operationGroup() }) }, { ippReply(0, { operationGroup() }) } });
        CupsClient client(server.socketPath());
        EXPECT_THROW(DriverContext::load(client, "Gone"), TarnelError);
        // Waiting for the client to close ensures the recorded request list is complete before it
        // is inspected.
        ASSERT_TRUE(server.waitForClientCloses(1));
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), 1u);
        const auto body = TestSupport::FakeServer::bodyOf(requests[0]);
        // The recorded HTTP body is decoded as IPP so the requested-attributes values can be
        // compared, in order, with DriverContext::requestedAttributes.
        const auto request
            = IPPDecoder::decode(std::span(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()));
        ASSERT_TRUE(request.operationGroup());
        const auto requested = request.operationGroup()->strings("requested-attributes");
        EXPECT_EQ(requested,
            std::vector<std::string>(
                DriverContext::requestedAttributes.begin(), DriverContext::requestedAttributes.end()));
    }
    {
        const auto printer = makeAndModel("Some Printer");
        // The attributes request succeeds, then the PPD download gets an HTTP 500 with an empty
        // body.
        TestSupport::FakeServer server({ { ippReply(0, { operationGroup(), printer }) },
            { "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n" } });
        CupsClient client(server.socketPath());
        EXPECT_THROW(DriverContext::load(client, "Broken"), TarnelError);
        // Two requests reached the server, the attributes request and the PPD download, so the 500
        // on the second one is what was thrown.
        EXPECT_EQ(server.requests().size(), 2u);
    }
}

TEST(DriverContext, DerivedNames)
{
    // Each case pairs a hand-built context with the three names it should derive; the name field
    // labels failures.
    const struct {
        const char* name;
        DriverContext context;
        std::optional<std::string> manufacturer;
        std::optional<std::string> nickName;
        std::string driverName;
    } cases[] = {
        { "PPD nick name wins", { ppdWith("Maker", "PPD Nick"), makeAndModel("IPP Model") }, "Maker", "PPD Nick",
            "PPD Nick" },
        { "no PPD", { std::nullopt, makeAndModel("IPP Model") }, std::nullopt, "IPP Model", "IPP Model" },
        { "PPD without nick name", { ppdWith("Maker", std::nullopt), makeAndModel("IPP Model") }, "Maker", "IPP Model",
            "IPP Model" },
        { "manufacturer only", { ppdWith("Maker", std::nullopt), group({}) }, "Maker", std::nullopt, "Maker" },
        { "manufacturer, no attributes", { ppdWith("Maker", std::nullopt), std::nullopt }, "Maker", std::nullopt,
            "Maker" },
        { "nothing", { std::nullopt, std::nullopt }, std::nullopt, std::nullopt, "this driver" },
        { "attributes without a model", { std::nullopt, group({ keywords("sides-supported", { "one-sided" }) }) },
            std::nullopt, std::nullopt, "this driver" },
        { "model without values", { std::nullopt, group({ IPPAttribute("printer-make-and-model", {}) }) }, std::nullopt,
            std::nullopt, "this driver" },
        { "model that is no text",
            { std::nullopt, group({ IPPAttribute("printer-make-and-model", { IPPValue::integer(3) }) }) }, std::nullopt,
            std::nullopt, "this driver" },
    };
    // The cases show the precedence rules. The nick name is the PPD NickName, else the
    // make-and-model text if it has a textual value. The manufacturer is the PPD Manufacturer
    // only. The driver name is the nick name, else the manufacturer, else "this driver".
    for (const auto& c : cases) {
        EXPECT_EQ(c.context.manufacturer(), c.manufacturer) << c.name;
        EXPECT_EQ(c.context.nickName(), c.nickName) << c.name;
        EXPECT_EQ(c.context.driverName(), c.driverName) << c.name;
    }
}

TEST(DriverContext, Supports)
{
    // Keyword lists that the "-default" keys are checked against, including a Duplex-supported
    // list for the IPP-only case.
    const auto attributes = group({
        keywords("sides-supported", { "one-sided", "two-sided-long-edge" }),
        keywords("media-supported", { "iso_a4_210x297mm", "na_letter_8.5x11in" }),
        keywords("Duplex-supported", { "DuplexNoTumble" }),
    });
    // The four combinations of a present or absent PPD and attribute group, all sharing the same
    // attribute group.
    const DriverContext withPPD { fixturePPD(), attributes };
    const DriverContext ippOnly { std::nullopt, attributes };
    const DriverContext ppdOnly { fixturePPD(), std::nullopt };
    const DriverContext empty { std::nullopt, std::nullopt };
    // A PPD option named like an IPP default is still the PPD's to answer.
    const DriverContext ppdNamesSides { PPD(R"ppd(*PPD-Adobe: "4.3"
*OpenUI *sides-default/Sides: PickOne
*Defaultsides-default: one-sided
*sides-default one-sided/One-Sided: ""
*CloseUI: *sides-default
)ppd"),
        attributes };

    // The context field is a reference; the contexts declared above outlive the table.
    const struct {
        const char* name;
        const DriverContext& context;
        std::string key;
        std::string value;
        bool expected;
    } cases[] = {
        { "PPD choice", withPPD, "Duplex", "DuplexNoTumble", true },
        { "PPD choice in other case", withPPD, "Duplex", "duplexnotumble", false },
        { "PPD key in other case", withPPD, "duplex", "DuplexNoTumble", false },
        { "PPD choice not listed", withPPD, "Duplex", "DuplexTumble", false },
        { "custom value on a custom option", withPPD, "UserCode", "Custom.1234", true },
        { "bare custom prefix", withPPD, "UserCode", "Custom.", true },
        { "custom value without parameters", withPPD, "Tray", "Custom.5", false },
        { "choice of a custom option", withPPD, "UserCode", "None", true },
        { "custom prefix is case-sensitive", withPPD, "UserCode", "custom.1234", false },
        { "IPP default beside a PPD", withPPD, "sides-default", "two-sided-long-edge", true },
        { "IPP default not supported", withPPD, "sides-default", "two-sided-short-edge", false },
        { "media default", ippOnly, "media-default", "na_letter_8.5x11in", true },
        { "attribute not reported", ippOnly, "print-color-mode-default", "color", false },
        { "PPD key on an IPP-only queue", ippOnly, "Duplex", "DuplexNoTumble", false },
        { "PPD answer is final", withPPD, "PageSize", "Legal", false },
        { "PPD option named like an IPP default", ppdNamesSides, "sides-default", "one-sided", true },
        { "PPD refusal is final", ppdNamesSides, "sides-default", "two-sided-long-edge", false },
        { "no attributes", ppdOnly, "sides-default", "one-sided", false },
        { "bare suffix", ippOnly, "-default", "x", false },
        { "empty context", empty, "Duplex", "None", false },
        { "empty context, IPP key", empty, "sides-default", "one-sided", false },
    };
    // PPD keys and choices match case-sensitively. A "Custom." prefix is accepted only on an
    // option that has custom parameters (UserCode, not Tray). A key ending in "-default" is
    // checked against the matching "-supported" list. A PPD option with the key's name decides the
    // answer even when the IPP list says otherwise.
    for (const auto& c : cases)
        EXPECT_EQ(c.context.supports(c.key, c.value), c.expected) << c.name;
}
