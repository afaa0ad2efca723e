// Picture names: lists, folders and wildcards, and file extensions.
#include <string>

#include "picture_load.h"
#include "platform/files.h"
#include "platform/strings.h"

namespace picfount {

namespace {

bool IsSeparator(WCHAR c)
{
    return c == u'/' || c == u'\\';
}

}  // namespace

HRESULT CPictureNames::Add(const WCHAR* text, size_t length)
{
    // The length is cast to UINT for SysAllocStringLen.
    BSTR name = SysAllocStringLen(text, static_cast<UINT>(length));
    if (!name)
        return E_OUTOFMEMORY;
    try {
        m_names.push_back(name);
    } catch (...) {
        SysFreeString(name);
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

void CPictureNames::Clear()
{
    for (BSTR name : m_names)
        SysFreeString(name);
    m_names.clear();
}

bool ExpandPictureList(LPCWSTR text, CPictureNames& list, HRESULT* error)
{
    if (error)
        *error = S_OK;
    // A null text is read as an empty one, which ends in the '|' loop as a single empty name.
    if (!text)
        text = u"";
    const std::u16string whole(text);
    // The folder test looks at no more than MAX_PATH - 1 characters of the text.
    std::u16string work = whole.substr(0, MAX_PATH - 1);
    DWORD attributes = GetFileAttributesW(work.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        // A text that does not exist is cut just after its last separator, index 0 excluded, so
        // "C:\pics\*.tga" is tested as "C:\pics\".
        for (size_t i = work.size(); i-- > 1;) {
            if (IsSeparator(work[i])) {
                work.resize(i + 1);
                break;
            }
        }
        attributes = GetFileAttributesW(work.c_str());
    }
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        WIN32_FIND_DATAW entry;
        HANDLE search = FindFirstFileW(whole.c_str(), &entry);
        // When the text finds nothing, or its first hit is a folder (as when it names the folder
        // itself), a pattern for every file in the folder is searched instead.
        if (search == INVALID_HANDLE_VALUE || (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
            std::u16string pattern = whole.substr(0, MAX_PATH - 1);
            // "C:\pics\" becomes "C:\pics\*.*", "C:\pics" becomes "C:\pics\*.*", and a text ending
            // in '*' is kept as it is.
            if (!pattern.empty() && IsSeparator(pattern.back()))
                pattern += u"*.*";
            else if (pattern.empty() || pattern.back() != u'*')
                pattern += u"\\*.*";
            if (search != INVALID_HANDLE_VALUE)
                FindClose(search);
            search = FindFirstFileW(pattern.c_str(), &entry);
        }
        if (search == INVALID_HANDLE_VALUE)
            return list.Count() > 0;
        // Found names carry no folder, so each gets the tested folder with exactly one separator
        // in front.
        if (work.empty() || !IsSeparator(work.back()))
            work += u"\\";
        do {
            // Only entries whose attributes equal FILE_ATTRIBUTE_DIRECTORY exactly are skipped.
            if (entry.dwFileAttributes == FILE_ATTRIBUTE_DIRECTORY)
                continue;
            const std::u16string name = work + entry.cFileName;
            if (FAILED(list.Add(name.c_str(), name.size()))) {
                if (error)
                    *error = E_OUTOFMEMORY;
                FindClose(search);
                return false;
            }
        } while (FindNextFileW(search, &entry));
        FindClose(search);
        return list.Count() > 0;
    }
    // A list of names: every '|' and the end close one name.
    size_t start = 0;
    // The end of the text closes the last name too, so "a|b|" gives "a", "b" and an empty name.
    for (size_t i = 0; i <= whole.size(); ++i) {
        if (i < whole.size() && whole[i] != u'|')
            continue;
        if (FAILED(list.Add(whole.c_str() + start, i - start))) {
            if (error)
                *error = E_OUTOFMEMORY;
            return false;
        }
        start = i + 1;
    }
    // The result also counts names that were in the list before this call.
    return list.Count() > 0;
}

LPCWSTR FindFileExtension(LPCWSTR path)
{
    if (!path || !*path)
        return path;
    const size_t n = static_cast<size_t>(lstrlenW(path));
    // The scan runs back from the last character to index 1; a separator or drive colon ends it,
    // and index 0 is never checked, so ".tga" and "dir.x\file" both give the end of the string.
    for (size_t i = n - 1; i >= 1; --i) {
        if (path[i] == u'.')
            return path + i;
        if (path[i] == u'/' || path[i] == u':' || path[i] == u'\\')
            break;
    }
    return path + n;
}

}  // namespace picfount
