// Type library registration: HKCR\TypeLib\{libid}\<version> (description,
// the win32 entry naming the module, FLAGS and HELPDIR) and, for each
// interface the library describes, HKCR\Interface\{iid} with its name, the
// automation proxy and the library it belongs to.
#pragma once

#include <cstddef>
#include "platform/types.h"
#include "platform/guid.h"

struct VgTypeLibInterface {
    const IID* iid;
    const WCHAR* name;  // "ITimeshelf"
};

struct VgTypeLibScript {
    const GUID* libid;
    const WCHAR* version;      // "1.0"
    const WCHAR* description;  // "Timeshelf2 1.0 Type Library"
    const VgTypeLibInterface* interfaces;
    size_t interfaceCount;
};

// Writes (bRegister) or removes the library's keys; the module path is the
// running module's (g_Module).
HRESULT RegisterTypeLibrary(const VgTypeLibScript& script, BOOL bRegister);
