// The quick-action catalogue, resolution against the driver profiles and the
// checks of typed user codes, on driver contexts built from fixture PPDs.
#include "DudiVed/Queues/QuickActions.h"

#include "Support/PrivateCupsd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using namespace DudiVed;

namespace {

// Reads a fixture PPD's text from the test support directory through PPD::text.
std::string fixtureText(const std::string& name) { return PPD::text(TestSupport::supportFile("PPDs/" + name)); }

// The fixture's text with one line replaced.
std::string fixtureText(const std::string& name, const std::string& line, const std::string& replacement)
{
    auto text = fixtureText(name);
    // Only the first occurrence of the line is replaced. If the line is missing, EXPECT_NE reports
    // which edit failed to match and the text comes back unchanged, so the case that uses it fails
    // as well.
    const auto position = text.find(line);
    EXPECT_NE(position, std::string::npos) << line;
    if (position != std::string::npos) text.replace(position, line.size(), replacement);
    return text;
}

// Wraps the attributes in a printer-attributes group, the shape DriverContext takes for what cupsd
// reports about a queue.
IPPGroup printerGroup(std::vector<IPPAttribute> attributes)
{
    return { IPPTag::printerAttributes, std::move(attributes) };
}

// Builds a context by parsing the PPD text, with optional printer attributes; the fixtures carry
// none.
DriverContext contextFromText(const std::string& text, std::optional<IPPGroup> attributes = std::nullopt)
{
    return DriverContext { PPD(text), std::move(attributes) };
}

DriverContext fixture(const std::string& name) { return contextFromText(fixtureText(name)); }

// No PPD; what cupsd reports for a raw queue.
DriverContext rawQueue()
{
    return DriverContext { std::nullopt,
        printerGroup(
            { IPPAttribute::string("printer-make-and-model", IPPTag::textWithoutLanguage, { "Local Raw Printer" }) }) };
}

// No PPD; an IPP Everywhere queue that lists its job-template values.
DriverContext everywhereQueue()
{
    // Only supported values are listed; the resolution cases expect the generic profile to set the
    // matching -default attribute, for example sides-default=two-sided-long-edge for duplex.
    return DriverContext { std::nullopt,
        printerGroup({
            IPPAttribute::string("printer-make-and-model", IPPTag::textWithoutLanguage, { "Example Everywhere" }),
            IPPAttribute::string("print-color-mode-supported", IPPTag::keyword, { "monochrome", "color" }),
            IPPAttribute::string(
                "sides-supported", IPPTag::keyword, { "one-sided", "two-sided-long-edge", "two-sided-short-edge" }),
            IPPAttribute::string("media-supported", IPPTag::keyword, { "iso_a4_210x297mm", "na_letter_8.5x11in" }),
        }) };
}

// Searches the catalogue linearly for an exact id and throws std::runtime_error for an unknown
// one, where QuickAction::named returns an empty optional instead.
const QuickAction& action(const std::string& id)
{
    for (const auto& candidate : QuickAction::all()) {
        if (candidate.id == id) return candidate;
    }
    throw std::runtime_error("no quick action " + id);
}

std::vector<std::string> describe(const std::vector<OptionChange>& changes)
{
    std::vector<std::string> texts;
    for (const auto& change : changes)
        texts.push_back(change.key + "=" + change.value + (change.isSecret ? " (secret)" : ""));
    return texts;
}

// "profile: key=value, ..." for a success, the reason for a failure.
std::string describe(const QuickActionResolution& resolution)
{
    // An unavailable resolution is described by its reason alone; otherwise the text is the
    // profile id followed by the space-separated changes, and a resolution with no changes gives
    // just "first:".
    if (const auto* unavailable = std::get_if<QuickActionUnavailable>(&resolution)) return unavailable->reason;
    const auto& resolved = std::get<ResolvedQuickAction>(resolution);
    std::string text = resolved.profile.id() + ":";
    for (const auto& change : describe(resolved.changes))
        text += " " + change;
    return text;
}

} // namespace

TEST(QuickActionCatalogue, ListsTheSevenActionsInMenuOrder)
{
    struct Row {
        const char* id;
        const char* title;
        const char* systemImage;
        QuickAction::Input input;
        const char* summary;
    };
    const std::vector<Row> expected = {
        { "color", "Always Print in Color", "paintpalette", QuickAction::Input::none, "Color by default" },
        { "bw", "Always Print Black & White", "circle.lefthalf.filled", QuickAction::Input::none,
            "Black & white by default" },
        { "usercode", "Set User Code\xE2\x80\xA6", "person.badge.key", QuickAction::Input::userCode,
            "User/department code sent with every job; Xerox also takes an optional account ID (--clear to remove)" },
        { "duplex", "Default to Duplex", "doc.on.doc", QuickAction::Input::none, "Two-sided, long edge" },
        { "simplex", "Default to Single-Sided", "doc", QuickAction::Input::none, "One-sided" },
        { "letter", "Use Letter Paper", "arrow.up.left.and.arrow.down.right", QuickAction::Input::none,
            "Letter paper, and fit to the nearest size where the driver has that option (never prompt at the "
            "printer)" },
        { "default", "Make Default Printer", "star", QuickAction::Input::none, "Server default printer (lpadmin -d)" },
    };
    const auto& all = QuickAction::all();
    // ASSERT guards the indexed loop, and comparing position by position also fixes the menu
    // order.
    ASSERT_EQ(all.size(), expected.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(expected[i].id);
        EXPECT_EQ(all[i].id, expected[i].id);
        EXPECT_EQ(all[i].title, expected[i].title);
        EXPECT_EQ(all[i].systemImage, expected[i].systemImage);
        EXPECT_EQ(all[i].input, expected[i].input);
        EXPECT_EQ(all[i].summary, expected[i].summary);
        // Only the "default" entry reports itself as the default-printer action.
        EXPECT_EQ(all[i].isDefaultPrinter(), all[i].id == "default");
    }
    // The set uses the transparent std::less<>, so the expected value has to be declared with the
    // same comparator type to compare equal.
    EXPECT_EQ(QuickAction::paperSizeKeys(), (std::set<std::string, std::less<>> { "PageSize", "media-default" }));
}

TEST(QuickActionCatalogue, LooksActionsUpByExactID)
{
    ASSERT_TRUE(QuickAction::named("letter"));
    EXPECT_EQ(*QuickAction::named("letter"), action("letter"));
    // Lookup is exact and case-sensitive: a different case, a near synonym and the empty id all
    // find nothing.
    EXPECT_FALSE(QuickAction::named("Letter"));
    EXPECT_FALSE(QuickAction::named("paper"));
    EXPECT_FALSE(QuickAction::named(""));
    // Only these two hashes are compared; that is enough to show the hash depends on the action
    // and is not a constant.
    EXPECT_NE(std::hash<QuickAction>()(action("color")), std::hash<QuickAction>()(action("bw")));
}

TEST(QuickActionCatalogue, TheBuiltInProfilesNameOnlyItsActions)
{
    // A profile's entry for an id that is not the catalogue's is never read:
    // a misspelt action in the document would go unnoticed.
    const auto catalogued = [](const std::string& id, bool clearing) -> std::optional<QuickAction> {
        constexpr std::string_view clear = "-clear";
        // A "-clear" key checked with clearing false is rejected, so the unavailable and inputs
        // tables may only use plain ids.
        if (clearing != id.ends_with(clear)) return std::nullopt;
        auto action = QuickAction::named(clearing ? std::string_view(id).substr(0, id.size() - clear.size()) : id);
        if (action && action->isDefaultPrinter()) return std::nullopt;
        return action;
    };
    for (const auto& profile : DriverProfiles::builtIn()) {
        SCOPED_TRACE(profile.id());
        for (const auto& [id, alternatives] : profile.actions()) {
            const bool clearing = id.ends_with("-clear");
            const auto action = catalogued(id, clearing);
            ASSERT_TRUE(action) << id;
            // An action that takes a typed value sets it; its clearing form
            // and the others have none to set.
            const bool typed = action->input == QuickAction::Input::userCode && !clearing;
            for (const auto& alternative : alternatives) {
                // The search is for "{value}" only; "{value2}" does not contain it, so a
                // second-input placeholder does not count as setting the typed value.
                const bool setsValue = std::any_of(alternative.begin(), alternative.end(),
                    [](const std::string& pair) { return pair.find("{value}") != std::string::npos; });
                // Each alternative of a typed action must set the value, and no alternative of any
                // other action, or of a clearing form, may contain the placeholder.
                EXPECT_EQ(setsValue, typed) << id;
            }
        }
        for (const auto& [id, reason] : profile.unavailable())
            EXPECT_TRUE(catalogued(id, false)) << id;
        for (const auto& [id, input] : profile.inputs()) {
            const auto action = catalogued(id, false);
            // Input declarations are only allowed for actions that take a typed user code.
            EXPECT_TRUE(action && action->input == QuickAction::Input::userCode) << id;
        }
    }
}

TEST(QuickActionResolution, ResolvesAgainstTheBuiltInProfiles)
{
    struct Case {
        const char* name;
        DriverContext context;
        const char* action;
        std::optional<std::string> value;
        std::optional<std::string> second;
        bool clearing;
        std::string expected;
    };
    const auto ricohModel = fixture("quick-ricoh-mc251fw.ppd");
    const auto ricoh = fixture("quick-ricoh.ppd");
    const auto hp = fixture("quick-hp.ppd");
    const auto generic = fixture("quick-generic.ppd");
    const auto xerox = fixture("quick-xerox.ppd");
    const auto canon = fixture("quick-canon.ppd");
    // A Ricoh whose user code option takes no custom value.
    const auto ricohWithoutCustomCode = contextFromText(fixtureText("quick-ricoh.ppd",
        "*CustomRIUserCode True/Custom: \"\"\n*ParamCustomRIUserCode Code/User Code: 1 passcode 1 8\n", ""));
    // A Xerox whose account option takes no custom value.
    const auto xeroxWithoutAccount = contextFromText(fixtureText("quick-xerox.ppd",
        "*CustomAcctAccountID True/Custom: \"\"\n*ParamCustomAcctAccountID AccountID/Account ID: 1 string 1 12\n", ""));
    // A short alias that keeps the rows of the table below on one line each.
    const std::nullopt_t none = std::nullopt;

    // Each expected text is the describe output: the profile id with its changes, or the
    // unavailable reason, which names the first pair that missed.
    const std::vector<Case> cases = {
        // The model profile comes first; what it lacks falls through to the
        // Ricoh profile.
        { "model profile", ricohModel, "color", none, none, false, "ricoh-m-c251fw: HQColorMode=COLOR" },
        { "model profile bw", ricohModel, "bw", none, none, false, "ricoh-m-c251fw: HQColorMode=BW" },
        { "model duplex", ricohModel, "duplex", none, none, false, "ricoh-m-c251fw: Duplex=DuplexNoTumble" },
        { "model simplex", ricohModel, "simplex", none, none, false, "ricoh-m-c251fw: Duplex=None" },
        { "model letter", ricohModel, "letter", none, none, false, "ricoh-m-c251fw: PageSize=Letter" },
        { "model user code through the Ricoh profile", ricohModel, "usercode", "1234", none, false,
            "ricoh: RIEnableUserCode=True RIUserCode=Custom.1234 (secret)" },
        // The first profile that can do it wins, although generic would too.
        { "ricoh color", ricoh, "color", none, none, false, "ricoh: ColorModel=CMYK" },
        { "ricoh bw", ricoh, "bw", none, none, false, "ricoh: ColorModel=Gray" },
        { "ricoh letter", ricoh, "letter", none, none, false,
            "ricoh: PageSize=Letter RIPaperPolicy=NearestSizeAdjust" },
        { "ricoh user code", ricoh, "usercode", "42", none, false,
            "ricoh: RIEnableUserCode=True RIUserCode=Custom.42 (secret)" },
        { "ricoh user code without a value", ricoh, "usercode", none, none, false,
            "ricoh: RIEnableUserCode=True RIUserCode=Custom. (secret)" },
        { "ricoh user code with an empty second value", ricoh, "usercode", "42", "", false,
            "ricoh: RIEnableUserCode=True RIUserCode=Custom.42 (secret)" },
        { "ricoh user code with a second value", ricoh, "usercode", "42", "7", false,
            "Ricoh takes one value for usercode, not two" },
        { "ricoh clearing", ricoh, "usercode", "42", "7", true, "ricoh: RIEnableUserCode=False RIUserCode=None" },
        { "ricoh user code without custom values", ricohWithoutCustomCode, "usercode", "1234", none, false,
            "Not available for RICOH IM C3000 PS (no RIUserCode=Custom.{value})" },
        { "no -clear mapping", ricoh, "color", none, none, true,
            "Not available for RICOH IM C3000 PS (no driver profile maps color-clear)" },
        // HP: the second alternative when the first keyword is missing.
        { "hp color", hp, "color", none, none, false, "hp: HPColorMode=colorsmart" },
        { "hp bw", hp, "bw", none, none, false, "hp: HPColorMode=grayscale" },
        { "hp duplex through generic", hp, "duplex", none, none, false, "generic: Duplex=DuplexNoTumble" },
        { "hp user code", hp, "usercode", "1", none, false, "HP drivers have no accounting code option" },
        { "canon user code", canon, "usercode", "1", none, false,
            "Canon department IDs are set by the Canon driver, not the PPD" },
        { "canon clearing reads the plain id", canon, "usercode", none, none, true,
            "Canon department IDs are set by the Canon driver, not the PPD" },
        { "canon color", canon, "color", none, none, false, "canon: CNColorMode=color" },
        { "canon letter", canon, "letter", none, none, false, "canon: PageSize=Letter" },
        { "canon duplex falls through to generic and misses", canon, "duplex", none, none, false,
            "Not available for Canon iR-ADV C5535 UFR II (no CNDuplex=DuplexFront)" },
        // Generic: later alternatives.
        { "generic color", generic, "color", none, none, false, "generic: ColorModel=RGB" },
        { "generic bw", generic, "bw", none, none, false, "generic: ColorModel=Gray" },
        { "generic user code", generic, "usercode", "1", none, false,
            "Not available for Generic PostScript Printer (no driver profile maps usercode)" },
        { "default is never mapped", generic, "default", none, none, false,
            "Not available for Generic PostScript Printer (no driver profile maps default)" },
        // Xerox: a relabelled code and a second value.
        { "xerox color", xerox, "color", none, none, false, "xerox: XROutputColor=PrintAsColor" },
        { "xerox user and account", xerox, "usercode", "alice", "42", false,
            "xerox: XRAccountingSystem=XSA AcctUserID=Custom.alice AcctAccountID=Custom.42" },
        { "xerox clearing ignores the second value", xerox, "usercode", "alice", "42", true,
            "xerox: XRAccountingSystem=None AcctUserID=None AcctAccountID=None" },
        { "xerox second value unsupported", xeroxWithoutAccount, "usercode", "alice", "42", false,
            "Not available for Xerox VersaLink C405 PS (no AcctAccountID=Custom.{value2})" },
        { "xerox without second value", xeroxWithoutAccount, "usercode", "alice", none, false,
            "xerox: XRAccountingSystem=XSA AcctUserID=Custom.alice" },
        // No PPD: the IPP job-template defaults decide.
        { "everywhere color", everywhereQueue(), "color", none, none, false,
            "generic: print-color-mode-default=color" },
        { "everywhere bw", everywhereQueue(), "bw", none, none, false, "generic: print-color-mode-default=monochrome" },
        { "everywhere duplex", everywhereQueue(), "duplex", none, none, false,
            "generic: sides-default=two-sided-long-edge" },
        { "everywhere letter", everywhereQueue(), "letter", none, none, false,
            "generic: media-default=na_letter_8.5x11in" },
        { "raw queue: the first miss is named", rawQueue(), "color", none, none, false,
            "Not available for Local Raw Printer (no ColorModel=CMYK)" },
        { "nothing known", DriverContext { std::nullopt, std::nullopt }, "bw", none, none, false,
            "Not available for this driver (no ColorModel=Gray)" },
    };
    // Each case resolves the action through the catalogue with its own value, second value and
    // clearing flag against the built-in profiles.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(
            describe(action(c.action).resolve(c.context, c.value, c.second, c.clearing, DriverProfiles::builtIn())),
            c.expected);
    }
}

TEST(QuickActionResolution, FollowsTheProfileListGiven)
{
    // Custom profiles show the pair rules the built-in document does not use.
    const auto profiles = DriverProfiles::decode(R"({"profiles": [
        {"id": "first", "name": "First", "match": {"manufacturer": "^Generic$"},
         "actions": {"color": [["Duplex=None", "Duplex=Bogus"], ["ColorModel=CMYK"]],
                     "bw": [["no pair here", "=nokey"]],
                     "duplex": [["ignored text", "Duplex={value}-{value}"]],
                     "simplex": []}},
        {"id": "second", "name": "Second", "match": {},
         "actions": {"color": [["ColorModel=Nope"]], "simplex": [["just a note", "Duplex=None"]]},
         "unavailable": {"letter": "Second cannot do paper"}}
    ]})");
    const auto generic = fixture("quick-generic.ppd");
    const std::nullopt_t none = std::nullopt;
    // Every call resolves against the generic fixture with no second value and no clearing.
    const auto resolve = [&](const char* id, std::optional<std::string> value) {
        return describe(action(id).resolve(generic, value, none, false, profiles));
    };
    // The note names the first pair of the alternative with the missing
    // keyword, as written, and is never replaced by a later miss.
    EXPECT_EQ(resolve("color", none), "Not available for Generic PostScript Printer (no Duplex=None)");
    // Texts that are not pairs are skipped; an alternative without pairs wins.
    EXPECT_EQ(resolve("bw", none), "first:");
    // With the value "Duplex", the pair becomes "Duplex=Duplex-Duplex", which the PPD lacks; the
    // reason shows the pair with its placeholders unreplaced.
    EXPECT_EQ(resolve("duplex", "Duplex"), "Not available for Generic PostScript Printer (no Duplex={value}-{value})");
    // An action with no alternatives goes on to the next profile; a text
    // that is no pair is left out of the changes.
    EXPECT_EQ(resolve("simplex", none), "second: Duplex=None");
    // A profile that declares the action unavailable ends the walk.
    EXPECT_EQ(resolve("letter", none), "Second cannot do paper");
    // No matching profile at all.
    EXPECT_EQ(describe(action("color").resolve(generic, none, none, false, {})),
        "Not available for Generic PostScript Printer (no driver profile maps color)");
}

TEST(QuickActionResolution, ReplacesEveryPlaceholder)
{
    // The profile matches any driver; its second input adds the pairs listed under "inputs".
    const auto profiles = DriverProfiles::decode(R"({"profiles": [
        {"id": "p", "name": "P", "match": {},
         "actions": {"usercode": [["RIUserCode=Custom.{value}{value}"]]},
         "inputs": {"usercode": {"second": {"label": "Second", "pairs": ["RIUserCode=Custom.{value2}{value}={value2}"]}}}}
    ]})");
    const auto resolved = std::get<ResolvedQuickAction>(
        action("usercode").resolve(fixture("quick-ricoh.ppd"), "12", "34", false, profiles));
    // With "12" and "34", the action's pair gives "Custom.1212". The input pair replaces each
    // {value2} with 34 but leaves {value} as written, so the second-input pairs substitute only
    // the second value. Both changes are secret because they set the passcode option.
    EXPECT_EQ(describe(resolved.changes),
        (std::vector<std::string> { "RIUserCode=Custom.1212 (secret)", "RIUserCode=Custom.34{value}=34 (secret)" }));
}

TEST(QuickActionResolution, MarksPasscodeAndPasswordOptionsSecret)
{
    const auto ricoh = fixture("quick-ricoh.ppd");
    const auto resolved = std::get<ResolvedQuickAction>(
        action("usercode").resolve(ricoh, "1234", std::nullopt, false, DriverProfiles::builtIn()));
    // The queue name is only text in the displayed command; the secret code after "Custom." is
    // masked one character at a time.
    EXPECT_EQ(OptionApplier::displayCommand("Office", resolved.changes),
        "/usr/sbin/lpadmin -p Office -o RIEnableUserCode=True -o RIUserCode=Custom.\xE2\x80\xA2\xE2\x80\xA2\xE2\x80"
        "\xA2\xE2\x80\xA2");

    // A password parameter is secret too, and so is a passcode option that
    // also offers two plain choices (the options editor shows it as a
    // picker) or one of several parameters; a string parameter is not.
    const auto password = contextFromText(fixtureText("quick-ricoh.ppd", "1 passcode 1 8", "1 password 1 8"));
    const auto text = contextFromText(fixtureText("quick-ricoh.ppd", "1 passcode 1 8", "1 string 1 8"));
    const auto picker = contextFromText(fixtureText("quick-ricoh.ppd", "*RIUserCode None/None: \"\"\n",
        "*RIUserCode None/None: \"\"\n*RIUserCode Guest/Guest: \"\"\n"));
    const auto twoParameters = contextFromText(fixtureText(
        "quick-ricoh.ppd", "1 passcode 1 8", "1 string 1 8\n*ParamCustomRIUserCode Pin/PIN: 2 passcode 4 8"));
    // Resolves the user code "9" against the edited context and collects the secret flag of each
    // change in order.
    const auto secretFlags = [](const DriverContext& context) {
        const auto resolution
            = action("usercode").resolve(context, "9", std::nullopt, false, DriverProfiles::builtIn());
        std::vector<bool> flags;
        for (const auto& change : std::get<ResolvedQuickAction>(resolution).changes)
            flags.push_back(change.isSecret);
        return flags;
    };
    // The first flag belongs to the enable option, which is never secret. The second is secret for
    // a password parameter, for a passcode alongside an extra plain choice, and when any of
    // several parameters is a passcode, but not for a plain string parameter.
    EXPECT_EQ(secretFlags(password), (std::vector<bool> { false, true }));
    EXPECT_EQ(secretFlags(text), (std::vector<bool> { false, false }));
    EXPECT_EQ(secretFlags(picker), (std::vector<bool> { false, true }));
    EXPECT_EQ(secretFlags(twoParameters), (std::vector<bool> { false, true }));
}

TEST(QuickActionAvailability, ProbesWithAZeroCodeAndAlwaysOffersDefault)
{
    const auto ricoh = fixture("quick-ricoh.ppd");
    const auto hp = fixture("quick-hp.ppd");
    // The default action is offered on every context, even one with neither a PPD nor printer
    // attributes.
    for (const auto& context : { ricoh, hp, rawQueue(), DriverContext { std::nullopt, std::nullopt } }) {
        EXPECT_TRUE(action("default").isAvailable(context));
        EXPECT_FALSE(action("default").unavailableReason(context));
    }
    EXPECT_TRUE(action("usercode").isAvailable(ricoh));
    EXPECT_FALSE(action("usercode").unavailableReason(ricoh));
    EXPECT_FALSE(action("usercode").isAvailable(hp));
    EXPECT_EQ(action("usercode").unavailableReason(hp), "HP drivers have no accounting code option");
    // The reason names the first pair that is missing, the same one resolution reports.
    EXPECT_EQ(action("duplex").unavailableReason(rawQueue()),
        "Not available for Local Raw Printer (no Duplex=DuplexNoTumble)");
    // The duplex action is available here only because it falls through to the generic profile,
    // not through a mapping of its own.
    EXPECT_TRUE(action("duplex").isAvailable(hp));
}

TEST(QuickActionTitle, NamesFitToNearestSizeWhereTheDriverSetsIt)
{
    const auto& letter = action("letter");
    // The suffix appears only where the resolved changes set the nearest-size policy; the model
    // fixture's profile maps letter to PageSize alone, so its title stays plain.
    EXPECT_EQ(letter.titleIn(fixture("quick-ricoh.ppd")), "Use Letter Paper, Fit to Nearest Size");
    EXPECT_EQ(letter.titleIn(fixture("quick-ricoh-mc251fw.ppd")), "Use Letter Paper");
    EXPECT_EQ(letter.titleIn(fixture("quick-generic.ppd")), "Use Letter Paper");
    EXPECT_EQ(letter.titleIn(everywhereQueue()), "Use Letter Paper");
    EXPECT_EQ(letter.titleIn(rawQueue()), "Use Letter Paper");
    // With no context at all, titles fall back to the catalogue title.
    EXPECT_EQ(letter.titleIn(std::optional<DriverContext>()), "Use Letter Paper");
    EXPECT_EQ(action("color").titleIn(fixture("quick-ricoh.ppd")), "Always Print in Color");
    EXPECT_EQ(action("usercode").titleIn(std::optional<DriverContext>()), "Set User Code\xE2\x80\xA6");
}

TEST(QuickActionInput, LabelsComeFromTheResolvingProfile)
{
    struct Case {
        const char* name;
        DriverContext context;
        const char* action;
        std::string label;
        std::optional<std::string> secondLabel;
        bool digitsOnly;
        bool hasSpec;
    };
    // Only the first case resolves to a profile that declares an input spec, which supplies both
    // labels and allows text; the others fall back to "User Code", no second label and digits
    // only.
    const std::vector<Case> cases = {
        { "xerox", fixture("quick-xerox.ppd"), "usercode", "User ID", "Account ID (optional)", false, true },
        { "ricoh", fixture("quick-ricoh.ppd"), "usercode", "User Code", std::nullopt, true, false },
        { "no resolution", fixture("quick-generic.ppd"), "usercode", "User Code", std::nullopt, true, false },
        { "no input", fixture("quick-xerox.ppd"), "color", "User Code", std::nullopt, true, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto& quick = action(c.action);
        EXPECT_EQ(quick.inputLabel(c.context), c.label);
        EXPECT_EQ(quick.secondInputLabel(c.context), c.secondLabel);
        EXPECT_EQ(quick.digitsOnly(c.context), c.digitsOnly);
        EXPECT_EQ(quick.inputSpec(c.context).has_value(), c.hasSpec);
    }
}

TEST(QuickActionInput, ReadsTheCurrentCodeFromACustomDefault)
{
    const auto& usercode = action("usercode");
    const auto withCode = contextFromText(
        fixtureText("quick-ricoh.ppd", "*DefaultRIUserCode: None", "*DefaultRIUserCode: Custom.4321"));
    // The code is read from the PPD's custom default, with the "Custom." prefix removed.
    EXPECT_EQ(usercode.currentCode(withCode), "4321");
    EXPECT_FALSE(usercode.currentSecondValue(withCode));
    EXPECT_FALSE(usercode.currentCode(fixture("quick-ricoh.ppd")));
    EXPECT_FALSE(usercode.currentCode(fixture("quick-hp.ppd")));
    // An action without a typed input reports no code, even on a context that has one stored.
    EXPECT_FALSE(action("color").currentCode(withCode));

    const auto xerox = contextFromText(
        fixtureText("quick-xerox.ppd", "*DefaultAcctAccountID: None", "*DefaultAcctAccountID: Custom.77"));
    // The two values are read separately: the user ID's default is still None, while the account
    // ID yields its custom value.
    EXPECT_FALSE(usercode.currentCode(xerox));
    EXPECT_EQ(usercode.currentSecondValue(xerox), "77");
}

TEST(QuickActionInput, ChecksTypedValues)
{
    struct Case {
        const char* name;
        DriverContext context;
        bool second;
        std::string value;
        std::optional<std::string> expected;
    };
    // RIUserCode: digits only, at most 8; AcctUserID and AcctAccountID: text,
    // at most 12.
    const auto ricoh = fixture("quick-ricoh.ppd");
    const auto xerox = fixture("quick-xerox.ppd");
    // Rewrites the upper bound of the passcode parameter so the cases can probe how that bound is
    // parsed.
    const auto maximum = [](const std::string& bound) {
        return contextFromText(fixtureText("quick-ricoh.ppd", "1 passcode 1 8", "1 passcode 1 " + bound));
    };
    // An empty optional means the typed value is accepted.
    const std::optional<std::string> fine;
    const std::string quotes = "No quotes, backslashes or line breaks";
    // Digits must be ASCII: each non-ASCII digit case fails the digit check, and that check runs
    // before the quote check. A bound of "+8" still limits the code to 8, while "8.0" or no bound
    // leaves only the job limit of 40 bytes minus the 7 bytes of "Custom.", which is 33 digits.
    // For text, combined characters count once: "ab" followed by ten e-with-accent clusters is 12
    // characters across 22 code points.
    const std::vector<Case> cases = {
        { "empty", ricoh, false, "", fine },
        { "eight digits", ricoh, false, "12345678", fine },
        { "nine digits", ricoh, false, "123456789", "At most 8 digits" },
        { "letter", ricoh, false, "12a4", "Digits only" },
        { "space", ricoh, false, "12 4", "Digits only" },
        { "fullwidth digit", ricoh, false, "1\xEF\xBC\x92", "Digits only" },
        { "arabic-indic digit", ricoh, false, "\xD9\xA3", "Digits only" },
        { "digit with a combining mark", ricoh, false, "1\xCC\x81", "Digits only" },
        { "digits-only values are not checked for quotes", ricoh, false, "1'", "Digits only" },
        { "maximum +8", maximum("+8"), false, "123456789", "At most 8 digits" },
        { "maximum 8.0 sets no limit", maximum("8.0"), false, "123456789012", fine },
        { "no maximum", contextFromText(fixtureText("quick-ricoh.ppd", "1 passcode 1 8", "1 passcode 1")), false,
            "123456789012", fine },
        // A job gets 40 bytes of "Custom.<code>" from the PPD's default.
        { "no maximum, longest code a job gets whole",
            contextFromText(fixtureText("quick-ricoh.ppd", "1 passcode 1 8", "1 passcode 1")), false,
            std::string(33, '1'), fine },
        { "no maximum, code longer than a job gets",
            contextFromText(fixtureText("quick-ricoh.ppd", "1 passcode 1 8", "1 passcode 1")), false,
            std::string(34, '1'), "At most 33 digits" },
        { "text", xerox, false, "alice-01 B", fine },
        // lpadmin would store a tab or another control character in the PPD
        // as it stands.
        { "tab", xerox, false, "a\tb", "No tabs or other control characters" },
        { "escape", xerox, false, "a\x1B[1m", "No tabs or other control characters" },
        { "delete", xerox, false, "a\x7F", "No tabs or other control characters" },
        { "second value tab", xerox, true, "4\t2", "No tabs or other control characters" },
        { "apostrophe", xerox, false, "o'neil", quotes },
        { "double quote", xerox, false, "a\"b", quotes },
        { "backslash", xerox, false, "a\\b", quotes },
        { "line feed", xerox, false, "a\nb", quotes },
        { "carriage return and line feed", xerox, false, "a\r\nb", quotes },
        { "next line", xerox, false, "a\xC2\x85", quotes },
        { "line separator", xerox, false,
            "a\xE2\x80\xA8"
            "b",
            quotes },
        // lpadmin would write the quote into the PPD all the same.
        { "quote with a combining mark", xerox, false, "a\"\xCC\x81", quotes },
        { "apostrophe with a combining mark", xerox, false, "a'\xCC\x81", quotes },
        { "twelve characters", xerox, false, "abcdefghijkl", fine },
        { "thirteen characters", xerox, false, "abcdefghijklm", "At most 12 characters" },
        { "combined characters count once", xerox, false,
            "ab"
            "e\xCC\x81"
            "e\xCC\x81"
            "e\xCC\x81"
            "e\xCC\x81"
            "e\xCC\x81"
            "e\xCC\x81"
            "e\xCC\x81"
            "e\xCC\x81"
            "e\xCC\x81"
            "e\xCC\x81",
            fine },
        // A job gets 33 bytes of the code.
        { "twelve characters in 36 bytes", xerox, false,
            "\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac", "At most 33 bytes of UTF-8" },
        { "second value", xerox, true, "abcdefghijklm", "At most 12 characters" },
        { "second value quotes", xerox, true, "a'b", quotes },
        { "second value empty", xerox, true, "", fine },
        { "second value on a driver without one", ricoh, true, "abc'", quotes },
    };
    // Chooses between the first and the second validator; the second applies the text quote rules
    // even on a driver that has no second input.
    const auto& usercode = action("usercode");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto message = c.second ? usercode.secondValidationError(c.value, c.context)
                                      : usercode.validationError(c.value, c.context);
        EXPECT_EQ(message, c.expected);
    }
    // An action without a typed input accepts any text in both validators.
    EXPECT_FALSE(action("color").validationError("a'b", xerox));
    EXPECT_FALSE(action("color").secondValidationError("a'b", xerox));
}

TEST(QuickActionUnavailable, ComparesAndHashesByReason)
{
    // Equality and hashing use only the reason, and what() returns that same reason.
    const QuickActionUnavailable a("reason"), b("reason"), c("other");
    EXPECT_EQ(a, b);
    EXPECT_FALSE(a == c);
    EXPECT_EQ(std::hash<QuickActionUnavailable>()(a), std::hash<QuickActionUnavailable>()(b));
    EXPECT_STREQ(a.what(), "reason");
}
