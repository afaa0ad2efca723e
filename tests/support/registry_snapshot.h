// Every key and value of a registry tree as text, to compare the registry
// before and after a registration.
#pragma once

#include <map>
#include <string>
#include "platform/registry.h"

// "path" -> "" for keys, "path@name" -> "type:bytes" for values.
using RegistrySnapshot = std::map<std::string, std::string>;
RegistrySnapshot SnapshotRegistry(HKEY root = HKEY_CLASSES_ROOT, const std::string& rootName = "HKCR");
// The snapshot form of a REG_SZ value.
std::string RegistryText(const std::u16string& text);
