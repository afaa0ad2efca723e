// The registry's files as a test controls them: an SQLite file system that
// passes everything to the default one (and is the default while it lives).
// It can fill up: a write that would take the folder's files past a limit
// fails as a full disk makes SQLite's writes fail, and so does the growth of
// the log's shared index (SQLite gives that its blocks by writing into it).
// And it can end the process at its n-th write point (a write, truncation or
// deletion of a file) before that write, as a kill does: nothing after it
// happens and nothing is rolled back.
#pragma once

#include <sqlite3.h>
#include <cstdint>
#include <string>

class StoreFiles {
public:
    explicit StoreFiles(const std::string& folder);
    ~StoreFiles();
    StoreFiles(const StoreFiles&) = delete;
    StoreFiles& operator=(const StoreFiles&) = delete;

    // Bytes the folder may hold; -1: no limit.
    void Limit(int64_t bytes) { limit_ = bytes; }
    // The process ends with `status` at its n-th write point from now on
    // (1: the next one).
    void ExitAt(uint64_t n, int status);
    // The most the folder held so far.
    int64_t Peak() const { return peak_; }
    int64_t Bytes() const;

private:
    struct File;
    static int Open(sqlite3_vfs* vfs, const char* name, sqlite3_file* f, int flags, int* outFlags);
    static int Delete(sqlite3_vfs* vfs, const char* name, int syncDir);
    static int Write(sqlite3_file* f, const void* p, int n, sqlite3_int64 at);
    static int Truncate(sqlite3_file* f, sqlite3_int64 size);
    static int ShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** p);
    void WritePoint();
    bool Fits(int64_t growth) const;

    std::string folder_;
    sqlite3_vfs* real_ = nullptr;
    sqlite3_vfs vfs_{};
    int64_t limit_ = -1;
    int64_t peak_ = 0;
    uint64_t points_ = 0;
    uint64_t exitAt_ = 0;
    int exitStatus_ = 0;
};
