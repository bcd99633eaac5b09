#include "DudiVed/CupsAccess/IPPTypes.h"

#include "DudiVed/Base/UTF8.h"

namespace DudiVed {

namespace {

    template <class... F> struct Overloaded : F... {
        using F::operator()...;
    };
    template <class... F> Overloaded(F...) -> Overloaded<F...>;

} // namespace

IPPTag IPPValue::tag() const
{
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
    if (const auto* o = as<OctetString>()) {
        if (!UTF8::isValid(std::span<const std::uint8_t>(o->bytes))) return std::nullopt;
        return std::string(o->bytes.begin(), o->bytes.end());
    }
    return std::nullopt;
}

std::optional<std::int64_t> IPPValue::intValue() const
{
    if (const auto* i = as<Integer>()) return i->value;
    if (const auto* e = as<Enumeration>()) return e->value;
    return std::nullopt;
}

std::optional<bool> IPPValue::boolValue() const
{
    if (const auto* b = as<Boolean>()) return b->value;
    return std::nullopt;
}

void IPPValues::reserve(std::size_t capacity)
{
    if (capacity <= capacity_) return;
    auto* moved
        = static_cast<IPPValue*>(::operator new(capacity * sizeof(IPPValue), std::align_val_t(alignof(IPPValue))));
    std::uninitialized_move(begin(), end(), moved);
    const std::uint32_t count = size_;
    release();
    heap_ = moved;
    size_ = count;
    capacity_ = static_cast<std::uint32_t>(capacity);
}

void IPPValues::release() noexcept
{
    std::destroy(begin(), end());
    if (heap_ != nullptr) ::operator delete(heap_, std::align_val_t(alignof(IPPValue)));
    heap_ = nullptr;
    size_ = 0;
    capacity_ = 1;
}

void IPPValues::take(IPPValues& other) noexcept
{
    if (other.heap_ != nullptr) {
        heap_ = std::exchange(other.heap_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 1);
        return;
    }
    if (other.size_ == 1) {
        ::new (static_cast<void*>(inline_)) IPPValue(std::move(other.front()));
        size_ = 1;
        other.clear();
    }
}

IPPAttribute IPPAttribute::string(std::string name, IPPTag tag, const std::vector<std::string>& texts)
{
    std::vector<IPPValue> values;
    values.reserve(texts.size());
    for (const auto& text : texts)
        values.push_back(IPPValue::string(tag, text));
    return IPPAttribute(std::move(name), std::move(values));
}

IPPAttribute IPPAttribute::boolean(std::string name, bool value)
{
    return IPPAttribute(std::move(name), { IPPValue::boolean(value) });
}

const IPPAttribute* IPPGroup::operator[](std::string_view name) const
{
    for (const auto& attribute : attributes)
        if (attribute.name == name) return &attribute;
    return nullptr;
}

const IPPAttribute* IPPGroup::last(std::string_view name) const
{
    for (auto attribute = attributes.rbegin(); attribute != attributes.rend(); ++attribute)
        if (attribute->name == name) return &*attribute;
    return nullptr;
}

std::optional<std::string> IPPGroup::string(std::string_view name) const
{
    const auto* attribute = (*this)[name];
    if (attribute == nullptr || attribute->values.empty()) return std::nullopt;
    return attribute->values.front().stringValue();
}

std::vector<std::string> IPPGroup::strings(std::string_view name) const
{
    std::vector<std::string> texts;
    const auto* attribute = (*this)[name];
    if (attribute == nullptr) return texts;
    texts.reserve(attribute->values.size());
    for (const auto& value : attribute->values)
        if (auto text = value.stringValue()) texts.push_back(std::move(*text));
    return texts;
}

std::optional<std::int64_t> IPPGroup::integer(std::string_view name) const
{
    const auto* attribute = (*this)[name];
    if (attribute == nullptr || attribute->values.empty()) return std::nullopt;
    return attribute->values.front().intValue();
}

std::vector<std::int64_t> IPPGroup::integers(std::string_view name) const
{
    std::vector<std::int64_t> numbers;
    const auto* attribute = (*this)[name];
    if (attribute == nullptr) return numbers;
    for (const auto& value : attribute->values)
        if (auto number = value.intValue()) numbers.push_back(*number);
    return numbers;
}

std::optional<bool> IPPGroup::boolean(std::string_view name) const
{
    const auto* attribute = (*this)[name];
    if (attribute == nullptr || attribute->values.empty()) return std::nullopt;
    return attribute->values.front().boolValue();
}

const IPPGroup* IPPMessage::operationGroup() const
{
    for (const auto& group : groups)
        if (group.tag == IPPTag::operationAttributes) return &group;
    return nullptr;
}

std::vector<IPPGroup> IPPMessage::groupsWithTag(IPPTag tag) const&
{
    std::vector<IPPGroup> found;
    for (const auto& group : groups)
        if (group.tag == tag) found.push_back(group);
    return found;
}

std::vector<IPPGroup> IPPMessage::groupsWithTag(IPPTag tag) &&
{
    std::vector<IPPGroup> found;
    for (auto& group : groups)
        if (group.tag == tag) found.push_back(std::move(group));
    return found;
}

} // namespace DudiVed
