// The setters of the models' observable properties.
#pragma once

#include <utility>

namespace Properties {

// Sets the field of one of the object's properties and emits its change signal,
// only when the value really changes.
template <typename Object, typename T, typename Signal> void assign(Object* object, T& field, T value, Signal changed)
{
    if (field == value) return;
    field = std::move(value);
    emit(object->*changed)();
}

} // namespace Properties
