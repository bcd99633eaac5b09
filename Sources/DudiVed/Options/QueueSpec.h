// What an add or modify of a queue is to change, and the lpadmin arguments
// that ask for it.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace DudiVed {

// What an add or modify is to change. An absent field leaves that setting of
// the queue as it is.
struct QueueSpec {
    struct Option {
        std::string key;
        std::string value;
        bool operator==(const Option&) const = default;
    };

    std::optional<std::string> deviceURI; // -v
    std::optional<std::string> model; // -m
    std::optional<std::string> ppdFile; // -P
    std::optional<std::string> description; // -D
    std::optional<std::string> location; // -L
    std::vector<Option> options; // -o key=value, in order

    bool isEmpty() const;

    // The lpadmin arguments (without the tool path): "-p" and the queue, then
    // "-v", "-m", "-P", "-D", "-L" for each field present (an empty text
    // still adds its flag), then "-o" and key=value per option with the value
    // in lpadmin's option syntax (OptionEncoding::argument). No "-E".
    std::vector<std::string> lpadminArguments(const std::string& queue) const;
};

} // namespace DudiVed
