// The modules' resource tables.
#include "platform/resources.h"

#include <map>
#include <mutex>
#include <utility>

#include "platform/module.h"
#include "platform/strings.h"

namespace {

// Holds one module's table as registered. The entries are not copied, so the caller's array must
// outlive its registration.
struct Table {
    const VgResourceEntry* entries;
    size_t count;
};

struct Registry {
    std::mutex lock;
    std::map<HMODULE, Table> modules;
};

Registry& TheRegistry()
{
    static Registry* r = new Registry;  // modules withdraw during static destruction
    return *r;
}

bool SameId(LPCWSTR a, LPCWSTR b)
{
    // Integer IDs match only by value, and a name never matches an integer. Names compare
    // case-insensitively through lstrcmpiW's ASCII and Latin-1 folding.
    if (IS_INTRESOURCE(a) || IS_INTRESOURCE(b))
        return a == b;
    return lstrcmpiW(a, b) == 0;
}

}  // namespace

BOOL VgRegisterModuleResources(HMODULE module, const VgResourceEntry* table, size_t count)
{
    // A null table is accepted only with a count of zero.
    if (!table && count) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> g(r.lock);
    // Registering a module again replaces its earlier table.
    r.modules[module] = Table{table, count};
    return TRUE;
}

void VgUnregisterModuleResources(HMODULE module, const VgResourceEntry* table)
{
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> g(r.lock);
    auto it = r.modules.find(module);
    // The table must match as well, so withdrawing an old table leaves a newer registration of the
    // same module in place.
    if (it != r.modules.end() && it->second.entries == table)
        r.modules.erase(it);
}

HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type)
{
    // A null module means the main executable's module.
    if (!module)
        module = GetModuleHandleW(nullptr);
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> g(r.lock);
    auto it = r.modules.find(module);
    if (it == r.modules.end() || !name || !type) {
        SetLastError(it == r.modules.end() ? ERROR_RESOURCE_DATA_NOT_FOUND : ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    // typeSeen tells a missing type apart from a missing name for the error code. The first entry
    // whose type and name both match wins.
    bool typeSeen = false;
    for (size_t i = 0; i < it->second.count; ++i) {
        const VgResourceEntry& e = it->second.entries[i];
        if (!SameId(e.type, type))
            continue;
        typeSeen = true;
        // The HRSRC is a pointer into the registered table. LoadResource hands back the same entry
        // and LockResource returns its data pointer, so nothing is allocated or freed.
        if (SameId(e.name, name))
            return &e;
    }
    SetLastError(typeSeen ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
}

DWORD SizeofResource(HMODULE, HRSRC resource)
{
    if (!resource) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return resource->size;
}

HGLOBAL LoadResource(HMODULE, HRSRC resource)
{
    if (!resource) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return const_cast<VgResourceEntry*>(resource);
}

LPVOID LockResource(HGLOBAL loaded)
{
    return loaded ? const_cast<void*>(static_cast<const VgResourceEntry*>(loaded)->data) : nullptr;
}
