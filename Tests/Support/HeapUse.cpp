#include "Support/HeapUse.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <malloc.h>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TARNEL_HEAP_HOOKS 1
// From the sanitizer runtime (its header does not come with every compiler).
extern "C" {
std::size_t __sanitizer_get_current_allocated_bytes();
std::size_t __sanitizer_get_allocated_size(const volatile void* pointer);
int __sanitizer_install_malloc_and_free_hooks(
    void (*mallocHook)(const volatile void*, std::size_t), void (*freeHook)(const volatile void*));
}
#endif

namespace {

// Bytes allocated less bytes released since the count began (negative when
// more was released than allocated since), and the highest it has been
// since the last HeapPeak began.
std::atomic<std::int64_t> counted { 0 };
std::atomic<std::int64_t> highest { 0 };

// Bytes allocated so far on the threads that count them (ThreadAllocations),
// and how many of those live on this thread.
std::atomic<std::size_t> threadCounted { 0 };
thread_local int countingHere = 0;

void count(std::int64_t change) noexcept
{
    const std::int64_t now = counted.fetch_add(change, std::memory_order_relaxed) + change;
    std::int64_t seen = highest.load(std::memory_order_relaxed);
    while (now > seen && !highest.compare_exchange_weak(seen, now, std::memory_order_relaxed)) { }
}

void countAllocation(std::size_t size) noexcept
{
    count(static_cast<std::int64_t>(size));
    if (countingHere > 0) threadCounted.fetch_add(size, std::memory_order_relaxed);
}

#if defined(TARNEL_HEAP_HOOKS)

void allocated(const volatile void*, std::size_t size) { countAllocation(size); }

// Called before the memory goes, while its size can still be asked.
void released(const volatile void* pointer)
{
    if (pointer != nullptr) count(-static_cast<std::int64_t>(__sanitizer_get_allocated_size(pointer)));
}

void startCounting()
{
    [[maybe_unused]] static const int installed = __sanitizer_install_malloc_and_free_hooks(allocated, released);
}

#else

void startCounting() { }

#endif

} // namespace

#if !defined(TARNEL_HEAP_HOOKS)

// Without a sanitizer, the program's own operator new and delete count. The
// other forms (arrays, nothrow) end in these two; the sized delete too.
void* operator new(std::size_t size)
{
    void* memory = std::malloc(size == 0 ? 1 : size);
    if (memory == nullptr) throw std::bad_alloc();
    countAllocation(malloc_usable_size(memory));
    return memory;
}

void operator delete(void* memory) noexcept
{
    if (memory == nullptr) return;
    count(-static_cast<std::int64_t>(malloc_usable_size(memory)));
    std::free(memory);
}

// Defined beside the unsized form, which a replaced operator new needs.
void operator delete(void* memory, std::size_t) noexcept { operator delete(memory); }

#endif

namespace TestSupport {

std::size_t allocatedBytes()
{
#if defined(TARNEL_HEAP_HOOKS)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

HeapPeak::HeapPeak()
{
    startCounting();
    start_ = counted.load(std::memory_order_relaxed);
    highest.store(start_, std::memory_order_relaxed);
}

std::size_t HeapPeak::aboveStart() const
{
    return static_cast<std::size_t>(std::max<std::int64_t>(highest.load(std::memory_order_relaxed) - start_, 0));
}

ThreadAllocations::ThreadAllocations()
{
    startCounting();
    start_ = threadCounted.load(std::memory_order_relaxed);
    ++countingHere;
}

ThreadAllocations::~ThreadAllocations() { --countingHere; }

std::size_t ThreadAllocations::bytes() const { return threadCounted.load(std::memory_order_relaxed) - start_; }

} // namespace TestSupport
