/*
 * Indexes each constraint of a PPD under both option keywords it names, in lower case, turned so
 * the asked-about option comes first, with the other option's position in PPD::options found up
 * front. of() builds one index per PPD through its constraintIndex_ holder, and on() answers with
 * one hash lookup and no copying.
 */
#include "DudiVed/Drivers/ConstraintIndex.h"

#include "DudiVed/Base/ASCII.h"

namespace DudiVed {

ConstraintIndex::ConstraintIndex(const PPD& ppd)
{
    std::unordered_map<std::string, std::size_t> optionAt;
    const auto& options = ppd.options();
    for (std::size_t at = 0; at < options.size(); ++at)
        optionAt.try_emplace(ASCII::lowercased(options[at].keyword), at);
    const auto positionOf = [&](std::string_view keyword) -> std::optional<std::size_t> {
        if (const auto found = optionAt.find(ASCII::lowercased(std::string(keyword))); found != optionAt.end())
            return found->second;
        return std::nullopt;
    };
    for (const PPD::Constraint constraint : ppd.constraints()) {
        const PPD::Constraint turned { constraint.option2, constraint.choice2, constraint.option1, constraint.choice1 };
        entries_[ASCII::lowercased(std::string(constraint.option1))].push_back(
            { constraint, positionOf(constraint.option2) });
        entries_[ASCII::lowercased(std::string(constraint.option2))].push_back(
            { turned, positionOf(constraint.option1) });
    }
}

const ConstraintIndex& ConstraintIndex::of(const PPD& ppd)
{
    return ppd.constraintIndex_.get([&ppd] { return ConstraintIndex(ppd); });
}

std::span<const ConstraintIndex::Entry> ConstraintIndex::on(std::string_view keyword) const
{
    const auto found = entries_.find(ASCII::lowercased(std::string(keyword)));
    if (found == entries_.end()) return {};
    return found->second;
}

} // namespace DudiVed
