/*
 * Turns a QueueSpec into lpadmin arguments and tells whether the spec asks for any change at all.
 */
#include "DudiVed/Options/QueueSpec.h"

#include "DudiVed/Options/OptionEncoding.h"

#include <utility>

namespace DudiVed {

bool QueueSpec::isEmpty() const
{
    // A present but empty text counts as a change, so an empty description is not empty.
    return !deviceURI && !model && !ppdFile && !description && !location && options.empty();
}

std::vector<std::string> QueueSpec::lpadminArguments(const std::string& queue) const
{
    std::vector<std::string> arguments { "-p", queue };
    // The table fixes the flag order -v, -m, -P, -D, -L; the pointers refer to this object's own
    // fields.
    const std::pair<const char*, const std::optional<std::string>*> fields[]
        = { { "-v", &deviceURI }, { "-m", &model }, { "-P", &ppdFile }, { "-D", &description }, { "-L", &location } };
    for (const auto& [flag, field] : fields) {
        if (!field->has_value()) continue;
        arguments.emplace_back(flag);
        arguments.push_back(**field);
    }
    for (const auto& option : options) {
        arguments.emplace_back("-o");
        // One "-o" per option, in the spec's order, with key and value encoded together.
        arguments.push_back(OptionEncoding::argument(option.key, option.value));
    }
    return arguments;
}

} // namespace DudiVed
