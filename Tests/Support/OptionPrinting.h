// Option changes, verdicts and setting checks printed as text when a test
// check fails.
#pragma once

#include "DudiVed/Options/OptionApplier.h"
#include "DudiVed/Options/OptionRows.h"
#include "DudiVed/Options/SettingCheck.h"

#include <ostream>
#include <string>
#include <vector>

namespace DudiVed {

inline void PrintTo(const OptionReadBack& readBack, std::ostream* stream)
{
    *stream << "{ " << readBack.key << ", " << (readBack.applied ? "applied" : "not applied") << ", "
            << readBack.reason.value_or("no reason") << " }";
}

inline void PrintTo(const OptionChange& change, std::ostream* stream)
{
    if (change.removes) {
        *stream << "{ -R " << change.key << " }";
        return;
    }
    *stream << "{ " << change.key << "=" << change.value << (change.isSecret ? ", secret" : "") << " }";
}

} // namespace DudiVed

namespace TestSupport {

// One line a check: "<name> [<source>] <value> wanted <wanted>" and "ok" or
// "NOT".
inline std::string describeChecks(const std::vector<DudiVed::SettingCheck>& checks)
{
    std::string text;
    for (const auto& c : checks) {
        text += c.name + " [" + c.source + "] " + c.value.value_or("(none)") + " wanted " + c.wanted
            + (c.applied() ? " ok\n" : " NOT\n");
    }
    return text;
}

} // namespace TestSupport
