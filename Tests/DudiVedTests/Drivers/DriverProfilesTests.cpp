/*
 * Tests how DriverProfiles decodes a JSON document into DriverProfile values and rejects malformed
 * ones with messages that give the failing location. It also checks that the built-in document is
 * consistent and that matching() returns, in order, the profiles whose patterns fit a
 * DriverContext. A DriverContext holds an optional PPD and an optional printer-attributes group.
 * The helpers build minimal PPDs and make-and-model groups, and the results are compared as lists
 * of ids.
 */
#include "DudiVed/Drivers/DriverProfiles.h"
#include "DudiVedTests/ThrownError.h"

#include <gtest/gtest.h>

#include <set>

using namespace DudiVed;

namespace {

// Keeps the ids in profile order, so a whole matching result compares as one list.
std::vector<std::string> ids(const std::vector<DriverProfile>& profiles)
{
    std::vector<std::string> result;
    for (const auto& profile : profiles)
        result.push_back(profile.id());
    return result;
}

// Only the given keywords get a line, so a test can leave the manufacturer or the nick name
// absent; the result is optional to fit the first member of DriverContext.
std::optional<PPD> ppdWith(std::optional<std::string> manufacturer, std::optional<std::string> nickName)
{
    std::string text = "*PPD-Adobe: \"4.3\"\n";
    if (manufacturer) text += "*Manufacturer: \"" + *manufacturer + "\"\n";
    if (nickName) text += "*NickName: \"" + *nickName + "\"\n";
    return PPD(text);
}

// A printer-attributes group holding only printer-make-and-model, which matching falls back to
// when the PPD has no nick name.
IPPGroup makeAndModel(const std::string& text)
{
    return IPPGroup { IPPTag::printerAttributes,
        { IPPAttribute::string("printer-make-and-model", IPPTag::textWithoutLanguage, { text }) } };
}

} // namespace

// The built-in document decodes (the build only checks that it is JSON with a
// "profiles" array) and holds together. What its mappings give on real
// drivers is resolution's business (QuickActionsTests).
TEST(DriverProfiles, BuiltInDocumentDecodesAndHoldsTogether)
{
    std::vector<DriverProfile> decoded;
    // Decoding the embedded text directly must give the same ids, in the same order, as the cached
    // builtIn() list.
    ASSERT_NO_THROW(decoded = DriverProfiles::decode(DriverProfiles::builtInDocument()));
    const auto& profiles = DriverProfiles::builtIn();
    EXPECT_EQ(ids(decoded), ids(profiles));
    // Every later use gives the same list.
    EXPECT_EQ(&DriverProfiles::builtIn(), &profiles);

    // Collects every id seen so far, so a repeated id fails the insert.
    std::set<std::string> seen;
    for (std::size_t i = 0; i < profiles.size(); ++i) {
        const DriverProfile& profile = profiles[i];
        SCOPED_TRACE(profile.id());
        EXPECT_TRUE(seen.insert(profile.id()).second) << "an id used twice";
        EXPECT_FALSE(profile.name().empty());
        // Only the last one matches every driver: no profile after it would
        // ever be reached.
        EXPECT_EQ(profile.isGeneric(), i + 1 == profiles.size());
        for (const auto& [action, alternatives] : profile.actions()) {
            EXPECT_FALSE(profile.unavailable().contains(action)) << action << " both mapped and unavailable";
            // Resolution skips a text that is not keyword=value: a setting
            // mistyped would silently not be made.
            for (const auto& alternative : alternatives) {
                for (const auto& pair : alternative) {
                    // Requiring equals > 0 also rejects a pair such as "=1" with an empty keyword.
                    const std::size_t equals = pair.find('=');
                    EXPECT_TRUE(equals != std::string::npos && equals > 0) << action << ": " << pair;
                }
            }
        }
        for (const auto& [action, input] : profile.inputs()) {
            // Only inputs with a second field are checked; each of its pairs must contain the
            // {value2} placeholder.
            if (!input.second) continue;
            for (const auto& pair : input.second->pairs)
                EXPECT_NE(pair.find("{value2}"), std::string::npos) << action << ": " << pair;
        }
    }
}

TEST(DriverProfiles, DecodesDocuments)
{
    const auto profileWith = [](const std::string& members) {
        return R"({"profiles": [{"id": "p", "name": "P", "match": {}, )" + members + "}]}";
    };
    // Each action's value may be a list of lists or a flat list of strings, and a flat list
    // becomes one alternative. [] gives no alternatives, while [[]] gives one empty alternative.
    // Unknown keys are ignored at every level. id, name, match and actions are required and may
    // not be null, and a second field needs both label and pairs. Wrong member types, non-object
    // tops, invalid UTF-8 and numbers out of range all throw DecodeError.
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
        // A case that decodes must yield exactly one profile, whose action "a" matches the
        // expectation; any other case must throw DecodeError.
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
    // Optional sections default to empty, and an empty match makes the profile generic.
    const auto minimal = DriverProfiles::decode(profileWith(R"("actions": {})"));
    EXPECT_TRUE(minimal[0].unavailable().empty());
    EXPECT_TRUE(minimal[0].inputs().empty());
    EXPECT_TRUE(minimal[0].isGeneric());

    // An empty input object leaves every optional member unset, and an input may carry a label
    // alone.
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
    // For text that is not JSON, only the prefix is fixed; the rest of the message comes from the
    // parser.
    if (const auto error
        = DudiVedTests::thrownError<DriverProfiles::DecodeError>([] { DriverProfiles::decode("{"); })) {
        EXPECT_TRUE(std::string(error->what()).starts_with("the document is not valid JSON: ")) << error->what();
    }
}

TEST(DriverProfiles, MatchesQueues)
{
    // The manufacturer must match ignoring case and as a whole, so a suffix breaks it. A model
    // profile matches the nick name only from its start, or the make and model when there is no
    // nick name. Without a PPD manufacturer only "generic" applies, even when a make and model is
    // given.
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
        // The one-argument overload must give the same result as passing builtIn() explicitly.
        EXPECT_EQ(ids(DriverProfiles::matching(c.context, DriverProfiles::builtIn())), c.expected) << c.name;
        EXPECT_EQ(ids(DriverProfiles::matching(c.context)), c.expected) << c.name;
    }
}

TEST(DriverProfiles, InvalidPatternMatchesNothing)
{
    // The first two patterns cannot compile as regular expressions, and each such profile must
    // simply match nothing. The third shows that a lowercase pattern is found inside an uppercase
    // field.
    const auto profiles = DriverProfiles::decode(R"({"profiles": [
        {"id": "bad-manufacturer", "name": "A", "match": {"manufacturer": "(["}, "actions": {}},
        {"id": "bad-nickname", "name": "B", "match": {"nickname": "*RICOH"}, "actions": {}},
        {"id": "good", "name": "C", "match": {"manufacturer": "ric", "nickname": "c251"}, "actions": {}}
    ]})");
    const DriverContext context { ppdWith("RICOH", "RICOH M C251FW"), std::nullopt };
    EXPECT_EQ(ids(DriverProfiles::matching(context, profiles)), std::vector<std::string> { "good" });
}
