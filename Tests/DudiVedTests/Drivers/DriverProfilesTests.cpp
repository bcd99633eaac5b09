#include "DudiVed/Drivers/DriverProfiles.h"
#include "DudiVedTests/ThrownError.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>
#include <set>

using namespace DudiVed;

namespace {

std::vector<std::string> ids(const std::vector<DriverProfile>& profiles)
{
    std::vector<std::string> result;
    for (const auto& profile : profiles)
        result.push_back(profile.id());
    return result;
}

std::optional<PPD> ppdWith(std::optional<std::string> manufacturer, std::optional<std::string> nickName)
{
    std::string text = "*PPD-Adobe: \"4.3\"\n";
    if (manufacturer) text += "*Manufacturer: \"" + *manufacturer + "\"\n";
    if (nickName) text += "*NickName: \"" + *nickName + "\"\n";
    return PPD(text);
}

IPPGroup makeAndModel(const std::string& text)
{
    return IPPGroup { IPPTag::printerAttributes,
        { IPPAttribute::string("printer-make-and-model", IPPTag::textWithoutLanguage, { text }) } };
}

} // namespace

// The built-in document decodes. The build only checks that it is JSON with a
// "profiles" array; any other fault fails here, when the tests run.
TEST(DriverProfiles, BuiltInDocumentDecodes)
{
    std::vector<DriverProfile> decoded;
    ASSERT_NO_THROW(decoded = DriverProfiles::decode(DriverProfiles::builtInDocument()));
    const auto& profiles = DriverProfiles::builtIn();
    EXPECT_EQ(ids(decoded), ids(profiles));

    using Actions = std::map<std::string, DriverProfile::Alternatives>;
    const struct {
        const char* id;
        const char* name;
        std::optional<std::string> manufacturer;
        std::optional<std::string> nickname;
        Actions actions;
        std::map<std::string, std::string> unavailable;
    } expected[] = {
        { "ricoh-m-c251fw", "Ricoh M C251FW", "^RICOH$", "^RICOH M C251FW",
            {
                { "color", { { "HQColorMode=COLOR" } } },
                { "bw", { { "HQColorMode=BW" } } },
                { "duplex", { { "Duplex=DuplexNoTumble" } } },
                { "simplex", { { "Duplex=None" } } },
                { "letter", { { "PageSize=Letter" } } },
            },
            {} },
        { "ricoh", "Ricoh", "^RICOH$", std::nullopt,
            {
                { "color", { { "ColorModel=CMYK" } } },
                { "bw", { { "ColorModel=Gray" } } },
                { "usercode", { { "RIEnableUserCode=True", "RIUserCode=Custom.{value}" } } },
                { "usercode-clear", { { "RIEnableUserCode=False", "RIUserCode=None" } } },
                { "duplex", { { "Duplex=DuplexNoTumble" } } },
                { "simplex", { { "Duplex=None" } } },
                { "letter", { { "PageSize=Letter", "RIPaperPolicy=NearestSizeAdjust" } } },
            },
            {} },
        { "canon", "Canon UFR II / LIPSLX / CARPS2", "^Canon$", std::nullopt,
            {
                { "color", { { "CNColorMode=color" } } },
                { "bw", { { "CNColorMode=mono" } } },
                { "duplex", { { "CNDuplex=DuplexFront" } } },
                { "simplex", { { "CNDuplex=None" } } },
                { "letter", { { "PageSize=Letter" } } },
            },
            { { "usercode", "Canon department IDs are set by the Canon driver, not the PPD" } } },
        { "hp", "HP", "^HP$", std::nullopt,
            {
                { "color", { { "HPColorAsGray=False" }, { "HPColorMode=colorsmart" } } },
                { "bw", { { "HPColorAsGray=True" }, { "HPColorMode=grayscale" } } },
            },
            { { "usercode", "HP drivers have no accounting code option" } } },
        { "xerox", "Xerox", "^Xerox$", std::nullopt,
            {
                { "color", { { "XROutputColor=PrintAsColor" }, { "XRColorCorrection=Auto" } } },
                { "bw", { { "XROutputColor=PrintAsGrayscale" }, { "XRColorCorrection=Gray" } } },
                { "usercode", { { "XRAccountingSystem=XSA", "AcctUserID=Custom.{value}" } } },
                { "usercode-clear", { { "XRAccountingSystem=None", "AcctUserID=None", "AcctAccountID=None" } } },
            },
            {} },
        { "konica-minolta", "Konica Minolta", "^KONICA MINOLTA$", std::nullopt,
            {
                { "duplex", { { "KMDuplex=Double" } } },
                { "simplex", { { "KMDuplex=Single" } } },
                { "letter", { { "PageSize=8.5x11" } } },
            },
            { { "usercode", "Konica Minolta Account Track codes are set by the driver, not the PPD" } } },
        { "generic", "Generic (standard PPD keywords, IPP Everywhere)", std::nullopt, std::nullopt,
            {
                { "color",
                    { { "ColorModel=CMYK" }, { "ColorModel=RGB" }, { "ColorModel=Color" },
                        { "print-color-mode-default=color" } } },
                { "bw",
                    { { "ColorModel=Gray" }, { "ColorModel=Grayscale" }, { "print-color-mode-default=monochrome" } } },
                { "duplex", { { "Duplex=DuplexNoTumble" }, { "sides-default=two-sided-long-edge" } } },
                { "simplex", { { "Duplex=None" }, { "sides-default=one-sided" } } },
                { "letter", { { "PageSize=Letter" }, { "media-default=na_letter_8.5x11in" } } },
            },
            {} },
    };
    ASSERT_EQ(profiles.size(), std::size(expected));
    for (std::size_t i = 0; i < profiles.size(); ++i) {
        EXPECT_EQ(profiles[i].id(), expected[i].id);
        EXPECT_EQ(profiles[i].name(), expected[i].name);
        EXPECT_EQ(profiles[i].match().manufacturer, expected[i].manufacturer) << expected[i].id;
        EXPECT_EQ(profiles[i].match().nickname, expected[i].nickname) << expected[i].id;
        EXPECT_EQ(profiles[i].actions(), expected[i].actions) << expected[i].id;
        EXPECT_EQ(profiles[i].unavailable(), expected[i].unavailable) << expected[i].id;
        EXPECT_EQ(profiles[i].isGeneric(), i + 1 == profiles.size()) << expected[i].id;
        if (profiles[i].id() != "xerox") {
            EXPECT_TRUE(profiles[i].inputs().empty()) << profiles[i].id();
        }
    }

    const auto& xerox = profiles[4];
    ASSERT_EQ(xerox.inputs().size(), 1u);
    const auto& input = xerox.inputs().at("usercode");
    EXPECT_EQ(input.label, "User ID");
    EXPECT_EQ(input.digitsOnly, false);
    ASSERT_TRUE(input.second);
    EXPECT_EQ(input.second->label, "Account ID (optional)");
    EXPECT_EQ(input.second->pairs, std::vector<std::string> { "AcctAccountID=Custom.{value2}" });

    // The comment is for people editing the document; decoding ignores it.
    const auto document = nlohmann::json::parse(DriverProfiles::builtInDocument());
    EXPECT_EQ(document.at("comment"),
        "Quick Action mappings per driver. First matching profile that defines an action AND whose keyword=value "
        "pairs this queue supports wins; 'generic' (empty match) must stay last. An action is either one list of "
        "pairs (all applied together) or a list of alternative lists. {value} is replaced with the user's input. "
        "'inputs' can relabel an action's typed value (digitsOnly defaults to true) and add an optional second "
        "value ({value2}) with its own pairs. 'unavailable' maps an action id to the reason it can't be done with "
        "this driver (no later profile is tried). Find keywords with: tarnel ppdreport <queue | file.ppd>");
    // Actions with alternatives are written as lists of lists, the others as one list.
    const std::set<std::string> writtenAsAlternatives = { "hp.color", "hp.bw", "xerox.color", "xerox.bw",
        "generic.color", "generic.bw", "generic.duplex", "generic.simplex", "generic.letter" };
    for (const auto& profile : document.at("profiles")) {
        for (const auto& [action, value] : profile.at("actions").items()) {
            const auto name = profile.at("id").get<std::string>() + "." + action;
            EXPECT_EQ(value.at(0).is_array(), writtenAsAlternatives.contains(name)) << name;
        }
    }
    // Every later use gives the same list.
    EXPECT_EQ(&DriverProfiles::builtIn(), &profiles);
}

TEST(DriverProfiles, DecodesDocuments)
{
    const auto profileWith = [](const std::string& members) {
        return R"({"profiles": [{"id": "p", "name": "P", "match": {}, )" + members + "}]}";
    };
    const struct {
        const char* name;
        std::string document;
        std::optional<DriverProfile::Alternatives> action; // of "a", when the document decodes
    } cases[] = {
        { "list of lists", profileWith(R"("actions": {"a": [["K=1", "L=2"], ["M=3"]]})"),
            DriverProfile::Alternatives { { "K=1", "L=2" }, { "M=3" } } },
        { "one list", profileWith(R"("actions": {"a": ["K=1", "L=2"]})"),
            DriverProfile::Alternatives { { "K=1", "L=2" } } },
        { "empty array", profileWith(R"("actions": {"a": []})"), DriverProfile::Alternatives {} },
        { "empty inner list", profileWith(R"("actions": {"a": [[]]})"), DriverProfile::Alternatives { {} } },
        { "unknown keys everywhere",
            R"({"comment": "x", "version": 2, "profiles": [{"id": "p", "name": "P", "extra": [1],
             "match": {"model": "x"}, "actions": {"a": ["K=1"]},
             "inputs": {"a": {"hint": true, "second": {"label": "L", "pairs": [], "more": null}}}}]})",
            DriverProfile::Alternatives { { "K=1" } } },
        { "mixed shapes", profileWith(R"("actions": {"a": [["K=1"], "L=2"]})"), std::nullopt },
        { "number in a list", profileWith(R"("actions": {"a": ["K=1", 2]})"), std::nullopt },
        { "action is a string", profileWith(R"("actions": {"a": "K=1"})"), std::nullopt },
        { "missing actions", profileWith(R"("unavailable": {})"), std::nullopt },
        { "missing id", R"({"profiles": [{"name": "P", "match": {}, "actions": {}}]})", std::nullopt },
        { "missing name", R"({"profiles": [{"id": "p", "match": {}, "actions": {}}]})", std::nullopt },
        { "missing match", R"({"profiles": [{"id": "p", "name": "P", "actions": {}}]})", std::nullopt },
        { "missing second label", profileWith(R"("actions": {}, "inputs": {"a": {"second": {"pairs": []}}})"),
            std::nullopt },
        { "missing second pairs", profileWith(R"("actions": {}, "inputs": {"a": {"second": {"label": "L"}}})"),
            std::nullopt },
        { "digitsOnly as text", profileWith(R"("actions": {}, "inputs": {"a": {"digitsOnly": "no"}})"), std::nullopt },
        { "reason as number", profileWith(R"("actions": {}, "unavailable": {"a": 1})"), std::nullopt },
        { "pattern as number", R"({"profiles": [{"id": "p", "name": "P", "match": {"nickname": 1}, "actions": {}}]})",
            std::nullopt },
        { "actions as null", R"({"profiles": [{"id": "p", "name": "P", "match": {}, "actions": null}]})",
            std::nullopt },
        { "id as null", R"({"profiles": [{"id": null, "name": "P", "match": {}, "actions": {}}]})", std::nullopt },
        { "missing profiles", R"({"comment": "x"})", std::nullopt },
        { "profiles not an array", R"({"profiles": {}})", std::nullopt },
        { "top level array", R"([])", std::nullopt },
        { "not JSON", "profiles:", std::nullopt },
        { "empty text", "", std::nullopt },
        { "truncated", R"({"profiles": [)", std::nullopt },
        { "invalid UTF-8", "{\"profiles\": [], \"comment\": \"\xFF\"}", std::nullopt },
        { "number too large", R"({"profiles": [], "size": 1e999})", std::nullopt },
    };
    for (const auto& c : cases) {
        if (c.action) {
            std::vector<DriverProfile> profiles;
            ASSERT_NO_THROW(profiles = DriverProfiles::decode(c.document)) << c.name;
            ASSERT_EQ(profiles.size(), 1u) << c.name;
            EXPECT_EQ(profiles[0].actions().at("a"), *c.action) << c.name;
        } else {
            EXPECT_THROW(DriverProfiles::decode(c.document), DriverProfiles::DecodeError) << c.name;
        }
    }

    EXPECT_TRUE(DriverProfiles::decode(R"({"profiles": []})").empty());
    const auto minimal = DriverProfiles::decode(profileWith(R"("actions": {})"));
    EXPECT_TRUE(minimal[0].unavailable().empty());
    EXPECT_TRUE(minimal[0].inputs().empty());
    EXPECT_TRUE(minimal[0].isGeneric());

    const auto inputs
        = DriverProfiles::decode(profileWith(R"("actions": {}, "inputs": {"a": {}, "b": {"label": "B"}})"));
    EXPECT_EQ(inputs[0].inputs().at("a").label, std::nullopt);
    EXPECT_EQ(inputs[0].inputs().at("a").digitsOnly, std::nullopt);
    EXPECT_FALSE(inputs[0].inputs().at("a").second);
    EXPECT_EQ(inputs[0].inputs().at("b").label, "B");

    // null stands for an absent optional member.
    const auto nulls = DriverProfiles::decode(R"({"profiles": [{"id": "p", "name": "P",
        "match": {"manufacturer": null, "nickname": null}, "actions": {}, "unavailable": null,
        "inputs": {"a": {"label": null, "digitsOnly": null, "second": null}}}]})");
    EXPECT_TRUE(nulls[0].isGeneric());
    EXPECT_TRUE(nulls[0].unavailable().empty());
    EXPECT_EQ(nulls[0].inputs().at("a").label, std::nullopt);
    EXPECT_EQ(nulls[0].inputs().at("a").digitsOnly, std::nullopt);
    EXPECT_FALSE(nulls[0].inputs().at("a").second);
}

TEST(DriverProfiles, ErrorsSayWhatAndWhere)
{
    const struct {
        std::string document;
        std::string message;
    } cases[] = {
        // Neither shape fits: the error is that of reading one list of strings.
        { R"({"profiles": [{"id": "p", "name": "P", "match": {}, "actions": {"color": [["K=1"], 2]}}]})",
            "profiles[0].actions.color[0]: expected a string" },
        { R"({"profiles": [{"id": "p", "match": {}, "actions": {}}]})", "profiles[0]: missing key \"name\"" },
        { R"({"comment": ""})", "the document: missing key \"profiles\"" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.document);
        if (const auto error
            = DudiVedTests::thrownError<DriverProfiles::DecodeError>([&] { DriverProfiles::decode(c.document); })) {
            EXPECT_EQ(std::string(error->what()), c.message);
        }
    }
    if (const auto error
        = DudiVedTests::thrownError<DriverProfiles::DecodeError>([] { DriverProfiles::decode("{"); })) {
        EXPECT_TRUE(std::string(error->what()).starts_with("the document is not valid JSON: ")) << error->what();
    }
}

TEST(DriverProfiles, MatchesQueues)
{
    const struct {
        const char* name;
        DriverContext context;
        std::vector<std::string> expected;
    } cases[] = {
        { "Ricoh M C251FW", { ppdWith("RICOH", "RICOH M C251FW PS"), std::nullopt },
            { "ricoh-m-c251fw", "ricoh", "generic" } },
        { "other Ricoh", { ppdWith("RICOH", "RICOH IM C3000 PS"), std::nullopt }, { "ricoh", "generic" } },
        { "manufacturer in other case", { ppdWith("Ricoh", "ricoh m c251fw"), std::nullopt },
            { "ricoh-m-c251fw", "ricoh", "generic" } },
        { "manufacturer with a suffix", { ppdWith("RICOH Company, Ltd.", "RICOH M C251FW"), std::nullopt },
            { "generic" } },
        { "nick name after other text", { ppdWith("RICOH", "Office RICOH M C251FW"), std::nullopt },
            { "ricoh", "generic" } },
        { "nick name from make and model", { ppdWith("RICOH", std::nullopt), makeAndModel("RICOH M C251FW PS") },
            { "ricoh-m-c251fw", "ricoh", "generic" } },
        { "no nick name at all", { ppdWith("RICOH", std::nullopt), std::nullopt }, { "ricoh", "generic" } },
        { "Canon", { ppdWith("Canon", "Canon iR-ADV C5535 UFR II"), std::nullopt }, { "canon", "generic" } },
        { "HP", { ppdWith("HP", "HP Color LaserJet"), std::nullopt }, { "hp", "generic" } },
        { "Xerox", { ppdWith("Xerox", "Xerox AltaLink"), std::nullopt }, { "xerox", "generic" } },
        { "Konica Minolta", { ppdWith("KONICA MINOLTA", "KONICA MINOLTA bizhub"), std::nullopt },
            { "konica-minolta", "generic" } },
        { "no PPD", { std::nullopt, makeAndModel("RICOH M C251FW PS") }, { "generic" } },
        { "PPD without manufacturer", { ppdWith(std::nullopt, "HP LaserJet"), std::nullopt }, { "generic" } },
        { "empty context", { std::nullopt, std::nullopt }, { "generic" } },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ids(DriverProfiles::matching(c.context, DriverProfiles::builtIn())), c.expected) << c.name;
        EXPECT_EQ(ids(DriverProfiles::matching(c.context)), c.expected) << c.name;
    }
}

TEST(DriverProfiles, InvalidPatternMatchesNothing)
{
    const auto profiles = DriverProfiles::decode(R"({"profiles": [
        {"id": "bad-manufacturer", "name": "A", "match": {"manufacturer": "(["}, "actions": {}},
        {"id": "bad-nickname", "name": "B", "match": {"nickname": "*RICOH"}, "actions": {}},
        {"id": "good", "name": "C", "match": {"manufacturer": "ric", "nickname": "c251"}, "actions": {}}
    ]})");
    const DriverContext context { ppdWith("RICOH", "RICOH M C251FW"), std::nullopt };
    EXPECT_EQ(ids(DriverProfiles::matching(context, profiles)), std::vector<std::string> { "good" });
}
