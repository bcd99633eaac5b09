// libFuzzer target: the PPD parser on arbitrary bytes. It must never crash,
// and its model must keep its own invariants.
#include "DudiVed/Base/ASCII.h"
#include "DudiVed/Base/PPDEncoding.h"
#include "DudiVed/Base/UTF8.h"
#include "DudiVed/Drivers/IPPMapping.h"
#include "DudiVed/Drivers/PPD.h"
#include "DudiVed/Options/JobDefaults.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// The same bytes read from a file in pieces give the options and
// constraints of their text. Compressed bytes are left to gzip's own tests.
void checkFileReading(std::string_view text)
{
    if (text.size() >= 2 && static_cast<unsigned char>(text[0]) == 0x1F && static_cast<unsigned char>(text[1]) == 0x8B)
        return;
    const int file = ::memfd_create("ppd", MFD_CLOEXEC);
    if (file < 0) return;
    bool written = true;
    for (std::size_t at = 0; at < text.size() && written;) {
        const ssize_t n = ::write(file, text.data() + at, text.size() - at);
        written = n > 0;
        at += written ? static_cast<std::size_t>(n) : 0;
    }
    if (written) {
        const DudiVed::PPD read = DudiVed::PPD::fromFile("/proc/self/fd/" + std::to_string(file));
        const DudiVed::PPD whole(DudiVed::UTF8::isValid(text) ? std::string(text) : DudiVed::PPDEncoding::decode(text));
        if (read.options().size() != whole.options().size()) std::abort();
        for (std::size_t i = 0; i < read.options().size(); ++i)
            if (read.options()[i].keyword != whole.options()[i].keyword
                || read.options()[i].choiceList != whole.options()[i].choiceList
                || read.options()[i].defaultChoice != whole.options()[i].defaultChoice
                || read.options()[i].customChoice != whole.options()[i].customChoice)
                std::abort();
        if (!std::equal(read.constraints().begin(), read.constraints().end(), whole.constraints().begin(),
                whole.constraints().end()))
            std::abort();
        if (read.attributes() != whole.attributes()) std::abort();
        for (const auto& [fromPieces, fromText] : { std::pair { &read.paperDimensions(), &whole.paperDimensions() },
                 std::pair { &read.imageableAreas(), &whole.imageableAreas() } })
            if (!std::equal(fromPieces->begin(), fromPieces->end(), fromText->begin(), fromText->end())) std::abort();
    }
    ::close(file);
}

} // namespace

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
    // The IPP values paired with choices lead back to them.
    const DudiVed::IPPMapping mapping(ppd);
    for (const auto& name : mapping.mediaNames())
        (void)mapping.choiceFor("media", name);
    (void)mapping.choiceFor("media", text.substr(0, 80));
    for (const auto& [name, keyword] : DudiVed::IPPMapping::governing()) {
        const DudiVed::PPD::Option* option = mapping.option(name);
        if (!option || name == "print-color-mode") continue;
        for (const auto& choice : option->choices) {
            const auto value = mapping.ippValueFor(name, choice);
            if (!value) continue;
            const auto back = mapping.choiceFor(name, *value);
            if (!back || !DudiVed::ASCII::equalIgnoringCase(*back, choice)) std::abort();
        }
    }
    for (const auto& constraint : ppd.constraints())
        if (constraint.option1.empty() || constraint.option2.empty()) std::abort();
    for (const auto& line : ppd.filterLines())
        if (!ppd.attribute(line.keyword)) std::abort();
    // The attributes are in keyword order, each keyword once, and each is
    // found by its keyword.
    std::string_view previous;
    bool first = true;
    for (const auto& [keyword, value] : ppd.attributes()) {
        if (!first && !(previous < keyword)) std::abort();
        if (ppd.attribute(keyword) != value) std::abort();
        previous = keyword;
        first = false;
    }

    // Bytes in any declared encoding decode to UTF-8, and so do the hex bytes
    // of the translation strings in that text.
    const std::string decoded = DudiVed::PPDEncoding::decode(text);
    if (!DudiVed::UTF8::isValid(decoded)) std::abort();
    if (DudiVed::PPDEncoding::decode(std::string(text)) != decoded) std::abort();
    checkFileReading(text);

    const DudiVed::PPD decodedPPD(decoded);
    for (const auto& option : decodedPPD.options()) {
        if (!DudiVed::UTF8::isValid(option.text)) std::abort();
        for (const auto& choice : option.choiceList)
            if (!DudiVed::UTF8::isValid(choice.text)) std::abort();
    }
    return 0;
}
