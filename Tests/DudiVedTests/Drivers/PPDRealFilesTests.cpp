// The PPD parser against libcups, the reader cupsd itself uses, on the PPDs
// this machine can produce: the project's own, the installed PPDs and the
// queue PPDs of the drivers that lpinfo lists (a sample that spans them, or
// every one with scripts/ppd-sweep). Both must see the same
// options, choices, defaults and groups, up to the differences that the table
// below allows on purpose. libcups serves as a reference here and nowhere in
// the product.
#include "DudiVed/Base/ASCII.h"
#include "DudiVed/Base/PPDEncoding.h"
#include "DudiVed/Base/UTF8.h"
#include "DudiVed/CupsAccess/CupsClient.h"
#include "DudiVed/CupsAccess/CupsTools.h"
#include "DudiVed/Drivers/IPPMapping.h"
#include "DudiVed/Drivers/PPD.h"
#include "DudiVedTests/LibcupsMarking.h"
#include "Support/JobWitness.h"
#include "Support/PrivateCupsd.h"

#include <cups/ppd.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <span>
#include <type_traits>

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

using DudiVed::PPD;

namespace {

// What a reader makes of a PPD, reduced to what cupsd and Tarnel must agree on.
struct Reading {
    struct Option {
        std::string keyword;
        std::string text;
        std::string group;
        std::vector<std::string> choices;
        std::vector<std::string> choiceTexts;
        std::string defaultChoice;
        bool isJCL = false;
        bool isCustom = false;
        bool operator==(const Option& other) const
        {
            return keyword == other.keyword && text == other.text && group == other.group && choices == other.choices
                && choiceTexts == other.choiceTexts && defaultChoice == other.defaultChoice;
        }
    };
    std::vector<Option> options;
    std::string nickName;
    // The character set that a file declares while its bytes are valid UTF-8
    // with other than ASCII in them: Tarnel keeps such a file as it is.
    std::optional<DudiVed::PPDEncoding::Charset> keptAsUTF8;

    Option* find(const std::string& keyword)
    {
        for (auto& option : options)
            if (option.keyword == keyword) return &option;
        return nullptr;
    }
};

std::ostream& operator<<(std::ostream& stream, const Reading::Option& option)
{
    stream << option.keyword << "/" << option.text << " [" << option.group << "] default '" << option.defaultChoice
           << "':";
    for (std::size_t i = 0; i < option.choices.size(); ++i)
        stream << ' ' << option.choices[i] << '/' << (i < option.choiceTexts.size() ? option.choiceTexts[i] : "?");
    return stream;
}

Reading readWithTarnel(const std::string& text)
{
    const PPD ppd(text);
    Reading reading;
    for (const auto& option : ppd.options()) {
        std::vector<std::string> choiceTexts;
        for (const auto& choice : option.choiceList)
            choiceTexts.push_back(choice.text);
        reading.options.push_back({ option.keyword, option.text, option.group, option.choices, std::move(choiceTexts),
            option.defaultChoice.value_or(""), option.isJCL,
            option.customChoice.has_value() || !option.customParameters.empty() });
    }
    reading.nickName = ppd.attribute("NickName").value_or("");
    return reading;
}

std::optional<Reading> readWithLibcups(const std::string& path)
{
    const std::unique_ptr<ppd_file_t, decltype(&ppdClose)> ppd(ppdOpenFile(path.c_str()), ppdClose);
    if (!ppd) return std::nullopt;
    Reading reading;
    const auto add = [&](const ppd_group_t& group) {
        for (int o = 0; o < group.num_options; ++o) {
            const ppd_option_t& option = group.options[o];
            Reading::Option read { option.keyword, option.text, group.text, {}, {}, option.defchoice, false,
                ppdFindCustomOption(ppd.get(), option.keyword) != nullptr };
            for (int c = 0; c < option.num_choices; ++c) {
                read.choices.emplace_back(option.choices[c].choice);
                read.choiceTexts.emplace_back(option.choices[c].text);
            }
            reading.options.push_back(std::move(read));
        }
    };
    for (int g = 0; g < ppd->num_groups; ++g) {
        add(ppd->groups[g]);
        for (int s = 0; s < ppd->groups[g].num_subgroups; ++s)
            add(ppd->groups[g].subgroups[s]);
    }
    reading.nickName = ppd->nickname ? ppd->nickname : "";
    return reading;
}

// Where Tarnel reads a PPD differently from libcups on purpose. Each entry
// brings the two readings to common terms; whatever differs after all of them
// is a fault.
struct AllowedDifference {
    const char* what;
    std::function<void(Reading& ours, Reading& reference)> apply;
};

std::string cut(const std::string& text, std::size_t bytes) { return text.substr(0, std::min(text.size(), bytes)); }

// libcups keeps as many whole characters of a text as fit its buffer.
void cutLike(std::string& ours, const std::string& reference, std::size_t bytes)
{
    if (ours.size() > bytes && reference.size() <= bytes && ours.starts_with(reference)) ours = reference;
}

std::string trimmed(const std::string& text)
{
    const auto begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos) return {};
    return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

// Applies `change` to each option of `ours` and its namesake in `reference`.
template <typename Change> void forEachPair(Reading& ours, Reading& reference, Change change)
{
    for (auto& option : ours.options)
        if (auto* other = reference.find(option.keyword)) change(option, *other);
}

const std::vector<AllowedDifference> allowedDifferences = {
    { "Tarnel keeps a file of valid UTF-8 as it is; libcups reads its texts in the declared encoding",
        [](Reading& ours, Reading&) {
            if (!ours.keptAsUTF8) return;
            const auto asLibcups
                = [&](std::string& text) { text = DudiVed::PPDEncoding::decode(text, *ours.keptAsUTF8); };
            asLibcups(ours.nickName);
            for (auto& option : ours.options) {
                asLibcups(option.text);
                asLibcups(option.group);
                for (auto& text : option.choiceTexts)
                    asLibcups(text);
            }
        } },
    { "Tarnel drops every PageRegion option",
        [](Reading&, Reading& reference) {
            std::erase_if(reference.options, [](const auto& option) { return option.keyword == "PageRegion"; });
        } },
    { "libcups adds a \"Custom\" pseudo-choice to custom options",
        [](Reading&, Reading& reference) {
            for (auto& option : reference.options) {
                const auto custom = std::find(option.choices.begin(), option.choices.end(), "Custom");
                if (!option.isCustom || custom == option.choices.end()) continue;
                option.choiceTexts.erase(option.choiceTexts.begin() + (custom - option.choices.begin()));
                option.choices.erase(custom);
            }
        } },
    { "JCL options stay in their enclosing group instead of libcups' \"JCL\" group",
        [](Reading& ours, Reading& reference) {
            for (auto& option : ours.options)
                if (auto* other = reference.find(option.keyword); option.isJCL && other) other->group = option.group;
        } },
    { "libcups puts subgroup options into the group; Tarnel names the path",
        [](Reading& ours, Reading& reference) {
            for (auto& option : ours.options)
                if (auto* other = reference.find(option.keyword);
                    other && option.group.starts_with(other->group + " / "))
                    option.group = other->group;
        } },
    { "Tarnel keeps a default's double quotes as written",
        [](Reading& ours, Reading&) {
            for (auto& option : ours.options) {
                auto& value = option.defaultChoice;
                if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
                    value = value.substr(1, value.size() - 2);
            }
        } },
    { "libcups cuts keywords and defaults at 40 bytes, group texts at 39, other texts at 80",
        [](Reading& ours, Reading& reference) {
            for (auto& option : ours.options)
                option.defaultChoice = cut(option.defaultChoice, PPD_MAX_NAME - 1);
            forEachPair(ours, reference, [](Reading::Option& option, Reading::Option& other) {
                cutLike(option.group, other.group, PPD_MAX_TEXT - PPD_MAX_NAME - 1);
                cutLike(option.text, other.text, PPD_MAX_TEXT - 1);
                for (std::size_t i = 0; i < option.choiceTexts.size() && i < other.choiceTexts.size(); ++i)
                    cutLike(option.choiceTexts[i], other.choiceTexts[i], PPD_MAX_TEXT - 1);
            });
            cutLike(ours.nickName, reference.nickName, 255);
        } },
    { "An option without a translation text reads as its standard text; libcups shows the keyword",
        [](Reading& ours, Reading& reference) {
            const std::map<std::string, std::string> standard
                = { { "PageSize", "Media Size" }, { "MediaType", "Media Type" }, { "InputSlot", "Media Source" },
                      { "ColorModel", "Output Mode" }, { "Resolution", "Resolution" } };
            forEachPair(ours, reference, [&](Reading::Option& option, Reading::Option& other) {
                const auto text = standard.find(option.keyword);
                if (text != standard.end() && option.text == text->second && other.text == option.keyword)
                    other.text = option.text;
            });
        } },
    // The user sees the PPD's own choice name where a choice has no
    // translation, Boolean or not: "True" is what the choice line says and
    // what lpadmin takes. libcups shows such a True or False as "Yes" or "No".
    { "An untranslated True or False choice reads as its name; libcups says Yes or No",
        [](Reading& ours, Reading& reference) {
            forEachPair(ours, reference, [](Reading::Option& option, Reading::Option& other) {
                for (std::size_t i = 0; i < option.choices.size() && i < other.choices.size(); ++i) {
                    const std::string& name = option.choices[i];
                    const char* libcupsText = name == "True" ? "Yes" : name == "False" ? "No" : nullptr;
                    if (libcupsText && other.choices[i] == name && option.choiceTexts[i] == name
                        && i < other.choiceTexts.size() && other.choiceTexts[i] == libcupsText)
                        other.choiceTexts[i] = name;
                }
            });
        } },
    { "Tarnel trims translation texts",
        [](Reading& ours, Reading& reference) {
            for (Reading* reading : { &ours, &reference }) {
                for (auto& option : reading->options) {
                    option.text = trimmed(option.text);
                    for (auto& text : option.choiceTexts)
                        text = trimmed(text);
                }
            }
        } },
};

// The bytes of a PPD file, expanded when it is compressed.
std::string fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!bytes.starts_with("\x1f\x8b")) return bytes;
    const auto expanded = DudiVed::CupsTools::run("/usr/bin/gzip", { "-dc", path });
    return std::string(expanded.standardOutput.begin(), expanded.standardOutput.end());
}

// Reads one PPD both ways and compares.
void expectSameAsLibcups(const std::string& path, const std::string& text)
{
    SCOPED_TRACE(path);
    std::optional<Reading> reference = readWithLibcups(path);
    ASSERT_TRUE(reference) << "libcups cannot read it";
    Reading ours = readWithTarnel(text);
    const std::string bytes = fileBytes(path);
    const auto charset = DudiVed::PPDEncoding::named(DudiVed::PPDEncoding::declared(bytes));
    if (charset != DudiVed::PPDEncoding::Charset::utf8 && DudiVed::UTF8::isValid(bytes)
        && std::any_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
        ours.keptAsUTF8 = charset;
    for (const auto& difference : allowedDifferences)
        difference.apply(ours, *reference);
    // libcups lists options by group; the order within the file is not compared.
    const auto keywords = [](const Reading& reading) {
        std::vector<std::string> list;
        for (const auto& option : reading.options)
            list.push_back(option.keyword);
        std::sort(list.begin(), list.end());
        return list;
    };
    EXPECT_EQ(keywords(ours), keywords(*reference));
    EXPECT_EQ(ours.nickName, reference->nickName);
    for (const auto& option : ours.options) {
        if (const auto* other = reference->find(option.keyword)) {
            EXPECT_EQ(option, *other);
        }
    }
}

// How much of this machine's drivers the comparison reads. Administrators
// install driver packages with thousands of models, so by default it reads a
// fixed sample that spans them; scripts/ppd-sweep sets TARNEL_PPD_SWEEP=all to
// read every one.
bool sweepsEverything()
{
    const char* sweep = std::getenv("TARNEL_PPD_SWEEP");
    return sweep != nullptr && std::string(sweep) == "all";
}

// At most `limit` of `items` (sorted first, so the choice depends only on
// the list), spread evenly over the families that each key function of
// `levels` names in turn: a share of the limit to each family of the first
// level, within it to each family of the next, and evenly spaced items at the
// last.
template <typename T>
std::vector<T> spread(std::vector<T> items,
    std::span<const std::function<std::string(const std::type_identity_t<T>&)>> levels, std::size_t limit)
{
    std::sort(items.begin(), items.end());
    if (items.size() <= limit) return items;
    const auto evenly = [](std::size_t count, std::size_t taken) {
        std::vector<std::size_t> indices;
        for (std::size_t i = 0; i < taken; ++i)
            indices.push_back(i * count / taken);
        return indices;
    };
    std::vector<T> chosen;
    if (levels.empty()) {
        for (const std::size_t i : evenly(items.size(), limit))
            chosen.push_back(items[i]);
        return chosen;
    }
    std::map<std::string, std::vector<T>> families;
    for (auto& item : items)
        families[levels.front()(item)].push_back(std::move(item));
    std::vector<std::vector<T>*> groups;
    for (auto& [name, members] : families)
        groups.push_back(&members);
    const std::size_t taken = std::min(groups.size(), limit);
    const auto picked = evenly(groups.size(), taken);
    for (std::size_t n = 0; n < taken; ++n) {
        const std::size_t share = limit / taken + (n < limit % taken ? 1 : 0);
        for (auto& item : spread(std::move(*groups[picked[n]]), levels.subspan(1), share))
            chosen.push_back(std::move(item));
    }
    return chosen;
}

// A driver's package, as the start of its name in lpinfo's list shows it:
// the information file of "drv:///hpcups.drv/…", the driver program of
// "gutenprint.5.3://…" or "openprinting-ppds:0/…", the folder of a file that
// lies in cupsd's model folders ("lsb/usr/cupsfilters/…").
std::string packageOf(const std::pair<std::string, std::string>& driver)
{
    const std::string& model = driver.first;
    if (model.starts_with("drv:///")) return model.substr(0, model.find('/', 7));
    if (const auto colon = model.find(':'); colon != std::string::npos) return model.substr(0, colon);
    const auto folder = model.rfind('/');
    return folder == std::string::npos ? std::string() : model.substr(0, folder);
}

// A driver's manufacturer: the first word of its make and model.
std::string makerOf(const std::pair<std::string, std::string>& driver)
{
    return driver.second.substr(0, driver.second.find(' '));
}

// One PPD of the sample: its file and text, and the queue cupsd serves it
// for (none for a file read as it lies).
struct SamplePPD {
    std::string path;
    std::string text;
    std::optional<std::string> queue;
};

// The PPDs this machine can produce, or a sample that spans them: the
// project's own, the installed ones spread over their folders, and the queue
// PPDs of drivers that lpinfo lists, as cupsd serves them, spread over driver
// packages and, within each, manufacturers. A driver's queue is there while
// `visit` runs. Fails the test when there is none.
void forEachSamplePPD(const std::function<void(const SamplePPD&)>& visit)
{
    auto& cupsd = TestSupport::PrivateCupsd::shared();
    const TestSupport::TemporaryDirectory compiled;
    const bool everything = sweepsEverything();
    std::vector<std::string> files;
    std::error_code error;
    std::vector<std::string> roots = { TestSupport::supportFile("PPDs"), "/usr/share/ppd" };

    // Every driver information file compiled with ppdc, in a full sweep; the
    // sample reaches these drivers as queues below.
    if (everything) {
        for (const auto& entry : std::filesystem::directory_iterator("/usr/share/cups/drv", error)) {
            if (entry.path().extension() != ".drv") continue;
            const std::string output = compiled.path() + "/" + entry.path().stem().string();
            cupsd.mustRun("/usr/bin/ppdc", { "-z", "-d", output, entry.path().string() });
        }
        roots.push_back(compiled.path());
    }
    // The project's own PPDs, then the installed ones, spread over their
    // folders. Compressed files are expanded by PPD::text as any file.
    for (const std::string& root : roots) {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root, error))
            if (entry.is_regular_file() && PPD::looksLikeFile(entry.path().filename().string()))
                found.push_back(entry.path().string());
        const std::function<std::string(const std::string&)> folder
            = [](const std::string& path) { return std::filesystem::path(path).parent_path().string(); };
        // Fixtures written to hold what no driver ships, read as the parser's
        // own tests say rather than as libcups does.
        std::erase_if(found, [](const std::string& path) {
            const auto name = std::filesystem::path(path).filename();
            return name == "parser-edge-cases.ppd" || name == "optionsui-duplicate.ppd"
                || name == "drivers-context.ppd";
        });
        const std::size_t limit = everything || root == roots.front() ? found.size() : 40;
        for (auto& path : spread(std::move(found), std::span(&folder, 1), limit))
            files.push_back(std::move(path));
    }
    ASSERT_FALSE(files.empty());
    for (const auto& path : files)
        visit({ path, PPD::text(path), std::nullopt });

    // The queue PPD of drivers that lpinfo lists, as cupsd serves it.
    using Driver = std::pair<std::string, std::string>;
    std::vector<Driver> drivers;
    for (const auto& scheme : TestSupport::PrivateCupsd::driverSchemes())
        for (auto& driver : cupsd.drivers(scheme))
            if (driver.first != "raw" && driver.first != "everywhere") drivers.push_back(std::move(driver));
    const std::function<std::string(const Driver&)> levels[] = { packageOf, makerOf };
    const std::size_t limit = everything ? drivers.size() : 16;
    std::size_t queues = 0;
    std::size_t visited = 0;
    for (const auto& [model, name] : spread(std::move(drivers), std::span(levels), limit)) {
        const std::string queue = "Driver" + std::to_string(++queues);
        try {
            cupsd.addQueue(queue, { "-m", model });
        } catch (const std::runtime_error& failure) {
            // A driver program that writes no PPD (as one that a busy machine
            // starves does) leaves nothing to read; it says nothing of the
            // parser.
            std::cerr << "no PPD from " << model << ": " << failure.what() << "\n";
            continue;
        }
        const auto text = DudiVed::CupsClient().getPPD(queue);
        ASSERT_TRUE(text) << model;
        visit({ cupsd.directory() + "/ppd/" + queue + ".ppd", *text, queue });
        cupsd.mustRun(DudiVed::CupsTools::lpadminPath, { "-x", queue });
        ++visited;
    }
    // cupsd always has its own sample drivers.
    EXPECT_GT(visited, 0u);
}

} // namespace

TEST(PPDRealFiles, ThisMachinesPPDsReadAsLibcupsReadsThem)
{
    forEachSamplePPD([](const SamplePPD& sample) { expectSameAsLibcups(sample.path, sample.text); });
}

// Every page size, input slot, media type and output bin that Tarnel pairs
// with an IPP value is the one libcups marks for a job with that value, and
// every value of media-supported marks the size Tarnel pairs it with; on a
// queue, media-supported is what cupsd lists.
TEST(PPDRealFiles, IPPValuesPairWithTheChoicesLibcupsMarksForThem)
{
    forEachSamplePPD([](const SamplePPD& sample) {
        SCOPED_TRACE(sample.path);
        const PPD ppd(sample.text);
        const DudiVed::IPPMapping mapping(ppd);
        std::optional<DudiVedTests::LibcupsMarking> libcups;
        try {
            libcups.emplace(sample.path);
        } catch (const std::runtime_error&) {
            return;
        }
        const auto marks = [&](const std::string& options, const std::string& keyword) {
            const std::string marked = libcups->marks(options, keyword);
            return marked == "Custom" ? std::string(PPD::customPrefix) : marked;
        };
        const auto ours = [](std::optional<std::string> choice) {
            if (!choice) return std::string();
            return choice->starts_with(PPD::customPrefix) ? std::string(PPD::customPrefix) : *choice;
        };
        const struct {
            const char* name;
            const char* keyword;
            const char* job; // the job attribute that carries the value
        } kinds[] = { { "media", "PageSize", "media" }, { "media-source", "InputSlot", "media" },
            { "media-type", "MediaType", "media" }, { "output-bin", "OutputBin", "output-bin" },
            { "sides", "Duplex", "sides" } };
        for (const auto& kind : kinds) {
            const PPD::Option* option = mapping.option(kind.name);
            if (!option || option->keyword != kind.keyword) continue;
            for (const auto& choice : option->choices) {
                const auto value = mapping.ippValueFor(kind.name, choice);
                if (!value) continue;
                EXPECT_TRUE(DudiVed::ASCII::equalIgnoringCase(
                    marks(std::string(kind.job) + "=" + *value, kind.keyword), choice))
                    << kind.keyword << " " << choice << " is paired with " << *value;
            }
        }
        const auto names = mapping.mediaNames();
        for (const auto& name : names) {
            if (name.starts_with("custom_min_") || name.starts_with("custom_max_")) continue;
            EXPECT_EQ(ours(mapping.choiceFor("media", name)), marks("media=" + name, "PageSize")) << name;
        }
        if (sample.queue) {
            std::string listed;
            for (const auto& name : names)
                listed += (listed.empty() ? "" : ",") + name;
            EXPECT_EQ(TestSupport::ippValues(*sample.queue, "Get-Printer-Attributes", "media-supported"),
                std::vector<std::string> { listed });
        }
    });
}

// Files that real drivers rarely ship but cupsd reads all the same: blanks
// that are tabs, every encoding a *LanguageEncoding line can name, and hex
// bytes in translation strings.
TEST(PPDRealFiles, TabsEncodingsAndHexTranslationsReadAsLibcupsReadsThem)
{
    struct Case {
        const char* encoding;
        std::string bytes;
        std::string text;
        std::string hex;
        std::string hexText;
    };
    const std::vector<Case> cases = {
        { "ISOLatin1",
            "Qualit\xE9 \xC9lev\xE9"
            "e",
            "Qualité Élevée", "Caf<E9>", "Café" },
        { "WindowsANSI", "\x93Smart\x94 Printer\x85", "“Smart” Printer…", "<80>uro", "€uro" },
        { "ISOLatin2", "Tisk\xE1rna \xB9patn\xE1", "Tiskárna špatná", "<B9>patn<E1>", "špatná" },
        // libcups reads ISOLatin5 as ISO 8859-5, and so does cupsd.
        { "ISOLatin5", "\xBF\xE0\xD8\xDD\xE2\xD5\xE0", "Принтер", "<BFE0D8DDE2D5E0>", "Принтер" },
        { "MacStandard", "Caf\x8E \xA5", "Café •", "Caf<8E>", "Café" },
        { "JIS83-RKSJ", "\x83\x76\x83\x8A\x83\x93\x83\x5E", "プリンタ", "<8376838A8393835E>", "プリンタ" },
        { "UTF-8", "Caf\xC3\xA9", "Café", "Caf<C3A9>", "Café" },
    };
    const TestSupport::TemporaryDirectory folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.encoding);
        const std::string path = folder.write(std::string(c.encoding) + ".ppd",
            "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n*LanguageVersion: English\n"
            "*LanguageEncoding: "
                + std::string(c.encoding)
                + "\n*PCFileName: \"T.PPD\"\n*Manufacturer: \"Tarnel\"\n*ModelName: \"T\"\n"
                  "*NickName: \""
                + c.bytes + "\"\n*OpenGroup: Main/" + c.bytes + "\n*OpenUI\t*PageSize/" + c.bytes
                + ": PickOne\n*DefaultPageSize:\tA4\n"
                  "*PageSize\tA4/"
                + c.bytes
                + ": \"<</PageSize[595 842]>>setpagedevice\"\n"
                  "*PageSize Letter\t/"
                + c.hex
                + ": \"<</PageSize[612 792]>>setpagedevice\"\n*CloseUI: *PageSize\n"
                  "*OpenUI *Duplex\t/2-Sided: PickOne\n*DefaultDuplex: None\n*Duplex\tNone/Off: \"\"\n"
                  "*Duplex \t DuplexNoTumble\t/Long Edge: \"\"\n*CloseUI:\t*Duplex\n"
                  "*OpenUI\t*Label/Label: PickOne\n*DefaultLabel: None\n*Label None/None: \"\"\n*CloseUI: *Label\n"
                  "*CustomLabel\tTrue/Custom: \"pop\"\n*ParamCustomLabel\tText/"
                + c.hex + ": 1\tstring\t0\t40\n*CloseGroup: Main\n");
        const std::string text = PPD::text(path);
        expectSameAsLibcups(path, text);

        const PPD ppd(text);
        EXPECT_EQ(ppd.attribute("NickName"), c.text);
        EXPECT_EQ(ppd.groups(), (std::vector<std::string> { c.text }));
        const auto pageSize = ppd.option("PageSize");
        ASSERT_TRUE(pageSize);
        EXPECT_EQ(pageSize->text, c.text);
        EXPECT_EQ(pageSize->choiceList, (std::vector<PPD::Choice> { { "A4", c.text }, { "Letter", c.hexText } }));
        ASSERT_TRUE(ppd.option("Duplex"));
        EXPECT_EQ(ppd.option("Duplex")->choices, (std::vector<std::string> { "None", "DuplexNoTumble" }));
        const auto label = ppd.option("Label");
        ASSERT_TRUE(label);
        EXPECT_EQ(label->customChoice, "Custom.STRING");
        EXPECT_EQ(label->customParameters,
            (std::vector<PPD::CustomParameter> { { "Text", c.hexText, 1, "string", "0", "40" } }));
    }
}

// libcups's reading of hex in translation strings, quirks included.
TEST(PPDRealFiles, HexTranslationsDecodeAsLibcupsDecodesThem)
{
    const struct {
        const char* hex;
        const char* text;
    } cases[] = {
        { "Caf<e9>", "Café" },
        { "<43 61>fe", "Cfe" },
        { "L<4>x", "Lx" },
        { "<C3A9>>>x", "Ã©x" },
        { "a<00>b", "a" },
        { "<>x<zz>", "<>x<zz>" },
        { "A<41", "AA" },
    };
    std::string choices;
    for (std::size_t i = 0; i < std::size(cases); ++i)
        choices += "*Hex C" + std::to_string(i) + "/" + cases[i].hex + ": \"\"\n";
    const TestSupport::TemporaryDirectory folder;
    const std::string path = folder.write("hex.ppd",
        "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n*LanguageVersion: English\n"
        "*LanguageEncoding: ISOLatin1\n*PCFileName: \"H.PPD\"\n*Manufacturer: \"Tarnel\"\n*ModelName: \"H\"\n"
        "*NickName: \"H\"\n*OpenUI *Hex/Hex: PickOne\n*DefaultHex: C0\n"
            + choices + "*CloseUI: *Hex\n");
    expectSameAsLibcups(path, PPD::text(path));
    const auto hex = PPD(PPD::text(path)).option("Hex");
    ASSERT_TRUE(hex);
    ASSERT_EQ(hex->choiceList.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(hex->choiceList[i].text, cases[i].text) << cases[i].hex;
}

// Real PPDs with other line ends than the line feed they ship with: every line
// ending in a carriage return, or in a carriage return and a line feed, and a
// last line shorter than sixteen bytes that is not a comment (the default of
// an option added at the end), with and without a break after it. A starred
// line without a colon, which both readers skip, stands before every option,
// so that a break missed after its blank swallows the option that follows.
TEST(PPDRealFiles, RealPPDsWithEveryLineEndReadAsLibcupsReadsThem)
{
    const TestSupport::TemporaryDirectory folder;
    std::vector<std::string> bases;
    for (const char* fixture : { "quick-hp.ppd", "quick-canon.ppd", "quick-xerox.ppd", "quick-generic.ppd" })
        bases.push_back(TestSupport::supportFile(std::string("PPDs/") + fixture));
    // The sample drivers of CUPS, where ppdc is installed.
    if (std::filesystem::exists("/usr/bin/ppdc") && std::filesystem::exists("/usr/share/cups/drv/sample.drv")) {
        const std::string compiled = folder.path() + "/sample";
        DudiVed::CupsTools::run("/usr/bin/ppdc", { "-d", compiled, "/usr/share/cups/drv/sample.drv" });
        std::error_code error;
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(compiled, error))
            if (entry.path().extension() == ".ppd") found.push_back(entry.path().string());
        std::sort(found.begin(), found.end());
        for (std::size_t i = 0; i < found.size(); i += 3)
            bases.push_back(found[i]);
    }

    // An option of two choices whose default comes last, on a short line
    // after a short one without a colon.
    const std::vector<std::string> tail = { "*OpenUI *Zq/Tail: PickOne", "*Zq A/Ay: \"\"", "*Zq B/Bee: \"\"",
        "*CloseUI: *Zq", "*Zq n", "*DefaultZq: B" };
    std::size_t variants = 0;
    for (const auto& base : bases) {
        const std::string text = PPD::text(base);
        std::vector<std::string> lines;
        for (std::size_t start = 0; start < text.size();) {
            const std::size_t end = std::min(text.find('\n', start), text.size());
            std::string line = text.substr(start, end - start);
            if (line.ends_with('\r')) line.pop_back();
            if (line.starts_with("*OpenUI")) lines.emplace_back("*Tarnel note without a colon");
            lines.push_back(std::move(line));
            start = end + 1;
        }
        lines.insert(lines.end(), tail.begin(), tail.end());
        for (const char* lineEnd : { "\n", "\r", "\r\n" }) {
            for (const bool lastBreak : { true, false }) {
                std::string variant;
                for (std::size_t i = 0; i < lines.size(); ++i)
                    variant += lines[i] + (i + 1 < lines.size() || lastBreak ? lineEnd : "");
                const std::string name = std::filesystem::path(base).stem().string() + "-"
                    + (lineEnd[0] == '\n' ? "lf"
                            : lineEnd[1]  ? "crlf"
                                          : "cr")
                    + (lastBreak ? "" : "-unended") + ".ppd";
                SCOPED_TRACE(base);
                const std::string path = folder.write(name, variant);
                const std::string read = PPD::text(path);
                expectSameAsLibcups(path, read);
                const auto added = PPD(read).option("Zq");
                ASSERT_TRUE(added) << name;
                EXPECT_EQ(added->defaultChoice, "B") << name;
                EXPECT_EQ(added->choices, (std::vector<std::string> { "A", "B" })) << name;
                ++variants;
            }
        }
    }
    EXPECT_GE(variants, 24u);
}
