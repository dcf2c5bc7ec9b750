// Object replacement by sequence: an object's geometry is swapped, frame by frame, for one file
// of a numbered sequence chosen by a control object's position on one axis.
#pragma once

#include <cstdint>

#include "common/text_string.h"
#include "host/module.h"

struct ObjectReplaceInstance {
    TextString path = "C:\\Newtek\\";  // ends in a backslash once the panel is accepted
    TextString prefix;
    TextString suffix = ".lwo";
    TextString fileName;     // built by the last evaluation; the host is pointed at its text
    TextString controlName;  // as stored in the scene file
    ItemId controlItem = 0;
    std::uint32_t controlAxis = 0;     // 0 X, 1 Y, 2 Z
    std::uint32_t sequenceDigits = 0;  // 0: no number in the name
    std::uint32_t loopStart = 0;
    std::uint32_t loopEnd = 0;
};

std::int32_t ActivateObjectReplaceHandler(std::int32_t version, HostGlobalFunc global, void *local,
                                          void *serverData);
std::int32_t ActivateObjectReplaceInterface(std::int32_t version, HostGlobalFunc global,
                                            void *local, void *serverData);
