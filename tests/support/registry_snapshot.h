// The whole HKEY_CLASSES_ROOT tree as "path" and "path@value" = "type:bytes"
// entries, to compare the registry before and after an operation.
#pragma once

#include <map>
#include <string>
#include <vector>
#include "platform/registry.h"

std::map<std::string, std::string> RegistrySnapshot();

// The values of an open key in enumeration order (the order they were first
// set), with their raw data.
struct RegistryValue {
    std::string name;
    DWORD type;
    std::vector<BYTE> data;
};
std::vector<RegistryValue> RegistryValues(HKEY key);
