// reg query <KEY> [/s]: lists a key's values and subkeys (with /s the whole
// subtree). KEY starts with a root: HKCR, HKCU, HKLM or their long names.
// Exit status 0, or 1 when the key cannot be read. --help prints the usage,
// --version the version.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include "platform/registry.h"
#include "platform/strings.h"
#include "tool_options.h"

namespace {

const char kUsage[] = "usage: reg query <KEY> [/s]\n"
                      "Lists the values and subkeys of KEY; /s lists the whole subtree.\n"
                      "KEY starts with HKCR, HKCU, HKLM or their long names (HKEY_CLASSES_ROOT ...).\n"
                      "The registry is $VIREOGRAPH_REGISTRY, else $XDG_CONFIG_HOME/vireograph/registry.db\n"
                      "(~/.config/vireograph/registry.db).\n";

int Usage()
{
    std::fputs(kUsage, stderr);
    return 2;
}

struct Root {
    const char* shortName;
    const char* longName;
    HKEY key;
};

std::string Upper(std::string s)
{
    for (auto& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
    return s;
}

const char* TypeName(DWORD type)
{
    switch (type) {
    case REG_SZ: return "REG_SZ";
    case REG_EXPAND_SZ: return "REG_EXPAND_SZ";
    case REG_BINARY: return "REG_BINARY";
    case REG_DWORD: return "REG_DWORD";
    case REG_DWORD_BIG_ENDIAN: return "REG_DWORD_BIG_ENDIAN";
    case REG_MULTI_SZ: return "REG_MULTI_SZ";
    case REG_QWORD: return "REG_QWORD";
    case REG_NONE: return "REG_NONE";
    default: return "REG_UNKNOWN";
    }
}

std::string Text(const std::vector<BYTE>& data)
{
    std::u16string w(data.size() / 2, 0);
    std::memcpy(w.data(), data.data(), w.size() * 2);
    return VgWideToUtf8(w);
}

std::string FormatData(DWORD type, const std::vector<BYTE>& data)
{
    char buf[32];
    switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ: {
        std::string s = Text(data);
        return s.substr(0, s.find('\0'));
    }
    case REG_MULTI_SZ: {
        std::string s = Text(data);
        while (!s.empty() && s.back() == '\0')
            s.pop_back();
        std::string out;
        for (char c : s)
            out += c ? std::string(1, c) : std::string("\\0");
        return out;
    }
    case REG_DWORD:
        if (data.size() == 4) {
            DWORD v;
            std::memcpy(&v, data.data(), 4);
            std::snprintf(buf, sizeof buf, "0x%x", v);
            return buf;
        }
        break;
    case REG_QWORD:
        if (data.size() == 8) {
            uint64_t v;
            std::memcpy(&v, data.data(), 8);
            std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(v));
            return buf;
        }
        break;
    }
    std::string hex;
    for (BYTE b : data) {
        std::snprintf(buf, sizeof buf, "%02X", b);
        hex += buf;
    }
    return hex;
}

// Prints one key's header, values and (without recurse) its subkeys' names;
// with recurse, *subKeys gets the subkeys to descend into. False when it
// cannot be read.
bool PrintKey(HKEY key, const std::string& name, bool recurse, std::vector<std::u16string>* subKeys, LONG& error)
{
    std::printf("\n%s\n", name.c_str());
    // One snapshot of the key: a writer changing it meanwhile cannot make
    // the listing fail or mix two states.
    std::vector<VgRegValue> values;
    LONG e = VgRegReadKey(key, &values, subKeys);
    if (e != ERROR_SUCCESS) {
        error = e;
        return false;
    }
    for (const VgRegValue& v : values) {
        std::string shown = v.name.empty() ? "(Default)" : VgWideToUtf8(v.name);
        std::printf("    %s    %s    %s\n", shown.c_str(), TypeName(v.type), FormatData(v.type, v.data).c_str());
    }
    if (!recurse) {
        for (const auto& child : *subKeys)
            std::printf("%s\\%s\n", name.c_str(), VgWideToUtf8(child).c_str());
        subKeys->clear();
    }
    return true;
}

// One key on the way down: its handle, the subkeys still to visit and the
// length of its name within the shown path.
struct Level {
    HKEY key;
    std::vector<std::u16string> subKeys;
    size_t next;
    size_t nameLength;
};

// Prints a key and, with recurse, its whole subtree, depth first. The walk
// keeps its own stack, so that no depth of keys can exhaust the thread's.
bool Query(HKEY key, const std::string& name, bool recurse, LONG& error)
{
    std::string path = name;
    std::vector<Level> levels;
    levels.push_back(Level{key, {}, 0, path.size()});
    bool ok = PrintKey(key, path, recurse, &levels.back().subKeys, error);
    while (ok && !levels.empty()) {
        Level& top = levels.back();
        path.resize(top.nameLength);
        if (top.next == top.subKeys.size()) {
            if (levels.size() > 1)
                RegCloseKey(top.key);
            levels.pop_back();
            continue;
        }
        const std::u16string& child = top.subKeys[top.next++];
        HKEY sub = nullptr;
        LONG e = RegOpenKeyExW(top.key, child.c_str(), 0, KEY_READ, &sub);
        if (e == ERROR_FILE_NOT_FOUND)
            continue;  // deleted meanwhile by someone else
        if (e != ERROR_SUCCESS) {
            error = e;
            ok = false;
            break;
        }
        path += '\\';
        path += VgWideToUtf8(child);
        levels.push_back(Level{sub, {}, 0, path.size()});
        ok = PrintKey(sub, path, true, &levels.back().subKeys, error);
    }
    for (size_t i = 1; i < levels.size(); ++i)
        RegCloseKey(levels[i].key);
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    if (int status = AnswerCommonOptions(argc, argv, "reg", kUsage); status >= 0)
        return status;
    if (argc < 3 || Upper(argv[1]) != "QUERY")
        return Usage();
    bool recurse = false;
    for (int i = 3; i < argc; ++i) {
        std::string o = Upper(argv[i]);
        if (o == "/S" || o == "-S")
            recurse = true;
        else
            return Usage();
    }
    static const Root roots[] = {
        {"HKCR", "HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
        {"HKCU", "HKEY_CURRENT_USER", HKEY_CURRENT_USER},
        {"HKLM", "HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
    };
    std::string path = argv[2];
    size_t slash = path.find('\\');
    std::string rootName = Upper(path.substr(0, slash));
    std::string rest = slash == std::string::npos ? std::string() : path.substr(slash + 1);
    while (!rest.empty() && rest.back() == '\\')
        rest.pop_back();
    const Root* root = nullptr;
    for (const auto& r : roots)
        if (rootName == r.shortName || rootName == r.longName)
            root = &r;
    if (!root) {
        std::fprintf(stderr, "ERROR: Invalid key name.\n");
        return 1;
    }
    HKEY key = nullptr;
    LONG e = RegOpenKeyExW(root->key, VgUtf8ToWide(rest).c_str(), 0, KEY_READ, &key);
    if (e == ERROR_SUCCESS) {
        std::string shown = std::string(root->longName) + (rest.empty() ? "" : "\\" + rest);
        bool ok = Query(key, shown, recurse, e);
        RegCloseKey(key);
        if (ok) {
            std::printf("\n");
            return 0;
        }
    }
    if (e == ERROR_FILE_NOT_FOUND)
        std::fprintf(stderr, "ERROR: The system was unable to find the specified registry key or value.\n");
    else
        std::fprintf(stderr, "ERROR: the registry cannot be read (error %d).\n", static_cast<int>(e));
    return 1;
}
