// Every key and value of a registry tree as text, to compare the registry
// before and after a registration.
#pragma once

#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include "platform/registry.h"

// "path" -> "" for keys, "path@name" -> "type:bytes" for values.
using RegistrySnapshot = std::map<std::string, std::string>;
RegistrySnapshot SnapshotRegistry(HKEY root = HKEY_CLASSES_ROOT, const std::string& rootName = "HKCR");
// The snapshot form of a REG_SZ value.
std::string RegistryText(const std::u16string& text);
// The snapshot path of a key (and "@value") under HKCR.
std::string HkcrPath(const std::u16string& key);
// Expects each HKCR path of the list to hold its text as a REG_SZ value.
void ExpectRegistryTexts(const RegistrySnapshot& snapshot,
                         std::initializer_list<std::pair<std::u16string, std::u16string>> values);
