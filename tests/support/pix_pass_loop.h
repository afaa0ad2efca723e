// The row loops that make whole images of the fixed-mask passes that stand
// in no driver (the derivative, high-pass and sharpen passes): the tests
// compare their images with the reference models, the benchmarks time them.
// Header only, with no test dependency. Counts are samples, steps bytes;
// `work` is 16-byte aligned with room for every row it holds.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vgtest {

inline const uint8_t* PassRow(const void* base, ptrdiff_t step, ptrdiff_t y, ptrdiff_t bytes = 0)
{
    return static_cast<const uint8_t*>(base) + y * step + bytes;
}

// Column first: per destination row y, column(source row y - radius at
// radius pixels left of the row, work, n + 2 * radius * ch, srcStep), then
// row(work, destination row y, n). `origin` is pixel (0, 0) of the source,
// of `sampleBytes` per sample.
template <class Column, class Row>
void ColumnThenRow(Column column, Row row, const void* origin, int srcStep, int sampleBytes, void* dst, int dstStep,
                   int n, int height, int ch, int radius, void* work)
{
    for (int y = 0; y < height; ++y) {
        column(PassRow(origin, srcStep, y - radius, -static_cast<ptrdiff_t>(radius) * ch * sampleBytes), work,
               n + 2 * radius * ch, srcStep);
        row(work, const_cast<uint8_t*>(PassRow(dst, dstStep, y)), n);
    }
}

// The same with a centre-weighted row: row(source row y, work, destination
// row y, n).
template <class Column, class Row>
void ColumnThenCentreRow(Column column, Row row, const void* origin, int srcStep, int sampleBytes, void* dst,
                         int dstStep, int n, int height, int ch, int radius, void* work)
{
    for (int y = 0; y < height; ++y) {
        column(PassRow(origin, srcStep, y - radius, -static_cast<ptrdiff_t>(radius) * ch * sampleBytes), work,
               n + 2 * radius * ch, srcStep);
        row(PassRow(origin, srcStep, y), work, const_cast<uint8_t*>(PassRow(dst, dstStep, y)), n);
    }
}

// Row first (5x5, C1): a ring of five buffered rows of `rowBytes` each in
// `work`; every source row -2 .. height + 1 is row-filtered once (from two
// samples left of the row), and destination row y combines the rows of
// y - 2 .. y + 2.
template <class RowPass, class Combine>
void RowThenColumn(RowPass rowPass, Combine combine, const void* origin, int srcStep, int sampleBytes, void* dst,
                   int dstStep, int n, int height, void* work, ptrdiff_t rowBytes)
{
    auto ring = [&](int r) { return static_cast<uint8_t*>(work) + ((r % 5 + 5) % 5) * rowBytes; };
    auto filter = [&](int r) { rowPass(PassRow(origin, srcStep, r, -2 * sampleBytes), ring(r), n); };
    for (int r = -2; r <= 1; ++r)
        filter(r);
    for (int y = 0; y < height; ++y) {
        filter(y + 2);
        combine(ring(y - 2), ring(y - 1), ring(y), ring(y + 1), ring(y + 2),
                const_cast<uint8_t*>(PassRow(dst, dstStep, y)), n);
    }
}

}  // namespace vgtest
