/*
 * Wraps malloc with a countdown that can force failure; zero sizes become one byte.
 */
#include "common/memory.h"

namespace {
int allocationsLeft = -1;
}

void *AllocateBlock(std::size_t size) {
    if (allocationsLeft == 0) return nullptr;
    if (allocationsLeft > 0) --allocationsLeft;
    return std::malloc(size ? size : 1);
}

void FailAllocationsAfter(int count) { allocationsLeft = count; }
