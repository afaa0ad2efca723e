// GDI bitmaps: a table of 32-bit screen bitmaps under small numeric handles.
#include "platform/gdi.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>
#include <vector>

namespace {

// One bitmap in the screen's format: top-down rows of 32-bit BGRX pixels.
struct Bitmap {
    LONG width = 0;
    LONG height = 0;
    // width * height pixels, row y starting at index y * width; zero (black) until filled from a
    // source.
    std::vector<uint32_t> pixels;
};

// One mutex guards both maps and the counter. Bitmaps and brushes share one number space, so a
// handle names at most one object. Bitmaps sit in shared_ptrs, so a caller who found one keeps its
// pixels after DeleteObject drops the entry.
struct BitmapTable {
    std::mutex lock;
    std::unordered_map<uint32_t, std::shared_ptr<Bitmap>> bitmaps;
    std::unordered_map<uint32_t, COLORREF> brushes;
    // Stays within 1..0x7FFFFFFF, so 0 is never filed and can mean failure.
    uint32_t next = 1;
};

BitmapTable& TheTable()
{
    static BitmapTable* t = new BitmapTable;  // outlives static destruction
    return *t;
}

// The only device context known here: GetDC hands it out, and the other functions compare against
// it.
HDC ScreenDC()
{
    return reinterpret_cast<HDC>(static_cast<intptr_t>(0x1001));
}

std::atomic<int> g_screenBkMode{OPAQUE};

// A free handle number of the table (lock held), 0 when none is left.
uint32_t FreeHandle(BitmapTable& t)
{
    // The range holds 0x7FFFFFFF numbers, so each is tested at most once. From next = 0x7FFFFFFF
    // the search tries that number, then wraps next to 1.
    for (uint32_t tries = 0; tries < 0x7FFFFFFFu; ++tries) {
        const uint32_t id = t.next;
        t.next = t.next >= 0x7FFFFFFFu ? 1 : t.next + 1;
        if (!t.bitmaps.count(id) && !t.brushes.count(id))
            return id;
    }
    return 0;
}

// Files an object in one of the table's maps under a free handle number;
// 0 with GetLastError ERROR_INVALID_HANDLE when none is left.
template <class Map, class Value>
uint32_t AddObject(Map BitmapTable::*map, Value value)
{
    BitmapTable& t = TheTable();
    // The lock spans the search and the insert, so two callers cannot get the same number.
    std::lock_guard<std::mutex> g(t.lock);
    const uint32_t id = FreeHandle(t);
    if (!id) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    (t.*map).emplace(id, std::move(value));
    return id;
}

uint32_t HandleValue(HGDIOBJ h)
{
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(h));
}

std::shared_ptr<Bitmap> FindBitmap(HGDIOBJ h)
{
    // No table number exceeds 0x7FFFFFFF. Rejecting larger values before the 32-bit truncation
    // keeps, for example, 0x100000001 from being taken for handle 1.
    if (reinterpret_cast<uintptr_t>(h) > 0x7FFFFFFFu)
        return nullptr;
    BitmapTable& t = TheTable();
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.bitmaps.find(HandleValue(h));
    // The copy is taken under the lock and keeps the bitmap alive for the caller even if it is
    // deleted meanwhile.
    return it == t.bitmaps.end() ? nullptr : it->second;
}

// Bytes of one row of `width` pixels of `bits` bits, padded to 4 bytes.
size_t DibStride(LONG width, unsigned bits)
{
    // Rounds the bits up to whole 32-bit words: 3 pixels at 24 bits are 72 bits, (72 + 31) / 32 =
    // 3 words, 12 bytes.
    return ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
}

LONG AbsHeight(LONG h)
{
    return h < 0 ? -h : h;
}

// Fills `width` pixels at `out` from one stored row; false for a palette index past the colour
// count or an unhandled bit count.
bool ReadSourceRow(const BYTE* row, const BITMAPINFO* info, LONG width, uint32_t* out)
{
    const BITMAPINFOHEADER& h = info->bmiHeader;
    switch (h.biBitCount) {
    case 1:
    case 4:
    case 8: {
        const unsigned bits = h.biBitCount;
        // biClrUsed of 0 means the full 2^bits palette.
        const unsigned colours = h.biClrUsed ? h.biClrUsed : (1u << bits);
        for (LONG x = 0; x < width; ++x) {
            const size_t bit = static_cast<size_t>(x) * bits;
            // Pixels are packed from the high bit down: at 4 bits, x = 3 is bit 12, byte 1, shift
            // 8 - 4 - 4 = 0, the low nibble.
            const unsigned index = (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
            if (index >= colours)
                return false;
            const RGBQUAD& c = info->bmiColors[index];
            out[x] = c.rgbBlue | (uint32_t(c.rgbGreen) << 8) | (uint32_t(c.rgbRed) << 16);
        }
        return true;
    }
    case 16:
        for (LONG x = 0; x < width; ++x) {
            // Little-endian 5-5-5 value with blue in the low five bits; bit 15 is ignored.
            const unsigned v = row[2 * x] | (row[2 * x + 1] << 8);
            // Widens 5 bits to 8 by repeating the high bits: 31 becomes 255, 0 stays 0.
            auto expand = [](unsigned c5) { return (c5 << 3) | (c5 >> 2); };
            out[x] = expand(v & 31) | (expand((v >> 5) & 31) << 8) | (expand((v >> 10) & 31) << 16);
        }
        return true;
    case 24:
        for (LONG x = 0; x < width; ++x)
            out[x] = row[3 * x] | (uint32_t(row[3 * x + 1]) << 8) | (uint32_t(row[3 * x + 2]) << 16);
        return true;
    case 32: std::memcpy(out, row, static_cast<size_t>(width) * 4); return true;
    }
    return false;
}

// Accepts only uncompressed BI_RGB, with a palette count no larger than the bit count can index.
bool SourceFormatKnown(const BITMAPINFOHEADER& h)
{
    if (h.biCompression != BI_RGB)
        return false;
    switch (h.biBitCount) {
    case 1:
    case 4:
    case 8: return h.biClrUsed <= (1u << h.biBitCount);
    case 16:
    case 24:
    case 32: return true;
    }
    return false;
}

}  // namespace

HDC GetDC(HWND)
{
    return ScreenDC();
}

int ReleaseDC(HWND, HDC dc)
{
    return dc == ScreenDC() ? 1 : 0;
}

HBITMAP CreateDIBitmap(HDC dc, const BITMAPINFOHEADER* header, DWORD init, const void* bits, const BITMAPINFO* info,
                       UINT usage)
{
    // A null DC counts as the screen. The 32767 limits keep width * height well within size_t.
    if (!header || (dc && dc != ScreenDC()) || header->biWidth <= 0 || header->biWidth > 32767 ||
        header->biHeight == 0 || AbsHeight(header->biHeight) > 32767) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const bool initialise = (init & CBM_INIT) != 0;
    // With CBM_INIT the source must use RGB colours, a full header and a known format, and be at
    // least as wide and tall as the bitmap. Without CBM_INIT, bits and info are ignored and the
    // bitmap stays black.
    if (initialise && (!bits || !info || usage != DIB_RGB_COLORS || info->bmiHeader.biSize < 40 ||
                       !SourceFormatKnown(info->bmiHeader) || info->bmiHeader.biWidth < header->biWidth ||
                       AbsHeight(info->bmiHeader.biHeight) < AbsHeight(header->biHeight))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto bitmap = std::make_shared<Bitmap>();
    bitmap->width = header->biWidth;
    bitmap->height = AbsHeight(header->biHeight);
    try {
        bitmap->pixels.assign(static_cast<size_t>(bitmap->width) * bitmap->height, 0);
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (initialise) {
        const BITMAPINFOHEADER& src = info->bmiHeader;
        // The stride follows the source width, since extra source columns are stepped over rather
        // than read.
        const size_t stride = DibStride(src.biWidth, src.biBitCount);
        const LONG srcHeight = AbsHeight(src.biHeight);
        for (LONG y = 0; y < bitmap->height; ++y) {
            // A positive source height means bottom-up storage: with srcHeight 4, bitmap row 0
            // reads stored row 3. Either way, a taller source gives up its top rows.
            const LONG stored = src.biHeight > 0 ? srcHeight - 1 - y : y;
            const BYTE* row = static_cast<const BYTE*>(bits) + stored * stride;
            if (!ReadSourceRow(row, info, bitmap->width, &bitmap->pixels[static_cast<size_t>(y) * bitmap->width])) {
                // The partly filled bitmap goes with its shared_ptr, and no handle is filed.
                SetLastError(ERROR_INVALID_PARAMETER);
                return nullptr;
            }
        }
    }
    return reinterpret_cast<HBITMAP>(static_cast<uintptr_t>(AddObject(&BitmapTable::bitmaps, std::move(bitmap))));
}

HBRUSH CreateSolidBrush(COLORREF color)
{
    // Keeps only the low 24 bits, the RGB bytes.
    return reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(AddObject(&BitmapTable::brushes, color & 0xFFFFFFu)));
}

int SetBkMode(HDC dc, int mode)
{
    // Returns the previous mode, or 0 for another DC or a mode other than TRANSPARENT and OPAQUE.
    if (dc != ScreenDC() || (mode != TRANSPARENT && mode != OPAQUE))
        return 0;
    return g_screenBkMode.exchange(mode);
}

int GetBkMode(HDC dc)
{
    return dc == ScreenDC() ? g_screenBkMode.load() : 0;
}

int GetDIBits(HDC dc, HBITMAP handle, UINT start, UINT lines, LPVOID bits, LPBITMAPINFO info, UINT usage)
{
    auto bitmap = FindBitmap(handle);
    if (!bitmap || (dc && dc != ScreenDC())) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    if (!info || info->bmiHeader.biSize < 40 || usage != DIB_RGB_COLORS) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    BITMAPINFOHEADER& h = info->bmiHeader;
    // Null bits asks for the format only: the header describes a bottom-up 32-bit BI_RGB picture,
    // so a 3 by 2 bitmap gives biSizeImage 24.
    if (!bits) {
        h.biWidth = bitmap->width;
        h.biHeight = bitmap->height;
        h.biPlanes = 1;
        h.biBitCount = 32;
        h.biCompression = BI_RGB;
        h.biSizeImage = static_cast<DWORD>(DibStride(bitmap->width, 32) * bitmap->height);
        h.biClrUsed = 0;
        h.biClrImportant = 0;
        return bitmap->height;
    }
    // Copying handles only 24- and 32-bit BI_RGB targets exactly as wide as the bitmap.
    if (h.biCompression != BI_RGB || (h.biBitCount != 24 && h.biBitCount != 32) || h.biWidth != bitmap->width ||
        h.biHeight == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const size_t stride = DibStride(h.biWidth, h.biBitCount);
    const LONG target = AbsHeight(h.biHeight);
    const LONG height = std::min(bitmap->height, target);
    int written = 0;
    for (UINT i = 0; i < lines; ++i) {
        const uint64_t line = uint64_t(start) + i;  // scan line in the target's order
        if (line >= static_cast<uint64_t>(height))
            break;
        // Scan line `line` of the target names picture row `top` (from the top).
        const LONG top = h.biHeight > 0 ? target - 1 - static_cast<LONG>(line) : static_cast<LONG>(line);
        if (top >= bitmap->height)
            continue;
        const uint32_t* src = &bitmap->pixels[static_cast<size_t>(top) * bitmap->width];
        // The buffer begins at scan line `start`, so line start + i lands i strides in.
        BYTE* dst = static_cast<BYTE*>(bits) + i * stride;
        if (h.biBitCount == 32) {
            std::memcpy(dst, src, static_cast<size_t>(bitmap->width) * 4);
        } else {
            for (LONG x = 0; x < bitmap->width; ++x) {
                dst[3 * x] = static_cast<BYTE>(src[x]);
                dst[3 * x + 1] = static_cast<BYTE>(src[x] >> 8);
                dst[3 * x + 2] = static_cast<BYTE>(src[x] >> 16);
            }
            // Pads with zeros: width 3 has 9 data bytes and 3 padding bytes in a 12-byte row.
            std::memset(dst + 3 * bitmap->width, 0, stride - 3 * static_cast<size_t>(bitmap->width));
        }
        ++written;
    }
    return written;
}

int GetObjectW(HGDIOBJ object, int size, LPVOID out)
{
    auto bitmap = FindBitmap(object);
    if (!bitmap) {
        if (reinterpret_cast<uintptr_t>(object) > 0x7FFFFFFFu)
            return 0;
        BitmapTable& t = TheTable();
        std::lock_guard<std::mutex> g(t.lock);
        auto it = t.brushes.find(HandleValue(object));
        if (it == t.brushes.end())
            return 0;
        // A null buffer asks only for the size; a buffer too short gets nothing written and 0
        // back.
        if (!out)
            return sizeof(LOGBRUSH);
        if (size < static_cast<int>(sizeof(LOGBRUSH)))
            return 0;
        LOGBRUSH b{BS_SOLID, it->second, 0};
        std::memcpy(out, &b, sizeof b);
        return sizeof(LOGBRUSH);
    }
    if (!out)
        return sizeof(BITMAP);
    if (size < static_cast<int>(sizeof(BITMAP)))
        return 0;
    BITMAP b{};
    b.bmWidth = bitmap->width;
    b.bmHeight = bitmap->height;
    // 32-bit rows need no padding; bmBits stays null.
    b.bmWidthBytes = bitmap->width * 4;
    b.bmPlanes = 1;
    b.bmBitsPixel = 32;
    std::memcpy(out, &b, sizeof b);
    return sizeof(BITMAP);
}

BOOL DeleteObject(HGDIOBJ object)
{
    if (reinterpret_cast<uintptr_t>(object) > 0x7FFFFFFFu)
        return FALSE;
    // Declared before the guard, so the last reference is dropped only after the guard unlocks.
    std::shared_ptr<Bitmap> last;  // freed after the lock
    BitmapTable& t = TheTable();
    std::lock_guard<std::mutex> g(t.lock);
    if (t.brushes.erase(HandleValue(object)))
        return TRUE;
    auto it = t.bitmaps.find(HandleValue(object));
    if (it == t.bitmaps.end())
        return FALSE;
    // A caller still holding FindBitmap's shared_ptr keeps the pixels until it lets go.
    last = std::move(it->second);
    t.bitmaps.erase(it);
    return TRUE;
}
