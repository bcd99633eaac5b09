// A value of an immutable object that is worked out only when first asked
// for: from const code, on any thread, and shared with the object's copies.
#pragma once

#include <atomic>
#include <memory>
#include <utility>

namespace DudiVed {

// Empty until `get` makes the value. A copy shares a value already made (a
// copy made before works its own out when asked); a move takes it along and
// leaves the source empty. T may be incomplete where this is declared.
template <typename T> class LazyShared {
public:
    LazyShared() = default;
    LazyShared(const LazyShared& other)
        : value_(other.value_.load(std::memory_order_acquire))
    {
    }
    LazyShared(LazyShared&& other) noexcept
        : value_(other.value_.exchange(nullptr, std::memory_order_acq_rel))
    {
    }
    LazyShared& operator=(const LazyShared& other)
    {
        if (this != &other) value_.store(other.value_.load(std::memory_order_acquire), std::memory_order_release);
        return *this;
    }
    LazyShared& operator=(LazyShared&& other) noexcept
    {
        if (this != &other)
            value_.store(other.value_.exchange(nullptr, std::memory_order_acq_rel), std::memory_order_release);
        return *this;
    }
    ~LazyShared() = default;

    // The value, made by `make()` on the first call. Threads that ask at
    // once may each make one; the first one stored is kept and handed to
    // all. Valid until the holder is assigned to or destroyed.
    template <typename Make> const T& get(Make&& make) const
    {
        std::shared_ptr<const T> held = value_.load(std::memory_order_acquire);
        if (held) return *held;
        auto made = std::make_shared<const T>(std::forward<Make>(make)());
        if (value_.compare_exchange_strong(held, made, std::memory_order_acq_rel, std::memory_order_acquire))
            return *made;
        return *held;
    }

private:
    mutable std::atomic<std::shared_ptr<const T>> value_;
};

} // namespace DudiVed
