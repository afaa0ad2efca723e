/*
 * Prepares the folder for the demo's bitmaps and formats byte counts for messages.
 * MakeOutputFolder creates the path one folder at a time and proves it writable. CheckOutputRoom
 * compares the run's needs with free space, counting the space held by an earlier run's frames as
 * free, and RemoveOldFrames deletes those frames. Both find the frames through OldFrames, which
 * matches them by name and returns nothing when the folder cannot be opened.
 */
#include "output_folder.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// The frame-NNNN.bmp files in dir.
std::vector<std::string> OldFrames(const std::string& dir)
{
    std::vector<std::string> paths;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            unsigned n = 0;
            char rest[8] = {0};
            // A name matches only as "frame-", digits, then exactly ".bmp". "frame-0007.bmp"
            // leaves rest as "p", but "frame-0007.bmpx" leaves "px". Any number of digits is
            // accepted.
            if (std::sscanf(e->d_name, "frame-%u.bm%7s", &n, rest) == 2 && std::strcmp(rest, "p") == 0)
                paths.push_back(dir + "/" + e->d_name);
        }
        closedir(d);
    }
    return paths;
}

std::string NotAFolder(const struct stat& st)
{
    return S_ISREG(st.st_mode) ? "a file" : "not a folder";
}

}  // namespace

std::string ByteText(uint64_t bytes)
{
    static const char* const units[] = {"kB", "MB", "GB", "TB", "PB", "EB"};
    if (bytes < 1000)
        return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    double value = static_cast<double>(bytes) / 1000;
    size_t unit = 0;
    // Moving on at 999.95 keeps "%.1f" from printing "1000.0 kB": 999960 bytes gives 999.96, which
    // becomes "1.0 MB". The index stops at EB.
    while (value >= 999.95 && unit + 1 < sizeof(units) / sizeof(units[0])) {
        value /= 1000;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof(text), "%.1f %s", value, units[unit]);
    return text;
}

bool MakeOutputFolder(const std::string& dir, std::string* error)
{
    struct stat st;
    if (stat(dir.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
        *error = "cannot use " + dir + " as the output folder: it is " + NotAFolder(st);
        return false;
    }
    // Each folder on the way, made when missing.
    for (size_t at = dir.find_first_not_of('/'); at != std::string::npos;) {
        const size_t end = dir.find('/', at);
        const std::string partial = dir.substr(0, end);
        if (stat(partial.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) {
                *error = "cannot make the output folder " + dir + ": " + partial + " is " + NotAFolder(st);
                return false;
            }
        } else if (mkdir(partial.c_str(), 0777) != 0 && errno != EEXIST) {
            *error = "cannot make the output folder " + dir + ": " + std::strerror(errno);
            return false;
        }
        at = end == std::string::npos ? end : dir.find_first_not_of('/', end);
    }
    // Creating and closing an empty file is the write test, and a failed fclose counts as a
    // failure.
    std::string probe = dir + "/.vg-demo-probe";
    FILE* f = std::fopen(probe.c_str(), "wb");
    if (!f || std::fclose(f) != 0) {
        *error = "cannot write into the output folder " + dir + ": " + std::strerror(errno);
        return false;
    }
    std::remove(probe.c_str());
    return true;
}

bool CheckOutputRoom(const std::string& dir, uint64_t files, uint64_t fileBytes, uint64_t* room, std::string* error)
{
    struct statvfs fs;
    if (statvfs(dir.c_str(), &fs) != 0) {
        *error = "cannot tell the free space of the output folder " + dir + ": " + std::strerror(errno);
        return false;
    }
    // f_bavail counts in f_frsize units, with f_bsize and then 1 used when it reads 0.
    const uint64_t block = fs.f_frsize ? fs.f_frsize : fs.f_bsize ? fs.f_bsize : 1;
    uint64_t free = static_cast<uint64_t>(fs.f_bavail) * block;
    for (const std::string& path : OldFrames(dir)) {
        struct stat st;
        if (stat(path.c_str(), &st) == 0)
            free += static_cast<uint64_t>(st.st_blocks) * 512;
    }
    *room = free;
    // Each file takes whole blocks.
    const uint64_t perFile = (fileBytes + block - 1) / block * block;
    if (perFile && files > free / perFile) {
        *error = std::to_string(files) + " bitmaps of " + ByteText(fileBytes) + " each need " +
                 ByteText(files * fileBytes) + ", more than the " + ByteText(free) + " free in the output folder " +
                 dir + " (choose fewer --frames, a lower --rate or another --out)";
        return false;
    }
    return true;
}

void RemoveOldFrames(const std::string& dir)
{
    for (const std::string& path : OldFrames(dir))
        std::remove(path.c_str());
}
