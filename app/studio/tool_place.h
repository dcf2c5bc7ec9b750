// Where a tool stands in the scene, as the page names it: "/filters/K",
// "/objects/I/surfaces/J/shaders/K", "/objects/I/motion/K" (lights and cameras too) or
// "/objects/I/replacement". A stack is the same without the last index. The name is read once
// into a ToolPlace, which says the rest: the tool's class, its path in the scene file, and the
// name messages give it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "standin/module/handler.h"

struct ToolPlace {
    enum class Stack { Filters, Motion, Shaders, Replacement };
    Stack stack = Stack::Filters;
    std::string list;  // "objects", "lights" or "cameras"; empty for the filters
    std::size_t item = 0, surface = 0;
    // The tool's index in its stack; none for a stack itself and for the replacement slot.
    std::optional<std::size_t> index;

    // Reads a place or a stack; StudioError 400 for a name of neither.
    static ToolPlace Parse(const std::string &text);

    // The name as the page gives it.
    std::string Text() const;
    // The stack the place is in (the replacement slot is its own stack).
    ToolPlace StackOf() const;
    // The same stack at another index.
    ToolPlace At(std::size_t k) const;
    // Whether the place is the replacement slot, which holds one tool and no stack.
    bool single() const { return stack == Stack::Replacement; }
    HandlerClass handlerClass() const;
    std::int32_t itemKind() const;

    // The path of the place's value in the scene file's JSON: the stack's array (the object for
    // the replacement slot) and, for a tool, its index there.
    std::vector<std::string> ItemPath() const;
    std::vector<std::string> StackPath() const;
    std::vector<std::string> ToolPath() const;
    // The key under which the stack stands in its parent object ("filters", "motion", ...).
    const char *StackKey() const;
};
