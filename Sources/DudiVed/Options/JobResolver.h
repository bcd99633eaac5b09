// What a job submitted to a queue with no options of its own gets, for each
// PPD option and each IPP default: the PPD's defaults and the queue's stored
// "<name>-default" attributes mapped onto each other as cupsd and libcups map
// them, and the installable options that rule a default out; then what the
// server's and the user's lpoptions give a job of the user over them. Rows,
// verdicts, their reasons and the changes chosen for an asked value all read
// this one place.
#pragma once

#include "DudiVed/Drivers/PPD.h"
#include "DudiVed/Options/LpOptionsFile.h"
#include "DudiVed/Options/QueueSnapshot.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace DudiVed {

struct OptionState;

class JobResolver {
public:
    // Reads the queue's printer attributes and PPD (none for a queue without
    // one) and the server's and the user's lpoptions for the queue (none when
    // null), which must outlive the resolver.
    JobResolver(const IPPGroup& attributes, const PPD* ppd, const LpOptionsFile::Options* serverOptions = nullptr,
        const LpOptionsFile::Options* userOptions = nullptr);
    explicit JobResolver(const QueueSnapshot& snapshot);
    explicit JobResolver(const OptionState& state);

    // An lpoptions setting that a job of the user gets over the queue's
    // default for a key.
    struct LpOption {
        // The option name and value as the file writes them.
        std::string name;
        std::string value;
        // True for the server's lpoptions, false for the user's.
        bool serverFile = false;
    };
    // The setting for a key (a PPD option, "<name>-default" or any other
    // name): libcups merges the server's file and then the user's, a name in
    // the user's replacing the same name in the server's (letter case aside),
    // and of a PPD option's own name and the IPP name mapped onto it
    // ("PageSize" and "media"), marks the PPD name. Nothing without one.
    std::optional<LpOption> lpOption(std::string_view key) const;
    // Whether that setting leaves a job with `value` of the key: the same
    // value, or the same choice of the PPD option it marks; an IPP name that
    // marks nothing (print-color-mode color) changes nothing. True without a
    // setting.
    bool lpOptionAgrees(std::string_view key, std::string_view value) const;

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
    // Why ppdValue differs from the option's own default because of a
    // stored media-default or a print-quality-default, in words
    // ("na_letter_8.5x11in from the queue’s media-default"); nothing when it
    // does not, or differs for the colour mode or an installable option.
    std::optional<std::string> ppdValueSource(const PPD::Option& option) const;

    // The "<name>-default" attribute a job gets, where cupsd reports one
    // twice (QueueSnapshot::jobAttribute), its values in lpadmin's form
    // joined with ","; nothing when the queue has none. Finishings reach a
    // job of a PPD with cupsIPPFinishings lines as the choices libcups marks:
    // the numbers whose choices all are. Paper, source and
    // type reach a job only as libcups marks them on the PPD: where the PPD
    // has the option, the IPP value of the choice a job gets (media-source
    // and media-type defaults never mark one, nor does a media default that
    // no choice pairs with).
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
    // Resolution, media-source → InputSlot, media-type → MediaType); null
    // without it.
    const PPD::Option* governedOption(std::string_view base) const;
    // Every IPP name that governs a PPD option, in that order.
    static const std::vector<std::string>& governingNames();
    // The choice of that option an IPP value maps onto, as cupsd pairs the
    // two ("iso_a5_148x210mm" → "A5", "two-sided-long-edge" →
    // "DuplexNoTumble", "5" or "high" → "High"); a choice named by the value
    // itself counts too. Nothing when none does.
    std::optional<std::string> choiceFor(std::string_view base, std::string_view value) const;
    // The IPP value cupsd pairs with a choice of that option; nothing when
    // it pairs none.
    std::optional<std::string> ippValueFor(std::string_view base, std::string_view choice) const;

    // The "*Option Choice" pairs of the PPD's cupsIPPFinishings line for a
    // finishings number, as lpadmin takes them ("StapleLocation",
    // "SinglePortrait"); nothing when the PPD has no such line.
    std::optional<std::vector<std::pair<std::string, std::string>>> finishingChoices(std::string_view number) const;

    // A choice of the colour option that prints grey (`grey`) or in colour:
    // "Gray" or another grey choice; a colour model by name (RGB, CMYK,
    // Color, ...) or else the first choice that is not grey. Nothing when
    // the queue has no such choice.
    std::optional<std::string> colourChoice(bool grey) const;
    // Whether a colour option's choice prints grey.
    static bool isGrey(std::string_view choice);

private:
    // The choice of the governed option that an lpoptions setting marks;
    // nothing when it marks none.
    std::optional<std::string> markedBy(const PPD::Option& option, const LpOption& given) const;
    // The choice a job of the user gets with that setting: the one it
    // marks, else the PPD's own default, which it leaves in place of the
    // queue's default of that name.
    std::optional<std::string> lpOptionChoice(const PPD::Option& option, const LpOption& given) const;

    const IPPGroup& attributes_;
    const PPD* ppd_;
    const LpOptionsFile::Options* serverOptions_;
    const LpOptionsFile::Options* userOptions_;
};

} // namespace DudiVed
