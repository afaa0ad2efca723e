// Listing one registry key: all n values (2,000 bytes each) with
// RegEnumValueW, and all n subkeys with RegEnumKeyExW, index 0 to n - 1 as a
// caller walks them. Beside it the floor: one plain SQLite scan of the same
// rows. Items per second that stay level as n grows mean a linear listing.
#include <benchmark/benchmark.h>

#include <sqlite3.h>
#include <string>
#include <vector>
#include "bench_support.h"
#include "platform/registry.h"
#include "platform/strings.h"

namespace {

constexpr DWORD kValueBytes = 2000;

// A fresh registry with one key of n values and one key of n subkeys.
struct Fixture {
    VgScopedRegistry registry;
    HKEY values = nullptr, keys = nullptr;

    explicit Fixture(int n)
    {
        RegCreateKeyExW(HKEY_CURRENT_USER, u"Bench\\Values", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &values, nullptr);
        RegCreateKeyExW(HKEY_CURRENT_USER, u"Bench\\Keys", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &keys, nullptr);
        std::vector<BYTE> data(kValueBytes, 0x5A);
        for (int i = 0; i < n; ++i) {
            const std::u16string name = VgUtf8ToWide("value" + std::to_string(i));
            RegSetValueExW(values, name.c_str(), 0, REG_BINARY, data.data(), kValueBytes);
            HKEY k = nullptr;
            RegCreateKeyExW(keys, VgUtf8ToWide("key" + std::to_string(i)).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &k, nullptr);
            RegCloseKey(k);
        }
    }
    ~Fixture()
    {
        RegCloseKey(values);
        RegCloseKey(keys);
    }
};

void EnumValues(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    Fixture f(n);
    std::vector<char16_t> name(256);
    std::vector<BYTE> data(kValueBytes);
    vgbench::RunItems(state, n, [&] {
        for (DWORD i = 0;; ++i) {
            DWORD cch = static_cast<DWORD>(name.size()), cb = kValueBytes, type = 0;
            if (RegEnumValueW(f.values, i, name.data(), &cch, nullptr, &type, data.data(), &cb) != ERROR_SUCCESS)
                break;
            benchmark::DoNotOptimize(data.data());
        }
    });
}

void EnumKeys(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    Fixture f(n);
    std::vector<char16_t> name(256);
    vgbench::RunItems(state, n, [&] {
        for (DWORD i = 0;; ++i) {
            DWORD cch = static_cast<DWORD>(name.size());
            if (RegEnumKeyExW(f.keys, i, name.data(), &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
                break;
            benchmark::DoNotOptimize(name.data());
        }
    });
}

// The floor: every value row of the key read by one statement.
void SqliteScan(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    Fixture f(n);
    sqlite3* db = nullptr;
    sqlite3_open_v2(VgRegistryPath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT name, type, data FROM vals WHERE key = (SELECT id FROM keys WHERE name = 'Values')"
                       " ORDER BY id",
                       -1, &s, nullptr);
    vgbench::RunItems(state, n, [&] {
        while (sqlite3_step(s) == SQLITE_ROW)
            benchmark::DoNotOptimize(sqlite3_column_blob(s, 2));
        sqlite3_reset(s);
    });
    sqlite3_finalize(s);
    sqlite3_close_v2(db);
}

BENCHMARK(EnumValues)->Arg(250)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(EnumKeys)->Arg(250)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(SqliteScan)->Arg(250)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
