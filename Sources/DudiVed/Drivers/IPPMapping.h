// How cupsd and libcups map the IPP attributes of a job onto the options of a
// queue's PPD: the PWG name of each page size, the names of the input slots,
// media types and output bins, the choices of the duplex option for each
// "sides", the grey choice of the colour option, the quality and resolution
// choices, and the PPD choices of each finishing. The one place that pairs an
// IPP value with a PPD choice, in both directions; it reads the PPD only.
#pragma once

#include "DudiVed/Drivers/PPD.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace DudiVed {

// Calls `each` with every comma-separated piece of a value in lpadmin's form
// ("staple,punch"), empty pieces included.
template <typename Each> void forEachPiece(std::string_view value, Each&& each)
{
    for (std::size_t at = 0; at <= value.size();) {
        const std::size_t comma = std::min(value.find(',', at), value.size());
        each(value.substr(at, comma - at));
        at = comma + 1;
    }
}

// The tables of a PPD that IPPMapping reads, made once and kept with the PPD
// (and its copies): they hold positions in the PPD's option list, never
// pointers into it.
struct IPPMappingTables;

class IPPMapping {
public:
    // The mapping of a PPD, which must outlive it; its tables are made once
    // and kept with the PPD.
    explicit IPPMapping(const PPD& ppd);

    // The IPP names whose values a job carries onto a PPD option, and the
    // option each one sets where the PPD has it: media → PageSize, sides →
    // Duplex, output-bin → OutputBin, printer-resolution → Resolution,
    // print-color-mode → ColorModel, print-quality → cupsPrintQuality,
    // media-source → InputSlot, media-type → MediaType.
    static const std::vector<std::pair<std::string_view, std::string_view>>& governing();

    // One page size of the PPD as cupsd names it, in the order cupsd lists
    // them in media-supported. Sizes in hundredths of a millimetre.
    struct Paper {
        // The PageSize choice.
        std::string choice;
        // Its PWG name ("na_legal_8.5x14in", "om_env-b-5_176.04x250.12mm").
        std::string name;
        int width = 0;
        int length = 0;
        // Margins, as hundredths of a millimetre in from each edge.
        int left = 0;
        int bottom = 0;
        int right = 0;
        int top = 0;
        bool borderless() const { return left == 0 && bottom == 0 && right == 0 && top == 0; }
    };
    // Every page size with a size gets one; of several sizes of one
    // dimension (and margins alike) only the first, or the one cupsd prefers,
    // is listed: the others have no name of their own.
    const std::vector<Paper>& papers() const;
    // media-supported as cupsd lists it: the names of `papers`, then
    // "custom_min_…" and "custom_max_…" when the PPD takes custom sizes.
    std::vector<std::string> mediaNames() const;

    // The PPD option the IPP name sets on this PPD; null when it has none.
    // sides sets the first of Duplex, JCLDuplex, EFDuplex, EFDuplexing and
    // KD03Duplex; media-source InputSlot, else HPPaperSource;
    // printer-resolution the first of Resolution, JCLResolution,
    // SetResolution and CNRes_PGP.
    const PPD::Option* option(std::string_view name) const;

    // The choice of that option a job carrying `name` = `value` gets, as
    // cupsd and libcups mark it; nothing when the value marks none:
    // - media: a PageSize choice of that name, else the size of that PWG name
    //   (the first listed), else the first listed size within 5 points of
    //   the size the keyword names, else "Custom.<W>x<L>" (points) within
    //   the custom size range; a comma-separated value by its pieces, the
    //   last that names a size winning;
    // - sides, output-bin, media-source, media-type: the choice named so;
    // - print-color-mode: "monochrome" the colour option's Gray choice,
    //   "color" nothing;
    // - print-quality (3, 4, 5 or draft, normal, high): Draft, Normal, High;
    // - printer-resolution: the choice spelt as cupsd writes it for a job
    //   ("<x>x<y>dpi", so "720dpi" marks nothing).
    std::optional<std::string> choiceFor(std::string_view name, std::string_view value) const;
    // The value of `name` that gives a job that choice, as cupsd names it;
    // nothing when no value does (a size without a name of its own, a
    // resolution that is not spelt "<x>x<y>dpi"). print-color-mode:
    // "monochrome" for a grey choice, "color" otherwise.
    std::optional<std::string> ippValueFor(std::string_view name, std::string_view choice) const;
    // The input slot a job on this paper is fed from when it names none: the
    // slot named "photo" for paper no larger than 5 x 7 inches, as cupsd
    // chooses it; nothing otherwise.
    std::optional<std::string> photoSlotFor(std::string_view media) const;

    // The "*Option Choice" settings that give a job the finishing of that
    // number: the PPD's cupsIPPFinishings line for it, or the standard
    // choices cupsd maps without one (StapleLocation, RIPunch, BindEdge,
    // FoldType, RIFoldType). Empty for a number the PPD cannot do.
    std::vector<std::pair<std::string, std::string>> finishingChoices(std::string_view number) const;
    // The numbers that have such settings, in the PPD's order.
    std::vector<std::string> finishingNumbers() const;

    // A choice of the colour option that prints grey (`grey`) or in colour:
    // "Gray" or another grey choice; a colour model by name (RGB, CMYK,
    // Color, ...) or else the first choice that is not grey. Nothing when
    // the queue has no such choice.
    std::optional<std::string> colourChoice(bool grey) const;
    // Whether a colour option's choice prints grey.
    static bool isGrey(std::string_view choice);

private:
    const PPD& ppd_;
    const IPPMappingTables& tables_;

    std::optional<std::string> sizeChoice(std::string_view media) const;
};

} // namespace DudiVed
