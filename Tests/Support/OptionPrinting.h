// Option changes and verdicts printed as text when a test check fails.
#pragma once

#include "DudiVed/Options/OptionApplier.h"
#include "DudiVed/Options/OptionRows.h"

#include <ostream>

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
