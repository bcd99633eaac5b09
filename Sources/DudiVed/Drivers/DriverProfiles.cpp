/*
 * Decodes a JSON profile document into DriverProfile values and picks the profiles that fit a
 * driver. decode parses the text with nlohmann::json and then walks the root through small
 * checking helpers. Each helper either returns a typed value or throws DecodeError with the path
 * of the bad value, such as "profiles[2].actions.color: expected an array of strings".
 * Decoding::profile fills each profile's private fields and compiles its two match patterns once
 * into a shared CompiledMatch, which matches then searches. builtIn decodes the embedded document
 * once into a static list, and matching filters that list by default.
 */
#include "DudiVed/Drivers/DriverProfiles.h"

#include "DudiVed/Drivers/Resources/EmbeddedDocuments.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <regex>

namespace DudiVed {

namespace {

    using JSON = nlohmann::json;

    // A pattern as a regular expression, searched case-insensitively; none when
    // it is absent or not a valid regular expression.
    std::optional<std::regex> compile(const std::optional<std::string>& pattern)
    {
        // An absent pattern gives no expression. matches only looks at compiled_ when the pattern
        // text is present, so a present but invalid pattern ends up searching with no expression
        // and matches nothing.
        if (!pattern) return std::nullopt;
        try {
            // std::regex throws regex_error on bad syntax here, which turns into "no expression"
            // instead of a decode failure.
            return std::regex(*pattern, std::regex::ECMAScript | std::regex::icase);
        } catch (const std::regex_error&) {
            return std::nullopt;
        }
    }

    // Searches the text for the expression anywhere. An invalid pattern, or a
    // search too complex to finish, finds nothing.
    bool search(const std::optional<std::regex>& expression, const std::string& text)
    {
        if (!expression) return false;
        try {
            // regex_search can also throw regex_error while it runs (for example on excessive
            // complexity or stack use), so the search is guarded as well.
            return std::regex_search(text, *expression);
        } catch (const std::regex_error&) {
            return false;
        }
    }

    // Where a value stands in the document, for error texts: "profiles[2].actions.color".
    std::string member(const std::string& path, std::string_view key)
    {
        // An empty path is the root, so the key alone becomes the path: member("", "profiles")
        // gives "profiles", and member("profiles[0]", "id") gives "profiles[0].id".
        return path.empty() ? std::string(key) : path + "." + std::string(key);
    }

    // element("profiles", 2) gives "profiles[2]".
    std::string element(const std::string& path, std::size_t index) { return path + "[" + std::to_string(index) + "]"; }

    [[noreturn]] void fail(const std::string& path, const std::string& problem)
    {
        // An empty path stands for the root, so a root that is not an object reports "the
        // document: expected an object".
        throw DriverProfiles::DecodeError((path.empty() ? std::string("the document") : path) + ": " + problem);
    }

    // Returns its argument, so a caller can check and bind in one expression, as profile does with
    // "match" and "actions".
    const JSON& object(const JSON& value, const std::string& path)
    {
        if (!value.is_object()) fail(path, "expected an object");
        return value;
    }

    const JSON& required(const JSON& object, std::string_view key, const std::string& path)
    {
        // The error names the enclosing object's path, not the missing key's, because the key has
        // no value to point at.
        const auto found = object.find(key);
        if (found == object.end()) fail(path, "missing key \"" + std::string(key) + "\"");
        return *found;
    }

    // An optional member; null counts as absent, as it does for JSON decoders
    // generally.
    const JSON* optionalMember(const JSON& object, std::string_view key)
    {
        const auto found = object.find(key);
        // A key written as null, such as "label": null, is treated exactly like a missing key.
        return found == object.end() || found->is_null() ? nullptr : &*found;
    }

    std::string string(const JSON& value, const std::string& path)
    {
        if (!value.is_string()) fail(path, "expected a string");
        return value.get<std::string>();
    }

    bool boolean(const JSON& value, const std::string& path)
    {
        if (!value.is_boolean()) fail(path, "expected a boolean");
        return value.get<bool>();
    }

    // Elements are checked one by one so that an error names the index, for example
    // "...second.pairs[1]: expected a string".
    std::vector<std::string> strings(const JSON& value, const std::string& path)
    {
        if (!value.is_array()) fail(path, "expected an array of strings");
        std::vector<std::string> result;
        for (std::size_t i = 0; i < value.size(); ++i)
            result.push_back(string(value[i], element(path, i)));
        return result;
    }

    std::optional<std::string> optionalString(const JSON& object, std::string_view key, const std::string& path)
    {
        const auto* value = optionalMember(object, key);
        if (value == nullptr) return std::nullopt;
        return string(*value, member(path, key));
    }

} // namespace

// None where the pattern is absent or is not a valid regular expression.
struct DriverProfile::CompiledMatch {
    std::optional<std::regex> manufacturer;
    std::optional<std::regex> nickname;
};

namespace DriverProfiles {

    // Builds profiles from their JSON objects; the one maker of DriverProfile.
    struct Decoding {
        // One action: a list of alternatives (arrays of strings), or one
        // alternative written as a single array of strings.
        static DriverProfile::Alternatives flexiblePairs(const JSON& value, const std::string& path)
        {
            // Only when every element is an array of strings is the value read as a list of
            // alternatives. [["A=1"],["B=2"]] gives two alternatives, while ["A=1","B=2"] falls
            // through and gives one alternative of two settings. An empty array passes all_of and
            // yields no alternatives. A mixed array falls through to strings, which rejects the
            // first element that is not a string.
            if (value.is_array()) {
                const bool listOfLists = std::all_of(value.begin(), value.end(), [](const JSON& alternative) {
                    return alternative.is_array()
                        && std::all_of(
                            alternative.begin(), alternative.end(), [](const JSON& s) { return s.is_string(); });
                });
                if (listOfLists) {
                    DriverProfile::Alternatives alternatives;
                    for (const auto& alternative : value)
                        alternatives.push_back(alternative.get<std::vector<std::string>>());
                    return alternatives;
                }
            }
            return { strings(value, path) };
        }

        static DriverProfile::Input input(const JSON& value, const std::string& path)
        {
            // Only validates the value; the returned reference is not needed here.
            object(value, path);
            DriverProfile::Input result;
            result.label = optionalString(value, "label", path);
            // digitsOnly stays empty when the key is absent or null, which the header reads as
            // true.
            if (const auto* digitsOnly = optionalMember(value, "digitsOnly"))
                result.digitsOnly = boolean(*digitsOnly, member(path, "digitsOnly"));
            if (const auto* second = optionalMember(value, "second")) {
                const auto secondPath = member(path, "second");
                object(*second, secondPath);
                // Once "second" is present, both "label" and "pairs" become required.
                result.second = DriverProfile::SecondInput {
                    string(required(*second, "label", secondPath), member(secondPath, "label")),
                    strings(required(*second, "pairs", secondPath), member(secondPath, "pairs")),
                };
            }
            return result;
        }

        static DriverProfile profile(const JSON& value, const std::string& path)
        {
            object(value, path);
            DriverProfile result;
            result.id_ = string(required(value, "id", path), member(path, "id"));
            result.name_ = string(required(value, "name", path), member(path, "name"));

            const auto matchPath = member(path, "match");
            const auto& match = object(required(value, "match", path), matchPath);
            result.match_.manufacturer = optionalString(match, "manufacturer", matchPath);
            result.match_.nickname = optionalString(match, "nickname", matchPath);

            const auto actionsPath = member(path, "actions");
            const auto& actions = object(required(value, "actions", path), actionsPath);
            // Each action's path names its own key, so a bad action reports as
            // "profiles[i].actions.<id>".
            for (const auto& [id, action] : actions.items())
                result.actions_[id] = flexiblePairs(action, member(actionsPath, id));

            if (const auto* unavailable = optionalMember(value, "unavailable")) {
                const auto unavailablePath = member(path, "unavailable");
                object(*unavailable, unavailablePath);
                for (const auto& [id, reason] : unavailable->items())
                    result.unavailable_[id] = string(reason, member(unavailablePath, id));
            }
            if (const auto* inputs = optionalMember(value, "inputs")) {
                const auto inputsPath = member(path, "inputs");
                object(*inputs, inputsPath);
                for (const auto& [id, entry] : inputs->items())
                    result.inputs_[id] = input(entry, member(inputsPath, id));
            }
            // The patterns are compiled after match_ is filled. They are held through a
            // shared_ptr, so the copies that matching returns reuse the compiled regexes instead
            // of compiling them again.
            result.compiled_ = std::make_shared<const DriverProfile::CompiledMatch>(
                DriverProfile::CompiledMatch { compile(result.match_.manufacturer), compile(result.match_.nickname) });
            return result;
        }
    };

    std::vector<DriverProfile> decode(std::string_view document)
    {
        JSON root;
        try {
            root = JSON::parse(document.begin(), document.end());
        } catch (const JSON::exception& error) {
            // Syntax errors, and numbers too large for a double ("1e999"), which
            // nlohmann reports as out of range. Its texts begin with an internal
            // tag in brackets.
            std::string text = error.what();
            // When the text starts with the library's bracketed tag, everything up to and
            // including the first "] " is dropped, so the message starts at the description
            // itself.
            if (const auto tag = text.find("] "); text.starts_with("[json.exception") && tag != std::string::npos)
                text.erase(0, tag + 2);
            throw DecodeError("the document is not valid JSON: " + text);
        }
        // The root must be an object holding a "profiles" array. The first profile that fails
        // throws, and no profiles are returned.
        object(root, "");
        const auto& profiles = required(root, "profiles", "");
        if (!profiles.is_array()) fail("profiles", "expected an array of profiles");
        std::vector<DriverProfile> result;
        result.reserve(profiles.size());
        for (std::size_t i = 0; i < profiles.size(); ++i)
            result.push_back(Decoding::profile(profiles[i], element("profiles", i)));
        return result;
    }

    std::string_view builtInDocument() { return Resources::driverProfilesDocument(); }

    const std::vector<DriverProfile>& builtIn()
    {
        // A function-local static is initialised once, even under concurrent first calls, so the
        // document is decoded a single time. A decode failure prints the error and aborts instead
        // of returning an empty list.
        static const std::vector<DriverProfile> profiles = [] {
            try {
                return decode(builtInDocument());
            } catch (const DecodeError& error) {
                std::fprintf(stderr, "driver-profiles.json is invalid: %s\n", error.what());
                std::abort();
            }
        }();
        return profiles;
    }

    // Returns copies in input order. Each copy shares its CompiledMatch with the original.
    std::vector<DriverProfile> matching(const DriverContext& context, const std::vector<DriverProfile>& in)
    {
        std::vector<DriverProfile> result;
        for (const auto& profile : in) {
            if (profile.matches(context)) result.push_back(profile);
        }
        return result;
    }

} // namespace DriverProfiles

// Every present pattern must be found, and an absent one accepts anything. A profile with a
// manufacturer pattern rejects a context that has no manufacturer. A profile with neither pattern
// matches every context.
bool DriverProfile::matches(const DriverContext& context) const
{
    if (match_.manufacturer) {
        const auto manufacturer = context.manufacturer();
        if (!manufacturer || !search(compiled_->manufacturer, *manufacturer)) return false;
    }
    if (match_.nickname) {
        const auto nickName = context.nickName();
        return nickName && search(compiled_->nickname, *nickName);
    }
    return true;
}

} // namespace DudiVed
