// The applier that changes queue defaults through one lpadmin run and verifies
// every key afterwards, with the changes and read-backs it works on.
#pragma once

#include "DudiVed/CupsAccess/CupsClient.h"
#include "DudiVed/CupsAccess/CupsTools.h"
#include "DudiVed/CupsAccess/IPPTypes.h"
#include "DudiVed/Drivers/PPD.h"
#include "DudiVed/Options/OptionState.h"
#include "DudiVed/Options/QueueSnapshot.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace DudiVed {

// One change to a queue default.
struct OptionChange {
    // The keyword after "-o": a PPD option keyword, "<name>-default" or a
    // policy attribute name.
    std::string key;
    // The new value in lpadmin's form ("two-sided-long-edge", "Custom.1234",
    // "60", "none,standard").
    std::string value;
    // A passcode or password: masked wherever shown.
    bool isSecret = false;
    // Removes the queue's own "<name>-default" (lpadmin -R) instead of
    // setting it; `value` is empty.
    bool removes = false;

    OptionChange() = default;
    OptionChange(std::string key, std::string value, bool isSecret)
        : key(std::move(key))
        , value(std::move(value))
        , isSecret(isSecret)
    {
    }
    // The change that removes the queue's own default of that key.
    static OptionChange removal(std::string key)
    {
        OptionChange change(std::move(key), {}, false);
        change.removes = true;
        return change;
    }
    bool operator==(const OptionChange&) const = default;
};

// How the new value of a removal reads where changes are listed.
inline constexpr std::string_view removedText = "removed";

// The verified outcome of one change.
struct OptionReadBack {
    std::string key;
    bool applied = false;
    // Why it is not applied ("Not applied: still Letter", ...); none when
    // applied.
    std::optional<std::string> reason;

    bool operator==(const OptionReadBack&) const = default;
};

// The single road by which queue defaults are changed.
namespace OptionApplier {

    struct Command {
        std::string executable;
        std::vector<std::string> arguments;
        bool operator==(const Command&) const = default;
    };

    struct Outcome {
        ToolResult result;
        // One per change as sent (see `changes`), in order.
        std::vector<OptionReadBack> readBack;
        // The queue's option state after the run.
        OptionState state;
        // The changes as sent (prepare), one per read-back.
        std::vector<OptionChange> changes;
    };

    // "/usr/sbin/lpadmin -p <queue> -o key=value ..." for all changes, a
    // removal as "-R key".
    Command command(const std::string& queue, const std::vector<OptionChange>& changes);
    // The command line shown to the user, secret values masked.
    std::string displayCommand(const std::string& queue, const std::vector<OptionChange>& changes);
    // Checks that the queue still exists, prepares the changes against it,
    // runs the one lpadmin, reloads the option state and verifies every
    // change as sent. When the reload finds a new queue of that name
    // (QueueSnapshot::replacedQueue), no change is applied and each says why. Blocks. Throws the launch error when
    // lpadmin cannot be started and the load's error when the reload fails; a non-zero exit is not an error.
    // With `opened`, the queue the changes were made on: a queue of that
    // name with another printer-uuid (deleted and added again meanwhile) is
    // refused before lpadmin runs (QueueSnapshot::requireOpenedQueue).
    Outcome apply(CupsClient& client, const std::string& queue, const std::vector<OptionChange>& changes,
        const std::optional<QueueSnapshot::Opened>& opened = std::nullopt);
    // The verdict for one change against a loaded state: applied when the
    // next job gets the value (the PPD default as libcups marks it, the IPP
    // default a job takes where cupsd reports two, an IPP name such as
    // "media" through the PPD option it sets) and no installable option
    // rules it out. A change that did not take reads "Not applied: still X"
    // when `before` (the state before the change) held X too, else "Not
    // applied: jobs now get X"; or the reason in plain words.
    OptionReadBack verify(const OptionChange& change, const OptionState& state, const OptionState* before = nullptr);

    // The changes as cupsd will store them, so that what is sent, shown and
    // read back agree: a PPD option keyword and choice in the PPD's own
    // spelling (cupsd matches them ignoring case), an integer in canonical
    // decimal ("+5" → "5"), a PPD option's change secret exactly when
    // isSecretValue says so; and where the PPD's colour option (ColorModel) is set,
    // print-color-mode-default set to match (cupsd does not follow it, and
    // jobs get the IPP default), unless a change sets that key already or the
    // queue does not support the value; the same for the IPP name
    // print-color-mode, which lpadmin turns into the colour option. A custom
    // text is sent without the trailing blanks that a job never gets.
    std::vector<OptionChange> prepare(
        const std::vector<OptionChange>& changes, const PPD* ppd, const IPPGroup& attributes);
    // Adds print-color-mode-default set to `mode` ("color" or "monochrome"),
    // unless a change sets that key already or the queue does not support
    // the value.
    void keepColourMode(std::vector<OptionChange>& changes, const std::string& mode, const IPPGroup& attributes);

} // namespace OptionApplier

} // namespace DudiVed

template <> struct std::hash<DudiVed::OptionChange> {
    std::size_t operator()(const DudiVed::OptionChange& change) const noexcept;
};
template <> struct std::hash<DudiVed::OptionReadBack> {
    std::size_t operator()(const DudiVed::OptionReadBack& readBack) const noexcept;
};
