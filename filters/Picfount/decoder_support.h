// The steps the picture decoders share: a frame's size checked against its
// file before anything is allocated, the frame's task-memory block, and its
// colours multiplied by alpha.
#pragma once

#include <cstddef>
#include <cstdint>

#include "picture_fault.h"
#include "platform/com.h"

namespace picfount {

// A task-memory block that is freed unless it is handed on.
struct TaskBlock {
    BYTE* p = nullptr;
    TaskBlock() = default;
    TaskBlock(const TaskBlock&) = delete;
    TaskBlock& operator=(const TaskBlock&) = delete;
    ~TaskBlock() { CoTaskMemFree(p); }
    BYTE* release()
    {
        BYTE* q = p;
        p = nullptr;
        return q;
    }
};

// Whether a frame of this size can be carried as one 32-bit image and a file
// of fileBytes can describe it. When not, the fault says which: a size no
// frame takes (unsupported) or one the file cannot hold (damaged).
bool FrameFits(uint64_t width, uint64_t height, size_t fileBytes, const char* format = nullptr,
               PictureFault* fault = nullptr);
// width x height 32-bit pixels of task memory, or null.
BYTE* AllocFrame(uint32_t width, uint32_t height);
// Multiplies the colours of the BGRA rows by their alpha.
void Premultiply(BYTE* pixels, uint32_t width, uint32_t height);

}  // namespace picfount
