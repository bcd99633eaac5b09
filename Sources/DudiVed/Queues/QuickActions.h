// One-click changes of a queue's defaults: the fixed catalogue of quick
// actions, their resolution against the built-in driver profiles into
// concrete keyword=value changes for one queue, the checks of a typed user
// code, and running an action through the option applier (or lpadmin -d).
#pragma once

#include "DudiVed/Drivers/DriverContext.h"
#include "DudiVed/Drivers/DriverProfiles.h"
#include "DudiVed/Options/OptionApplier.h"
#include "DudiVed/Options/QueueSnapshot.h"

#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace DudiVed {

class CupsClient;

// Why an action cannot be done for a queue's driver. Thrown by
// QuickAction::run; returned by QuickAction::resolve.
class QuickActionUnavailable : public std::exception {
public:
    explicit QuickActionUnavailable(std::string reason)
        : reason(std::move(reason))
    {
    }

    std::string reason;

    const char* what() const noexcept override { return reason.c_str(); }
    bool operator==(const QuickActionUnavailable& other) const { return reason == other.reason; }
};

// A quick action resolved for one queue: the profile whose mapping was used
// and the changes to apply, in order. A change of a PPD option whose custom
// value is a passcode or a password is marked secret.
struct ResolvedQuickAction {
    DriverProfile profile;
    std::vector<OptionChange> changes;
};

// The result of a resolution: the changes, or why there are none.
using QuickActionResolution = std::variant<ResolvedQuickAction, QuickActionUnavailable>;

// What running a quick action did.
struct QuickActionOutcome {
    // The command line shown to the user for what was run (secrets masked).
    std::string command;
    // lpadmin exited 0 and every change was verified.
    bool succeeded = false;
    // The profile whose mapping was applied; none for "default".
    std::optional<DriverProfile> profile;
    // The verdict for every change, in change order; empty for "default".
    std::vector<OptionReadBack> readBack;
    // The changes as sent, in resolution order (OptionApplier::prepare's
    // spelling and any colour mode it adds); empty for "default".
    std::vector<OptionChange> changes;
    // Why the action did not take; none when nothing failed.
    std::optional<std::string> message;
};

// One entry of the fixed catalogue.
struct QuickAction {
    enum class Input {
        none, // no typed value
        userCode, // a typed user code and, where the profile has one, a second value
    };

    // The identity, also the key under which driver profiles map the action.
    std::string id;
    std::string title;
    // The name of the symbol image shown with the action.
    std::string systemImage;
    Input input = Input::none;
    // One line on what the action sets; the help text of an available action.
    std::string summary;

    bool operator==(const QuickAction&) const = default;

    // The seven actions, in menu order.
    static const std::vector<QuickAction>& all();
    // The first catalogue action with exactly this id.
    static std::optional<QuickAction> named(std::string_view id);
    // "PageSize" and "media-default".
    static const std::set<std::string, std::less<>>& paperSizeKeys();

    // The action "default": make the queue the server's default printer.
    bool isDefaultPrinter() const { return id == "default"; }

    // The title to show for the action on a queue: "letter" reads "Use Letter
    // Paper, Fit to Nearest Size" where the driver's mapping also sets a
    // non-paper-size keyword; every other case is the catalogue title.
    std::string titleIn(const DriverContext& context) const;
    std::string titleIn(const std::optional<DriverContext>& context) const;

    // Resolves the action for the queue of `context`: the first matching
    // profile (in `profiles` order) with an alternative whose every pair the
    // driver supports wins. `value` replaces "{value}", `secondValue`
    // "{value2}" in the profile's second-input pairs; `clearing` resolves the
    // "<id>-clear" mapping. The values are not checked here.
    QuickActionResolution resolve(const DriverContext& context, const std::optional<std::string>& value,
        const std::optional<std::string>& secondValue, bool clearing, const std::vector<DriverProfile>& profiles) const;

    // Why the action cannot be done on that driver; none for "default" and
    // for every action that resolves.
    std::optional<std::string> unavailableReason(const DriverContext& context) const;
    bool isAvailable(const DriverContext& context) const;

    // The typed-value presentation of the resolving profile, for user-code
    // actions that resolve.
    std::optional<DriverProfile::Input> inputSpec(const DriverContext& context) const;
    // The label of the typed value ("User Code" unless the profile relabels it).
    std::string inputLabel(const DriverContext& context) const;
    // The label of the optional second value, where the profile has one.
    std::optional<std::string> secondInputLabel(const DriverContext& context) const;
    // Whether the typed value must be digits only (true unless the profile
    // says otherwise).
    bool digitsOnly(const DriverContext& context) const;

    // The message to show for a typed value, none when it is acceptable (or
    // empty): "Digits only", "No quotes, backslashes or line breaks",
    // "At most <n> digits" or "At most <n> characters".
    std::optional<std::string> validationError(std::string_view value, const DriverContext& context) const;
    std::optional<std::string> secondValidationError(std::string_view value, const DriverContext& context) const;

    // The keyword of the PPD option that takes the typed code (the first pair
    // of the resolving profile that holds "{value}"); none when the action
    // takes no code or does not resolve.
    std::optional<std::string> codeKeyword(const DriverContext& context) const;

    // The queue's current code: the "Custom." default of the PPD option that
    // takes the typed value, without the prefix; none for a plain default.
    std::optional<std::string> currentCode(const DriverContext& context) const;
    std::optional<std::string> currentSecondValue(const DriverContext& context) const;

    // Carries the action out on the queue and verifies it. "default" runs
    // lpadmin -d through QueueActions::setDefault. Every other action reads
    // the queue's driver attributes and PPD afresh, resolves against the
    // built-in profiles and applies the changes with OptionApplier::apply.
    // Blocks. Throws QuickActionUnavailable when the action does not resolve
    // (nothing is changed then), and the request, launch or reload errors of
    // the operations it calls; an lpadmin that exits non-zero is an outcome.
    // With `opened`, the queue the action was chosen for: a queue of that
    // name added since is refused before anything runs
    // (QueueSnapshot::requireOpenedQueue).
    QuickActionOutcome run(const std::string& queue, const std::optional<std::string>& value,
        const std::optional<std::string>& secondValue, bool clearing, CupsClient& client,
        const std::optional<QueueSnapshot::Opened>& opened = std::nullopt) const;

private:
    // Resolution with the probe value ("0" for user-code actions), no second
    // value, not clearing, against the built-in profiles.
    QuickActionResolution probe(const DriverContext& context) const;
    // The probe's resolution of a user-code action, when it resolves.
    std::optional<ResolvedQuickAction> resolvedUserCode(const DriverContext& context) const;
    // The keyword of the first pair that takes "{value2}".
    std::optional<std::string> secondKeyword(const DriverContext& context) const;
    static std::optional<std::string> valueError(std::string_view value, bool digitsOnly,
        const std::optional<std::string>& keyword, const DriverContext& context);
};

} // namespace DudiVed

template <> struct std::hash<DudiVed::QuickAction> {
    std::size_t operator()(const DudiVed::QuickAction& action) const noexcept;
};

template <> struct std::hash<DudiVed::QuickActionUnavailable> {
    std::size_t operator()(const DudiVed::QuickActionUnavailable& unavailable) const noexcept;
};
