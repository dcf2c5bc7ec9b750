// The module's allocations, with a failure switch so that tests can run out of memory.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>
#include <type_traits>

// malloc, or null once the failure switch has run down.
void *AllocateBlock(std::size_t size);

// Lets the next `count` allocations succeed and every later one fail; a negative count
// switches failures off. For tests.
void FailAllocationsAfter(int count);

// A new plain instance record built with its defaults, or null when memory is short. Such
// records are freed with std::free (free-instance).
template <typename T>
T *NewPlainInstance() {
    static_assert(std::is_trivially_destructible<T>::value, "plain records only");
    void *block = AllocateBlock(sizeof(T));
    return block ? new (block) T() : nullptr;
}

// A new instance that owns resources; freed by DeleteInstance.
template <typename T>
T *NewInstance() {
    void *block = AllocateBlock(sizeof(T));
    return block ? new (block) T() : nullptr;
}

template <typename T>
void DeleteInstance(T *instance) {
    if (!instance) return;
    instance->~T();
    std::free(instance);
}
