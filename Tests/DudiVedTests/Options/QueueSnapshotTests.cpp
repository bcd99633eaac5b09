#include "DudiVed/CupsAccess/CupsClient.h"
#include "DudiVed/CupsAccess/CupsTools.h"
#include "DudiVed/Options/QueueSnapshot.h"
#include "DudiVedTests/ThrownError.h"
#include "Support/OptionPrinting.h"
#include "Support/PrivateCupsd.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace DudiVed;
using TestSupport::describeChecks;
using TestSupport::PrivateCupsd;

namespace {

IPPAttribute keywords(const std::string& name, const std::vector<std::string>& values)
{
    return IPPAttribute::string(name, IPPTag::keyword, values);
}

} // namespace

TEST(QueueSnapshotMatches, ComparesWithoutCaseAndReadsYesOnNoOffAsBooleans)
{
    struct Case {
        std::optional<std::string> value;
        std::string wanted;
        bool matches;
    };
    const Case cases[] = {
        { std::nullopt, "true", false },
        { std::nullopt, "", false },
        { "", "", true },
        { "Yes", "true", true },
        { "ON", "True", true },
        { "off", "no", true },
        { "1", "true", false },
        { "a4 ", "a4", false },
        { "a4,a4", "A4", true },
        { "a4,letter", "a4", false },
        { "a4,,a4", "a4", true },
        { ",a4,", "a4", false },
        { "a4", "a4,a4", false },
        { "a4,a4", "a4,a4,a4", false },
        { "yes,yes", "true", false },
        { "ÄRGER", "ärger", true },
        { "file:///dev/null", "file:///dev/null", true },
        // One resolution in cupsd's two notations.
        { "600dpi", "600x600dpi", true },
        { "300x600dpi", "300x600DPI", true },
        { "600dpi", "600x300dpi", false },
        { "600dpi", "600dpcm", false },
        { "600dpi", "+600dpi", false },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QueueSnapshot::matches(c.value, c.wanted), c.matches)
            << c.value.value_or("(absent)") << " vs " << c.wanted;
    }
}

TEST(QueueSnapshotLookup, AnswersFromTheAttributeThenThePPDThenTheDefaultAttribute)
{
    QueueSnapshot snapshot;
    snapshot.attributes.tag = IPPTag::printerAttributes;
    snapshot.attributes.attributes = {
        keywords("Duplex", { "from-ipp" }),
        IPPAttribute("copies-default", { IPPValue::integer(2) }),
        keywords("media-supported", { "a4", "letter" }),
        IPPAttribute("empty", {}),
    };
    snapshot.ppd = PPD("*PPD-Adobe: \"4.3\"\n"
                       "*OpenUI *Duplex/Two-Sided: PickOne\n*DefaultDuplex: None\n"
                       "*Duplex None/Off: \"\"\n*CloseUI: *Duplex\n"
                       "*OpenUI *Stapler/Stapler: PickOne\n*Stapler Off/Off: \"\"\n*CloseUI: *Stapler\n"
                       "*OpenUI *PageSize: PickOne\n*DefaultPageSize: A4\n*PageSize A4/A4: \"\"\n"
                       "*CloseUI: *PageSize\n");

    using Current = QueueSnapshot::Current;
    EXPECT_EQ(snapshot.lookup("Duplex"), (Current { "from-ipp", "ipp" }));
    EXPECT_EQ(snapshot.lookup("PageSize"), (Current { "A4", "ppd" }));
    EXPECT_EQ(snapshot.lookup("Stapler"), (Current { "?", "ppd" }));
    EXPECT_EQ(snapshot.lookup("copies"), (Current { "2", "ipp copies-default" }));
    EXPECT_EQ(snapshot.lookup("media-supported"), (Current { "a4,letter", "ipp" }));
    EXPECT_EQ(snapshot.lookup("empty"), (Current { "", "ipp" }));
    EXPECT_EQ(snapshot.lookup("duplex"), std::nullopt);
    EXPECT_EQ(snapshot.lookup("nothing"), std::nullopt);

    QueueSpec spec;
    spec.model = "drv:///sample.drv/generic.ppd";
    spec.options = { { "PageSize", "a4" }, { "copies", "2" }, { "nothing", "1" } };
    const auto checks = snapshot.settings(spec);
    ASSERT_EQ(checks.size(), 4u) << describeChecks(checks);
    EXPECT_EQ(checks[0].source, "ppd");
    EXPECT_TRUE(checks[0].applied()); // the read-back comparison ignores case
    EXPECT_EQ(checks[1].source, "ipp copies-default");
    EXPECT_TRUE(checks[1].applied());
    EXPECT_EQ(checks[2].source, "not found");
    EXPECT_EQ(checks[2].value, std::nullopt);
    EXPECT_FALSE(checks[2].applied());
    // The driver took: the queue has a PPD.
    EXPECT_EQ(checks[3].name, "driver (-m)");
    EXPECT_TRUE(checks[3].applied());
    snapshot.ppd.reset();
    EXPECT_FALSE(snapshot.settings(spec)[3].applied());
}

TEST(QueueSnapshotSettings, ADeviceURIIsComparedWithoutItsUserInfoAndShownMasked)
{
    QueueSnapshot snapshot;
    snapshot.attributes.attributes = { IPPAttribute::string("device-uri", IPPTag::uri, { "ipp://host/ipp/print" }) };
    QueueSpec spec;
    spec.deviceURI = "ipp://user:secret@host/ipp/print";
    auto checks = snapshot.settings(spec);
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(checks[0].wanted, "ipp://user:••••••@host/ipp/print");
    EXPECT_TRUE(checks[0].applied()) << describeChecks(checks);

    spec.deviceURI = "ipp://user:secret@otherhost/ipp/print";
    EXPECT_FALSE(snapshot.settings(spec)[0].applied());
    // cupsd drops a user name alone as well.
    spec.deviceURI = "ipp://user@host/ipp/print";
    EXPECT_TRUE(snapshot.settings(spec)[0].applied());
    spec.deviceURI = "ipp://user:a?b@host/ipp/print";
    EXPECT_TRUE(snapshot.settings(spec)[0].applied());
}

TEST(QueueSnapshotSettings, EachCheckSaysWhichSettingAskedForIt)
{
    QueueSpec spec;
    spec.deviceURI = "file:///dev/null";
    spec.description = "Front desk";
    spec.location = "Room 4";
    spec.model = "drv:///sample.drv/generic.ppd";
    spec.options = { { "printer-is-shared", "true" } };
    using Setting = SettingCheck::Setting;
    std::vector<std::pair<std::string, Setting>> checks;
    for (const auto& check : QueueSnapshot().settings(spec))
        checks.emplace_back(check.name, check.setting);
    EXPECT_EQ(checks,
        (std::vector<std::pair<std::string, Setting>> { { "device-uri (-v)", Setting::deviceURI },
            { "printer-info (-D)", Setting::description }, { "printer-location (-L)", Setting::location },
            { "printer-is-shared", Setting::option }, { "driver (-m)", Setting::driver } }));
}

// --- Against cupsd ---

TEST(QueueSnapshotLoad, AQueueWithoutPPDAnswersFromItsAttributesAndAMissingQueueThrows)
{
    auto& cupsd = PrivateCupsd::shared();
    cupsd.addQueue("Raw");
    cupsd.mustRun(CupsTools::lpadminPath, { "-p", "Raw", "-o", "copies-default=3" });
    CupsClient client;

    const QueueSnapshot snapshot = QueueSnapshot::load(client, "Raw");
    EXPECT_FALSE(snapshot.ppd.has_value());
    EXPECT_EQ(snapshot.lookup("printer-name"), (QueueSnapshot::Current { "Raw", "ipp" }));
    EXPECT_EQ(snapshot.lookup("copies"), (QueueSnapshot::Current { "3", "ipp copies-default" }));
    EXPECT_EQ(snapshot.lookup("PageSize"), std::nullopt);

    if (const auto error = DudiVedTests::thrownError([&] { QueueSnapshot::load(client, "NoSuchQueue"); })) {
        EXPECT_TRUE(error->isNotFound()) << error->description();
    }
}
