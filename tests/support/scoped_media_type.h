// An embedded media type record for tests: prepared empty on construction
// and emptied on scope exit.
#pragma once

#include "framework/media_type.h"

struct ScopedMediaType : AM_MEDIA_TYPE {
    ScopedMediaType() { PrepareMediaType(this, nullptr, nullptr); }
    ~ScopedMediaType() { FreeMediaTypeContents(this); }
    ScopedMediaType(const ScopedMediaType&) = delete;
    ScopedMediaType& operator=(const ScopedMediaType&) = delete;
};
