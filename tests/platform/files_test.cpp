// Files, file searches and module resources.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/module.h"
#include "platform/resources.h"
#include "platform/strings.h"
#include "platform/sync.h"
#include "watchdog.h"

namespace {

namespace fs = std::filesystem;

class FilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the trailing XXXXXX of the array in place, so the template must be a
        // writable array and not a string literal; on failure the test stops before dir_ is set.
        char tmpl[] = "/tmp/vgfilesXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    // remove_all also deletes whatever a test adds inside the folder, such as the FIFO, the
    // symlink and the subfolder.
    void TearDown() override { fs::remove_all(dir_); }
    std::string Write(const std::string& name, const std::string& bytes)
    {
        std::string path = dir_ + "/" + name;
        // The temporary stream is flushed and closed at the end of this statement, so the file
        // holds all its bytes before the path is returned.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    static std::u16string W(const std::string& s) { return VgUtf8ToWide(s); }
    // The names a search returns, sorted unless `asReturned`.
    std::vector<std::string> Find(const std::string& pattern, bool asReturned = false)
    {
        std::vector<std::string> names;
        WIN32_FIND_DATAW fd;
        // When nothing matches, the empty list comes back with the search's error still in
        // GetLastError, which several tests check right after calling Find.
        HANDLE h = FindFirstFileW(W(pattern).c_str(), &fd);
        if (h == INVALID_HANDLE_VALUE)
            return names;
        do
            names.push_back(VgWideToUtf8(fd.cFileName));
        while (FindNextFileW(h, &fd));
        // The loop stops on the first failing FindNextFileW, so this proves the search ended by
        // running out of entries and not on some other error.
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
        EXPECT_TRUE(FindClose(h));
        // std::sort compares bytes, so uppercase names land before all lowercase ones; tests that
        // check the search's own order pass asReturned.
        if (!asReturned)
            std::sort(names.begin(), names.end());
        return names;
    }
    std::string dir_;
};

TEST_F(FilesTest, ReadsSeeksAndSizes)
{
    std::string path = Write("a.bin", "0123456789");
    HANDLE f = CreateFileW(W(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    // high is preset to a nonzero value so the check below proves GetFileSize writes the upper
    // half of the size rather than leaving it alone.
    DWORD high = 7;
    EXPECT_EQ(GetFileSize(f, &high), 10u);
    EXPECT_EQ(high, 0u);
    char buf[8] = {};
    DWORD got = 0;
    ASSERT_TRUE(ReadFile(f, buf, 4, &got, nullptr));
    EXPECT_EQ(got, 4u);
    EXPECT_EQ(std::string(buf, 4), "0123");
    // After reading four bytes the pointer sits at 4, so moving 2 from the current place gives 6;
    // then 3 back from the 10-byte end gives 7.
    EXPECT_EQ(SetFilePointer(f, 2, nullptr, FILE_CURRENT), 6u);
    EXPECT_EQ(SetFilePointer(f, -3, nullptr, FILE_END), 7u);
    ASSERT_TRUE(ReadFile(f, buf, 8, &got, nullptr));
    EXPECT_EQ(got, 3u);  // short read at the end
    // At the end of the file a read still succeeds, but it reports zero bytes.
    ASSERT_TRUE(ReadFile(f, buf, 8, &got, nullptr));
    EXPECT_EQ(got, 0u);
    // A seek before the start fails with the sentinel and ERROR_NEGATIVE_SEEK.
    EXPECT_EQ(SetFilePointer(f, -1, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NEGATIVE_SEEK));
    EXPECT_TRUE(CloseHandle(f));
    // Once closed, the handle no longer answers, so the size query fails.
    EXPECT_EQ(GetFileSize(f, nullptr), INVALID_FILE_SIZE);
}

TEST_F(FilesTest, BackslashesSeparateFolders)
{
    Write("b.bin", "x");
    // dir_ uses forward slashes, so this path mixes both separators before the name.
    std::string path = dir_ + "\\b.bin";
    HANDLE f = CreateFileW(W(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    CloseHandle(f);
}

TEST_F(FilesTest, OpenFailuresGiveTheWin32Errors)
{
    struct Case {
        std::string path;
        DWORD flags;
        DWORD error;
    } cases[] = {
        {dir_ + "/missing.bin", 0, ERROR_FILE_NOT_FOUND},
        {dir_ + "/nofolder/missing.bin", 0, ERROR_PATH_NOT_FOUND},
        {dir_, 0, ERROR_ACCESS_DENIED},
    };
    for (const Case& c : cases) {
        // Clearing the error first ensures the code checked afterwards was set by this open.
        SetLastError(0);
        HANDLE f =
            CreateFileW(W(c.path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, c.flags, nullptr);
        EXPECT_EQ(f, INVALID_HANDLE_VALUE) << c.path;
        EXPECT_EQ(GetLastError(), c.error) << c.path;
    }
    HANDLE d = CreateFileW(W(dir_).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    EXPECT_NE(d, INVALID_HANDLE_VALUE);
    CloseHandle(d);
}

// A FIFO, a device or a socket is never opened, for any access or
// disposition: opening a FIFO waits for its other end, for ever when nobody
// comes. The watchdog ends the test if an open blocks.
TEST_F(FilesTest, OnlyRegularFilesAndFoldersOpen)
{
    Watchdog watchdog(std::chrono::seconds(60));
    const std::string fifo = dir_ + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string link = dir_ + "/picture.png";
    // The link has a picture's name but points at the FIFO, so a check on the name alone would let
    // it through.
    ASSERT_EQ(symlink(fifo.c_str(), link.c_str()), 0);
    for (const std::string& path : {fifo, link, std::string("/dev/zero"), std::string("/dev/null")}) {
        // Four paths, three access modes and four dispositions give 48 opens, and all of them must
        // fail with ERROR_NOT_SUPPORTED; the creating dispositions must not replace the FIFO or
        // the device.
        for (DWORD access : {GENERIC_READ, GENERIC_WRITE, GENERIC_READ | GENERIC_WRITE}) {
            for (DWORD disposition : {OPEN_EXISTING, OPEN_ALWAYS, CREATE_ALWAYS, TRUNCATE_EXISTING}) {
                SetLastError(0);
                EXPECT_EQ(CreateFileW(W(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, disposition,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr),
                          INVALID_HANDLE_VALUE)
                    << path;
                EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED)) << path;
            }
        }
    }

    // Each case gives the flags for VgOpenRegularFile, the kind it must report through its out
    // parameter, and whether a descriptor comes back.
    struct Case {
        std::string path;
        int flags;
        VgFileKind kind;
        bool opens;
    } cases[] = {
        {Write("r.bin", "abc"), O_RDONLY, VgFileKind::Regular, true},
        {dir_ + "/new.bin", O_WRONLY | O_CREAT, VgFileKind::Missing, true},
        {dir_ + "/missing.bin", O_RDONLY, VgFileKind::Missing, false},
        {dir_, O_RDONLY, VgFileKind::Folder, false},
        {fifo, O_RDONLY, VgFileKind::Fifo, false},
        {link, O_WRONLY | O_CREAT, VgFileKind::Fifo, false},
        {"/dev/zero", O_RDONLY, VgFileKind::CharDevice, false},
    };
    for (const Case& c : cases) {
        VgFileKind kind = VgFileKind::Regular;
        const int fd = VgOpenRegularFile(c.path, c.flags, &kind, 0600);
        EXPECT_EQ(fd >= 0, c.opens) << c.path;
        EXPECT_EQ(kind, c.kind) << c.path;
        if (fd >= 0) {
            EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0) << c.path;  // reads block as usual
            // The returned descriptor must have close-on-exec set.
            EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0) << c.path;
            close(fd);
        }
    }
    EXPECT_STREQ(VgFileKindText(VgFileKindOf(fifo)), "a FIFO");
    EXPECT_STREQ(VgFileKindText(VgFileKindOf("/dev/null")), "a character device");
}

TEST_F(FilesTest, ShareModesHoldBetweenHandles)
{
    std::u16string path = W(Write("s.bin", "abc"));
    // A share mode of zero shuts out every later opener, even one that only reads.
    HANDLE exclusive = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(exclusive, INVALID_HANDLE_VALUE);
    EXPECT_EQ(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    CloseHandle(exclusive);
    // Both readers share reading, so the second opens alongside the first.
    HANDLE r1 = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    HANDLE r2 = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(r1, INVALID_HANDLE_VALUE);
    EXPECT_NE(r2, INVALID_HANDLE_VALUE);
    // A shared reader refuses a second opener that does not share reading.
    EXPECT_EQ(CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
    CloseHandle(r1);
    CloseHandle(r2);
}

TEST_F(FilesTest, WritesCreateFiles)
{
    std::u16string path = W(dir_ + "/w.bin");
    // CREATE_NEW succeeds only when the path is absent, so the second attempt below fails with
    // ERROR_FILE_EXISTS and leaves the five bytes in place.
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(f, "hello", 5, &written, nullptr));
    EXPECT_EQ(written, 5u);
    CloseHandle(f);
    EXPECT_EQ(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
    EXPECT_EQ(fs::file_size(dir_ + "/w.bin"), 5u);
}

TEST_F(FilesTest, Attributes)
{
    std::string file = Write("f.txt", "x");
    // These are exact comparisons, so a folder must report only the directory bit and a regular
    // file only FILE_ATTRIBUTE_NORMAL.
    EXPECT_EQ(GetFileAttributesW(W(dir_).c_str()), FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(GetFileAttributesW(W(file).c_str()), FILE_ATTRIBUTE_NORMAL);
    // A missing last component gives ERROR_FILE_NOT_FOUND, while a missing folder earlier in the
    // path gives ERROR_PATH_NOT_FOUND.
    EXPECT_EQ(GetFileAttributesW(W(dir_ + "/none").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(GetFileAttributesW(W(dir_ + "/none/x").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

TEST_F(FilesTest, SearchesMatchWildcards)
{
    Write("one.bmp", "1");
    Write("two.BMP", "2");
    Write("three.tga", "3");
    Write("noext", "4");
    fs::create_directory(dir_ + "/sub");
    using V = std::vector<std::string>;
    // Matching ignores case, so *.bmp also finds two.BMP.
    EXPECT_EQ(Find(dir_ + "/*.bmp"), (V{"one.bmp", "two.BMP"}));
    EXPECT_EQ(Find(dir_ + "\\t*.*"), (V{"three.tga", "two.BMP"}));
    // Each ? matches exactly one character, so "three" is too long to match.
    EXPECT_EQ(Find(dir_ + "/???.bmp"), (V{"one.bmp", "two.BMP"}));
    // *.* also matches names without a dot, such as noext and sub, and the listing includes . and
    // ..
    EXPECT_EQ(Find(dir_ + "/*.*"), (V{".", "..", "noext", "one.bmp", "sub", "three.tga", "two.BMP"}));
    EXPECT_EQ(Find(dir_ + "/*.png"), V{});
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // Without wildcards the pattern names one entry: a folder names itself.
    EXPECT_EQ(Find(dir_ + "/sub"), V{"sub"});
    EXPECT_EQ(Find(dir_ + "/missing"), V{});
    EXPECT_EQ(Find(dir_ + "/nofolder/*.*"), V{});
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW(W(dir_ + "/sub").c_str(), &fd);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // The find data for a folder carries exactly the directory attribute.
    EXPECT_EQ(fd.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);
    FindClose(h);
    h = FindFirstFileW(W(dir_ + "/one.bmp").c_str(), &fd);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(fd.nFileSizeLow, 1u);
    // A made-up handle value is refused instead of closing some other object.
    EXPECT_FALSE(CloseHandle(reinterpret_cast<HANDLE>(1)));
    FindClose(h);
}

const char kBlob[] = "resource bytes";
// Each entry gives type, name, data and size: the first is type CUSTOM and id 107 with all of
// kBlob, including its terminating zero; the second is type id 10 and name Named with only three
// bytes.
const VgResourceEntry kTable[] = {
    {u"CUSTOM", MAKEINTRESOURCEW(107), kBlob, sizeof kBlob},
    {MAKEINTRESOURCEW(10), u"Named", kBlob, 3},
};

// A folder lists by name whatever order the file system keeps: a folder
// of pictures plays in name order.
TEST_F(FilesTest, FolderEntriesComeSortedByName)
{
    // Names compare without regard to case, so Frame-02.png sits between frame-01.png and
    // frame-10.png, and here A.png comes before a.png; the 30 numbered names p00.png to p29.png
    // follow.
    std::vector<std::string> expected = {".",     "..",           "A.png",        "a.png",
                                         "b.png", "frame-01.png", "Frame-02.png", "frame-10.png"};
    for (int i = 0; i < 30; ++i) {
        char name[16];
        std::snprintf(name, sizeof(name), "p%02d.png", i);
        expected.push_back(name);
    }
    // The numbered files are written from p29 back to p00 and the fixed names in a scrambled
    // order, so creation order differs from the expected listing; the first two entries are . and
    // .. and are not written.
    for (size_t i = expected.size(); i-- > 8;)
        Write(expected[i], "p");
    for (const char* name : {"frame-10.png", "b.png", "Frame-02.png", "a.png", "frame-01.png", "A.png"})
        Write(name, "p");
    // asReturned is passed because Find's byte-wise sort would put Frame-02.png before all the
    // lowercase names.
    EXPECT_EQ(Find(dir_ + "/*.*", true), expected);
    // *.png does not match . or .., so they are dropped from the expectation.
    expected.erase(expected.begin(), expected.begin() + 2);
    EXPECT_EQ(Find(dir_ + "/*.png", true), expected);
}

TEST(Resources, FoundByTypeAndName)
{
    HMODULE self = VG_THIS_MODULE();
    ASSERT_EQ(self, GetModuleHandleW(nullptr));
    ASSERT_TRUE(VgRegisterModuleResources(self, kTable, 2));
    // A null module means the main module, and type and name lookups ignore case: custom finds
    // CUSTOM and, below, NAMED finds Named.
    HRSRC r = FindResourceW(nullptr, MAKEINTRESOURCEW(107), u"custom");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(SizeofResource(self, r), sizeof kBlob);
    // The locked pointer is kBlob itself, the registered data, and not a separate buffer.
    EXPECT_EQ(LockResource(LoadResource(self, r)), static_cast<const void*>(kBlob));
    EXPECT_NE(FindResourceW(self, u"NAMED", MAKEINTRESOURCEW(10)), nullptr);
    // The errors separate the cases: a known type with a missing name, a missing type, and after
    // unregistering, a module with no resources at all.
    EXPECT_EQ(FindResourceW(self, MAKEINTRESOURCEW(108), u"CUSTOM"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
    EXPECT_EQ(FindResourceW(self, MAKEINTRESOURCEW(107), u"OTHER"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_TYPE_NOT_FOUND));
    VgUnregisterModuleResources(self, kTable);
    EXPECT_EQ(FindResourceW(self, MAKEINTRESOURCEW(107), u"CUSTOM"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_DATA_NOT_FOUND));
}

}  // namespace
