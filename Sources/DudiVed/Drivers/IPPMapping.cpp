/*
 * Maps between IPP job attribute values and a PPD's option choices, following how cupsd and
 * libcups relate them. IPPMappingTables is built from one PPD: its page sizes with IPP media names
 * and margins, input slots, media types, output bins, the duplex choice for each "sides" value,
 * and finishing numbers with their settings. IPPMapping obtains those tables through
 * ppd.ippMapping_, handing it a builder, and keeps a reference to the PPD. choiceFor turns an IPP
 * value into the choice it marks. ippValueFor goes the other way and keeps only values that
 * choiceFor leads back to the same choice. governedOption decides which option each IPP name sets.
 */
#include "DudiVed/Drivers/IPPMapping.h"

#include "DudiVed/Base/ASCII.h"
#include "DudiVed/Base/NumberText.h"
#include "DudiVed/Drivers/MediaSizes.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>

namespace DudiVed {

namespace {

    using Named = std::pair<std::string, std::string>;

    // libcups keeps at most this many bytes of a size name as an IPP keyword,
    // and of a choice keyword.
    constexpr std::size_t sizeNameBytes = 40;
    constexpr std::size_t keywordBytes = 72;
    // A page is a known size when within 5 points of it, as Adobe matches
    // sizes; sizes this near count as one.
    constexpr int sameSize = 176;
    // A 5 × 7 inch photo page in the same units; photoSlotFor sends sizes no larger than this to
    // the photo slot.
    constexpr int photoWidth = 5 * 2540;
    constexpr int photoLength = 7 * 2540;
    // The values of "sides", each with the duplex choices that give it.
    constexpr std::array<std::string_view, 3> sidesValues
        = { "one-sided", "two-sided-long-edge", "two-sided-short-edge" };

    bool same(std::string_view a, std::string_view b) { return ASCII::equalIgnoringCase(a, b); }
    bool startsWith(std::string_view text, std::string_view prefix)
    {
        return ASCII::startsWithIgnoringCase(text, prefix);
    }

    // The name cupsd gives an input slot: a standard one for the usual
    // choices, else the choice as an IPP keyword.
    std::string sourceName(std::string_view choice)
    {
        // Prefix tests are case-insensitive, so "AutoSelect" gives "auto" and "UpperTray" gives
        // "top". A choice matching none of the names, such as "Tray1", goes through
        // MediaSizes::ippKeyword, limited to keywordBytes.
        if (startsWith(choice, "Auto") || same(choice, "Default")) return "auto";
        if (same(choice, "Cassette")) return "main";
        if (same(choice, "PhotoTray")) return "photo";
        if (same(choice, "CDTray")) return "disc";
        if (startsWith(choice, "Multipurpose") || same(choice, "MP") || same(choice, "MPTray")) return "by-pass-tray";
        if (same(choice, "LargeCapacity")) return "large-capacity";
        if (startsWith(choice, "Lower")) return "bottom";
        if (startsWith(choice, "Middle")) return "middle";
        if (startsWith(choice, "Upper")) return "top";
        if (startsWith(choice, "Side")) return "side";
        if (same(choice, "Roll")) return "main-roll";
        return MediaSizes::ippKeyword(choice, "_", keywordBytes);
    }

    // The name cupsd gives a media type, likewise.
    std::string typeName(std::string_view choice)
    {
        // "Envelope" and "Env10" both give "envelope", and "GlossyPaper" gives
        // "photographic-glossy". "HighGloss" does not start with "Gloss", so its own exact test is
        // still reached.
        if (startsWith(choice, "Auto") || same(choice, "Any") || same(choice, "Default")) return "auto";
        if (startsWith(choice, "Card")) return "cardstock";
        if (startsWith(choice, "Env")) return "envelope";
        if (startsWith(choice, "Gloss")) return "photographic-glossy";
        if (same(choice, "HighGloss")) return "photographic-high-gloss";
        if (same(choice, "Matte")) return "photographic-matte";
        if (startsWith(choice, "Plain")) return "stationery";
        if (startsWith(choice, "Coated")) return "stationery-coated";
        if (same(choice, "Inkjet")) return "stationery-inkjet";
        if (same(choice, "Letterhead")) return "stationery-letterhead";
        if (startsWith(choice, "Preprint")) return "stationery-preprinted";
        if (same(choice, "Recycled")) return "stationery-recycled";
        if (startsWith(choice, "Transparen")) return "transparency";
        return MediaSizes::ippKeyword(choice, "_", keywordBytes);
    }

    // The finishings cupsd maps onto standard PPD choices when a PPD has no
    // cupsIPPFinishings lines: option, choice, finishings number.
    struct StandardFinishing {
        std::string_view option;
        std::string_view choice;
        std::string_view number;
    };
    // Numbers are kept as text, as finishingChoices compares them. Some numbers appear twice
    // ("20", "96"); finishingNumbers lists each once, and finishingChoices returns the first
    // entry's settings.
    constexpr std::array standardFinishings = std::to_array<StandardFinishing>({
        { "StapleLocation", "SinglePortrait", "20" },
        { "StapleLocation", "UpperLeft", "20" },
        { "StapleLocation", "UpperRight", "22" },
        { "StapleLocation", "SingleLandscape", "21" },
        { "StapleLocation", "DualLandscape", "28" },
        { "RIPunch", "Left2", "74" },
        { "RIPunch", "Left3", "78" },
        { "RIPunch", "Left4", "82" },
        { "RIPunch", "Right2", "76" },
        { "RIPunch", "Right3", "80" },
        { "RIPunch", "Right4", "84" },
        { "RIPunch", "Upper2", "75" },
        { "RIPunch", "Upper3", "79" },
        { "RIPunch", "Upper4", "83" },
        { "BindEdge", "Left", "50" },
        { "BindEdge", "Right", "52" },
        { "BindEdge", "Top", "51" },
        { "BindEdge", "Bottom", "53" },
        { "FoldType", "ZFold", "100" },
        { "FoldType", "Saddle", "93" },
        { "FoldType", "DoubleGate", "91" },
        { "FoldType", "LeftGate", "95" },
        { "FoldType", "RightGate", "99" },
        { "FoldType", "Letter", "96" },
        { "FoldType", "XFold", "98" },
        { "RIFoldType", "OutsideTwoFold", "96" },
    });

    // The "*Option Choice" settings of a cupsIPPFinishings value.
    std::vector<Named> settingsOf(std::string_view value)
    {
        std::vector<std::string_view> words;
        for (std::size_t at = 0; at < value.size();) {
            // Splits the value into whitespace-separated words, skipping runs of spaces, tabs and
            // line breaks.
            const std::size_t start = value.find_first_not_of(" \t\r\n", at);
            if (start == std::string_view::npos) break;
            const std::size_t end = std::min(value.find_first_of(" \t\r\n", start), value.size());
            words.push_back(value.substr(start, end - start));
            at = end;
        }
        std::vector<Named> settings;
        // Words are read in pairs, and reading stops at the first pair whose option word is not
        // "*" followed by a name. A trailing odd word is dropped. "*StapleLocation SinglePortrait
        // *Collate True" gives (StapleLocation, SinglePortrait) and (Collate, True).
        for (std::size_t i = 0; i + 1 < words.size(); i += 2) {
            if (words[i].size() < 2 || words[i].front() != '*') break;
            settings.emplace_back(std::string(words[i].substr(1)), std::string(words[i + 1]));
        }
        return settings;
    }

    // A resolution as cupsd writes one into a job's options: "<x>x<y>dpi"
    // (or "dpcm"), from "<x>[x<y>](dpi|dpcm)".
    std::optional<std::string> resolutionText(std::string_view value)
    {
        std::string_view units;
        if (value.ends_with("dpcm")) {
            units = "dpcm";
        } else if (value.ends_with("dpi")) {
            units = "dpi";
        } else {
            return std::nullopt;
        }
        // With the units removed, "300x600" splits at the x. A bare "600" uses its one number for
        // both axes, so "600dpi" becomes "600x600dpi". A zero, negative or unreadable number gives
        // no text.
        value.remove_suffix(units.size());
        const std::size_t x = value.find('x');
        const auto x1 = NumberText::integer(value.substr(0, x));
        const auto y1 = x == std::string_view::npos ? x1 : NumberText::integer(value.substr(x + 1));
        if (!x1 || !y1 || *x1 <= 0 || *y1 <= 0) return std::nullopt;
        return NumberText::decimal(*x1) + "x" + NumberText::decimal(*y1) + std::string(units);
    }

    std::optional<std::string> qualityChoice(std::string_view quality)
    {
        // 3, 4 and 5 are the IPP print-quality enum values for draft, normal and high; the keyword
        // spellings are accepted too, ignoring case.
        if (quality == "3" || same(quality, "draft")) return "Draft";
        if (quality == "4" || same(quality, "normal")) return "Normal";
        if (quality == "5" || same(quality, "high")) return "High";
        return std::nullopt;
    }

    const std::vector<std::pair<std::string_view, std::string_view>>& governingNames()
    {
        // The PPD keyword that each IPP name sets by default. governedOption overrides it with a
        // list of alternatives for "sides", "media-source" and "printer-resolution".
        static const std::vector<std::pair<std::string_view, std::string_view>> names = {
            { "media", "PageSize" },
            { "sides", "Duplex" },
            { "output-bin", "OutputBin" },
            { "printer-resolution", "Resolution" },
            { "print-color-mode", "ColorModel" },
            { "print-quality", "cupsPrintQuality" },
            { "media-source", "InputSlot" },
            { "media-type", "MediaType" },
        };
        return names;
    }

    // The option an IPP name sets, as cupsd and libcups find it.
    const PPD::Option* governedOption(const PPD& ppd, std::string_view name)
    {
        // Keywords are tried in list order and the first option present wins, so a PPD with
        // JCLDuplex but no Duplex maps "sides" to JCLDuplex.
        const auto first = [&](std::initializer_list<std::string_view> keywords) -> const PPD::Option* {
            for (const auto keyword : keywords) {
                if (const PPD::Option* found = findOptionIgnoringCase(ppd, keyword)) return found;
            }
            return nullptr;
        };
        if (name == "sides") return first({ "Duplex", "JCLDuplex", "EFDuplex", "EFDuplexing", "KD03Duplex" });
        if (name == "media-source") return first({ "InputSlot", "HPPaperSource" });
        if (name == "printer-resolution") return first({ "Resolution", "JCLResolution", "SetResolution", "CNRes_PGP" });
        // Names not in governingNames, and names whose keyword the PPD lacks, govern no option.
        for (const auto& [ipp, keyword] : governingNames()) {
            if (ipp == name) return findOptionIgnoringCase(ppd, keyword);
        }
        return nullptr;
    }

} // namespace

// Derived lookup tables for one PPD, filled entirely by the constructor. Each list holds (PPD
// choice, IPP value) pairs in the PPD's choice order, which is what choiceFor and ippValueFor
// search.
struct IPPMappingTables {
    std::vector<IPPMapping::Paper> papers;
    // "custom_min_…" and "custom_max_…", and the range they name, when the
    // PPD takes custom sizes.
    std::optional<Named> customNames;
    MediaSizes::Size customMinimum;
    MediaSizes::Size customMaximum;
    // The duplex choice of each of sidesValues.
    std::optional<std::string> sidesChoices[sidesValues.size()];
    std::vector<Named> sources;
    std::vector<Named> types;
    std::vector<Named> bins;
    // Finishing number to its settings, in the PPD's order.
    std::vector<std::pair<std::string, std::vector<Named>>> finishings;

    explicit IPPMappingTables(const PPD& ppd);

private:
    void readPapers(const PPD& ppd);
};

namespace {

    // A page size of the PPD as libcups reads it, in points: its width and
    // length (the first two numbers of its PaperDimension), and the left,
    // bottom, right and top of its printable area.
    struct PPDSize {
        std::string name;
        std::array<float, 4> dimension {};
        std::array<float, 4> area {};
    };

    // Up to four numbers of a PaperDimension or ImageableArea value.
    std::array<float, 4> numbers(std::string_view value)
    {
        // Reads four numbers in turn through the shared position at. PaperDimension uses the first
        // two, ImageableArea all four.
        std::array<float, 4> read {};
        std::size_t at = 0;
        for (float& number : read)
            number = static_cast<float>(NumberText::leadingReal(value, at));
        return read;
    }

    // libcups renames a size "custom" or "custom.…" so that it does not
    // read as a custom size.
    std::string sizeName(std::string_view name)
    {
        // Compared ignoring case, so "Custom" becomes "_Custom" and "custom.A4" becomes
        // "_custom.A4".
        if (same(name, "custom") || startsWith(name, "custom.")) return "_" + std::string(name);
        return std::string(name);
    }

} // namespace

IPPMappingTables::IPPMappingTables(const PPD& ppd)
{
    // Papers come first; the other tables do not depend on them.
    readPapers(ppd);

    // Input slots go through governedOption, so HPPaperSource counts when InputSlot is absent.
    // Types and bins are looked up only by their own keywords.
    if (const PPD::Option* slot = governedOption(ppd, "media-source")) {
        for (const auto& choice : slot->choices)
            sources.emplace_back(choice, sourceName(choice));
    }
    if (const PPD::Option* type = findOptionIgnoringCase(ppd, "MediaType")) {
        for (const auto& choice : type->choices)
            types.emplace_back(choice, typeName(choice));
    }
    if (const PPD::Option* bin = findOptionIgnoringCase(ppd, "OutputBin")) {
        for (const auto& choice : bin->choices)
            bins.emplace_back(choice, MediaSizes::ippKeyword(choice, "_", keywordBytes));
    }
    // Each duplex choice is compared, ignoring case, with the names of each kind, and the first
    // choice found for a kind keeps it. With choices None, DuplexNoTumble and DuplexTumble, the
    // three sides values map to them in that order. The empty name in the first row is skipped, so
    // it matches nothing.
    if (const PPD::Option* duplex = governedOption(ppd, "sides")) {
        // The choices of each of sidesValues.
        const std::string_view kinds[sidesValues.size()][3] = { { "None", "False", "" },
            { "DuplexNoTumble", "LongEdge", "Top" }, { "DuplexTumble", "ShortEdge", "Bottom" } };
        for (const auto& choice : duplex->choices) {
            for (std::size_t kind = 0; kind < sidesValues.size(); ++kind) {
                const bool named = std::any_of(std::begin(kinds[kind]), std::end(kinds[kind]),
                    [&](std::string_view name) { return !name.empty() && same(choice, name); });
                if (named && !sidesChoices[kind]) {
                    sidesChoices[kind] = choice;
                    break;
                }
            }
        }
    }

    // cupsIPPFinishings lines, when present, replace the standard table completely.
    if (!ppd.finishingLines().empty()) {
        for (const auto& line : ppd.finishingLines()) {
            // cupsd reads the number as atoi does: leading digits.
            const auto digits = line.number.find_first_not_of("0123456789");
            const auto number = NumberText::integer(line.number.substr(0, digits));
            finishings.emplace_back(NumberText::decimal(number.value_or(0)), settingsOf(line.value));
        }
    } else {
        // A standard finishing is kept only when the PPD has both its option and its choice,
        // ignoring case.
        for (const auto& standard : standardFinishings) {
            const PPD::Option* option = findOptionIgnoringCase(ppd, standard.option);
            if (!option || !findChoiceIgnoringCase(*option, standard.choice)) continue;
            finishings.push_back(
                { std::string(standard.number), { { std::string(standard.option), std::string(standard.choice) } } });
        }
    }
}

void IPPMappingTables::readPapers(const PPD& ppd)
{
    // libcups's sizes: the PageSize choices, then the sizes that only
    // PaperDimension or ImageableArea lines name; the last line for a size
    // gives its size and margins.
    std::vector<PPDSize> sizes;
    // Finds a size by its libcups name, ignoring case, or appends a new one. PageSize choices
    // therefore fix the order, and a later PaperDimension or ImageableArea line for the same size
    // overwrites an earlier one.
    const auto sizeNamed = [&](std::string_view name) -> PPDSize& {
        const std::string own = sizeName(name);
        const auto found
            = std::find_if(sizes.begin(), sizes.end(), [&](const PPDSize& size) { return same(size.name, own); });
        if (found != sizes.end()) return *found;
        return sizes.emplace_back(PPDSize { own });
    };
    if (const PPD::Option* pageSize = ppd.findOption("PageSize")) {
        for (const auto& choice : pageSize->choices)
            sizeNamed(choice);
    }
    for (const auto& line : ppd.paperDimensions())
        sizeNamed(line.size).dimension = numbers(line.value);
    for (const auto& line : ppd.imageableAreas())
        sizeNamed(line.size).area = numbers(line.value);

    // Sizes whose names start with "oe_" or "om_" count as not standard when sizes collide below.
    const auto known = [](const std::string& name) { return !name.starts_with("oe_") && !name.starts_with("om_"); };
    for (const PPDSize& size : sizes) {
        if (same(size.name, "Custom")) continue;
        const float pointsWide = size.dimension[0];
        const float pointsLong = size.dimension[1];
        const auto [left, bottom, right, top] = size.area;
        // Widths and lengths are converted from points; a size with no standard name near its
        // dimensions is left out entirely.
        const int width = MediaSizes::fromPoints(pointsWide);
        const int length = MediaSizes::fromPoints(pointsLong);
        auto name = MediaSizes::nameNear(width, length);
        if (!name) continue;
        // A standard name that an earlier size took: this one gets a name
        // of its own, made of its keyword and size.
        if (std::any_of(papers.begin(), papers.end(), [&](const auto& paper) { return paper.name == *name; })) {
            const std::string keyword = MediaSizes::ippKeyword(size.name, "_.", sizeNameBytes);
            name = MediaSizes::formatName({}, keyword, width, length);
        }
        // Margins are the distances from each page edge to the printable area. Letter at 612 × 792
        // points with area 18 36 594 756 gives left 18, bottom 36, right 612 − 594 = 18 and top
        // 792 − 756 = 36 points, each converted with fromPoints.
        IPPMapping::Paper paper { size.name, *name, width, length, MediaSizes::fromPoints(left),
            MediaSizes::fromPoints(bottom), MediaSizes::fromPoints(pointsWide - right),
            MediaSizes::fromPoints(pointsLong - top) };
        const auto imageable = [](const IPPMapping::Paper& p) { return p.length - p.top - p.bottom; };
        // A size like an earlier one (the same sides within a hundredth of a
        // millimetre, borderless alike) takes its place when its name is a
        // standard one, or when both are not and it prints a longer area;
        // otherwise it is left out.
        const auto similar = std::find_if(papers.begin(), papers.end(), [&](const IPPMapping::Paper& old) {
            // The sides must differ by less than 2 units, and both papers must have the same
            // borderless() value.
            return old.borderless() == paper.borderless() && std::abs(old.width - paper.width) < 2
                && std::abs(old.length - paper.length) < 2;
        });
        if (similar == papers.end()) {
            papers.push_back(std::move(paper));
        } else if (known(paper.name) || (!known(similar->name) && imageable(paper) > imageable(*similar))) {
            *similar = std::move(paper);
        }
    }

    const PPD::Option* pageSize = ppd.findOption("PageSize");
    if (pageSize && pageSize->customChoice) {
        // Reads the first listed number of the named custom parameter's minimum or maximum; a
        // parameter the PPD lacks gives 0 points.
        const auto points = [&](std::string_view name, bool maximum) {
            for (const auto& parameter : pageSize->customParameters) {
                if (parameter.name != name) continue;
                std::size_t at = 0;
                return static_cast<float>(NumberText::leadingReal(maximum ? parameter.maximum : parameter.minimum, at));
            }
            return 0.0F;
        };
        customMinimum
            = { MediaSizes::fromPoints(points("Width", false)), MediaSizes::fromPoints(points("Height", false)) };
        customMaximum
            = { MediaSizes::fromPoints(points("Width", true)), MediaSizes::fromPoints(points("Height", true)) };
        // The two extra media names cover the range of custom sizes; mediaNames lists them after
        // the fixed sizes.
        customNames = Named { MediaSizes::formatName("custom", "min", customMinimum.width, customMinimum.length),
            MediaSizes::formatName("custom", "max", customMaximum.width, customMaximum.length) };
    }
}

// The tables come from ppd.ippMapping_, which is given a builder that makes them from this PPD.
IPPMapping::IPPMapping(const PPD& ppd)
    : ppd_(ppd)
    , tables_(ppd.ippMapping_.get([&ppd] { return IPPMappingTables(ppd); }))
{
}

const std::vector<std::pair<std::string_view, std::string_view>>& IPPMapping::governing() { return governingNames(); }

const std::vector<IPPMapping::Paper>& IPPMapping::papers() const { return tables_.papers; }

// Fixed sizes in papers order, then the custom minimum and maximum names when the PPD takes custom
// sizes.
std::vector<std::string> IPPMapping::mediaNames() const
{
    std::vector<std::string> names;
    for (const auto& paper : tables_.papers)
        names.push_back(paper.name);
    if (tables_.customNames) {
        names.push_back(tables_.customNames->first);
        names.push_back(tables_.customNames->second);
    }
    return names;
}

const PPD::Option* IPPMapping::option(std::string_view name) const { return governedOption(ppd_, name); }

// Tries each way in turn and stops at the first that gives a choice: a custom size name, a
// PageSize choice of that name, a paper's choice or IPP name, a standard size within sameSize of a
// paper, and finally a custom size within the PPD's range.
std::optional<std::string> IPPMapping::sizeChoice(std::string_view media) const
{
    const PPD::Option* pageSize = option("media");
    if (!pageSize) return std::nullopt;
    // libcups marks a PageSize choice of that name (or a custom size) first.
    if (startsWith(media, PPD::customPrefix)) {
        if (!pageSize->customChoice) return std::nullopt;
        return std::string(media);
    }
    if (auto own = findChoiceIgnoringCase(*pageSize, media)) return own;
    for (const auto& paper : tables_.papers) {
        if (same(paper.choice, media) || same(paper.name, media))
            return findChoiceIgnoringCase(*pageSize, paper.choice);
    }
    const auto size = MediaSizes::sizeOf(media);
    if (!size) return std::nullopt;
    for (const auto& paper : tables_.papers) {
        if (std::abs(paper.width - size->width) < sameSize && std::abs(paper.length - size->length) < sameSize)
            return findChoiceIgnoringCase(*pageSize, paper.choice);
    }
    if (tables_.customNames && pageSize->customChoice && size->width >= tables_.customMinimum.width
        && size->width <= tables_.customMaximum.width && size->length >= tables_.customMinimum.length
        && size->length <= tables_.customMaximum.length) {
        // Dimensions are given in whole points, so a 4 × 6 inch size gives the custom prefix
        // followed by "288x432".
        return std::string(PPD::customPrefix) + NumberText::decimal(MediaSizes::toWholePoints(size->width)) + "x"
            + NumberText::decimal(MediaSizes::toWholePoints(size->length));
    }
    return std::nullopt;
}

std::optional<std::string> IPPMapping::choiceFor(std::string_view name, std::string_view value) const
{
    const PPD::Option* governed = option(name);
    if (!governed) return std::nullopt;
    const auto byName = [&](const std::vector<Named>& names) -> std::optional<std::string> {
        for (const auto& [choice, ipp] : names) {
            if (same(ipp, value)) return choice;
        }
        return std::nullopt;
    };
    if (name == "media") {
        // Each piece of "media" may name a size (the last one wins).
        std::optional<std::string> marked;
        // The value may hold several pieces; every piece that names a size replaces the earlier
        // result.
        forEachPiece(value, [&](std::string_view piece) {
            if (auto size = sizeChoice(piece)) marked = std::move(size);
        });
        return marked;
    }
    if (name == "sides") {
        for (std::size_t kind = 0; kind < sidesValues.size(); ++kind) {
            // Sides values are compared exactly. A value whose kind has no duplex choice returns
            // an empty optional.
            if (value == sidesValues[kind]) return tables_.sidesChoices[kind];
        }
        return std::nullopt;
    }
    if (name == "output-bin") return byName(tables_.bins);
    if (name == "media-source") return byName(tables_.sources);
    if (name == "media-type") return byName(tables_.types);
    // Only "monochrome" marks a choice, namely "Gray"; "color" marks nothing.
    if (name == "print-color-mode")
        return value == "monochrome" ? findChoiceIgnoringCase(*governed, "Gray") : std::nullopt;
    if (name == "print-quality") {
        const auto choice = qualityChoice(value);
        return choice ? findChoiceIgnoringCase(*governed, *choice) : std::nullopt;
    }
    if (name == "printer-resolution") {
        const auto text = resolutionText(value);
        return text ? findChoiceIgnoringCase(*governed, *text) : std::nullopt;
    }
    return std::nullopt;
}

// The reverse of choiceFor. It gives nothing when the PPD has no option for the name.
std::optional<std::string> IPPMapping::ippValueFor(std::string_view name, std::string_view choice) const
{
    if (!option(name)) return std::nullopt;
    // An exact match is preferred over one that only ignores case, so choices that differ only in
    // case each find their own entry.
    const auto byChoice = [&](const std::vector<Named>& names) -> std::optional<std::string> {
        for (const auto& [own, ipp] : names) {
            if (own == choice) return ipp;
        }
        for (const auto& [own, ipp] : names) {
            if (same(own, choice)) return ipp;
        }
        return std::nullopt;
    };
    // The value must lead back to the choice: a size that shares its name
    // with an earlier one has none of its own.
    const auto leadsBack = [&](std::optional<std::string> value) -> std::optional<std::string> {
        if (!value) return std::nullopt;
        const auto marked = choiceFor(name, *value);
        if (!marked || !same(*marked, choice)) return std::nullopt;
        return value;
    };
    if (name == "media") {
        for (const auto& paper : tables_.papers) {
            if (same(paper.choice, choice)) return leadsBack(paper.name);
        }
        return std::nullopt;
    }
    if (name == "sides") {
        for (std::size_t kind = 0; kind < sidesValues.size(); ++kind) {
            if (tables_.sidesChoices[kind] && same(*tables_.sidesChoices[kind], choice))
                return std::string(sidesValues[kind]);
        }
        return std::nullopt;
    }
    if (name == "output-bin") return leadsBack(byChoice(tables_.bins));
    if (name == "media-source") return leadsBack(byChoice(tables_.sources));
    if (name == "media-type") return leadsBack(byChoice(tables_.types));
    // Any choice not judged grey gives "color". This is the one name whose value is not checked
    // through leadsBack.
    if (name == "print-color-mode") return std::string(isGrey(choice) ? "monochrome" : "color");
    if (name == "print-quality") {
        for (const auto& [own, number] : { std::pair { "Draft", "3" }, { "Normal", "4" }, { "High", "5" } }) {
            if (same(own, choice)) return leadsBack(std::string(number));
        }
        return std::nullopt;
    }
    // The choice is rewritten into "<x>x<y>dpi" form, and that text must itself find the same
    // choice again.
    if (name == "printer-resolution") return leadsBack(resolutionText(choice));
    return std::nullopt;
}

// Both sides are compared without rotation, so a 7 × 5 inch size does not qualify. The result is
// the first input slot whose IPP name is "photo".
std::optional<std::string> IPPMapping::photoSlotFor(std::string_view media) const
{
    const auto size = MediaSizes::sizeOf(media);
    if (!size || size->width > photoWidth || size->length > photoLength) return std::nullopt;
    for (const auto& [choice, name] : tables_.sources) {
        if (same(name, "photo")) return choice;
    }
    return std::nullopt;
}

// Numbers are compared as text; the settings of the first entry with that number are returned, or
// none.
std::vector<std::pair<std::string, std::string>> IPPMapping::finishingChoices(std::string_view number) const
{
    for (const auto& [own, settings] : tables_.finishings) {
        if (own == number) return settings;
    }
    return {};
}

// Each number once, in order of first appearance.
std::vector<std::string> IPPMapping::finishingNumbers() const
{
    std::vector<std::string> numbers;
    for (const auto& [number, settings] : tables_.finishings) {
        if (std::find(numbers.begin(), numbers.end(), number) == numbers.end()) numbers.push_back(number);
    }
    return numbers;
}

// Matches by substring, ignoring case, so "GrayScale" and "BlackOnly" are grey. "BW" and "K" count
// only when they are the whole choice.
bool IPPMapping::isGrey(std::string_view choice)
{
    const std::string lower = ASCII::lowercased(std::string(choice));
    for (const std::string_view word : { "gray", "grey", "mono", "black" }) {
        if (lower.find(word) != std::string::npos) return true;
    }
    return lower == "bw" || lower == "k";
}

// For grey, an exact "Gray" choice wins, then the first choice isGrey accepts. For colour, the
// first of the listed model names the option has wins, in list order. Otherwise the first choice
// that is neither grey nor "Custom" is used.
std::optional<std::string> IPPMapping::colourChoice(bool grey) const
{
    const PPD::Option* colour = option("print-color-mode");
    if (!colour) return std::nullopt;
    const auto& choices = colour->choices;
    const auto first = [&](auto&& fits) -> std::optional<std::string> {
        const auto found = std::find_if(choices.begin(), choices.end(), fits);
        if (found == choices.end()) return std::nullopt;
        return *found;
    };
    if (grey) {
        // libcups marks "Gray" for print-color-mode monochrome.
        if (auto gray = findChoiceIgnoringCase(*colour, "Gray")) return gray;
        return first([](const std::string& c) { return isGrey(c); });
    }
    for (const std::string_view model : { "RGB", "CMYK", "Color", "Colour", "RGBA", "CMY", "RGBW" }) {
        if (auto named = findChoiceIgnoringCase(*colour, model)) return named;
    }
    return first([](const std::string& c) { return !isGrey(c) && !same(c, "Custom"); });
}

} // namespace DudiVed
