/*
 * Implements the readers and builders of decoded IPP values, attributes, groups and messages.
 * IPPValue turns its variant storage into a tag and into optional string, integer or boolean
 * readings. IPPGroup finds attributes by name with a linear scan, from the front for operator[]
 * and from the back for last(). Its typed getters combine that lookup with the IPPValue readings
 * through firstValue and everyValue. IPPMessage selects groups by tag: it copies them from an
 * lvalue message and moves them out of an rvalue one.
 */
#include "DudiVed/CupsAccess/IPPTypes.h"

#include "DudiVed/Base/UTF8.h"

#include <algorithm>
#include <cstdint>

namespace DudiVed {

namespace {

    // Visitor that merges several lambdas into one overload set for std::visit.
    template <class... F> struct Overloaded : F... {
        using F::operator()...;
    };
    template <class... F> Overloaded(F...) -> Overloaded<F...>;

} // namespace

IPPTag IPPValue::tag() const
{
    // Kinds that several tags share (strings, out-of-band values, others) report the tag they
    // store; a collection reports begCollection.
    return std::visit(Overloaded {
                          [](const Integer&) { return IPPTag::integer; },
                          [](const Boolean&) { return IPPTag::boolean; },
                          [](const Enumeration&) { return IPPTag::enumeration; },
                          [](const String& v) { return v.tag; },
                          [](const StringWithLanguage& v) { return v.tag; },
                          [](const OctetString&) { return IPPTag::octetString; },
                          [](const DateTime&) { return IPPTag::dateTime; },
                          [](const Resolution&) { return IPPTag::resolution; },
                          [](const Range&) { return IPPTag::rangeOfInteger; },
                          [](const Collection&) { return IPPTag::begCollection; },
                          [](const OutOfBand& v) { return v.tag; },
                          [](const Other& v) { return v.tag; },
                      },
        storage);
}

std::optional<std::string> IPPValue::stringValue() const
{
    if (const auto* s = as<String>()) return s->text;
    if (const auto* s = as<StringWithLanguage>()) return s->text;
    // An octet string counts as a string only when its bytes are valid UTF-8; otherwise it gives
    // nullopt, as a non-string value does.
    if (const auto* o = as<OctetString>()) {
        if (!UTF8::isValid(std::span<const std::uint8_t>(o->bytes))) return std::nullopt;
        return std::string(o->bytes.begin(), o->bytes.end());
    }
    return std::nullopt;
}

std::optional<std::int64_t> IPPValue::intValue() const
{
    if (const auto* i = as<Integer>()) return i->value;
    // Enums read as integers, so integer("orientation-requested") gives 4 for landscape.
    if (const auto* e = as<Enumeration>()) return e->value;
    return std::nullopt;
}

std::optional<bool> IPPValue::boolValue() const
{
    // No conversion is made: an integer 1 gives nullopt here.
    if (const auto* b = as<Boolean>()) return b->value;
    return std::nullopt;
}

IPPAttribute IPPAttribute::string(IPPText name, IPPTag tag, const std::vector<std::string>& texts)
{
    IPPValues values;
    // Reserving first keeps the list on the heap at its final size before any value is added.
    values.reserve(texts.size());
    for (const auto& text : texts)
        values.emplace_back(IPPValue::String { tag, text });
    return IPPAttribute(std::move(name), std::move(values));
}

IPPAttribute IPPAttribute::boolean(IPPText name, bool value)
{
    return IPPAttribute(std::move(name), { IPPValue::boolean(value) });
}

const IPPAttribute* IPPGroup::operator[](std::string_view name) const
{
    // Const iteration uses the const begin/end, which leave a decoded list's untouched mark in
    // place. Returns the first match, or nullptr if there is none. The pointer is valid only while
    // the group's list is unchanged.
    for (const auto& attribute : attributes)
        if (attribute.name == name) return &attribute;
    return nullptr;
}

const IPPAttribute* IPPGroup::last(std::string_view name) const
{
    // With duplicate names, this gives the last occurrence where operator[] gives the first.
    for (auto attribute = attributes.rbegin(); attribute != attributes.rend(); ++attribute)
        if (attribute->name == name) return &*attribute;
    return nullptr;
}

namespace {

    // What `read` gives for the attribute's first value; nothing without one.
    template <typename Read>
    auto firstValue(const IPPAttribute* attribute, Read read) -> decltype(read(attribute->values.front()))
    {
        // A missing attribute and an attribute with no values both give an empty result, typed
        // from what read returns.
        if (attribute == nullptr || attribute->values.empty()) return std::nullopt;
        return read(attribute->values.front());
    }

    // What `read` gives for each of the attribute's values, where it gives one.
    template <typename T, typename Read> std::vector<T> everyValue(const IPPAttribute* attribute, Read read)
    {
        std::vector<T> kept;
        // A value that read cannot convert is skipped, so the result can be shorter than the value
        // list, for example an octet string that is not valid UTF-8.
        if (attribute == nullptr) return kept;
        kept.reserve(attribute->values.size());
        for (const auto& value : attribute->values)
            if (auto found = read(value)) kept.push_back(std::move(*found));
        return kept;
    }

} // namespace

std::optional<std::string> IPPGroup::string(std::string_view name) const
{
    // Reads only the first value of the first attribute with that name; if that value is not a
    // string, the result is nullopt even when later values are strings.
    return firstValue((*this)[name], [](const IPPValue& value) { return value.stringValue(); });
}

std::vector<std::string> IPPGroup::strings(std::string_view name) const
{
    return everyValue<std::string>((*this)[name], [](const IPPValue& value) { return value.stringValue(); });
}

std::optional<std::int64_t> IPPGroup::integer(std::string_view name) const
{
    return firstValue((*this)[name], [](const IPPValue& value) { return value.intValue(); });
}

std::vector<std::int64_t> IPPGroup::integers(std::string_view name) const
{
    return everyValue<std::int64_t>((*this)[name], [](const IPPValue& value) { return value.intValue(); });
}

std::optional<bool> IPPGroup::boolean(std::string_view name) const
{
    return firstValue((*this)[name], [](const IPPValue& value) { return value.boolValue(); });
}

const IPPGroup* IPPMessage::operationGroup() const
{
    // Returns the first group tagged operationAttributes, or nullptr if there is none.
    for (const auto& group : groups)
        if (group.tag == IPPTag::operationAttributes) return &group;
    return nullptr;
}

// A copied list owns its elements and a copied text its bytes.
IPPGroup IPPGroup::compactCopy() const { return *this; }

std::vector<IPPGroup> IPPMessage::groupsWithTag(IPPTag tag) const&
{
    std::vector<IPPGroup> found;
    // Each pushed group is a copy whose lists and texts own their memory, so the result does not
    // depend on this message.
    for (const auto& group : groups)
        if (group.tag == tag) found.push_back(group);
    return found;
}

std::vector<IPPGroup> IPPMessage::groupsWithTag(IPPTag tag) &&
{
    std::vector<IPPGroup> found;
    // Counting first lets the vector reserve the exact size, so it never reallocates while groups
    // are moved in.
    found.reserve(static_cast<std::size_t>(
        std::count_if(groups.begin(), groups.end(), [tag](const IPPGroup& group) { return group.tag == tag; })));
    // Moved groups keep their lists borrowed, each holding a reference to the block. The block
    // therefore stays alive after the message goes, and the matched groups left in the message are
    // moved-from.
    for (auto& group : groups)
        if (group.tag == tag) found.push_back(std::move(group));
    return found;
}

} // namespace DudiVed
