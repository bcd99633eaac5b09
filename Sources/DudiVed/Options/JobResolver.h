// What a job submitted to a queue with no options of its own gets, for each
// PPD option and each IPP default, for both kinds of job a queue prints: one
// sent with lp (or any program of libcups), which carries the defaults cupsd
// reports for the queue as libcups's destination list takes them, and one
// sent straight to cupsd over IPP (IPP Everywhere clients, phones, other
// systems), to which cupsd adds only the defaults stored for the queue. The
// IPP values reach the PPD as IPPMapping maps them; installable options rule
// defaults out. Then what the server's and the user's lpoptions give a job of
// the user over them. Rows, verdicts, their reasons and the changes chosen
// for an asked value all read this one place.
#pragma once

#include "DudiVed/CupsAccess/IPPTypes.h"
#include "DudiVed/Drivers/IPPMapping.h"
#include "DudiVed/Drivers/PPD.h"
#include "DudiVed/Options/LpOptionsFile.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace DudiVed {

struct OptionState;
struct QueueSnapshot;

class JobResolver {
public:
    // Reads the queue's printer attributes and PPD (none for a queue without
    // one) and the server's and the user's lpoptions for the queue (none when
    // null), which must outlive the resolver.
    JobResolver(const IPPGroup& attributes, const PPD* ppd, const LpOptionsFile::Options* serverOptions = nullptr,
        const LpOptionsFile::Options* userOptions = nullptr);
    explicit JobResolver(const QueueSnapshot& snapshot);
    explicit JobResolver(const OptionState& state);

    // The two kinds of job a queue prints.
    enum class Job {
        // Sent with lp: the queue's defaults that cupsd lists as its
        // "printer-defaults" (those it has for every queue, and those stored
        // for it), the last of two (the PPD's) but the first media-default,
        // and the stored print-quality and printer-resolution that cupsd
        // adds.
        lp,
        // Sent over IPP with no attributes of its own: the stored defaults
        // only, which cupsd adds to the job.
        ipp,
    };
    // "jobs sent with lp" and "jobs sent over IPP".
    static std::string_view jobsText(Job job);

    // The lpoptions setting that a job of the user gets over the queue's
    // default for a key (a PPD option, "<name>-default" or any other name):
    // libcups merges the server's file and then the user's, a name in the
    // user's replacing the same name in the server's (letter case aside),
    // and of a PPD option's own name and the IPP name mapped onto it
    // ("PageSize" and "media"), marks the PPD name. Nothing without one.
    std::optional<LpOptionsFile::Setting> lpOption(std::string_view key) const;
    // Whether that setting leaves a job with `value` of the key: the same
    // value, or the same choice of the PPD option it marks; an IPP name that
    // marks nothing (print-color-mode color) changes nothing. True without a
    // setting.
    bool lpOptionAgrees(std::string_view key, std::string_view value) const;

    // The value of the job attribute `name` ("sides") that a job of that
    // kind carries from the queue, in lpadmin's form; nothing when it
    // carries none.
    std::optional<std::string> jobAttribute(std::string_view name, Job job) const;
    // A "<name>-default" that lpadmin -o stored for the queue, which cupsd
    // adds to every job that lacks the attribute: of a name cupsd also takes
    // from the PPD (media, sides, output-bin, printer-resolution,
    // finishings), the first of two; of any other, the one it reports, unless
    // cupsd reports it as a default of its own making (print-quality normal,
    // after notify-events-default). Nothing when there is none.
    std::optional<std::string> storedDefault(std::string_view name) const;

    // What a job of that kind gets of a PPD option, in lpadmin's form: the
    // choice its IPP attributes mark (IPPMapping), else the option's
    // default as libcups marks it (the default as written when libcups marks
    // no choice for it); the "None"/"Off"/"False" choice of one that an
    // installable option rules out. Nothing without either.
    std::optional<std::string> ppdValue(const PPD::Option& option, Job job = Job::lp) const;
    // Why ppdValue differs from the option's own default because of a
    // default stored for the queue, in words ("na_letter_8.5x11in from the
    // queue’s media-default"); nothing when it does not, or differs for
    // the colour mode or an installable option.
    std::optional<std::string> ppdValueSource(const PPD::Option& option, Job job = Job::lp) const;

    // What a job of that kind gets for a "<name>-default" key (or any other
    // attribute a job takes as it is reported), in lpadmin's form, values
    // joined with ","; nothing when the queue has none. Paper, source and
    // type as the IPP value of the PPD choice a job gets; finishings on a PPD
    // that maps them as the numbers whose choices a job gets.
    std::optional<std::string> ippValue(std::string_view key, Job job = Job::lp) const;

    // The PPD option that an IPP name sets on this queue (IPPMapping::option);
    // null without a PPD or that option.
    const PPD::Option* governedOption(std::string_view name) const;
    // The IPP name whose value sets that option on this queue; nothing when
    // none does.
    std::optional<std::string_view> governingName(const PPD::Option& option) const;
    // IPPMapping::choiceFor and ippValueFor on this queue's PPD; nothing
    // without one.
    std::optional<std::string> choiceFor(std::string_view name, std::string_view value) const;
    std::optional<std::string> ippValueFor(std::string_view name, std::string_view choice) const;
    // The mapping of this queue's PPD; nothing without one.
    const std::optional<IPPMapping>& mapping() const { return mapping_; }

private:
    // The choice the IPP attributes of a job mark on the option; nothing
    // when they mark none.
    std::optional<std::string> markedByJob(const PPD::Option& option, Job job) const;
    // The choice of the governed option that an lpoptions setting marks;
    // nothing when it marks none.
    std::optional<std::string> markedBy(const PPD::Option& option, const LpOptionsFile::Setting& given) const;
    // The choice a job gets of the option when `value` is marked: the
    // "None"/"Off"/"False" choice where an installable option rules it out.
    std::string printable(const PPD::Option& option, std::string value) const;
    // The choice a job of the user gets with that setting: the one it
    // marks, else what a job sent with lp gets without it.
    std::optional<std::string> lpOptionChoice(const PPD::Option& option, const LpOptionsFile::Setting& given) const;

    const IPPGroup& attributes_;
    const PPD* ppd_;
    const LpOptionsFile::Options* serverOptions_;
    const LpOptionsFile::Options* userOptions_;
    std::optional<IPPMapping> mapping_;
};

} // namespace DudiVed
