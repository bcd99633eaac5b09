#pragma once

#include <functional>

// A value the sidebar reads and writes but the window owns.
template <typename T> struct Binding {
    std::function<T()> get;
    std::function<void(const T&)> set;
};
