// The value alone of the lpoptions setting that overrides a queue default for
// the user's jobs, for checks that read nothing else of it.
#pragma once

#include "DudiVed/Options/OptionState.h"

#include <optional>
#include <string>
#include <string_view>

namespace TestSupport {

inline std::optional<std::string> userOverride(const DudiVed::OptionState& state, std::string_view key)
{
    auto found = state.overrideOf(key);
    if (!found) return std::nullopt;
    return std::move(found->value);
}

} // namespace TestSupport
