// What a job submitted to a queue with no options of its own gets, for each
// PPD option and each IPP default: the PPD's defaults and the queue's stored
// "<name>-default" attributes mapped onto each other as cupsd and libcups map
// them, and the installable options that rule a default out. Rows, verdicts,
// their reasons and the changes chosen for an asked value all read this one
// place.
#pragma once

#include "DudiVed/Drivers/PPD.h"
#include "DudiVed/Options/QueueSnapshot.h"

#include <optional>
#include <string>
#include <string_view>

namespace DudiVed {

class JobResolver {
public:
    // Reads the queue's printer attributes and PPD (none for a queue without
    // one), which must outlive the resolver.
    JobResolver(const IPPGroup& attributes, const PPD* ppd);
    explicit JobResolver(const QueueSnapshot& snapshot);

    // What a job gets of a PPD option, in lpadmin's form: its default as
    // libcups marks it, then
    // - PageSize: the paper of a media-default stored apart from the PPD
    //   (cupsd adds it to every job, and libcups marks its size);
    // - cupsPrintQuality: the choice of a stored print-quality-default;
    // - ColorModel: Gray while jobs get print-color-mode monochrome (libcups
    //   marks nothing for colour, so a grey default stays grey);
    // - the "None"/"Off"/"False" choice of a default that an installable
    //   option rules out.
    // The default as written when libcups marks no choice for it; nothing
    // without a default.
    std::optional<std::string> ppdValue(const PPD::Option& option) const;
    // Why ppdValue differs from the option's own default, in words ("the
    // queue's media-default iso_a5_148x210mm"); nothing when it does not.
    std::optional<std::string> ppdValueSource(const PPD::Option& option) const;

    // The "<name>-default" attribute a job gets, where cupsd reports one
    // twice (QueueSnapshot::jobAttribute), its values in lpadmin's form
    // joined with ","; nothing when the queue has none.
    std::optional<std::string> ippValue(std::string_view key) const;

    // A "<base>-default" that lpadmin -o stored apart from the PPD: cupsd
    // reports it before the one the PPD gives. Nothing when there is none.
    std::optional<std::string> storedDefault(std::string_view base) const;

    // The default of an IPP name that cupsd adds to every job and libcups
    // marks on the PPD option it governs: a stored media-default, the
    // print-quality-default; nothing for the other names, and when there
    // is none.
    std::optional<std::string> jobDefault(std::string_view base) const;

    // The PPD option that the IPP name governs on this queue (media →
    // PageSize, sides → Duplex, output-bin → OutputBin, print-color-mode →
    // ColorModel, print-quality → cupsPrintQuality, printer-resolution →
    // Resolution); null without it.
    const PPD::Option* governedOption(std::string_view base) const;
    // The choice of that option an IPP value maps onto, as cupsd pairs the
    // two ("iso_a5_148x210mm" → "A5", "two-sided-long-edge" →
    // "DuplexNoTumble", "5" or "high" → "High"); a choice named by the value
    // itself counts too. Nothing when none does.
    std::optional<std::string> choiceFor(std::string_view base, std::string_view value) const;
    // The IPP value cupsd pairs with a choice of that option; nothing when
    // it pairs none.
    std::optional<std::string> ippValueFor(std::string_view base, std::string_view choice) const;

    // A choice of the colour option that prints grey (`grey`) or in colour:
    // "Gray" or another grey choice; a colour model by name (RGB, CMYK,
    // Color, ...) or else the first choice that is not grey. Nothing when
    // the queue has no such choice.
    std::optional<std::string> colourChoice(bool grey) const;
    // Whether a colour option's choice prints grey.
    static bool isGrey(std::string_view choice);

private:
    const IPPGroup& attributes_;
    const PPD* ppd_;
};

} // namespace DudiVed
