// Driver profiles: for the drivers a profile matches, the keyword=value
// settings that carry out each quick action, the actions the driver cannot do
// and how typed values are labelled. One document of them is built in.
#pragma once

#include "DudiVed/Drivers/DriverContext.h"

#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace DudiVed {

namespace DriverProfiles {
    struct Decoding;
}

// One profile. Made only by decoding a profile document; an immutable value
// identified by its id.
class DriverProfile {
public:
    struct Match {
        // Regular expressions, searched case-insensitively anywhere in the
        // PPD's manufacturer and the driver's nick name; absent means any.
        std::optional<std::string> manufacturer;
        std::optional<std::string> nickname;
    };
    struct SecondInput {
        std::string label;
        // Settings added when a second value is given; they hold "{value2}".
        std::vector<std::string> pairs;
    };
    struct Input {
        // The label of the typed value in place of the quick action's own.
        std::optional<std::string> label;
        // Whether the typed value must be digits only; absent means true.
        std::optional<bool> digitsOnly;
        std::optional<SecondInput> second;
    };
    // Alternatives in order of preference; each is a list of "keyword=value"
    // settings applied together ("{value}" stands for the typed value).
    using Alternatives = std::vector<std::vector<std::string>>;

    const std::string& id() const { return id_; }
    const std::string& name() const { return name_; }
    const Match& match() const { return match_; }
    // Quick-action id to its alternatives.
    const std::map<std::string, Alternatives>& actions() const { return actions_; }
    // Quick-action id to the reason this driver cannot do it.
    const std::map<std::string, std::string>& unavailable() const { return unavailable_; }
    // Quick-action id to how its typed value is presented.
    const std::map<std::string, Input>& inputs() const { return inputs_; }

    // Whether the profile applies to the queue's driver. A pattern that is not
    // a valid regular expression matches nothing.
    bool matches(const DriverContext& context) const;
    // True when the profile has neither pattern.
    bool isGeneric() const { return !match_.manufacturer && !match_.nickname; }

private:
    DriverProfile() = default;
    friend struct DriverProfiles::Decoding;

    std::string id_;
    std::string name_;
    Match match_;
    std::map<std::string, Alternatives> actions_;
    std::map<std::string, std::string> unavailable_;
    std::map<std::string, Input> inputs_;
    // The match patterns compiled once when the profile is decoded, shared by
    // its copies.
    struct CompiledMatch;
    std::shared_ptr<const CompiledMatch> compiled_;
};

namespace DriverProfiles {

    // A profile document that does not decode: what is wrong, and where.
    class DecodeError : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    // The built-in profiles in document order, decoded once on first use (from
    // any thread). A built-in document that does not decode is a defective build:
    // the program stops with "driver-profiles.json is invalid: <error>".
    const std::vector<DriverProfile>& builtIn();

    // The profiles of the list that match the context, in list order.
    std::vector<DriverProfile> matching(const DriverContext& context, const std::vector<DriverProfile>& in = builtIn());

    // The "profiles" of a profile document (UTF-8 JSON). Throws DecodeError on
    // text that is not JSON, a missing required key or a value of the wrong type.
    std::vector<DriverProfile> decode(std::string_view document);

    // The built-in document's text.
    std::string_view builtInDocument();

} // namespace DriverProfiles

} // namespace DudiVed
