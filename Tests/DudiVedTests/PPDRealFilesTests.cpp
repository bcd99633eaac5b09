// The PPD parser against libcups, the reader cupsd itself uses, on every PPD
// this machine can produce: the drivers compiled with ppdc, the installed PPDs
// and the queue PPD of every driver that lpinfo lists. Both must see the same
// options, choices, defaults and groups, up to the differences that the table
// below allows on purpose. libcups serves as a reference here and nowhere in
// the product.
#include "DudiVed/CupsTools.h"
#include "DudiVed/IPP/CupsClient.h"
#include "DudiVed/PPD.h"
#include "Support/PrivateCupsd.h"

#include <cups/ppd.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

using DudiVed::PPD;

namespace {

// What a reader makes of a PPD, reduced to what cupsd and Tarnel must agree on.
struct Reading {
    struct Option {
        std::string keyword;
        std::string group;
        std::vector<std::string> choices;
        std::string defaultChoice;
        bool isJCL = false;
        bool isCustom = false;
        bool operator==(const Option& other) const
        {
            return keyword == other.keyword && group == other.group && choices == other.choices
                && defaultChoice == other.defaultChoice;
        }
    };
    std::vector<Option> options;

    Option* find(const std::string& keyword)
    {
        for (auto& option : options)
            if (option.keyword == keyword) return &option;
        return nullptr;
    }
};

std::ostream& operator<<(std::ostream& stream, const Reading::Option& option)
{
    stream << option.keyword << " [" << option.group << "] default '" << option.defaultChoice << "':";
    for (const auto& choice : option.choices)
        stream << ' ' << choice;
    return stream;
}

Reading readWithTarnel(const std::string& text)
{
    const PPD ppd(text);
    Reading reading;
    for (const auto& option : ppd.options())
        reading.options.push_back({ option.keyword, option.group, option.choices, option.defaultChoice.value_or(""),
            option.isJCL, option.customChoice.has_value() || !option.customParameters.empty() });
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
            Reading::Option read { option.keyword, group.text, {}, option.defchoice, false,
                ppdFindCustomOption(ppd.get(), option.keyword) != nullptr };
            for (int c = 0; c < option.num_choices; ++c)
                read.choices.emplace_back(option.choices[c].choice);
            reading.options.push_back(std::move(read));
        }
    };
    for (int g = 0; g < ppd->num_groups; ++g) {
        add(ppd->groups[g]);
        for (int s = 0; s < ppd->groups[g].num_subgroups; ++s)
            add(ppd->groups[g].subgroups[s]);
    }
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

const std::vector<AllowedDifference> allowedDifferences = {
    { "Tarnel drops every PageRegion option",
        [](Reading&, Reading& reference) {
            std::erase_if(reference.options, [](const auto& option) { return option.keyword == "PageRegion"; });
        } },
    { "libcups adds a \"Custom\" pseudo-choice to custom options",
        [](Reading&, Reading& reference) {
            for (auto& option : reference.options)
                if (option.isCustom) std::erase(option.choices, "Custom");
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
    { "libcups cuts keywords and defaults at 40 bytes, group texts at 39",
        [](Reading& ours, Reading&) {
            for (auto& option : ours.options) {
                option.defaultChoice = cut(option.defaultChoice, PPD_MAX_NAME - 1);
                option.group = cut(option.group, PPD_MAX_TEXT - PPD_MAX_NAME - 1);
            }
        } },
};

// Reads one PPD both ways and compares.
void expectSameAsLibcups(const std::string& path, const std::string& text)
{
    SCOPED_TRACE(path);
    std::optional<Reading> reference = readWithLibcups(path);
    ASSERT_TRUE(reference) << "libcups cannot read it";
    Reading ours = readWithTarnel(text);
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
    for (const auto& option : ours.options) {
        if (const auto* other = reference->find(option.keyword)) {
            EXPECT_EQ(option, *other);
        }
    }
}

} // namespace

TEST(PPDRealFiles, EveryPPDOfThisMachineReadsAsLibcupsReadsIt)
{
    auto& cupsd = TestSupport::PrivateCupsd::shared();
    const TestSupport::TemporaryDirectory compiled;
    std::vector<std::string> files;

    // Every driver information file compiled with ppdc.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/usr/share/cups/drv", error)) {
        if (entry.path().extension() != ".drv") continue;
        const std::string output = compiled.path() + "/" + entry.path().stem().string();
        cupsd.mustRun("/usr/bin/ppdc", { "-z", "-d", output, entry.path().string() });
    }
    // -z left them compressed, so PPD::text expands them as it would any file.
    for (const std::string& root : { compiled.path(), std::string("/usr/share/ppd") }) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root, error))
            if (entry.is_regular_file() && PPD::looksLikeFile(entry.path().filename().string()))
                files.push_back(entry.path().string());
    }
    for (const auto& path : files)
        expectSameAsLibcups(path, PPD::text(path));
    EXPECT_GE(files.size(), 30u);

    // The queue PPD of every driver, as cupsd serves it.
    std::size_t queues = 0;
    for (const auto& [model, name] : DudiVed::CupsTools::models()) {
        if (model == "raw" || model == "everywhere") continue;
        const std::string queue = "Driver" + std::to_string(++queues);
        cupsd.addQueue(queue, { "-m", model });
        const auto text = DudiVed::CupsClient().getPPD(queue);
        ASSERT_TRUE(text) << model;
        expectSameAsLibcups(cupsd.directory() + "/ppd/" + queue + ".ppd", *text);
    }
    EXPECT_GE(queues, 10u);
}
