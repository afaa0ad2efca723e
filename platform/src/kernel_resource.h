// Handles over objects of other facilities (open files, file searches): the
// kernel keeps them in its handle table, so CloseHandle and DuplicateHandle
// work on them, and releases the object with its last handle.
#pragma once

#include <memory>

#include "platform/types.h"

// Tags of the facilities' objects.
enum : int { kResourceFile = 1, kResourceFindSearch = 2 };

HANDLE VgNewResourceHandle(std::shared_ptr<void> resource, int tag);
// The object behind a handle of that tag; null with ERROR_INVALID_HANDLE.
std::shared_ptr<void> VgFindResourceHandle(HANDLE handle, int tag);
