// The PPD parser on small texts: line handling, options, groups, defaults,
// attributes, filter lines and custom parameters.
#include "DudiVed/Drivers/PPD.h"
#include "Support/GeneratedPPDs.h"
#include "Support/HeapUse.h"
#include "Support/PrivateCupsd.h"

#include <gtest/gtest.h>

#include <memory>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

using DudiVed::PPD;

namespace {

// Collects the option keywords in the order options() returns them, so a test can check order,
// duplicates and missing options with one equality.
std::vector<std::string> keywords(const PPD& ppd)
{
    std::vector<std::string> result;
    for (const auto& option : ppd.options())
        result.push_back(option.keyword);
    return result;
}

using Strings = std::vector<std::string>;

} // namespace

// None of these texts has a form the parser reads: an empty text, blank lines, lines that don't
// start with '*', a "*%" comment and a '*' line without a colon. All four collections must stay
// empty.
TEST(PPD, EmptyOrUnrelatedTextGivesAnEmptyModel)
{
    for (const std::string text :
        { "", "\n\n", "hello: world\nPageSize: A4\n", "*%OpenUI *A: PickOne\n", "*NoColon\n" }) {
        const PPD ppd(text);
        EXPECT_TRUE(ppd.options().empty()) << text;
        EXPECT_TRUE(ppd.groups().empty()) << text;
        EXPECT_TRUE(ppd.attributes().empty()) << text;
        EXPECT_TRUE(ppd.filterLines().empty()) << text;
    }
}

// The same six lines are joined with each accepted line break. Duplex must get its text from after
// the slash, both choices in file order, its default from the DefaultDuplex line and the PickOne
// type. NickName must come back without its quotes.
TEST(PPD, OnlyLineFeedsAndCarriageReturnsEndLines)
{
    const std::vector<std::string> lines = {
        "*NickName: \"Test\"",
        "*OpenUI *Duplex/Two-Sided: PickOne",
        "*DefaultDuplex: None",
        "*Duplex None/Off: \"\"",
        "*Duplex DuplexNoTumble/Long Edge: \"\"",
        "*CloseUI: *Duplex",
    };
    for (const std::string separator : { "\n", "\r\n", "\r" }) {
        std::string text;
        for (const auto& line : lines)
            text += line + separator;
        const PPD ppd(text);
        ASSERT_EQ(ppd.options().size(), 1u);
        const auto& duplex = ppd.options()[0];
        EXPECT_EQ(duplex.text, "Two-Sided");
        EXPECT_EQ(duplex.choices, (Strings { "None", "DuplexNoTumble" }));
        EXPECT_EQ(duplex.defaultChoice, "None");
        EXPECT_EQ(duplex.uiType, PPD::UIType::pickOne);
        EXPECT_EQ(ppd.attribute("NickName"), "Test");
    }
    // Other separators stand inside a line, as cupsd reads it: what follows
    // a comment stays in the comment, and an option line swallows the rest.
    for (const std::string separator : { "\v", "\f", "\u0085", "\u2028", "\u2029" }) {
        std::string joined;
        for (const auto& line : lines)
            joined += line + separator;
        // The comment comes first, so with a separator that doesn't break lines, everything up to
        // the "\n" is one comment line. What follows the "\n" reads as a single OpenGroup line, so
        // no option opens and no attribute is stored.
        const PPD hidden(
            "*% comment" + separator + joined + "\n*OpenGroup: G" + separator + "*OpenUI *Other: Boolean\n");
        EXPECT_TRUE(hidden.options().empty());
        EXPECT_TRUE(hidden.attributes().empty());

        // The separator doesn't break the line, so the OpenUI type word is "PickOne" plus the rest
        // of the line. That matches no type, so the option is unknown, and the choice line is
        // never seen on its own.
        const PPD ppd("*OpenUI *Duplex: PickOne" + separator + "*Duplex None: \"\"\n*CloseUI: *Duplex\n");
        ASSERT_EQ(ppd.options().size(), 1u);
        EXPECT_TRUE(ppd.options()[0].choices.empty());
        EXPECT_EQ(ppd.options()[0].uiType, PPD::UIType::unknown);
    }
}

TEST(PPD, LinesReadAlikeWhereverTheirBytesFallInTheText)
{
    // The text is scanned many bytes at a time: the same lines are moved
    // across those steps and end at the end of the text, with or without a
    // last line break.
    for (const std::string separator : { "\n", "\r\n", "\r" }) {
        // shift moves where every later line starts, and length grows the keyword from 2 to 38
        // bytes in steps of 3. Together they place line starts, keywords and the end of the text
        // at many offsets from the scan steps.
        for (std::size_t shift = 0; shift < 34; ++shift) {
            for (std::size_t length = 1; length < 40; length += 3) {
                const std::string name(length, 'k');
                const std::string keyword = "T" + name;
                // Each text has a comment padded by shift dashes, an option with a text and two
                // choices (one with a text and one without), a default that follows the CloseUI,
                // and last a Value attribute that runs to the end of the text.
                std::string text = "*%" + std::string(shift, '-') + separator + "*OpenUI *" + keyword + "/" + name
                    + ": PickOne" + separator + "*" + keyword + " " + name + "/" + name + " text: \"\"" + separator
                    + "*" + keyword + " " + name + "2: \"code\"" + separator + "*CloseUI: *" + keyword + separator
                    + "*Default" + keyword + ": " + name + separator + "*Value: \"" + name + "\"";
                for (const bool lastBreak : { false, true }) {
                    // text is changed in place: the first pass reads it without a final break, and
                    // the second pass appends one separator to the same text.
                    if (lastBreak) text += separator;
                    const PPD ppd(text);
                    SCOPED_TRACE(::testing::Message() << "shift " << shift << ", length " << length << ", separator "
                                                      << separator.size() << ", last break " << lastBreak);
                    ASSERT_EQ(ppd.options().size(), 1u);
                    const auto& option = ppd.options()[0];
                    EXPECT_EQ(option.keyword, keyword);
                    EXPECT_EQ(option.text, name);
                    // The second choice has no slash, so its text falls back to its keyword, for
                    // example "kk2" for both fields when length is 2.
                    EXPECT_EQ(option.choiceList,
                        (std::vector<PPD::Choice> { { name, name + " text" }, { name + "2", name + "2" } }));
                    EXPECT_EQ(option.defaultChoice, name);
                    EXPECT_EQ(ppd.attribute("Value"), name);
                }
            }
        }
    }
}

// A "*%" line is a comment and a line starting with a space is not a '*' line. "*End" has no
// colon, so it neither closes Seen nor becomes an attribute, and choice B still belongs to Seen.
TEST(PPD, CommentsLinesWithoutColonAndIndentedLinesAreIgnored)
{
    const PPD ppd("*%OpenUI *Hidden: PickOne\n"
                  " *OpenUI *Indented: PickOne\n"
                  "*OpenUI *Seen: PickOne\n"
                  "*Seen A: \"\"\n"
                  "*End\n"
                  "*Seen B: \"\"\n"
                  "*%Seen C: \"\"\n"
                  "*CloseUI: *Seen\n");
    EXPECT_EQ(keywords(ppd), (Strings { "Seen" }));
    EXPECT_EQ(ppd.options()[0].choices, (Strings { "A", "B" }));
    EXPECT_FALSE(ppd.attribute("End"));
}

TEST(PPD, TheFirstColonEndsTheKeywordPart)
{
    const PPD ppd("*OpenUI *PageSize: PickOne\n"
                  "*PageSize A4/Size A4: \"<</PageSize[595 842]>>setpagedevice\"\n"
                  "*PageSize Odd/Ratio 1:2: \"\"\n"
                  "*CloseUI: *PageSize\n"
                  "*ShortNickName: \"a: b\"\n");
    const auto& option = ppd.options().at(0);
    EXPECT_EQ(option.choices, (Strings { "A4", "Odd" }));
    // The choice text stops at the first colon, so "Ratio 1:2" gives "Ratio 1". A colon inside a
    // quoted attribute value is kept, as "a: b" shows.
    EXPECT_EQ(option.choiceList[1], (PPD::Choice { "Odd", "Ratio 1" }));
    EXPECT_EQ(ppd.attribute("ShortNickName"), "a: b");
}

TEST(PPD, AContinuedQuotedValueSkipsLinesUpToTheClosingQuote)
{
    // The 300dpi value opens a quote that doesn't close on its line. Every line up to the one
    // holding the closing quote is skipped, so neither the 600dpi choice nor the Hidden group is
    // read, and "*End" after it is ignored as before.
    const PPD ppd("*OpenUI *Resolution: PickOne\n"
                  "*Resolution 300dpi: \"<</HWResolution[300 300]>>\n"
                  "*Resolution 600dpi: fake\n"
                  "*OpenGroup: Hidden\n"
                  "setpagedevice\"\n"
                  "*End\n"
                  "*Resolution 1200dpi: \"one line\"\n"
                  "*Resolution 2400dpi: \"two\" \"quotes\n"
                  "*Resolution 4800dpi: \"\"\n"
                  "*CloseUI: *Resolution\n"
                  "*Product: \"(Open\n"
                  "Ended)\" *CloseGroup: x\n"
                  "*Manufacturer: \"Acme\"\n");
    ASSERT_EQ(ppd.options().size(), 1u);
    // The 2400dpi value closes its first quote on the same line, so the unpaired quote after it
    // doesn't skip the 4800dpi line.
    EXPECT_EQ(ppd.options()[0].choices, (Strings { "300dpi", "1200dpi", "2400dpi", "4800dpi" }));
    EXPECT_EQ(ppd.options()[0].text, "Resolution");
    EXPECT_EQ(ppd.groups(), (Strings { "General" }));
    // Product keeps only the text of its first line. Its continuation line is skipped, and with it
    // the CloseGroup written on that line.
    EXPECT_EQ(ppd.attribute("Product"), "(Open");
    EXPECT_EQ(ppd.attribute("Manufacturer"), "Acme");
}

TEST(PPD, AnOptionLeftOpenIsDroppedWhenTheNextOneOpensAndKeptAtTheEnd)
{
    // First is still open when Second opens, so First is dropped and with it the only use of the
    // Lost group. The CloseUI that names another keyword doesn't close Second. Last is never
    // closed but is kept at the end of the text.
    const PPD ppd("*OpenGroup: Lost/Lost Group\n"
                  "*OpenUI *First: PickOne\n"
                  "*First A: \"\"\n"
                  "*CloseGroup: Lost\n"
                  "*OpenUI *Second: Boolean\n"
                  "*Second True: \"\"\n"
                  "*CloseUI: *SomethingElse\n"
                  "*CloseUI: *Second\n"
                  "*OpenUI *Last: PickMany\n"
                  "*Last X: \"\"\n");
    EXPECT_EQ(keywords(ppd), (Strings { "Second", "Last" }));
    EXPECT_EQ(ppd.groups(), (Strings { "General" }));
    EXPECT_EQ(ppd.options()[0].uiType, PPD::UIType::boolean);
    EXPECT_EQ(ppd.options()[1].uiType, PPD::UIType::pickMany);
    EXPECT_EQ(ppd.options()[1].choices, (Strings { "X" }));
}

// Options are copied, assigned and moved, and the vector is made to reallocate. All of this
// happens before the PPD is destroyed, and choices must still match choiceList afterwards.
TEST(PPD, ChoiceKeywordsAreReadFromTheChoicesOfTheirOwnOption)
{
    std::vector<PPD::Option> kept;
    std::optional<PPD::Option> copy;
    PPD::Option assigned;
    {
        const PPD ppd("*OpenUI *Tray: PickOne\n*Tray Upper/Upper Tray: \"\"\n*Tray Lower: \"\"\n*CloseUI: *Tray\n"
                      "*OpenUI *Duplex: PickOne\n*Duplex None: \"\"\n*CloseUI: *Duplex\n");
        copy = ppd.option("Tray");
        assigned = ppd.options()[1];
        // Moves as the vector grows.
        for (int i = 0; i < 20; ++i)
            kept.push_back(ppd.options()[0]);
    }
    // assigned is moved out and then given a new value, which checks that a moved-from option can
    // be reused.
    kept.insert(kept.begin(), std::move(assigned));
    assigned = *copy;
    const std::vector<std::string> keywords = copy->choices;
    EXPECT_EQ(keywords, (Strings { "Upper", "Lower" }));
    EXPECT_EQ(kept.front().choices, (Strings { "None" }));
    for (const PPD::Option* option : { &*copy, &assigned, &kept.back() }) {
        EXPECT_EQ(option->choices, (Strings { "Upper", "Lower" }));
        ASSERT_EQ(option->choices.size(), option->choiceList.size());
        for (std::size_t i = 0; i < option->choices.size(); ++i)
            EXPECT_EQ(&option->choices[i], &option->choiceList[i].keyword);
        EXPECT_EQ(std::find(option->choices.begin(), option->choices.end(), "Lower") - option->choices.begin(), 1);
    }
}

TEST(PPD, DuplicateOptionsAreKeptAndLookupFindsTheFirst)
{
    // Both Twice options are kept in file order. option() returns the first, keyword lookup is
    // case-sensitive, and findOption gives a null pointer when nothing matches.
    const PPD ppd("*OpenUI *Twice/One: PickOne\n*Twice A: \"\"\n*CloseUI: *Twice\n"
                  "*OpenUI *Twice/Two: PickOne\n*Twice B: \"\"\n*CloseUI: *Twice\n");
    EXPECT_EQ(keywords(ppd), (Strings { "Twice", "Twice" }));
    ASSERT_TRUE(ppd.option("Twice"));
    EXPECT_EQ(ppd.option("Twice")->text, "One");
    EXPECT_FALSE(ppd.option("twice"));
    EXPECT_EQ(ppd.findOption("Missing"), nullptr);
}

TEST(PPD, OptionTextsAndChoiceTexts)
{
    struct Case {
        std::string openLine;
        std::string keyword;
        std::string text;
        PPD::UIType type;
    };
    // Each case shows one rule. Some keywords with no slash get a fixed text (PageSize gives
    // "Media Size"), while StapleLocation falls back to its keyword. Leading stars are skipped. A
    // leading space in the text is kept but a trailing one is trimmed. The type word is
    // case-sensitive, so "pickone" is unknown. The star before the keyword is optional. An empty
    // text after the slash falls back to the keyword.
    const std::vector<Case> cases = {
        { "*OpenUI *PageSize: PickOne", "PageSize", "Media Size", PPD::UIType::pickOne },
        { "*OpenUI *MediaType: PickOne", "MediaType", "Media Type", PPD::UIType::pickOne },
        { "*OpenUI *InputSlot: PickOne", "InputSlot", "Media Source", PPD::UIType::pickOne },
        { "*OpenUI *ColorModel: PickOne", "ColorModel", "Output Mode", PPD::UIType::pickOne },
        { "*OpenUI *Resolution: PickOne", "Resolution", "Resolution", PPD::UIType::pickOne },
        { "*OpenUI *StapleLocation: PickOne", "StapleLocation", "StapleLocation", PPD::UIType::pickOne },
        { "*OpenUI ***Many/ Spaced Text : pickone", "Many", " Spaced Text", PPD::UIType::unknown },
        { "*OpenUI   *Padded/Padded:  Boolean ", "Padded", "Padded", PPD::UIType::boolean },
        { "*OpenUI Bare/Bare: PickMany", "Bare", "Bare", PPD::UIType::pickMany },
        { "*OpenUI *Empty/: PickOne", "Empty", "Empty", PPD::UIType::pickOne },
        { "*JCLOpenUI *JCLTray/Tray: unknown", "JCLTray", "Tray", PPD::UIType::unknown },
    };
    for (const auto& c : cases) {
        const PPD ppd(c.openLine + "\n");
        ASSERT_EQ(ppd.options().size(), 1u) << c.openLine;
        const auto& option = ppd.options()[0];
        EXPECT_EQ(option.keyword, c.keyword) << c.openLine;
        EXPECT_EQ(option.text, c.text) << c.openLine;
        EXPECT_EQ(option.uiType, c.type) << c.openLine;
        EXPECT_EQ(option.isJCL, c.openLine.starts_with("*JCL")) << c.openLine;
        // No group is open in any case, so each option falls under "General".
        EXPECT_EQ(option.group, "General");
    }

    // Choice keywords and texts are trimmed. "Side/" takes its keyword as its text, but "Blank/ "
    // keeps an empty text. The second "Upper" is kept as its own choice.
    const PPD choices("*OpenUI *Tray: PickOne\n"
                      "*Tray  Upper / Upper Tray : \"\"\n"
                      "*Tray Lower: \"\"\n"
                      "*Tray Side/: \"\"\n"
                      "*Tray Blank/ : \"\"\n"
                      "*Tray Upper/Again: \"\"\n"
                      "*CloseUI: *Tray\n");
    const auto& tray = choices.options().at(0);
    EXPECT_EQ(tray.choices, (Strings { "Upper", "Lower", "Side", "Blank", "Upper" }));
    EXPECT_EQ(tray.choiceList,
        (std::vector<PPD::Choice> { { "Upper", "Upper Tray" }, { "Lower", "Lower" }, { "Side", "Side" },
            { "Blank", "" }, { "Upper", "Again" } }));
}

TEST(PPD, GroupsNestAndCloseAndOnlyUsedGroupsAreListed)
{
    // The first CloseGroup has nothing to close and is ignored. A subgroup path joins its parent
    // with " / ", and CloseSubGroup goes back to the parent. The Empty group has no options and is
    // not listed. Each CloseGroup closes one level whatever name it gives, and an extra one is
    // ignored. Reopening Paper adds no second entry, so groups are listed once, in order of first
    // use.
    const PPD ppd("*CloseGroup: Nothing\n"
                  "*OpenGroup: Paper/Paper Handling\n"
                  "*OpenUI *Tray: PickOne\n*CloseUI: *Tray\n"
                  "*OpenSubGroup: Finishing\n"
                  "*OpenUI *Staple: PickOne\n*CloseUI: *Staple\n"
                  "*CloseSubGroup: Finishing\n"
                  "*OpenGroup: Empty\n*CloseGroup: Empty\n"
                  "*OpenUI *Bin: PickOne\n*CloseUI: *Bin\n"
                  "*CloseGroup: Paper\n"
                  "*CloseGroup: Paper\n"
                  "*OpenUI *After: PickOne\n*CloseUI: *After\n"
                  "*OpenGroup: Paper/Paper Handling\n"
                  "*OpenUI *Again: PickOne\n*CloseUI: *Again\n");
    EXPECT_EQ(ppd.groups(), (Strings { "Paper Handling", "Paper Handling / Finishing", "General" }));
    EXPECT_EQ(ppd.option("Staple")->group, "Paper Handling / Finishing");
    EXPECT_EQ(ppd.option("Bin")->group, "Paper Handling");
    EXPECT_EQ(ppd.option("After")->group, "General");
    EXPECT_EQ(ppd.option("Again")->group, "Paper Handling");

    // A group line without a name opens a group of an empty name.
    for (const std::string line : { "*OpenGroup:\n", "*OpenGroup: /\n", "*OpenSubGroup:  \n" }) {
        // Each line opens a group whose name is empty, or only a slash, or only blanks; the option
        // in it lists one empty path.
        const PPD unnamed(line + "*OpenUI *Tray: PickOne\n*CloseUI: *Tray\n");
        EXPECT_EQ(unnamed.groups(), (Strings { "" })) << line;
    }
}

TEST(PPD, DefaultsAttributesAndFilterLines)
{
    // Defaults: for Duplex the last Default line wins, even one after the CloseUI. The quoted
    // default keeps its quotes, and an option with no Default line has none. Default lines are not
    // stored as attributes.
    const PPD ppd("*DefaultDuplex: None\n"
                  "*OpenUI *Duplex: PickOne\n*Duplex None: \"\"\n*CloseUI: *Duplex\n"
                  "*DefaultDuplex: DuplexNoTumble\n"
                  "*DefaultQuoted: \"Value\"\n"
                  "*OpenUI *Quoted: PickOne\n*CloseUI: *Quoted\n"
                  "*OpenUI *NoDefault: PickOne\n*CloseUI: *NoDefault\n"
                  "*Manufacturer: \"First\"\n"
                  "*Manufacturer: \"Second\"\n"
                  "*cupsFilter: \"application/vnd.cups-raster 100 rastertofoo\"\n"
                  "*cupsFilter2: \"application/pdf application/vnd.foo 0 -\"\n"
                  "*cupsFilter: \"\"application/postscript 0 pstofoo\"\"\n"
                  "*cupsFilter Spec: \"ignored\"\n"
                  "*Spec Only: \"ignored\"\n"
                  "*ColorDevice: True\n");
    EXPECT_EQ(ppd.option("Duplex")->defaultChoice, "DuplexNoTumble");
    EXPECT_EQ(ppd.option("Quoted")->defaultChoice, "\"Value\"");
    EXPECT_FALSE(ppd.option("NoDefault")->defaultChoice);
    // The attribute map keeps the first Manufacturer value with its quotes removed. It also keeps
    // the first cupsFilter and cupsFilter2 values and the unquoted True. Lines with an option word
    // before the colon are left out.
    EXPECT_EQ(ppd.attributes(),
        (std::map<std::string, std::string, std::less<>> {
            { "Manufacturer", "First" },
            { "cupsFilter", "application/vnd.cups-raster 100 rastertofoo" },
            { "cupsFilter2", "application/pdf application/vnd.foo 0 -" },
            { "ColorDevice", "True" },
        }));
    // Every cupsFilter and cupsFilter2 line without an option word is kept in file order. The
    // doubled quotes around the third value are all removed.
    EXPECT_EQ(ppd.filterLines(),
        (std::vector<PPD::FilterLine> {
            { "cupsFilter", "application/vnd.cups-raster 100 rastertofoo" },
            { "cupsFilter2", "application/pdf application/vnd.foo 0 -" },
            { "cupsFilter", "application/postscript 0 pstofoo" },
        }));
}

TEST(PPD, EachAttributeIsTheFirstLineOfItsKeywordAndTheyAreInKeywordOrder)
{
    // Keywords that share their first sixteen bytes or more, that begin
    // other keywords, that hold bytes beyond ASCII or a zero byte, and lines
    // of a keyword far apart.
    const std::vector<std::pair<std::string, std::string>> lines = {
        { "StpStpYellowGammaB", "b1" },
        { "Ab", "ab" },
        { "StpStpYellowGammaA", "a1" },
        { "Abc", "abc" },
        { "A", "a" },
        { "Ab", "ab2" },
        { "Qualit\xc3\xa9", "\xc3\xa9" },
        { std::string("Z\0y", 3), "zero" },
        { "StpStpYellowGammaA", "a2" },
        { "Z", "z" },
        { "StpStpYellowGamma", "prefix" },
        { "A", "a2" },
    };
    std::string text;
    std::map<std::string, std::string, std::less<>> expected;
    for (const auto& [keyword, value] : lines) {
        text += "*" + keyword + ": \"" + value + "\"\n";
        // emplace keeps a keyword's first value and ignores later ones, which matches the rule the
        // parser must follow.
        expected.emplace(keyword, value);
    }
    // Each check runs twice: on the text itself and on a file written into a temporary directory
    // and read by PPD::fromFile. Both must give the same map.
    for (const bool fromFile : { false, true }) {
        const TestSupport::TemporaryDirectory directory;
        const PPD ppd = fromFile ? PPD::fromFile(directory.write("a.ppd", text)) : PPD(text);
        EXPECT_EQ(ppd.attributes(), expected) << "from the file: " << fromFile;
        for (const auto& [keyword, value] : expected)
            EXPECT_EQ(ppd.attribute(keyword), value) << keyword;
        // The absent keywords are an empty one, a longer and a shorter neighbour of stored
        // keywords, a keyword that differs after the zero byte, and a case change of "A".
        for (const std::string absent : { "", "Abcd", "StpStpYellowGamm", "StpStpYellowGammaC", "Z\x01", "a" })
            EXPECT_FALSE(ppd.attribute(absent)) << absent;
    }
}

TEST(PPD, AttributeLinesOverAndOverKeepTheirFirstValuesAndLittleMemory)
{
    // Lines of three keywords over and over, and a keyword first seen late,
    // each line with a value of its own.
    std::string text;
    // Lines cycle through K0, K1 and K2, so each keyword repeats 100000 times. Late appears at i =
    // 100000 and again at i = 200000, and each line carries its own index as its value.
    for (int i = 0; i < 300000; ++i) {
        text += "*K" + std::to_string(i % 3) + ": " + std::to_string(i) + "\n";
        if (i == 100000 || i == 200000) text += "*Late: " + std::to_string(i) + "\n";
    }
    const TestSupport::TemporaryDirectory directory;
    const std::string path = directory.write("repeated.ppd", text);
    for (const bool fromFile : { false, true }) {
        const TestSupport::HeapPeak peak;
        const PPD ppd = fromFile ? PPD::fromFile(path) : PPD(text);
        // Peak heap growth must stay under a quarter of the text size. This holds only if repeated
        // lines are not all stored; in the fromFile pass the reading of the file counts as well.
        EXPECT_LT(peak.aboveStart(), text.size() / 4) << "from the file: " << fromFile;
        EXPECT_EQ(ppd.attributes(),
            (std::map<std::string, std::string, std::less<>> {
                { "K0", "0" }, { "K1", "1" }, { "K2", "2" }, { "Late", "100000" } }))
            << "from the file: " << fromFile;
    }
}

TEST(PPD, TheLastDefaultLineOfEachOfHundredsOfOptionsIsItsDefault)
{
    // A default before its option, two within it and one long after it.
    std::string text;
    // Every option first gets an "Early" default before it opens. Inside it there are "First" and
    // then "Second", and every third option gets a "Late" line after all options close.
    for (int i = 0; i < 300; ++i)
        text += "*DefaultOption" + std::to_string(i) + ": Early\n";
    for (int i = 0; i < 300; ++i) {
        const std::string keyword = "Option" + std::to_string(i);
        text += "*OpenUI *" + keyword + ": PickOne\n*Default" + keyword + ": First\n*Default" + keyword
            + ": Second\n*CloseUI: *" + keyword + "\n";
    }
    for (int i = 0; i < 300; i += 3)
        text += "*DefaultOption" + std::to_string(i) + ": Late\n";
    const TestSupport::TemporaryDirectory directory;
    for (const bool fromFile : { false, true }) {
        const PPD ppd = fromFile ? PPD::fromFile(directory.write("defaults.ppd", text)) : PPD(text);
        ASSERT_EQ(ppd.options().size(), 300u);
        for (int i = 0; i < 300; ++i)
            EXPECT_EQ(ppd.options()[i].defaultChoice, i % 3 == 0 ? "Late" : "Second") << i << " " << fromFile;
    }
}

TEST(PPD, PaperDimensionAndImageableAreaLinesAreKeptInFileOrder)
{
    // The lines show each rule. Text after a slash is dropped and the keyword is trimmed. Doubled
    // quotes are stripped. A line without a keyword before the colon is skipped. A repeated A4 is
    // kept as its own entry.
    const std::string text = "*PaperDimension A4/A4 210 x 297 mm: \"595 842\"\n"
                             "*ImageableArea A4/A4: \"18 36 577 806\"\n"
                             "*PaperDimension w288h512: \"288 512\"\n"
                             "*PaperDimension A4: \"\"595.3 841.9\"\"\n"
                             "*PaperDimension: \"no size\"\n"
                             "*ImageableArea  Letter : \"18.00 36.00 594.00 756.00\"\n";
    const std::vector<PPD::PaperLine> dimensions { { "A4", "595 842" }, { "w288h512", "288 512" },
        { "A4", "595.3 841.9" } };
    const std::vector<PPD::PaperLine> areas { { "A4", "18 36 577 806" }, { "Letter", "18.00 36.00 594.00 756.00" } };
    const TestSupport::TemporaryDirectory directory;
    for (const bool fromFile : { false, true }) {
        const PPD ppd = fromFile ? PPD::fromFile(directory.write("paper.ppd", text)) : PPD(text);
        EXPECT_EQ(ppd.paperDimensions(), dimensions) << "from the file: " << fromFile;
        EXPECT_EQ(ppd.imageableAreas(), areas) << "from the file: " << fromFile;
        // A copy reads its own.
        auto original = std::make_unique<PPD>(ppd);
        const PPD copy = *original;
        original.reset();
        EXPECT_EQ(copy.paperDimensions(), dimensions);
    }
}

TEST(PPD, ConstraintsAreReadAsLibcupsReadsThem)
{
    // Each line gives two option and choice pairs, and a word without a star is the choice of the
    // option before it. Tabs and several spaces separate words. NonUIConstraints lines count too.
    // The lines with a single option, with no stars, with "None Option1" where a second star is
    // missing, and with an option word before the colon are all skipped.
    const PPD ppd("*UIConstraints: *Duplex *Option1 False\n"
                  "*UIConstraints:\t*Option1\tFalse  *Duplex\n"
                  "*NonUIConstraints: *PageSize A3 *InputSlot Envelope\n"
                  "*UIConstraints: *Duplex\n"
                  "*UIConstraints: Duplex Option1\n"
                  "*UIConstraints: *Duplex None Option1\n"
                  "*UIConstraints Spec: *A *B\n");
    EXPECT_EQ(ppd.constraints(),
        (std::vector<PPD::Constraint> {
            { "Duplex", "", "Option1", "False" },
            { "Option1", "False", "Duplex", "" },
            { "PageSize", "A3", "InputSlot", "Envelope" },
        }));
}

TEST(PPD, ConstraintsLiveAsLongAsACopyOfTheirPPD)
{
    // Words longer than a short string holds, from a text that is gone
    // before the constraints are read.
    auto text = std::make_unique<std::string>("*UIConstraints: *OutputBinWithALongName Tray1Upper *DuplexLongName\n");
    const auto copiedText = std::make_unique<std::string>(*text);
    auto original = std::make_unique<PPD>(*text);
    text.reset();
    const PPD copied = *original;
    PPD moved = std::move(*original);
    original.reset();
    const std::vector<PPD::Constraint> expected { { "OutputBinWithALongName", "Tray1Upper", "DuplexLongName", "" } };
    EXPECT_EQ(copied.constraints(), expected);
    EXPECT_EQ(moved.constraints(), expected);
    // Assigning an empty PPD to the moved one must not disturb the copy.
    moved = PPD();
    EXPECT_EQ(copied.constraints(), expected);

    // A text handed over stays with the PPD and its copies.
    auto kept = std::make_unique<PPD>(std::string(*copiedText));
    const PPD keptCopy = *kept;
    kept.reset();
    EXPECT_EQ(keptCopy.constraints(), expected);
    EXPECT_EQ(keptCopy.constraints()[0].choice2, "");
}

TEST(PPD, InstallableOptionsAreThoseOfTheTopLevelGroupNamedInstallableOptions)
{
    // Each use replaces every "%1" with the keyword, giving one Boolean option with one choice.
    const std::string option = "*OpenUI *%1/%1: Boolean\n*%1 False: \"\"\n*CloseUI: *%1\n";
    const auto opening = [&](const std::string& keyword) {
        std::string text = option;
        for (std::size_t at; (at = text.find("%1")) != std::string::npos;)
            text.replace(at, 2, keyword);
        return text;
    };
    // Outside lies before any group and Nested lies in a subgroup. Translated is in a group whose
    // name differs only in case. Lookalike is in a group whose text, not its name, reads
    // Installable Options.
    const PPD ppd(opening("Outside") + "*OpenGroup: InstallableOptions\n" + opening("Plain")
        + "*OpenSubGroup: Trays/Trays\n" + opening("Nested") + "*CloseSubGroup: Trays\n"
        + "*CloseGroup: InstallableOptions\n" + "*OpenGroup: installableoptions/Optionen\n" + opening("Translated")
        + "*CloseGroup: installableoptions\n" + "*OpenGroup: Extras/Installable Options\n" + opening("Lookalike")
        + "*CloseGroup: Extras\n");
    std::vector<std::string> installable;
    for (const auto& o : ppd.options()) {
        if (o.isInstallable) installable.push_back(o.keyword);
    }
    // The result shows the check uses the top-level group name, ignores case, and excludes
    // subgroups and group texts.
    EXPECT_EQ(installable, (Strings { "Plain", "Translated" }));
}

TEST(PPD, PageRegionIsNeverAnOption)
{
    // The PageRegion option is dropped, so Hidden has no options and is not listed.
    // DefaultPageRegion changes nothing.
    const PPD ppd("*OpenGroup: Hidden\n"
                  "*OpenUI *PageRegion: PickOne\n*PageRegion A4: \"\"\n*CloseUI: *PageRegion\n"
                  "*CloseGroup: Hidden\n"
                  "*OpenUI *PageSize: PickOne\n*PageSize A4: \"\"\n*CloseUI: *PageSize\n"
                  "*DefaultPageRegion: A4\n");
    EXPECT_EQ(keywords(ppd), (Strings { "PageSize" }));
    EXPECT_EQ(ppd.groups(), (Strings { "General" }));
}

TEST(PPD, CustomOptionsAndTheirParameters)
{
    // A Custom line, even one after the CloseUI, marks the option of the same keyword. Each
    // ParamCustom line adds a parameter, and its text comes from after the slash.
    const PPD ppd("*OpenUI *PageSize: PickOne\n*PageSize A4: \"\"\n*CloseUI: *PageSize\n"
                  "*CustomPageSize True: \"pop pop\"\n"
                  "*ParamCustomPageSize Height: 2 points 0 1000\n"
                  "*ParamCustomPageSize Width/Breite: 1 points 0 800\n"
                  "*ParamCustomPageSize Orientation: 5 int 0 3 extra words\n"
                  "*OpenUI *Code/User Code: PickOne\n*Code None: \"\"\n*CloseUI: *Code\n"
                  "*CustomCode True/Custom: \"\"\n"
                  "*ParamCustomCode Number/Code Number: 1 int 0 99999\n"
                  "*OpenUI *Account: PickOne\n*CloseUI: *Account\n"
                  "*CustomAccount True: \"\"\n"
                  "*ParamCustomAccount B: 2 string\n"
                  "*ParamCustomAccount A: 1 passcode 4 8\n"
                  "*ParamCustomAccount C: 1 real\n"
                  "*ParamCustomAccount Bad: x string\n"
                  "*ParamCustomAccount Single: 3\n"
                  "*ParamCustomAccount Huge: 9223372036854775808 int\n"
                  "*ParamCustomAccount: 4 string\n"
                  "*OpenUI *NoParams: PickOne\n*CloseUI: *NoParams\n"
                  "*CustomNoParams True: \"\"\n"
                  "*OpenUI *NotCustom: PickOne\n*CloseUI: *NotCustom\n"
                  "*CustomNotCustom False: \"\"\n"
                  "*ParamCustomNotCustom Value: 1 int\n"
                  "*CustomNowhere True: \"\"\n");

    const auto pageSize = ppd.option("PageSize");
    EXPECT_EQ(pageSize->customChoice, "Custom.WIDTHxHEIGHT");
    // Parameters are sorted by their order number, Width (1) before Height (2). Words after the
    // minimum and maximum, as on Orientation, are ignored.
    EXPECT_EQ(pageSize->customParameters,
        (std::vector<PPD::CustomParameter> {
            { "Width", "Breite", 1, "points", "0", "800" },
            { "Height", "Height", 2, "points", "0", "1000" },
            { "Orientation", "Orientation", 5, "int", "0", "3" },
        }));

    const auto code = ppd.option("Code");
    EXPECT_EQ(code->customChoice, "Custom.INTEGER");
    ASSERT_EQ(code->customParameters.size(), 1u);
    EXPECT_EQ(code->customParameters[0].text, "Code Number");

    const auto account = ppd.option("Account");
    // With several parameters the custom choice lists NAME=TYPE in parameter order. A missing
    // minimum and maximum are empty. Parameters are dropped for a non-numeric order, a missing
    // type, an order beyond 64 bits or a missing name.
    EXPECT_EQ(account->customChoice, "{A=PASSCODE C=REAL B=STRING}");
    EXPECT_EQ(account->customParameters,
        (std::vector<PPD::CustomParameter> {
            { "A", "A", 1, "passcode", "4", "8" },
            { "C", "C", 1, "real", "", "" },
            { "B", "B", 2, "string", "", "" },
        }));

    // A Custom line without parameters gives no custom choice, and a "False" Custom line doesn't
    // mark the option. CustomNowhere has no option to attach to.
    EXPECT_TRUE(ppd.option("NoParams")->customParameters.empty());
    EXPECT_FALSE(ppd.option("NoParams")->customChoice);
    EXPECT_TRUE(ppd.option("NotCustom")->customParameters.empty());
    EXPECT_FALSE(ppd.option("NotCustom")->customChoice);
}

// Every option with the keyword gets the parameters, sorted stably, from a
// few of them to many.
TEST(PPD, OptionsSharingAKeywordShareItsSortedParameters)
{
    // order is (count - i) / 2, which falls as i grows and repeats pairs. For count 3 the orders
    // are 1, 1, 0, so the stable sort gives P2, P0, P1.
    for (const int count : { 3, 40 }) {
        std::string text = "*OpenUI *Tray: PickOne\n*CloseUI: *Tray\n*CustomTray True: \"\"\n";
        std::vector<PPD::CustomParameter> expected;
        for (int i = 0; i < count; ++i) {
            const std::string name = "P" + std::to_string(i);
            const int order = (count - i) / 2;
            text += "*ParamCustomTray " + name + ": " + std::to_string(order) + " int\n";
            expected.push_back({ name, name, order, "int", "", "" });
        }
        // A second Tray option opens after the parameters, and it must receive the same sorted
        // list as the first.
        text += "*OpenUI *Tray: PickOne\n*CloseUI: *Tray\n";
        std::stable_sort(
            expected.begin(), expected.end(), [](const auto& a, const auto& b) { return a.order < b.order; });

        const PPD ppd(text);
        ASSERT_EQ(ppd.options().size(), 2u);
        EXPECT_EQ(ppd.options()[0].customParameters, expected) << count;
        EXPECT_EQ(ppd.options()[1].customParameters, expected) << count;
    }
}

TEST(PPD, CustomParameterOrderMustBeADecimal64BitInteger)
{
    struct Case {
        std::string words;
        std::optional<std::int64_t> order;
    };
    // A leading plus sign and leading zeros are accepted, and the full signed 64-bit range is
    // accepted. One past either end is rejected. A lone sign, a fraction, hex and a non-ASCII
    // character are rejected, and so is a line with no type word.
    const std::vector<Case> cases = {
        { "+7 int", 7 },
        { "-3 int", -3 },
        { "007 int", 7 },
        { "9223372036854775807 int", INT64_MAX },
        { "-9223372036854775808 int", INT64_MIN },
        { "9223372036854775808 int", std::nullopt },
        { "-9223372036854775809 int", std::nullopt },
        { "+ int", std::nullopt },
        { "1.5 int", std::nullopt },
        { "0x10 int", std::nullopt },
        { "\u0661 int", std::nullopt },
        { "1", std::nullopt },
    };
    for (const auto& c : cases) {
        // Opt is never closed, so it is the only option, kept at the end of the text.
        const PPD ppd("*OpenUI *Opt: PickOne\n*CustomOpt True: \"\"\n*ParamCustomOpt P: " + c.words + "\n");
        const auto& parameters = ppd.options().at(0).customParameters;
        if (c.order) {
            ASSERT_EQ(parameters.size(), 1u) << c.words;
            EXPECT_EQ(parameters[0].order, *c.order) << c.words;
        } else {
            EXPECT_TRUE(parameters.empty()) << c.words;
        }
    }
}

TEST(PPD, ACustomTrueLineInsideTheOptionOfTheWholeKeywordIsAChoice)
{
    // cups-filters' text-only driver has Boolean options named
    // Custom1Available; their "True" choice must stay a choice.
    const PPD ppd("*OpenUI *Mode: PickOne\n*CloseUI: *Mode\n"
                  "*OpenUI *CustomMode: Boolean\n"
                  "*DefaultCustomMode: False\n"
                  "*CustomMode False/No: \"\"\n"
                  "*CustomMode True/Yes: \"\"\n"
                  "*CloseUI: *CustomMode\n"
                  "*ParamCustomMode Speed: 1 int 1 9\n"
                  "*OpenUI *Tray: PickOne\n"
                  "*CustomMode True: \"\"\n"
                  "*Tray A: \"\"\n"
                  "*CloseUI: *Tray\n");
    EXPECT_EQ(ppd.option("CustomMode")->choices, (Strings { "False", "True" }));
    EXPECT_EQ(ppd.option("CustomMode")->choiceList.at(1), PPD::Choice("True", "Yes"));
    EXPECT_FALSE(ppd.option("CustomMode")->customChoice);
    // Inside any other option the line still marks "Mode" as custom.
    EXPECT_EQ(ppd.option("Mode")->customChoice, "Custom.INTEGER");
    // Inside Tray, the CustomMode True line is not taken as a Tray choice.
    EXPECT_EQ(ppd.option("Tray")->choices, (Strings { "A" }));
}

TEST(PPD, JCLOptionsAreMarked)
{
    // JCLOpenUI and JCLCloseUI bound the option. The JCL default and the custom passcode parameter
    // apply as they do for other options.
    const PPD ppd("*JCLOpenUI *JCLPasscode/Passcode: PickOne\n"
                  "*DefaultJCLPasscode: None\n"
                  "*JCLPasscode None/No Code: \"\"\n"
                  "*JCLCloseUI: *JCLPasscode\n"
                  "*CustomJCLPasscode True: \"@PJL SET PASSCODE=^1\"\n"
                  "*ParamCustomJCLPasscode Code: 1 passcode 4 4\n");
    const auto option = ppd.option("JCLPasscode");
    ASSERT_TRUE(option);
    EXPECT_TRUE(option->isJCL);
    EXPECT_EQ(option->defaultChoice, "None");
    EXPECT_EQ(option->customChoice, "Custom.PASSCODE");
}

TEST(PPD, LinesWithoutAKeywordAreIgnored)
{
    // None of these lines has a keyword, or an option keyword after OpenUI, so none opens an
    // option or stores an attribute. Kept stays open and still collects choice A.
    const PPD ppd("*OpenUI *Kept: PickOne\n"
                  "*: nothing\n"
                  "*   : spaces\n"
                  "*OpenUI: no spec\n"
                  "*OpenUI  : spaces only\n"
                  "*OpenUI ***: stars only\n"
                  "*OpenUI *///: slashes only\n"
                  "*Kept A: \"\"\n"
                  "*CloseUI: *Kept\n");
    EXPECT_EQ(keywords(ppd), (Strings { "Kept" }));
    EXPECT_EQ(ppd.options()[0].choices, (Strings { "A" }));
    EXPECT_TRUE(ppd.attributes().empty());
}

TEST(PPD, BlanksEndKeywordsAsSpacesDo)
{
    // Tabs, vertical tabs and form feeds end a main keyword and an option
    // keyword as a space does. A keyword followed by more than blanks before
    // its "/" gives libcups nothing to read, so that line is not used.
    const PPD ppd("*OpenUI\t*Duplex/2-Sided: PickOne\n"
                  "*Duplex\tNone/Off: \"\"\n"
                  "*Duplex\v DuplexNoTumble \t/Long Edge: \"\"\n"
                  "*Duplex Duplex Tumble/Short Edge: \"\"\n"
                  "*CloseUI:\t*Duplex\n"
                  "*OpenUI *Media Type/Ignored: PickOne\n"
                  "*Media Plain: \"\"\n"
                  "*OpenUI *Tray\f/Tray: PickOne\n"
                  "*Tray Upper: \"\"\n"
                  "*CloseUI: *Tray\n"
                  "*CustomTray\tTrue/Custom: \"\"\n"
                  "*ParamCustomTray\tSlot/Slot: 1\tint\t1\t9\n"
                  "*ParamCustomTray Other Slot/Ignored: 2 int 1 9\n"
                  "*Nick\tName: \"with a spec\"\n");
    // "Duplex Tumble" and the OpenUI line for "Media Type" have more than blanks before the slash,
    // so both are skipped and Plain is no choice. A form feed before the slash still leaves
    // "Tray".
    EXPECT_EQ(keywords(ppd), (Strings { "Duplex", "Tray" }));
    EXPECT_EQ(ppd.options()[0].choiceList,
        (std::vector<PPD::Choice> { { "None", "Off" }, { "DuplexNoTumble", "Long Edge" } }));
    const auto tray = ppd.option("Tray");
    EXPECT_EQ(tray->text, "Tray");
    EXPECT_EQ(tray->choices, (Strings { "Upper" }));
    EXPECT_EQ(tray->customParameters, (std::vector<PPD::CustomParameter> { { "Slot", "Slot", 1, "int", "1", "9" } }));
    // The tab ends the main keyword at "Nick", so the line has an option word and stores no
    // attribute under either name.
    EXPECT_FALSE(ppd.attribute("Nick"));
    EXPECT_FALSE(ppd.attribute("Nick\tName"));
}

TEST(PPD, ValuesAreTrimmedOfTabsAndUnicodeSpacesButNotOtherCharacters)
{
    // Tabs and Unicode space characters around a value are trimmed, but a zero-width character is
    // kept. The group's name and text are trimmed too, and the group is listed by its text. X is
    // never closed and still counts as a use.
    const PPD ppd("*A:\t \u00a0\u3000value\u2003\t\n"
                  "*B: \u200bzero width\u200b\n"
                  "*OpenGroup: \u00a0Name\u00a0/\u2002Translated\u2002\n"
                  "*OpenUI *X: PickOne\n");
    EXPECT_EQ(ppd.attribute("A"), "value");
    EXPECT_EQ(ppd.attribute("B"), "\u200bzero width\u200b");
    EXPECT_EQ(ppd.groups(), (Strings { "Translated" }));
}

TEST(PPD, UITypeRawValues)
{
    // rawValue and uiType must round-trip for all four types, unknown included. The parsing is
    // case-sensitive and rejects an empty word.
    for (const auto type : { PPD::UIType::pickOne, PPD::UIType::pickMany, PPD::UIType::boolean, PPD::UIType::unknown })
        EXPECT_EQ(PPD::uiType(PPD::rawValue(type)), type);
    EXPECT_EQ(PPD::rawValue(PPD::UIType::pickOne), "PickOne");
    EXPECT_FALSE(PPD::uiType("boolean"));
    EXPECT_FALSE(PPD::uiType(""));
}

TEST(PPD, ChoicesAndParametersHashByValue)
{
    // Hashes depend on field values and their order. Changing only the order number makes two
    // parameters unequal.
    const std::hash<PPD::Choice> choiceHash;
    EXPECT_EQ(choiceHash({ "A", "B" }), choiceHash({ "A", "B" }));
    EXPECT_NE(choiceHash({ "A", "B" }), choiceHash({ "B", "A" }));
    const std::hash<PPD::CustomParameter> parameterHash;
    const PPD::CustomParameter a { "N", "T", 1, "int", "0", "9" };
    PPD::CustomParameter b = a;
    EXPECT_EQ(parameterHash(a), parameterHash(b));
    b.order = 2;
    EXPECT_NE(a, b);
}

TEST(PPD, LooksLikeFile)
{
    // A name looks like a file if it contains a slash or ends in ".ppd" or ".gz" in any case.
    // Names without the dot, with other endings or empty do not.
    const std::vector<std::pair<std::string, bool>> cases = {
        { "Office", false },
        { "office.ppd", true },
        { "Office.PPD", true },
        { "driver.ppd.gz", true },
        { "archive.GZ", true },
        { "a/b", true },
        { "/", true },
        { "ppd", false },
        { "Office.ppdx", false },
        { "", false },
        { "Office_gz", false },
        { "x.Ppd.Gz", true },
    };
    for (const auto& [argument, expected] : cases)
        EXPECT_EQ(PPD::looksLikeFile(argument), expected) << argument;
}

TEST(PPD, DeepGroupsWithManyOptionsCostMemoryInProportionToTheFile)
{
    for (const std::string separator : { "\v", "\n" }) {
        // The vertical-tab text has no real line breaks, yet the NickName must still be found.
        // Both forms must use less than eight times the text size in new allocations.
        const std::string text = TestSupport::deepGroupsAndManyOptions(2000, 40000, separator);
        const std::size_t before = TestSupport::allocatedBytes();
        const PPD ppd(text);
        const std::size_t used = TestSupport::allocatedBytes() - before;
        EXPECT_LT(used, 8 * text.size()) << "text of " << text.size() << " bytes";
        EXPECT_EQ(ppd.attribute("NickName"), "Deep");
        if (separator != "\n") {
            EXPECT_TRUE(ppd.options().empty());
            continue;
        }
        ASSERT_EQ(ppd.options().size(), 40000u);
        ASSERT_EQ(ppd.groups().size(), 1u);
        // The path names the outer groups and stops growing at the limit.
        const std::string& path = ppd.groups().front();
        EXPECT_TRUE(path.starts_with("Nested group 0 / Nested group 1 / Nested group 2")) << path;
        EXPECT_LE(path.size(), PPD::maximumGroupPath);
        EXPECT_EQ(ppd.options().back().group, path);
        // All options share one group path text rather than each holding its own copy.
        EXPECT_TRUE(ppd.options().front().group.sharesTextWith(ppd.options().back().group));
    }
}

TEST(PPD, GroupPathsStopGrowingAtTheLimitAndUnwindAsTheyClose)
{
    // The name is half the path limit. "A / " plus the name fits, but adding " / " and the name
    // again passes the limit, so the third group is not added to the path.
    const std::string name(PPD::maximumGroupPath / 2, 'g');
    const PPD ppd("*OpenGroup: A\n*OpenGroup: " + name + "\n*OpenGroup: " + name + "\n*OpenUI *Deep: Boolean\n"
        + "*CloseUI: *Deep\n*CloseGroup: x\n*OpenUI *Middle: Boolean\n*CloseUI: *Middle\n*CloseGroup: x\n"
        + "*OpenUI *Outer: Boolean\n*CloseUI: *Outer\n");
    EXPECT_EQ(ppd.option("Deep")->group, "A / " + name);
    // The first CloseGroup closes the group that was never added, so Middle keeps "A / name" and
    // only the second CloseGroup returns to "A".
    EXPECT_EQ(ppd.option("Middle")->group, "A / " + name);
    EXPECT_EQ(ppd.option("Outer")->group, "A");
    EXPECT_EQ(ppd.groups(), (Strings { "A / " + name, "A" }));
}
