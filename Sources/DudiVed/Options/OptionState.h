// A queue's option defaults: its printer attributes and PPD as cupsd reports
// them, the user's lpoptions overrides, and the editable sections built from
// them.
#pragma once

#include "DudiVed/CupsAccess/CupsClient.h"
#include "DudiVed/CupsAccess/IPPTypes.h"
#include "DudiVed/Drivers/PPD.h"
#include "DudiVed/Options/LpOptionsFile.h"
#include "DudiVed/Options/OptionRows.h"
#include "DudiVed/Options/QueueSnapshot.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace DudiVed {

// A queue's option defaults at one moment: its printer attributes and PPD as
// cupsd reports them, and the calling user's lpoptions overrides.
struct OptionState {
    std::string queue;
    QueueSnapshot snapshot;
    std::map<std::string, std::string> userOptions;
    // The server's lpoptions settings for the queue (every user's jobs);
    // the user's own win over them.
    std::map<std::string, std::string> serverOptions = {};

    // The IPP job-template attributes of the "IPP" section, in order.
    static const std::vector<std::string>& ippDefaults();
    // IPP base name to the PPD option that governs it on a PPD queue (the
    // names of IPPMapping::governing that the "IPP" section shows).
    static const std::map<std::string, std::string>& ppdControlled();
    static const std::vector<std::string>& integerPolicies();
    static const std::vector<std::string>& choicePolicies();
    // PPD groups shown first, in this order, and the group shown last.
    static const std::vector<std::string>& leadingGroups();
    static constexpr std::string_view trailingGroup = "Installable Options";

    // Loads the queue's snapshot (all printer attributes, then the PPD) and
    // the user's lpoptions for it. Blocks; throws what the snapshot load
    // throws. A missing or unreadable lpoptions file gives no overrides.
    static OptionState load(CupsClient& client, const std::string& queue);

    // The queue's PPD, or null.
    const PPD* ppd() const;

    // The editable rows: PPD groups ("General", "Basic", "Paper" first), then
    // "IPP", "Policies" and "Installable Options" last.
    std::vector<OptionSection> sections() const;
    // The queue's current value for a key, in the form lpadmin takes: what a
    // job sent with lp and no options of its own gets (JobResolver), for a
    // PPD option its choice.
    std::optional<std::string> queueValue(std::string_view key) const;
    // What a job sent over IPP with no attributes of its own gets for the
    // key where that is not queueValue: the value in lpadmin's form and, for
    // a PPD option, the queue's own default it comes from ("one-sided from
    // the queue’s sides-default"). Nothing when both kinds of job get the
    // same.
    struct IPPJobsValue {
        std::string value;
        std::optional<std::string> source;
    };
    std::optional<IPPJobsValue> ippJobsValue(std::string_view key) const;
    // The lpoptions setting that overrides the key for the user's jobs
    // (JobResolver::lpOption): the server's file and then the user's merged,
    // by the PPD option's own name before the IPP name mapped onto it
    // ("media" for PageSize, "sides" for Duplex, ...).
    using Override = LpOptionsFile::Setting;
    std::optional<Override> overrideOf(std::string_view key) const;
    // Whether the override leaves the user's jobs with `value` of the key
    // (JobResolver::lpOptionAgrees); true when there is no override.
    bool overrideAgrees(std::string_view key, std::string_view value) const;
    // The value as shown to the user for that row ("—" when absent); every
    // value of a secret option is masked.
    std::string display(const std::optional<std::string>& value, const OptionRow& row) const;
    // The key names a secret option of the queue's PPD (isSecretOption).
    bool isSecret(std::string_view key) const;
    // Why a manually entered key=value pair cannot be applied, else nothing:
    // lpadmin writes the value of a PPD option into its Default line, and a
    // line longer than cupsd loads would lose the queue's PPD.
    std::optional<std::string> manualPairError(std::string_view key, std::string_view value) const;

    // A value for an IPP attribute that takes enum numbers, with every
    // name among its comma-separated values turned into its number as the
    // CUPS tools read it ("landscape" → "4"); the value unchanged for any
    // other attribute; nothing when a value is neither a number nor a name
    // of one (lpadmin would store 0).
    static std::optional<std::string> enumNumbers(
        const IPPGroup& attributes, std::string_view key, std::string_view value);

    // The IPP control of a base name n: an int field for a single range in
    // "<n>-supported" (1 to 100 for job-priority), a picker of the supported
    // choices, or read-only "No <n>-supported values".
    OptionControl ippControl(std::string_view base) const;
    // The choices of a "-supported" attribute, labelled by Format::value.
    std::vector<PPD::Choice> supportedChoices(std::string_view supportedName) const;

    // The form lpadmin takes of an IPP value: numbers, booleans, texts,
    // resolutions ("600dpi", "300x600dpi", "...dpcm") and ranges ("1-9999");
    // nothing for the other cases.
    static std::optional<std::string> rawValue(const IPPValue& value);
    // "print-color-mode" → "Print color mode".
    static std::string label(std::string_view attributeName);

private:
    // The "IPP" section of sections(): a row for every IPP default the queue
    // reports or supports.
    OptionSection ippSection() const;
    // The "Policies" section of sections(): error, operation and banner
    // policies and the quotas the queue reports.
    OptionSection policiesSection() const;
};

} // namespace DudiVed
