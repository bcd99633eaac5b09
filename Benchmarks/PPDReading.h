// What our PPD parser and libcups must agree on, as lines of text: per option
// its keyword, choice keywords and default (sorted by keyword), then every
// constraint in file order. The benchmarks that read PPDs check once per run
// that both sides give the same lines.
#pragma once

#include "DudiVed/Drivers/PPD.h"

#include <cups/ppd.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace PPDReading {

inline std::vector<std::string> ours(const DudiVed::PPD& ppd)
{
    std::vector<std::string> lines;
    for (const auto& option : ppd.options()) {
        std::string line = "option " + option.keyword + " default " + option.defaultChoice.value_or("") + ":";
        for (const auto& choice : option.choices)
            line += " " + choice;
        lines.push_back(std::move(line));
    }
    std::sort(lines.begin(), lines.end());
    for (const auto& c : ppd.constraints())
        lines.push_back("constraint " + std::string(c.option1) + " " + std::string(c.choice1) + " "
            + std::string(c.option2) + " " + std::string(c.choice2));
    return lines;
}

// libcups's PPD functions are deprecated; they are only the reference here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
inline std::vector<std::string> libcups(ppd_file_t* ppd)
{
    std::vector<std::string> lines;
    const auto add = [&](const ppd_group_t& group) {
        for (int o = 0; o < group.num_options; ++o) {
            const ppd_option_t& option = group.options[o];
            // We leave PageRegion out: it only mirrors PageSize.
            if (std::string(option.keyword) == "PageRegion") continue;
            std::string line = "option " + std::string(option.keyword) + " default " + option.defchoice + ":";
            // libcups lists a custom value as one more choice; we keep it
            // apart from the choices.
            const bool custom = ppdFindCustomOption(ppd, option.keyword) != nullptr;
            for (int c = 0; c < option.num_choices; ++c)
                if (!custom || std::string(option.choices[c].choice) != "Custom")
                    line += " " + std::string(option.choices[c].choice);
            lines.push_back(std::move(line));
        }
    };
    for (int g = 0; g < ppd->num_groups; ++g) {
        add(ppd->groups[g]);
        for (int s = 0; s < ppd->groups[g].num_subgroups; ++s)
            add(ppd->groups[g].subgroups[s]);
    }
    std::sort(lines.begin(), lines.end());
    for (int i = 0; i < ppd->num_consts; ++i) {
        const ppd_const_t& c = ppd->consts[i];
        lines.push_back("constraint " + std::string(c.option1) + " " + c.choice1 + " " + c.option2 + " " + c.choice2);
    }
    return lines;
}
#pragma GCC diagnostic pop

// The first line where the readings part, as "ours \"...\", libcups \"...\"";
// nothing when they agree.
inline std::optional<std::string> difference(
    const std::vector<std::string>& ours, const std::vector<std::string>& theirs)
{
    for (std::size_t i = 0; i < std::max(ours.size(), theirs.size()); ++i) {
        const std::string a = i < ours.size() ? ours[i] : "(none)";
        const std::string b = i < theirs.size() ? theirs[i] : "(none)";
        if (a != b) return "ours \"" + a + "\", libcups \"" + b + "\"";
    }
    return std::nullopt;
}

} // namespace PPDReading
