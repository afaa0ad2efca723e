// The registry on SQLite.
//
// Tables: keys(id, parent, name, fold, written) with the three root keys as
// ids 1..3, and vals(id, key, name, fold, type, data). `fold` is the name
// folded for comparison, so names keep their case but match without it. Ids
// are never reused (AUTOINCREMENT), so a handle whose key was deleted finds
// its id gone instead of a stranger's key. Names are stored in WTF-8 (UTF-8
// that also encodes unpaired surrogates), so every UTF-16 name keeps its
// identity. One connection per process, used under one lock (held across
// fork, so a child finds it free); every call is one transaction (writes take
// the write lock up front), WAL journal kept bounded by checkpoints, busy
// time-out for other processes; the connection is closed at exit, which
// leaves everything in the database file. A file that this process cannot
// write (or whose folder it cannot write) is opened for reading only, and so
// is one that cannot be opened for writing (a full disk) until the next write
// opens it again.
#include "platform/registry.h"

#include <pthread.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>
#include "platform/registry_seams.h"
#include "platform/strings.h"

namespace {

// Where the last enumeration call on a key left off: the index it answered,
// the row it found there (the value's id or the subkey's folded name), and
// the database state it read, so that the next index continues from that row
// instead of counting rows again. Any commit since makes it stale.
struct EnumCursor {
    int64_t index = -1;
    int64_t id = 0;
    std::string fold;
    int64_t dataVersion = 0;
    uint64_t writes = 0;
};

}  // namespace

struct VgRegKey {
    uint64_t generation;
    int64_t id;
    REGSAM sam;
    EnumCursor values, keys;
};

namespace {

constexpr REGSAM kAllAccess = 0xFFFFFFFFu;
constexpr size_t kMaxKeyNameChars = 255;
constexpr size_t kMaxValueNameChars = 16383;
// The write-ahead log is checkpointed from this many pages on, so that the next
// writer starts it again from its beginning: a registration writes a few
// hundred pages, and a log that only grew would need that much free space
// again on top of itself. From kWalResetPages on the checkpoint waits for
// readers to leave the log so that it can start again (and be cut to
// kWalKeepBytes): readers that never pause cannot make it grow without bound.
constexpr int kWalCheckpointPages = 64;
constexpr int kWalResetPages = 4000;
constexpr int64_t kWalKeepBytes = 4 << 20;

struct Registry {
    std::mutex lock;
    sqlite3* db = nullptr;
    pid_t pid = 0;
    uint64_t generation = 1;
    std::string path;
    std::unordered_set<VgRegKey*> handles;
    std::set<std::string> reported;
    // Commits made through this connection, and one for each new connection
    // (PRAGMA data_version counts only the other connections' commits, and
    // from a start of each connection's own).
    uint64_t writes = 0;
    // Cursors of the three root keys, which have no handle object.
    EnumCursor rootValues[3], rootKeys[3];
    bool closeAtExit = false;
    // The connection reads only: the file or its folder cannot be written,
    // or (openError set) opening it for writing failed with openError.
    bool readOnly = false;
    int openError = SQLITE_OK;
    // Seams (registry_seams.h): write transactions begun to commit, the one
    // from which on writes fail (0: none), and an assumed read-only store.
    uint64_t writeAttempts = 0;
    uint64_t failWritesFrom = 0;
    bool assumeReadOnly = false;
};

Registry& TheRegistry();

// A fork while another thread is inside a call would leave the child with the
// lock held forever: the lock is taken around fork, and the child opens its
// own connection on its first call.
void LockForFork()
{
    TheRegistry().lock.lock();
}
void UnlockAfterFork()
{
    TheRegistry().lock.unlock();
}

Registry& TheRegistry()
{
    static Registry* r = [] {
        auto* reg = new Registry;  // outlives static destruction
        pthread_atfork(LockForFork, UnlockAfterFork, UnlockAfterFork);
        return reg;
    }();
    return *r;
}

int WalHook(void*, sqlite3* db, const char*, int pages)
{
    if (pages >= kWalResetPages)
        sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    else if (pages >= kWalCheckpointPages)
        sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    return SQLITE_OK;
}

uint32_t BigEndian32(const unsigned char* p)
{
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// A database file shorter than the pages its header declares was cut: SQLite
// would read the missing bytes as zeros. A file with a log beside it may be
// mid-checkpoint and is left to SQLite's recovery. The file is read through
// the connection's own handle: closing another descriptor of it would drop
// the locks SQLite holds on it.
bool IsCutShort(sqlite3* db, const std::string& path)
{
    struct stat log;
    if (stat((path + "-wal").c_str(), &log) == 0 && log.st_size > 0)
        return false;
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file || !file->pMethods)
        return false;
    unsigned char head[100];
    sqlite3_int64 size = 0;
    if (file->pMethods->xFileSize(file, &size) != SQLITE_OK ||
        file->pMethods->xRead(file, head, sizeof(head), 0) != SQLITE_OK ||
        std::memcmp(head, "SQLite format 3", 16) != 0)
        return false;
    const uint32_t pageSize = head[16] == 0 && head[17] == 1 ? 65536u : (uint32_t{head[16]} << 8 | head[17]);
    const uint32_t pages = BigEndian32(head + 28);
    // The page count is valid only when written with the current change counter.
    if (pages == 0 || BigEndian32(head + 24) != BigEndian32(head + 92))
        return false;
    return static_cast<uint64_t>(size) < uint64_t{pages} * pageSize;
}

std::string ResolvePath()
{
    if (const char* p = std::getenv("VIREOGRAPH_REGISTRY"); p && *p)
        return p;
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x == '/')
        return std::string(x) + "/vireograph/registry.db";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.config/vireograph/registry.db";
}

// Tells the user once per file and kind of trouble.
void Report(Registry& r, const std::string& what)
{
    if (r.reported.insert(r.path + "|" + what).second)
        std::fprintf(stderr, "vireograph registry: %s: %s (the file is left as it is)\n", r.path.c_str(), what.c_str());
}

LONG MapError(Registry& r, int rc)
{
    switch (rc & 0xFF) {
    case SQLITE_OK:
    case SQLITE_DONE:
    case SQLITE_ROW: return ERROR_SUCCESS;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_FORMAT:
        Report(r, std::string("the database file is damaged: ") + sqlite3_errstr(rc));
        return ERROR_REGISTRY_CORRUPT;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return ERROR_BUSY;
    case SQLITE_NOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH: Report(r, std::string("access denied: ") + sqlite3_errstr(rc)); return ERROR_ACCESS_DENIED;
    default:
        Report(r, std::string("cannot use the database file: ") + sqlite3_errstr(rc));
        return ERROR_REGISTRY_IO_FAILED;
    }
}

class Stmt {
public:
    Stmt(sqlite3* db, const char* sql) { rc_ = sqlite3_prepare_v2(db, sql, -1, &s_, nullptr); }
    ~Stmt() { sqlite3_finalize(s_); }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
    int prepared() const { return rc_; }
    Stmt& bind(int i, int64_t v)
    {
        sqlite3_bind_int64(s_, i, v);
        return *this;
    }
    Stmt& bind(int i, const std::string& v)
    {
        sqlite3_bind_text(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Stmt& bindBlob(int i, const void* p, int n)
    {
        sqlite3_bind_blob(s_, i, n ? p : "", n, SQLITE_TRANSIENT);
        return *this;
    }
    int step() { return rc_ == SQLITE_OK ? sqlite3_step(s_) : rc_; }
    // Ends the statement early (its read lock goes with it).
    void finish()
    {
        sqlite3_finalize(s_);
        s_ = nullptr;
    }
    int64_t integer(int c) const { return sqlite3_column_int64(s_, c); }
    std::string text(int c) const
    {
        auto p = reinterpret_cast<const char*>(sqlite3_column_text(s_, c));
        return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(s_, c))) : std::string();
    }
    std::vector<BYTE> blob(int c) const
    {
        auto p = static_cast<const BYTE*>(sqlite3_column_blob(s_, c));
        return p ? std::vector<BYTE>(p, p + sqlite3_column_bytes(s_, c)) : std::vector<BYTE>();
    }

private:
    sqlite3_stmt* s_ = nullptr;
    int rc_;
};

int Exec(sqlite3* db, const char* sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

const char* const kSchema =
    "CREATE TABLE IF NOT EXISTS keys(id INTEGER PRIMARY KEY AUTOINCREMENT, parent INTEGER, name TEXT NOT NULL,"
    " fold TEXT NOT NULL, written INTEGER NOT NULL DEFAULT 0);"
    "CREATE UNIQUE INDEX IF NOT EXISTS keys_by_parent ON keys(parent, fold);"
    "CREATE TABLE IF NOT EXISTS vals(id INTEGER PRIMARY KEY AUTOINCREMENT, key INTEGER NOT NULL, name TEXT NOT NULL,"
    " fold TEXT NOT NULL, type INTEGER NOT NULL, data BLOB NOT NULL);"
    "CREATE UNIQUE INDEX IF NOT EXISTS vals_by_key ON vals(key, fold);"
    "INSERT OR IGNORE INTO keys(id, parent, name, fold) VALUES"
    " (1, NULL, 'HKEY_CLASSES_ROOT', 'hkey_classes_root'),"
    " (2, NULL, 'HKEY_CURRENT_USER', 'hkey_current_user'),"
    " (3, NULL, 'HKEY_LOCAL_MACHINE', 'hkey_local_machine');"
    // The keys every installation of the original platform has.
    "INSERT OR IGNORE INTO keys(parent, name, fold) VALUES"
    " (1, 'CLSID', 'clsid'), (2, 'Software', 'software'), (3, 'SOFTWARE', 'software');";

// Values in the order they were set, for listing a key's values one after
// the other (files written before it get it on their first open).
const char* const kValueOrder = "CREATE INDEX IF NOT EXISTS vals_in_order ON vals(key, id)";

// Only the default location is created on first use. A file named by
// VIREOGRAPH_REGISTRY must be in a folder that exists: a mistyped path is
// reported instead of growing folders where nobody looks.
LONG PrepareFolder(Registry& r)
{
    std::error_code ec;
    std::filesystem::path folder = std::filesystem::path(r.path).parent_path();
    if (folder.empty())
        return ERROR_SUCCESS;
    if (const char* chosen = std::getenv("VIREOGRAPH_REGISTRY"); !chosen || !*chosen) {
        std::filesystem::create_directories(folder, ec);
        return ERROR_SUCCESS;
    }
    if (std::filesystem::is_directory(folder, ec))
        return ERROR_SUCCESS;
    if (r.reported.insert(r.path + "|folder").second)
        std::fprintf(stderr,
                     "vireograph registry: %s: the folder %s does not exist"
                     " (VIREOGRAPH_REGISTRY must name a file in an existing folder)\n",
                     r.path.c_str(), folder.c_str());
    return ERROR_PATH_NOT_FOUND;
}

std::string FolderOf(const std::string& path)
{
    std::string folder = std::filesystem::path(path).parent_path();
    return folder.empty() ? std::string(".") : folder;
}

// Whether this process may write the file's folder (where the log and its
// index go) and the file itself. access() reports a read-only mount (EROFS)
// to root as well.
struct Writable {
    bool folder;
    bool file;
};
Writable CanWrite(const Registry& r)
{
    const bool folder = !r.assumeReadOnly && access(FolderOf(r.path).c_str(), W_OK) == 0;
    return {folder, folder && (access(r.path.c_str(), W_OK) == 0 || errno == ENOENT)};
}

// The "file:" URI of a path, every byte but the unreserved ones escaped.
std::string FileUri(const std::string& path)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string uri = "file:";
    for (unsigned char c : path) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || std::strchr("/-._~", c)) {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += kHex[c >> 4];
            uri += kHex[c & 15];
        }
    }
    return uri;
}

// Opens the file for reading only. A log left beside it is read through
// SQLite's shared index (which exists, or can be made in a writable folder);
// without one, the file is opened as immutable, which needs nothing beside it:
// a read-only folder could not hold the index.
int OpenForReading(const std::string& path, bool folderWritable, sqlite3** db)
{
    struct stat log;
    const bool hasLog = stat((path + "-wal").c_str(), &log) == 0 && log.st_size > 0;
    if (hasLog || folderWritable)
        return sqlite3_open_v2(path.c_str(), db, SQLITE_OPEN_READONLY, nullptr);
    return sqlite3_open_v2((FileUri(path) + "?immutable=1").c_str(), db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI,
                           nullptr);
}

// Opens the file for reading without writing anything beside it, for a disk
// without free space: the log's shared index is only read, and where no other
// connection keeps it up, SQLite reads the log through an index of its own
// in this connection's memory.
int OpenWithoutSpace(const std::string& path, sqlite3** db)
{
    return sqlite3_open_v2((FileUri(path) + "?readonly_shm=1").c_str(), db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI,
                           nullptr);
}

// The first read of a new connection, the first touch of the file: how many
// tables it holds, whether they are the registry's, and whether the file is
// cut short. SQLite first rolls back what a killed writer left in the
// journal (a file being created may be cut short until then); the cut is
// judged while the read holds the file, so no writer is halfway through it.
int ReadSchema(sqlite3* db, const std::string& path, int64_t& tables, bool& ours, bool& cut)
{
    sqlite3_busy_timeout(db, 10000);
    sqlite3_extended_result_codes(db, 0);
    Stmt check(db, "SELECT count(*), sum(name = 'keys'), sum(name = 'vals') FROM sqlite_master WHERE type = 'table'");
    int rc = check.prepared();
    if (rc == SQLITE_OK && (rc = check.step()) == SQLITE_ROW) {
        tables = check.integer(0);
        ours = check.integer(1) == 1 && check.integer(2) == 1;
        cut = IsCutShort(db, path);
        rc = SQLITE_OK;
    }
    return rc;
}

bool IsIoError(int rc)
{
    return (rc & 0xFF) == SQLITE_IOERR || (rc & 0xFF) == SQLITE_FULL;
}

// Opens the connection when needed; the registry lock is held. A write call
// on a connection that reads only because the file could not be opened for
// writing (a full disk) opens it again: the space may be back.
LONG Connect(Registry& r, bool write)
{
    if (r.db && r.pid == getpid()) {
        if (!write || r.openError == SQLITE_OK)
            return ERROR_SUCCESS;
        sqlite3_close_v2(r.db);
    }
    // A connection inherited through fork belongs to the parent: leave it alone.
    r.db = nullptr;
    r.path = ResolvePath();
    if (LONG e = PrepareFolder(r); e != ERROR_SUCCESS)
        return e;
    sqlite3* db = nullptr;
    const Writable writable = CanWrite(r);
    bool readOnly = !writable.file;
    int rc = readOnly ? OpenForReading(r.path, writable.folder, &db)
                      : sqlite3_open_v2(r.path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    int64_t tables = 0;
    bool ours = false, cut = false;
    if (rc == SQLITE_OK)
        rc = ReadSchema(db, r.path, tables, ours, cut);
    // Reading needs no free space. A file that cannot be opened for writing
    // (on a full disk the log's shared index cannot be given its blocks) is
    // read through a connection that writes nothing; writes then fail with
    // the error met here.
    int openError = SQLITE_OK;
    if (!readOnly && IsIoError(rc)) {
        openError = sqlite3_system_errno(db) == ENOSPC ? SQLITE_FULL : rc;
        sqlite3_close_v2(db);  // first: its shared index is the one that failed
        db = nullptr;
        rc = OpenWithoutSpace(r.path, &db);
        if (rc == SQLITE_OK)
            rc = ReadSchema(db, r.path, tables, ours, cut);
        readOnly = true;
        if (rc != SQLITE_OK || !ours)
            rc = openError;
    }
    if (rc == SQLITE_OK && cut) {
        sqlite3_close_v2(db);
        Report(r, "the database file is damaged: it is shorter than its pages");
        return ERROR_REGISTRY_CORRUPT;
    }
    if (rc == SQLITE_OK && !ours && tables > 0) {
        sqlite3_close_v2(db);
        Report(r, "the file is a database but not a registry");
        return ERROR_NOT_REGISTRY_FILE;
    }
    if (rc == SQLITE_OK && !ours) {
        rc = Exec(db, "BEGIN IMMEDIATE");
        if (rc == SQLITE_OK)
            rc = Exec(db, kSchema);
        rc = rc == SQLITE_OK ? Exec(db, "COMMIT") : (Exec(db, "ROLLBACK"), rc);
    }
    if (rc == SQLITE_OK && ours) {
        // SQLite keeps no page checksums: check the structure once per
        // connection, so that damage is reported instead of showing up as
        // keys that seem to be missing.
        Stmt quick(db, "PRAGMA quick_check(1)");
        rc = quick.step();
        if (rc == SQLITE_ROW)
            rc = quick.text(0) == "ok" ? SQLITE_OK : SQLITE_CORRUPT;
    }
    if (rc == SQLITE_OK) {
        Exec(db, "PRAGMA cell_size_check=ON");
        // Readers and writers of other processes do not block each other; a
        // read-only file keeps its journal mode.
        Exec(db, "PRAGMA journal_mode=WAL");
        Exec(db, "PRAGMA synchronous=NORMAL");
        Exec(db, ("PRAGMA journal_size_limit=" + std::to_string(kWalKeepBytes)).c_str());
        Exec(db, kValueOrder);  // fails harmlessly on a read-only file
        sqlite3_wal_hook(db, WalHook, nullptr);
        // A log left behind (its last checkpoint failed, as when the disk was
        // full) is copied into the file now, so that the next write starts
        // the log again instead of growing it.
        struct stat log;
        if (!readOnly && stat((r.path + "-wal").c_str(), &log) == 0 && log.st_size > 0)
            sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    }
    if (rc != SQLITE_OK) {
        LONG e = MapError(r, rc);
        sqlite3_close_v2(db);
        return e;
    }
    r.db = db;
    r.pid = getpid();
    r.readOnly = readOnly;
    r.openError = openError;
    ++r.writes;  // the enumeration cursors read another connection
    if (!r.closeAtExit) {
        r.closeAtExit = true;
        // Closing the last connection checkpoints the log into the database
        // file and removes it, so that the file alone holds every write once
        // no process has it open.
        std::atexit(VgRegistryReset);
    }
    return ERROR_SUCCESS;
}

int64_t NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

FILETIME ToFileTime(int64_t ms)
{
    uint64_t t = static_cast<uint64_t>(ms) * 10000u + 116444736000000000ull;
    return FILETIME{static_cast<DWORD>(t), static_cast<DWORD>(t >> 32)};
}

// UTF-16 to WTF-8: UTF-8, with an unpaired surrogate encoded like any other
// code point of its value, so that no two names share one stored form.
std::string ToStored(std::u16string_view name)
{
    std::string out;
    out.reserve(name.size());
    for (size_t i = 0; i < name.size(); ++i) {
        uint32_t c = name[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < name.size() && name[i + 1] >= 0xDC00 && name[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (name[++i] - 0xDC00);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | c >> 12);
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | c >> 18);
            out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// WTF-8 (and so any UTF-8 written before) back to UTF-16; a malformed byte
// reads as U+FFFD.
std::u16string FromStored(std::string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        const unsigned char b = p[i];
        int more = -1;
        uint32_t c = 0;
        if (b < 0x80) {
            more = 0;
            c = b;
        } else if (b >= 0xC2 && b < 0xE0) {
            more = 1;
            c = b & 0x1F;
        } else if (b >= 0xE0 && b < 0xF0) {
            more = 2;
            c = b & 0x0F;
        } else if (b >= 0xF0 && b < 0xF5) {
            more = 3;
            c = b & 0x07;
        }
        bool ok = more >= 0 && n - i > size_t(more);
        for (int k = 1; ok && k <= more; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                ok = false;
            else
                c = c << 6 | (p[i + k] & 0x3F);
        }
        static constexpr uint32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
        if (!ok || c < kLeast[more] || c > 0x10FFFF) {
            out += u'\uFFFD';
            ++i;
            continue;
        }
        if (c >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
        i += size_t(more) + 1;
    }
    return out;
}

std::string Fold(std::u16string_view name)
{
    std::u16string f(name);
    for (auto& c : f)
        c = VgFoldChar(c);
    return ToStored(f);
}

// Splits a key path into parts; ERROR_BAD_PATHNAME for empty parts.
LONG SplitPath(LPCWSTR path, std::vector<std::u16string>& parts)
{
    parts.clear();
    if (!path || !*path)
        return ERROR_SUCCESS;
    std::u16string_view p(path);
    size_t start = 0;
    for (;;) {
        size_t end = p.find(u'\\', start);
        std::u16string_view part = p.substr(start, end == std::u16string_view::npos ? p.size() - start : end - start);
        if (part.empty())
            return ERROR_BAD_PATHNAME;
        if (part.size() > kMaxKeyNameChars)
            return ERROR_INVALID_PARAMETER;
        parts.emplace_back(part);
        if (end == std::u16string_view::npos)
            return ERROR_SUCCESS;
        start = end + 1;
    }
}

// One call's transaction; rolled back unless committed.
class Transaction {
public:
    Transaction(Registry& r, bool write) : r_(r) { rc_ = Exec(r.db, write ? "BEGIN IMMEDIATE" : "BEGIN"); }
    ~Transaction()
    {
        if (rc_ == SQLITE_OK && !done_)
            Exec(r_.db, "ROLLBACK");
    }
    LONG began() { return rc_ == SQLITE_OK ? ERROR_SUCCESS : MapError(r_, rc_); }
    LONG commit()
    {
        done_ = true;
        ++r_.writeAttempts;
        if (r_.failWritesFrom && r_.writeAttempts >= r_.failWritesFrom) {
            Exec(r_.db, "ROLLBACK");
            return ERROR_REGISTRY_IO_FAILED;
        }
        int rc = Exec(r_.db, "COMMIT");
        if (rc != SQLITE_OK) {
            Exec(r_.db, "ROLLBACK");
            return MapError(r_, rc);
        }
        ++r_.writes;
        return ERROR_SUCCESS;
    }

private:
    Registry& r_;
    int rc_;
    bool done_ = false;
};

// The key a handle names, checked inside the transaction.
struct Resolved {
    int64_t id = 0;
    REGSAM sam = 0;
    bool root = false;
};

LONG ResolveHandle(Registry& r, HKEY key, Resolved& out)
{
    auto v = reinterpret_cast<ULONG_PTR>(key);
    if (v >= 0x80000000u && v <= 0x80000002u) {
        out = {static_cast<int64_t>(v - 0x80000000u + 1), kAllAccess, true};
        return ERROR_SUCCESS;
    }
    if (!key || !r.handles.count(key))
        return ERROR_INVALID_HANDLE;
    if (key->generation != r.generation)
        return ERROR_KEY_DELETED;
    out = {key->id, key->sam, false};
    return ERROR_SUCCESS;
}

LONG KeyExists(Registry& r, int64_t id)
{
    Stmt s(r.db, "SELECT 1 FROM keys WHERE id = ?");
    int rc = s.bind(1, id).step();
    if (rc == SQLITE_ROW)
        return ERROR_SUCCESS;
    return rc == SQLITE_DONE ? ERROR_KEY_DELETED : MapError(r, rc);
}

// Child id by name: ERROR_FILE_NOT_FOUND when missing.
LONG FindChild(Registry& r, int64_t parent, const std::u16string& name, int64_t& id)
{
    Stmt s(r.db, "SELECT id FROM keys WHERE parent = ? AND fold = ?");
    int rc = s.bind(1, parent).bind(2, Fold(name)).step();
    if (rc == SQLITE_ROW) {
        id = s.integer(0);
        return ERROR_SUCCESS;
    }
    return rc == SQLITE_DONE ? ERROR_FILE_NOT_FOUND : MapError(r, rc);
}

LONG Touch(Registry& r, int64_t id)
{
    Stmt s(r.db, "UPDATE keys SET written = ? WHERE id = ?");
    return MapError(r, s.bind(1, NowMs()).bind(2, id).step());
}

// Other connections' commits seen by this one so far.
int64_t DataVersion(Registry& r)
{
    Stmt s(r.db, "PRAGMA data_version");
    return s.step() == SQLITE_ROW ? s.integer(0) : -1;
}

// The statement that finds the row at `index` of a listing: from the row the
// cursor left when nothing was committed since (the next index, or the same
// one asked again), else by counting rows from the start.
struct Listing {
    const char* next;   // the row after the cursor's
    const char* same;   // the cursor's row
    const char* count;  // the row at an offset
};

int StepListing(Registry& r, EnumCursor& cur, const Listing& sql, int64_t parent, DWORD index, std::optional<Stmt>& s,
                bool byFold)
{
    const int64_t version = DataVersion(r);
    const bool fresh = cur.index >= 0 && cur.dataVersion == version && cur.writes == r.writes;
    if (fresh && (index == cur.index + 1 || index == cur.index)) {
        s.emplace(r.db, index == cur.index ? sql.same : sql.next);
        s->bind(1, parent);
        if (byFold)
            s->bind(2, cur.fold);
        else
            s->bind(2, cur.id);
    } else {
        s.emplace(r.db, sql.count);
        s->bind(1, parent).bind(2, index);
    }
    const int rc = s->step();
    cur.index = -1;
    if (rc == SQLITE_ROW) {
        cur.index = index;
        cur.dataVersion = version;
        cur.writes = r.writes;
        if (byFold)
            cur.fold = s->text(0);
        else
            cur.id = s->integer(0);
    }
    return rc;
}

// Common start of every call: connection, transaction, handle, key present.
struct Call {
    Registry& r;
    std::unique_lock<std::mutex> guard;
    std::optional<Transaction> tx;
    Resolved key;
    LONG status = ERROR_SUCCESS;

    Call(HKEY hkey, bool write, REGSAM need = 0) : r(TheRegistry()), guard(r.lock)
    {
        if ((status = Connect(r, write)) != ERROR_SUCCESS)
            return;
        if ((status = ResolveHandle(r, hkey, key)) != ERROR_SUCCESS)
            return;
        if ((key.sam & need) != need) {
            status = ERROR_ACCESS_DENIED;
            return;
        }
        if (write && r.readOnly) {
            if (r.openError != SQLITE_OK) {
                status = MapError(r, r.openError);
                return;
            }
            Report(r, "access denied: the file or its folder cannot be written, so it is open for reading only");
            status = ERROR_ACCESS_DENIED;
            return;
        }
        tx.emplace(r, write);
        if ((status = tx->began()) != ERROR_SUCCESS)
            return;
        status = KeyExists(r, key.id);
    }
};

// How many levels `id` lies below its root key, counted up to one more than
// kVgRegMaxKeyDepth (a file written by other means may hold deeper keys).
LONG KeyDepth(Registry& r, int64_t id, int64_t& depth)
{
    Stmt s(r.db, "WITH RECURSIVE up(id, depth) AS (SELECT ?1, 0 UNION ALL SELECT keys.parent, up.depth + 1 FROM keys "
                 "JOIN up ON keys.id = up.id WHERE keys.parent IS NOT NULL AND up.depth <= ?2) "
                 "SELECT max(depth) FROM up");
    int rc = s.bind(1, id).bind(2, static_cast<int64_t>(kVgRegMaxKeyDepth)).step();
    if (rc != SQLITE_ROW)
        return MapError(r, rc);
    depth = s.integer(0);
    return ERROR_SUCCESS;
}

// Walks (and with `create`, makes) the path below `base`. A key to be made
// more than kVgRegMaxKeyDepth levels below its root is refused before
// anything is written.
LONG Walk(Registry& r, int64_t base, const std::vector<std::u16string>& parts, bool create, bool mayCreate, int64_t& id,
          bool& created)
{
    id = base;
    created = false;
    if (create && !parts.empty()) {
        int64_t depth = 0;
        if (LONG e = KeyDepth(r, base, depth))
            return e;
        if (depth + static_cast<int64_t>(parts.size()) > static_cast<int64_t>(kVgRegMaxKeyDepth))
            return ERROR_INVALID_PARAMETER;
    }
    for (const auto& part : parts) {
        int64_t child = 0;
        LONG e = FindChild(r, id, part, child);
        if (e == ERROR_FILE_NOT_FOUND && create) {
            if (!mayCreate)
                return ERROR_ACCESS_DENIED;
            Stmt s(r.db, "INSERT INTO keys(parent, name, fold, written) VALUES(?, ?, ?, ?)");
            int rc = s.bind(1, id).bind(2, ToStored(part)).bind(3, Fold(part)).bind(4, NowMs()).step();
            if (rc != SQLITE_DONE)
                return MapError(r, rc);
            child = sqlite3_last_insert_rowid(r.db);
            created = true;
        } else if (e != ERROR_SUCCESS) {
            return e;
        }
        id = child;
    }
    return ERROR_SUCCESS;
}

// Finds the existing key at the path below `base`.
LONG FindKey(Registry& r, int64_t base, const std::vector<std::u16string>& parts, int64_t& id)
{
    bool created = false;
    return Walk(r, base, parts, false, false, id, created);
}

HKEY NewHandle(Registry& r, int64_t id, REGSAM sam)
{
    auto* k = new VgRegKey;
    k->generation = r.generation;
    k->id = id;
    k->sam = (sam & MAXIMUM_ALLOWED) ? kAllAccess : sam;
    r.handles.insert(k);
    return k;
}

std::string ValueFold(LPCWSTR name)
{
    return name ? Fold(name) : std::string();
}

// Copies a name into a caller's buffer of *cch characters (terminator included).
LONG DeliverName(const std::string& utf8, LPWSTR out, LPDWORD cch)
{
    if (!out || !cch)
        return ERROR_INVALID_PARAMETER;
    std::u16string name = FromStored(utf8);
    if (name.size() + 1 > *cch)
        return ERROR_MORE_DATA;
    std::memcpy(out, name.data(), name.size() * sizeof(char16_t));
    out[name.size()] = 0;
    *cch = static_cast<DWORD>(name.size());
    return ERROR_SUCCESS;
}

LONG DeliverData(const std::vector<BYTE>& data, LPBYTE out, LPDWORD cb)
{
    if (!cb)
        return out ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
    DWORD size = static_cast<DWORD>(data.size());
    if (out && *cb < size) {
        *cb = size;
        return ERROR_MORE_DATA;
    }
    if (out && size)
        std::memcpy(out, data.data(), size);
    *cb = size;
    return ERROR_SUCCESS;
}

// Whether a value's name and data are within the limits of RegSetValueExW.
bool ValueFits(size_t nameChars, const BYTE* data, DWORD cbData)
{
    return (data || !cbData) && cbData <= kVgRegMaxValueBytes && nameChars <= kMaxValueNameChars;
}

// Sets one value of the key `id` in the call's transaction.
LONG StoreValue(Registry& r, int64_t id, std::u16string_view name, DWORD type, const BYTE* data, DWORD cbData)
{
    // The row (data, name and its folded form) must stay inside SQLite's
    // length limit, which a build of SQLite may have set lower.
    if (uint64_t{cbData} + (uint64_t{1} << 20) > static_cast<uint64_t>(sqlite3_limit(r.db, SQLITE_LIMIT_LENGTH, -1)))
        return ERROR_INVALID_PARAMETER;
    std::string fold = Fold(name);
    int n = static_cast<int>(cbData);
    Stmt up(r.db, "UPDATE vals SET type = ?, data = ? WHERE key = ? AND fold = ?");
    int rc = up.bind(1, type).bindBlob(2, data, n).bind(3, id).bind(4, fold).step();
    if (rc != SQLITE_DONE)
        return MapError(r, rc);
    if (sqlite3_changes(r.db) == 0) {
        Stmt ins(r.db, "INSERT INTO vals(key, name, fold, type, data) VALUES(?, ?, ?, ?, ?)");
        rc = ins.bind(1, id).bind(2, ToStored(name)).bind(3, fold).bind(4, type).bindBlob(5, data, n).step();
        if (rc != SQLITE_DONE)
            return MapError(r, rc);
    }
    return Touch(r, id);
}

// Removes the subtree under `id` (and `id` itself when withRoot).
LONG DeleteSubtree(Registry& r, int64_t id, bool withRoot)
{
    const char* subtree = withRoot ? "WITH RECURSIVE sub(id) AS (SELECT ?1 UNION ALL SELECT keys.id FROM keys JOIN sub "
                                     "ON keys.parent = sub.id) "
                                   : "WITH RECURSIVE sub(id) AS (SELECT id FROM keys WHERE parent = ?1 UNION ALL "
                                     "SELECT keys.id FROM keys JOIN sub ON keys.parent = sub.id) ";
    std::string delVals = std::string(subtree) + "DELETE FROM vals WHERE key IN (SELECT id FROM sub)";
    std::string delKeys = std::string(subtree) + "DELETE FROM keys WHERE id IN (SELECT id FROM sub)";
    for (const std::string& sql : {delVals, delKeys}) {
        Stmt s(r.db, sql.c_str());
        int rc = s.bind(1, id).step();
        if (rc != SQLITE_DONE)
            return MapError(r, rc);
    }
    if (!withRoot) {
        Stmt s(r.db, "DELETE FROM vals WHERE key = ?");
        int rc = s.bind(1, id).step();
        if (rc != SQLITE_DONE)
            return MapError(r, rc);
    }
    return ERROR_SUCCESS;
}

// Runs body(call, parts) in a call on `key` (writing or reading) with the
// parts of the path subKey; the path's or the call's error otherwise.
template <class Body>
LONG WithPath(HKEY key, LPCWSTR subKey, bool write, Body&& body)
{
    std::vector<std::u16string> parts;
    if (LONG e = SplitPath(subKey, parts))
        return e;
    Call c(key, write);
    if (c.status)
        return c.status;
    return body(c, parts);
}

// Runs body(call, parts, id) as WithPath does for the existing key that
// subKey names below `key`; the look-up's error where there is none.
template <class Body>
LONG WithSubKey(HKEY key, LPCWSTR subKey, bool write, Body&& body)
{
    return WithPath(key, subKey, write, [&](Call& c, const std::vector<std::u16string>& parts) -> LONG {
        int64_t id = 0;
        if (LONG e = FindKey(c.r, c.key.id, parts, id))
            return e;
        return body(c, parts, id);
    });
}

}  // namespace

LONG RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD, LPWSTR, DWORD, REGSAM sam, const SECURITY_ATTRIBUTES*,
                     PHKEY result, LPDWORD disposition)
{
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    return WithPath(key, subKey, true, [&](Call& c, const std::vector<std::u16string>& parts) -> LONG {
        int64_t id = 0;
        bool created = false;
        if (LONG e = Walk(c.r, c.key.id, parts, true, (c.key.sam & KEY_CREATE_SUB_KEY) != 0, id, created))
            return e;
        if (LONG e = c.tx->commit())
            return e;
        *result = NewHandle(c.r, id, sam);
        if (disposition)
            *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
        return ERROR_SUCCESS;
    });
}

LONG RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD, REGSAM sam, PHKEY result)
{
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    return WithSubKey(key, subKey, false, [&](Call& c, const std::vector<std::u16string>&, int64_t id) -> LONG {
        *result = NewHandle(c.r, id, sam);
        return ERROR_SUCCESS;
    });
}

LONG RegCloseKey(HKEY key)
{
    auto v = reinterpret_cast<ULONG_PTR>(key);
    if (v >= 0x80000000u && v <= 0x80000002u)
        return ERROR_SUCCESS;
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> g(r.lock);
    if (!key || !r.handles.erase(key))
        return ERROR_INVALID_HANDLE;
    delete key;
    return ERROR_SUCCESS;
}

LONG RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD, DWORD type, const BYTE* data, DWORD cbData)
{
    if (!ValueFits(valueName ? static_cast<size_t>(lstrlenW(valueName)) : 0, data, cbData))
        return ERROR_INVALID_PARAMETER;
    Call c(key, true, KEY_SET_VALUE);
    if (c.status)
        return c.status;
    if (LONG e = StoreValue(c.r, c.key.id, valueName ? valueName : u"", type, data, cbData))
        return e;
    return c.tx->commit();
}

LONG RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD cbData)
{
    if (reserved || (data && !cbData))
        return ERROR_INVALID_PARAMETER;
    Call c(key, false, KEY_QUERY_VALUE);
    if (c.status)
        return c.status;
    Stmt s(c.r.db, "SELECT type, data FROM vals WHERE key = ? AND fold = ?");
    int rc = s.bind(1, c.key.id).bind(2, ValueFold(valueName)).step();
    if (rc == SQLITE_DONE)
        return ERROR_FILE_NOT_FOUND;
    if (rc != SQLITE_ROW)
        return MapError(c.r, rc);
    if (type)
        *type = static_cast<DWORD>(s.integer(0));
    return DeliverData(s.blob(1), data, cbData);
}

LONG RegDeleteValueW(HKEY key, LPCWSTR valueName)
{
    Call c(key, true, KEY_SET_VALUE);
    if (c.status)
        return c.status;
    Stmt s(c.r.db, "DELETE FROM vals WHERE key = ? AND fold = ?");
    int rc = s.bind(1, c.key.id).bind(2, ValueFold(valueName)).step();
    if (rc != SQLITE_DONE)
        return MapError(c.r, rc);
    if (sqlite3_changes(c.r.db) == 0)
        return ERROR_FILE_NOT_FOUND;
    if (LONG e = Touch(c.r, c.key.id))
        return e;
    return c.tx->commit();
}

LONG RegDeleteKeyW(HKEY key, LPCWSTR subKey)
{
    return WithSubKey(key, subKey, true, [](Call& c, const std::vector<std::u16string>&, int64_t id) -> LONG {
        if (id <= 3)
            return ERROR_ACCESS_DENIED;  // a root key stays
        Stmt kids(c.r.db, "SELECT 1 FROM keys WHERE parent = ? LIMIT 1");
        int rc = kids.bind(1, id).step();
        if (rc == SQLITE_ROW)
            return ERROR_ACCESS_DENIED;
        if (rc != SQLITE_DONE)
            return MapError(c.r, rc);
        if (LONG e = DeleteSubtree(c.r, id, true))
            return e;
        return c.tx->commit();
    });
}

LONG RegDeleteTreeW(HKEY key, LPCWSTR subKey)
{
    return WithSubKey(key, subKey, true, [](Call& c, const std::vector<std::u16string>& parts, int64_t id) -> LONG {
        bool withRoot = !parts.empty();
        if (LONG e = DeleteSubtree(c.r, id, withRoot))
            return e;
        if (!withRoot)
            if (LONG e = Touch(c.r, id))
                return e;
        return c.tx->commit();
    });
}

LONG RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD cchName, LPDWORD reserved, LPWSTR keyClass,
                   LPDWORD cchClass, PFILETIME lastWrite)
{
    if (!name || !cchName || reserved)
        return ERROR_INVALID_PARAMETER;
    Call c(key, false, KEY_ENUMERATE_SUB_KEYS);
    if (c.status)
        return c.status;
    static constexpr Listing kKeys = {
        "SELECT fold, name, written FROM keys WHERE parent = ? AND fold > ? ORDER BY fold LIMIT 1",
        "SELECT fold, name, written FROM keys WHERE parent = ? AND fold = ?",
        "SELECT fold, name, written FROM keys WHERE parent = ? ORDER BY fold LIMIT 1 OFFSET ?"};
    EnumCursor& cur = c.key.root ? c.r.rootKeys[c.key.id - 1] : key->keys;
    std::optional<Stmt> s;
    int rc = StepListing(c.r, cur, kKeys, c.key.id, index, s, true);
    if (rc == SQLITE_DONE)
        return ERROR_NO_MORE_ITEMS;
    if (rc != SQLITE_ROW)
        return MapError(c.r, rc);
    if (LONG e = DeliverName(s->text(1), name, cchName))
        return e;
    if (keyClass && cchClass && *cchClass > 0)
        keyClass[0] = 0;
    if (cchClass)
        *cchClass = 0;
    if (lastWrite)
        *lastWrite = ToFileTime(s->integer(2));
    return ERROR_SUCCESS;
}

LONG RegEnumValueW(HKEY key, DWORD index, LPWSTR valueName, LPDWORD cchValueName, LPDWORD reserved, LPDWORD type,
                   LPBYTE data, LPDWORD cbData)
{
    if (!valueName || !cchValueName || reserved || (data && !cbData))
        return ERROR_INVALID_PARAMETER;
    Call c(key, false, KEY_QUERY_VALUE);
    if (c.status)
        return c.status;
    static constexpr Listing kValues = {
        "SELECT id, name, type, data FROM vals WHERE key = ? AND id > ? ORDER BY id LIMIT 1",
        "SELECT id, name, type, data FROM vals WHERE key = ? AND id = ?",
        "SELECT id, name, type, data FROM vals WHERE key = ? ORDER BY id LIMIT 1 OFFSET ?"};
    EnumCursor& cur = c.key.root ? c.r.rootValues[c.key.id - 1] : key->values;
    std::optional<Stmt> s;
    int rc = StepListing(c.r, cur, kValues, c.key.id, index, s, false);
    if (rc == SQLITE_DONE)
        return ERROR_NO_MORE_ITEMS;
    if (rc != SQLITE_ROW)
        return MapError(c.r, rc);
    if (type)
        *type = static_cast<DWORD>(s->integer(2));
    std::vector<BYTE> bytes = s->blob(3);
    if (cbData && data && *cbData < bytes.size()) {
        *cbData = static_cast<DWORD>(bytes.size());
        return ERROR_MORE_DATA;
    }
    if (LONG e = DeliverName(s->text(1), valueName, cchValueName))
        return e;
    return DeliverData(bytes, data, cbData);
}

LONG RegQueryInfoKeyW(HKEY key, LPWSTR keyClass, LPDWORD cchClass, LPDWORD reserved, LPDWORD subKeys,
                      LPDWORD maxSubKeyLen, LPDWORD maxClassLen, LPDWORD values, LPDWORD maxValueNameLen,
                      LPDWORD maxValueLen, LPDWORD securityDescriptor, PFILETIME lastWriteTime)
{
    if (reserved)
        return ERROR_INVALID_PARAMETER;
    Call c(key, false, KEY_QUERY_VALUE);
    if (c.status)
        return c.status;
    DWORD nKeys = 0, nValues = 0, longestKey = 0, longestValueName = 0, longestData = 0;
    {
        Stmt s(c.r.db, "SELECT name FROM keys WHERE parent = ?");
        s.bind(1, c.key.id);
        int rc;
        while ((rc = s.step()) == SQLITE_ROW) {
            ++nKeys;
            longestKey = std::max(longestKey, static_cast<DWORD>(FromStored(s.text(0)).size()));
        }
        if (rc != SQLITE_DONE)
            return MapError(c.r, rc);
    }
    {
        Stmt s(c.r.db, "SELECT name, length(data) FROM vals WHERE key = ?");
        s.bind(1, c.key.id);
        int rc;
        while ((rc = s.step()) == SQLITE_ROW) {
            ++nValues;
            longestValueName = std::max(longestValueName, static_cast<DWORD>(FromStored(s.text(0)).size()));
            longestData = std::max(longestData, static_cast<DWORD>(s.integer(1)));
        }
        if (rc != SQLITE_DONE)
            return MapError(c.r, rc);
    }
    int64_t written = 0;
    {
        Stmt s(c.r.db, "SELECT written FROM keys WHERE id = ?");
        if (s.bind(1, c.key.id).step() == SQLITE_ROW)
            written = s.integer(0);
    }
    if (keyClass && cchClass && *cchClass > 0)
        keyClass[0] = 0;
    if (cchClass)
        *cchClass = 0;
    if (subKeys)
        *subKeys = nKeys;
    if (maxSubKeyLen)
        *maxSubKeyLen = longestKey;
    if (maxClassLen)
        *maxClassLen = 0;
    if (values)
        *values = nValues;
    if (maxValueNameLen)
        *maxValueNameLen = longestValueName;
    if (maxValueLen)
        *maxValueLen = longestData;
    if (securityDescriptor)
        *securityDescriptor = 0;
    if (lastWriteTime)
        *lastWriteTime = ToFileTime(written);
    return ERROR_SUCCESS;
}

LONG VgRegReadKey(HKEY key, std::vector<VgRegValue>* values, std::vector<std::u16string>* subKeys)
{
    if (!values && !subKeys)
        return ERROR_INVALID_PARAMETER;
    Call c(key, false, (values ? KEY_QUERY_VALUE : 0) | (subKeys ? KEY_ENUMERATE_SUB_KEYS : 0));
    if (c.status)
        return c.status;
    std::vector<VgRegValue> vals;
    std::vector<std::u16string> keys;
    int rc = SQLITE_DONE;
    if (values) {
        Stmt s(c.r.db, "SELECT name, type, data FROM vals WHERE key = ? ORDER BY id");
        s.bind(1, c.key.id);
        while ((rc = s.step()) == SQLITE_ROW)
            vals.push_back({FromStored(s.text(0)), static_cast<DWORD>(s.integer(1)), s.blob(2)});
        if (rc != SQLITE_DONE)
            return MapError(c.r, rc);
    }
    if (subKeys) {
        Stmt s(c.r.db, "SELECT name FROM keys WHERE parent = ? ORDER BY fold");
        s.bind(1, c.key.id);
        while ((rc = s.step()) == SQLITE_ROW)
            keys.push_back(FromStored(s.text(0)));
        if (rc != SQLITE_DONE)
            return MapError(c.r, rc);
    }
    if (values)
        *values = std::move(vals);
    if (subKeys)
        *subKeys = std::move(keys);
    return ERROR_SUCCESS;
}

LONG VgRegWriteKeys(HKEY key, const std::vector<VgRegKeyValues>& keys)
{
    std::vector<std::vector<std::u16string>> paths(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        if (keys[i].path.find(u'\0') != std::u16string::npos)
            return ERROR_INVALID_PARAMETER;
        if (LONG e = SplitPath(keys[i].path.c_str(), paths[i]))
            return e;
        for (const VgRegValue& v : keys[i].values)
            if (v.data.size() > kVgRegMaxValueBytes || v.name.size() > kMaxValueNameChars ||
                v.name.find(u'\0') != std::u16string::npos)
                return ERROR_INVALID_PARAMETER;
    }
    Call c(key, true);
    if (c.status)
        return c.status;
    for (size_t i = 0; i < keys.size(); ++i) {
        if (paths[i].empty() && !keys[i].values.empty() && !(c.key.sam & KEY_SET_VALUE))
            return ERROR_ACCESS_DENIED;
        int64_t id = 0;
        bool created = false;
        if (LONG e = Walk(c.r, c.key.id, paths[i], true, (c.key.sam & KEY_CREATE_SUB_KEY) != 0, id, created))
            return e;
        for (const VgRegValue& v : keys[i].values)
            if (LONG e = StoreValue(c.r, id, v.name, v.type, v.data.data(), static_cast<DWORD>(v.data.size())))
                return e;
    }
    return c.tx->commit();
}

LONG VgRegDeleteTrees(HKEY key, const std::vector<std::u16string>& paths)
{
    std::vector<std::vector<std::u16string>> parts(paths.size());
    for (size_t i = 0; i < paths.size(); ++i) {
        if (paths[i].find(u'\0') != std::u16string::npos)
            return ERROR_INVALID_PARAMETER;
        if (LONG e = SplitPath(paths[i].c_str(), parts[i]))
            return e;
        if (parts[i].empty())
            return ERROR_INVALID_PARAMETER;
    }
    Call c(key, true);
    if (c.status)
        return c.status;
    for (const std::vector<std::u16string>& path : parts) {
        int64_t id = 0;
        LONG e = FindKey(c.r, c.key.id, path, id);
        if (e == ERROR_FILE_NOT_FOUND)
            continue;
        if (e == ERROR_SUCCESS)
            e = DeleteSubtree(c.r, id, true);
        if (e != ERROR_SUCCESS)
            return e;
    }
    return c.tx->commit();
}

uint64_t VgRegWriteCount()
{
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> g(r.lock);
    return r.writeAttempts;
}

void VgRegFailWritesFrom(uint64_t n)
{
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> g(r.lock);
    r.failWritesFrom = n ? r.writeAttempts + n : 0;
}

void VgRegAssumeReadOnly(bool readOnly)
{
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> g(r.lock);
    r.assumeReadOnly = readOnly;
}

void VgRegistryReset()
{
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> g(r.lock);
    if (r.db && r.pid == getpid())
        sqlite3_close_v2(r.db);
    r.db = nullptr;
    ++r.generation;
}

std::string VgRegistryPath()
{
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> g(r.lock);
    return r.db && r.pid == getpid() ? r.path : ResolvePath();
}

VgScopedRegistry::VgScopedRegistry()
{
    if (const char* old = std::getenv("VIREOGRAPH_REGISTRY")) {
        saved_ = old;
        hadSaved_ = true;
    }
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vgregistry-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back(0);
    if (mkdtemp(buf.data()))
        folder_ = buf.data();
    path_ = folder_ + "/registry.db";
    setenv("VIREOGRAPH_REGISTRY", path_.c_str(), 1);
    VgRegistryReset();
}

VgScopedRegistry::~VgScopedRegistry()
{
    VgRegistryReset();
    if (hadSaved_)
        setenv("VIREOGRAPH_REGISTRY", saved_.c_str(), 1);
    else
        unsetenv("VIREOGRAPH_REGISTRY");
    if (!folder_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
}
