// The PPD parser on real PPDs: every sample driver of CUPS made into a queue of
// the private cupsd and read back, and the PPDs that cups-filters installs.
// Each is checked against a plain reading of its lines.
#include "DudiVed/CupsTools.h"
#include "DudiVed/IPP/CupsClient.h"
#include "DudiVed/PPD.h"
#include "Support/PrivateCupsd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>

using DudiVed::PPD;

namespace {

// What a PPD says, read line by line without the parser: option blocks
// between OpenUI and CloseUI, choice names, Default lines, group names,
// custom parameters and filter lines. Quoted values that span lines are
// followed by counting double quotes.
struct Reading {
    struct Option {
        std::string keyword;
        std::string group;
        std::vector<std::string> choices;
        bool isJCL = false;
    };
    std::vector<Option> options;
    std::map<std::string, std::string> defaults;
    std::map<std::string, std::vector<PPD::CustomParameter>> parameters;
    std::vector<std::string> custom;
    std::vector<std::pair<std::string, std::string>> filters;
    std::map<std::string, std::string> firstValues;
};

std::string strip(std::string text, const char* characters = " \t\r")
{
    const auto begin = text.find_first_not_of(characters);
    if (begin == std::string::npos) return {};
    return text.substr(begin, text.find_last_not_of(characters) - begin + 1);
}

// "Name/Text" -> Name, or the text when `translation` is set and there is one.
std::string namePart(const std::string& spec, bool translation = false)
{
    const auto slash = spec.find('/');
    if (slash == std::string::npos) return strip(spec);
    return strip(translation ? spec.substr(slash + 1) : spec.substr(0, slash));
}

Reading read(const std::string& text)
{
    Reading reading;
    std::istringstream lines(text);
    std::string line;
    bool inQuotes = false;
    std::vector<std::string> groups;
    std::optional<Reading::Option> open;
    while (std::getline(lines, line)) {
        if (inQuotes) {
            inQuotes = std::count(line.begin(), line.end(), '"') % 2 == 0;
            continue;
        }
        if (!line.starts_with("*") || line.starts_with("*%")) continue;
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        const std::string key = line.substr(1, colon - 1);
        const std::string value = strip(line.substr(colon + 1));
        inQuotes = std::count(value.begin(), value.end(), '"') % 2 == 1;
        const auto space = key.find(' ');
        const std::string main = key.substr(0, space);
        const std::string spec = space == std::string::npos ? "" : key.substr(space + 1);

        if (main == "OpenGroup" || main == "OpenSubGroup") {
            groups.push_back(namePart(value, value.find('/') != std::string::npos));
        } else if (main == "CloseGroup" || main == "CloseSubGroup") {
            if (!groups.empty()) groups.pop_back();
        } else if (main == "OpenUI" || main == "JCLOpenUI") {
            std::string group;
            for (const auto& name : groups)
                group += (group.empty() ? "" : " / ") + name;
            open = Reading::Option { namePart(spec.substr(spec.find_first_not_of('*'))),
                group.empty() ? "General" : group, {}, main == "JCLOpenUI" };
        } else if (main == "CloseUI" || main == "JCLCloseUI") {
            if (open) reading.options.push_back(*open);
            open.reset();
        } else if (main.starts_with("ParamCustom") && !spec.empty()) {
            std::istringstream words(value);
            PPD::CustomParameter parameter;
            parameter.name = namePart(spec);
            words >> parameter.order >> parameter.type >> parameter.minimum >> parameter.maximum;
            reading.parameters[main.substr(11)].push_back(parameter);
        } else if (main.starts_with("Custom") && namePart(spec) == "True") {
            reading.custom.push_back(main.substr(6));
        } else if (main.starts_with("Default") && spec.empty()) {
            reading.defaults[main.substr(7)] = value;
        } else if (open && main == open->keyword && !spec.empty()) {
            open->choices.push_back(namePart(spec));
        } else if (spec.empty()) {
            std::string unquoted = strip(value, "\"");
            if (main == "cupsFilter" || main == "cupsFilter2") reading.filters.emplace_back(main, unquoted);
            reading.firstValues.emplace(main, unquoted);
        }
    }
    return reading;
}

// Checks the parsed model against the plain reading; gives the number of
// options checked.
std::size_t expectAsTheFileSays(const std::string& text, const std::string& name)
{
    SCOPED_TRACE(name);
    const PPD ppd(text);
    const Reading reading = read(text);

    std::vector<Reading::Option> expected;
    for (const auto& option : reading.options)
        if (option.keyword != "PageRegion") expected.push_back(option);
    std::vector<std::string> expectedGroups;
    for (const auto& option : expected)
        if (std::find(expectedGroups.begin(), expectedGroups.end(), option.group) == expectedGroups.end())
            expectedGroups.push_back(option.group);
    EXPECT_EQ(ppd.groups(), expectedGroups);

    EXPECT_EQ(ppd.options().size(), expected.size());
    for (std::size_t i = 0; i < std::min(expected.size(), ppd.options().size()); ++i) {
        const auto& option = ppd.options()[i];
        const auto& want = expected[i];
        SCOPED_TRACE(want.keyword);
        EXPECT_EQ(option.keyword, want.keyword);
        EXPECT_EQ(option.group, want.group);
        EXPECT_EQ(option.choices, want.choices);
        EXPECT_EQ(option.isJCL, want.isJCL);
        EXPECT_EQ(option.choiceList.size(), option.choices.size());
        for (std::size_t c = 0; c < std::min(option.choices.size(), option.choiceList.size()); ++c)
            EXPECT_EQ(option.choiceList[c].keyword, option.choices[c]);
        const auto defaultLine = reading.defaults.find(want.keyword);
        EXPECT_EQ(option.defaultChoice,
            defaultLine == reading.defaults.end() ? std::nullopt : std::optional<std::string>(defaultLine->second));

        const bool custom = std::count(reading.custom.begin(), reading.custom.end(), want.keyword) > 0;
        std::vector<PPD::CustomParameter> parameters;
        if (custom && reading.parameters.contains(want.keyword)) parameters = reading.parameters.at(want.keyword);
        std::stable_sort(
            parameters.begin(), parameters.end(), [](const auto& a, const auto& b) { return a.order < b.order; });
        EXPECT_EQ(option.customParameters.size(), parameters.size());
        for (std::size_t p = 0; p < std::min(parameters.size(), option.customParameters.size()); ++p) {
            EXPECT_EQ(option.customParameters[p].name, parameters[p].name);
            EXPECT_EQ(option.customParameters[p].order, parameters[p].order);
            EXPECT_EQ(option.customParameters[p].type, parameters[p].type);
            EXPECT_EQ(option.customParameters[p].minimum, parameters[p].minimum);
            EXPECT_EQ(option.customParameters[p].maximum, parameters[p].maximum);
        }
        EXPECT_EQ(option.customChoice.has_value(), custom && (want.keyword == "PageSize" || !parameters.empty()));
    }

    std::vector<std::pair<std::string, std::string>> filters;
    for (const auto& line : ppd.filterLines())
        filters.emplace_back(line.keyword, line.value);
    EXPECT_EQ(filters, reading.filters);
    for (const std::string key : { "NickName", "Manufacturer", "ModelName", "cupsFilter", "cupsFilter2" }) {
        const auto value = reading.firstValues.find(key);
        EXPECT_EQ(ppd.attribute(key),
            value == reading.firstValues.end() ? std::nullopt : std::optional<std::string>(value->second))
            << key;
    }
    return ppd.options().size();
}

} // namespace

TEST(PPDRealFiles, EverySampleDriverQueueMatchesItsPPD)
{
    auto& cupsd = TestSupport::PrivateCupsd::shared();
    std::size_t drivers = 0;
    for (const auto& [model, name] : DudiVed::CupsTools::models()) {
        if (!model.starts_with("drv:///sample.drv/")) continue;
        const std::string queue = "Sample" + std::to_string(++drivers);
        cupsd.addQueue(queue, { "-m", model });
        const auto text = DudiVed::CupsClient().getPPD(queue);
        ASSERT_TRUE(text) << model;
        const std::size_t options = expectAsTheFileSays(*text, model);
        EXPECT_GT(options, 0u) << model;

        const PPD ppd(*text);
        EXPECT_EQ(ppd.attribute("NickName").value_or(""), name) << model;
        EXPECT_TRUE(ppd.option("PageSize")) << model;
        EXPECT_FALSE(ppd.option("PageRegion")) << model;
    }
    EXPECT_GE(drivers, 10u);
}

TEST(PPDRealFiles, InstalledPPDsMatchTheirLines)
{
    const std::filesystem::path root = "/usr/share/ppd";
    std::size_t files = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root, error)) {
        const std::string path = entry.path().string();
        if (!entry.is_regular_file() || !PPD::looksLikeFile(entry.path().filename().string())) continue;
        ++files;
        EXPECT_GT(expectAsTheFileSays(PPD::text(path), path), 0u) << path;
    }
    if (files == 0) GTEST_SKIP() << "no PPDs under " << root;
}
