// The constraints of a PPD by the options they name, so that the constraints
// on one option are found without reading every constraint line again.
#pragma once

#include "DudiVed/Drivers/PPD.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace DudiVed {

class ConstraintIndex {
public:
    // A constraint seen from one of the options it names.
    struct Entry {
        // The constraint turned so that option1 and choice1 are the option
        // asked about; its views live as long as the PPD's constraints.
        PPD::Constraint constraint;
        // Where in PPD::options the option that option2 names is: the first
        // one of that keyword, letter case aside, as libcups finds it.
        // Nothing when the PPD has none.
        std::optional<std::size_t> other;
    };

    // Reads every constraint of the PPD once.
    explicit ConstraintIndex(const PPD& ppd);

    // The index of the PPD, made on the first call and then kept with the
    // PPD and the copies made of it afterwards. Safe on any thread.
    static const ConstraintIndex& of(const PPD& ppd);

    // The constraints naming the option `keyword` (letter case aside), in
    // file order; one naming it on both sides comes both ways, as written
    // first.
    std::span<const Entry> on(std::string_view keyword) const;

private:
    // By option keyword in lower case.
    std::unordered_map<std::string, std::vector<Entry>> entries_;
};

} // namespace DudiVed
