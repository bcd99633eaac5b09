// libFuzzer target: the PPD parser on arbitrary bytes. It must never crash,
// and its model must keep its own invariants.
#include "DudiVed/Base/PPDEncoding.h"
#include "DudiVed/Base/UTF8.h"
#include "DudiVed/Drivers/PPD.h"
#include "DudiVed/Options/JobDefaults.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const DudiVed::PPD ppd(text);
    for (const auto& option : ppd.options()) {
        if (option.keyword.empty() || option.keyword == "PageRegion") std::abort();
        if (option.choices.size() != option.choiceList.size()) std::abort();
        for (std::size_t i = 0; i < option.choices.size(); ++i)
            if (option.choices[i] != option.choiceList[i].keyword) std::abort();
        for (std::size_t i = 1; i < option.customParameters.size(); ++i)
            if (option.customParameters[i - 1].order > option.customParameters[i].order) std::abort();
        const auto* found = ppd.findOption(option.keyword);
        if (!found || found->keyword != option.keyword) std::abort();
        // What a job gets from the defaults: a marked value is one of the
        // option's choices or a custom value.
        if (const auto marked = DudiVed::JobDefaults::markedDefault(option)) {
            if (marked->choice != "Custom"
                && std::find(option.choices.begin(), option.choices.end(), marked->choice) == option.choices.end())
                std::abort();
        }
        DudiVed::JobDefaults::installableConflict(ppd, option.keyword);
    }
    for (const auto& constraint : ppd.constraints())
        if (constraint.option1.empty() || constraint.option2.empty()) std::abort();
    for (const auto& line : ppd.filterLines())
        if (!ppd.attribute(line.keyword)) std::abort();

    // Bytes in any declared encoding decode to UTF-8, and so do the hex bytes
    // of the translation strings in that text.
    const std::string decoded = DudiVed::PPDEncoding::decode(text);
    if (!DudiVed::UTF8::isValid(decoded)) std::abort();
    const DudiVed::PPD decodedPPD(decoded);
    for (const auto& option : decodedPPD.options()) {
        if (!DudiVed::UTF8::isValid(option.text)) std::abort();
        for (const auto& choice : option.choiceList)
            if (!DudiVed::UTF8::isValid(choice.text)) std::abort();
    }
    return 0;
}
