/*
 * Maps IPP keyword names to the integer enum values of three attributes: orientation-requested,
 * print-quality and finishings. Each attribute has a constant table of (name, value) pairs.
 * value() and hasNames() first reduce the attribute to its base name through baseName. value()
 * then picks that base name's table and scans it for the keyword.
 */
#include "DudiVed/CupsAccess/IPPEnumNames.h"

#include <array>
#include <utility>

namespace DudiVed::IPPEnumNames {

namespace {

    using Entry = std::pair<std::string_view, std::int32_t>;

    constexpr std::array orientations = {
        Entry { "portrait", 3 },
        Entry { "landscape", 4 },
        Entry { "reverse-landscape", 5 },
        Entry { "reverse-portrait", 6 },
        Entry { "none", 7 },
    };

    constexpr std::array qualities = {
        Entry { "draft", 3 },
        Entry { "normal", 4 },
        Entry { "high", 5 },
    };

    constexpr std::array finishings = {
        Entry { "none", 3 },
        Entry { "staple", 4 },
        Entry { "punch", 5 },
        Entry { "cover", 6 },
        Entry { "bind", 7 },
        Entry { "saddle-stitch", 8 },
        Entry { "edge-stitch", 9 },
        Entry { "fold", 10 },
        Entry { "trim", 11 },
        Entry { "bale", 12 },
        Entry { "booklet-maker", 13 },
        Entry { "jog-offset", 14 },
        Entry { "coat", 15 },
        Entry { "laminate", 16 },
        Entry { "staple-top-left", 20 },
        Entry { "staple-bottom-left", 21 },
        Entry { "staple-top-right", 22 },
        Entry { "staple-bottom-right", 23 },
        Entry { "edge-stitch-left", 24 },
        Entry { "edge-stitch-top", 25 },
        Entry { "edge-stitch-right", 26 },
        Entry { "edge-stitch-bottom", 27 },
        Entry { "staple-dual-left", 28 },
        Entry { "staple-dual-top", 29 },
        Entry { "staple-dual-right", 30 },
        Entry { "staple-dual-bottom", 31 },
    };

    std::string_view baseName(std::string_view attribute)
    {
        // Removes at most one suffix, so "finishings-supported" becomes "finishings"; a name
        // without either suffix comes back unchanged.
        for (const std::string_view suffix : { std::string_view("-default"), std::string_view("-supported") }) {
            if (attribute.ends_with(suffix)) return attribute.substr(0, attribute.size() - suffix.size());
        }
        return attribute;
    }

    // Linear scan with an exact, case-sensitive comparison that returns the first match; a name
    // missing from the table gives nullopt.
    template <std::size_t N> std::optional<std::int32_t> find(const std::array<Entry, N>& table, std::string_view name)
    {
        for (const auto& [entryName, entryValue] : table) {
            if (entryName == name) return entryValue;
        }
        return std::nullopt;
    }

} // namespace

std::optional<std::int32_t> value(std::string_view attribute, std::string_view name)
{
    const std::string_view base = baseName(attribute);
    // The attribute decides the table because names repeat across tables: "none" is 7 for
    // orientation-requested but 3 for finishings.
    if (base == "orientation-requested") return find(orientations, name);
    if (base == "print-quality") return find(qualities, name);
    if (base == "finishings") return find(finishings, name);
    // An unknown attribute gives nullopt, just as an unknown name does; hasNames tells the two
    // apart.
    return std::nullopt;
}

bool hasNames(std::string_view attribute)
{
    const std::string_view base = baseName(attribute);
    // Must list the same three base names that value() dispatches on, or the two functions
    // disagree.
    return base == "orientation-requested" || base == "print-quality" || base == "finishings";
}

} // namespace DudiVed::IPPEnumNames
