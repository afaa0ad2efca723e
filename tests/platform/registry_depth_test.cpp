// Key depth: a key lies at most 512 levels below its root; a far deeper chain
// written into the file by other means is listed by `reg query /s` and
// deleted without exhausting any stack.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>
#include "platform/registry.h"
#include "platform/strings.h"

namespace {

// "k\k\...\k" with `levels` parts.
std::u16string Chain(size_t levels, const std::u16string& part = u"k")
{
    std::u16string path = part;
    for (size_t i = 1; i < levels; ++i)
        path += u"\\" + part;
    return path;
}

LONG Create(HKEY root, const std::u16string& path, HKEY* key = nullptr)
{
    HKEY k = nullptr;
    const LONG e = RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr);
    if (key)
        *key = k;
    else if (k)
        RegCloseKey(k);
    return e;
}

bool Exists(HKEY root, const std::u16string& path)
{
    HKEY k = nullptr;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS)
        return false;
    RegCloseKey(k);
    return true;
}

class RegistryDepthTest : public ::testing::Test {
protected:
    VgScopedRegistry registry_;
};

TEST_F(RegistryDepthTest, KeysLieAtMost512LevelsBelowTheirRoot)
{
    // One level too many, in every call that creates keys: refused, and not
    // even the first levels are written.
    HKEY k = reinterpret_cast<HKEY>(1);
    EXPECT_EQ(ERROR_INVALID_PARAMETER, RegCreateKeyExW(HKEY_CURRENT_USER, Chain(513).c_str(), 0, nullptr, 0,
                                                       KEY_ALL_ACCESS, nullptr, &k, nullptr));
    EXPECT_EQ(nullptr, k);
    EXPECT_EQ(ERROR_INVALID_PARAMETER, RegCreateKeyExA(HKEY_CURRENT_USER, VgWideToUtf8(Chain(513)).c_str(), 0, nullptr,
                                                       0, KEY_ALL_ACCESS, nullptr, &k, nullptr));
    EXPECT_EQ(ERROR_INVALID_PARAMETER, VgRegWriteKeys(HKEY_CURRENT_USER, {{u"first", {}}, {Chain(513), {}}}));
    EXPECT_FALSE(Exists(HKEY_CURRENT_USER, u"k"));
    EXPECT_FALSE(Exists(HKEY_CURRENT_USER, u"first"));

    ASSERT_EQ(ERROR_SUCCESS, Create(HKEY_CURRENT_USER, Chain(512)));
    EXPECT_EQ(ERROR_INVALID_PARAMETER, Create(HKEY_CURRENT_USER, Chain(512) + u"\\below"));
    // Below a handle, the handle's own depth counts.
    HKEY deep = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, Chain(500).c_str(), 0, KEY_ALL_ACCESS, &deep));
    EXPECT_EQ(ERROR_SUCCESS, Create(deep, Chain(12, u"x")));
    EXPECT_EQ(ERROR_INVALID_PARAMETER, Create(deep, Chain(13, u"y")));
    EXPECT_EQ(ERROR_INVALID_PARAMETER, VgRegWriteKeys(deep, {{Chain(13, u"z"), {}}}));
    EXPECT_FALSE(Exists(deep, u"y"));
    EXPECT_FALSE(Exists(deep, u"z"));
    RegCloseKey(deep);
}

// Any process can write a chain of keys straight into the file. A walk that
// recursed once per level overflowed a stack of 8 MiB at about 22,000 levels;
// here 4,000 levels are listed by `reg query /s` with a stack of 512 KiB
// (such a walk would need about 1.5 MiB), and deleted as one tree.
TEST_F(RegistryDepthTest, AChainDeeperThanTheLimitIsListedAndDeleted)
{
    constexpr int kLevels = 4000;
    ASSERT_EQ(ERROR_SUCCESS, Create(HKEY_CURRENT_USER, u"Software\\Deep"));
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(SQLITE_OK, sqlite3_open(registry_.path().c_str(), &db));
        sqlite3_busy_timeout(db, 10000);
        sqlite3_stmt* find = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT id FROM keys WHERE fold = 'deep' AND parent = "
                           "(SELECT id FROM keys WHERE parent = 2 AND fold = 'software')",
                           -1, &find, nullptr);
        ASSERT_EQ(SQLITE_ROW, sqlite3_step(find));
        sqlite3_int64 parent = sqlite3_column_int64(find, 0);
        sqlite3_finalize(find);
        ASSERT_EQ(SQLITE_OK, sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr));
        sqlite3_stmt* add = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO keys(parent, name, fold) VALUES(?, ?, ?)", -1, &add, nullptr);
        for (int i = 0; i < kLevels; ++i) {
            const char* name = i + 1 < kLevels ? "k" : "bottom";
            sqlite3_bind_int64(add, 1, parent);
            sqlite3_bind_text(add, 2, name, -1, SQLITE_STATIC);
            sqlite3_bind_text(add, 3, name, -1, SQLITE_STATIC);
            ASSERT_EQ(SQLITE_DONE, sqlite3_step(add));
            sqlite3_reset(add);
            parent = sqlite3_last_insert_rowid(db);
        }
        sqlite3_finalize(add);
        ASSERT_EQ(SQLITE_OK, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr));
        sqlite3_close(db);
    }

    const std::string command =
        "ulimit -s 512 && exec " + std::string(VG_REG) + " query 'HKCU\\Software\\Deep' /s 2>&1";
    FILE* out = popen(command.c_str(), "r");
    ASSERT_NE(nullptr, out);
    std::string tail;
    size_t lines = 0;
    std::vector<char> chunk(1 << 20);
    for (ssize_t n; (n = read(fileno(out), chunk.data(), chunk.size())) > 0;) {
        lines += static_cast<size_t>(std::count(chunk.begin(), chunk.begin() + n, '\n'));
        tail.append(chunk.data(), static_cast<size_t>(n));
        if (tail.size() > 4096)
            tail.erase(0, tail.size() - 256);
    }
    const int status = pclose(out);
    ASSERT_TRUE(WIFEXITED(status)) << "reg ended by signal " << WTERMSIG(status);
    EXPECT_EQ(0, WEXITSTATUS(status)) << tail;
    EXPECT_EQ(2u * (kLevels + 1) + 1, lines);  // each key: a blank line and its name; a blank line to end
    EXPECT_EQ("\\k\\bottom\n\n", tail.substr(tail.size() - 11)) << tail;

    EXPECT_EQ(ERROR_SUCCESS, RegDeleteTreeW(HKEY_CURRENT_USER, u"Software\\Deep"));
    EXPECT_FALSE(Exists(HKEY_CURRENT_USER, u"Software\\Deep"));
    EXPECT_TRUE(Exists(HKEY_CURRENT_USER, u"Software"));
}

}  // namespace
