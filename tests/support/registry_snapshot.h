// The whole HKEY_CLASSES_ROOT tree as "path" and "path@value" = "type:bytes"
// entries, to compare the registry before and after an operation.
#pragma once

#include <map>
#include <string>

std::map<std::string, std::string> RegistrySnapshot();
