// Decoding a 1080p PNG and JPEG (a photo-like and a flat picture, written
// here) through LoadPicture, beside the library's own decode of the same
// file (libpng's simplified read, libjpeg-turbo into BGRA) and the
// command-line decoders djpeg and pngtopam timed as whole processes.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "picture_load.h"
#include "platform/strings.h"

using namespace picfount;

// The process environment, handed to each decoder spawned by posix_spawnp so it sees the same PATH
// and settings as this process.
extern char** environ;

namespace {

constexpr int kW = 1920, kH = 1080;

// BGRA rows, top first.
std::vector<uint8_t> Picture(bool photo)
{
    // One BGRA frame of 1920 x 1080 x 4 = 8,294,400 bytes, rows packed with no padding.
    std::vector<uint8_t> px(static_cast<size_t>(kW) * kH * 4);
    // A fixed seed makes the noisy photo picture the same on every run, so its file sizes and
    // decode times stay comparable.
    uint32_t s = 1;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            uint8_t* p = &px[(static_cast<size_t>(y) * kW + x) * 4];
            if (photo) {
                s = s * 1103515245u + 12345u;
                // Four bits of the linear congruential state give 0..15; subtracting 8 gives noise
                // in -8..7 on all three colour channels.
                const int noise = static_cast<int>((s >> 16) & 15) - 8;
                const double fx = x / 97.0, fy = y / 61.0;
                const int b = static_cast<int>(128 + 90 * std::sin(fx + 0.3 * fy)) + noise;
                const int g = static_cast<int>(128 + 80 * std::cos(0.7 * fx - fy)) + noise;
                const int r = static_cast<int>(128 + 70 * std::sin(0.5 * fx * fy / 40 + fy)) + noise;
                // The sum of wave and noise is clamped into 0..255 before it is stored as a byte.
                p[0] = static_cast<uint8_t>(b < 0 ? 0 : b > 255 ? 255 : b);
                p[1] = static_cast<uint8_t>(g < 0 ? 0 : g > 255 ? 255 : g);
                p[2] = static_cast<uint8_t>(r < 0 ? 0 : r > 255 ? 255 : r);
            } else {
                // Eight vertical bars 240 pixels wide: x = 1000 gives 8000 / 1920 = 4, so bit 2 is
                // set and only red is 255 in the top half.
                const int bar = x * 8 / kW;
                p[0] = static_cast<uint8_t>(bar & 1 ? 255 : 0);
                p[1] = static_cast<uint8_t>(bar & 2 ? 255 : 0);
                // Below the middle row red is a constant 40, so each bar has two flat halves that
                // compress to very little.
                p[2] = static_cast<uint8_t>(y < kH / 2 ? (bar & 4 ? 255 : 0) : 40);
            }
            p[3] = 255;
        }
    return px;
}

// Holds the paths of the four test files, indexed 0 for the flat picture and 1 for the photo, all
// inside one fresh temporary directory.
struct Files {
    std::string dir, png[2], jpg[2];
    Files()
    {
        // mkdtemp rewrites the trailing XXXXXX in place, so the template has to be a writable
        // array rather than a string literal.
        char tmpl[] = "/tmp/vgbenchpicXXXXXX";
        dir = mkdtemp(tmpl);
        for (int photo = 0; photo < 2; ++photo) {
            const std::vector<uint8_t> px = Picture(photo);
            png[photo] = dir + (photo ? "/photo.png" : "/flat.png");
            jpg[photo] = dir + (photo ? "/photo.jpg" : "/flat.jpg");
            png_image image;
            std::memset(&image, 0, sizeof image);
            image.version = PNG_IMAGE_VERSION;
            image.width = kW;
            image.height = kH;
            image.format = PNG_FORMAT_BGRA;
            // A row stride of 0 lets libpng derive the stride from the width and the BGRA format.
            png_image_write_to_file(&image, png[photo].c_str(), 0, px.data(), 0, nullptr);
            FILE* f = std::fopen(jpg[photo].c_str(), "wb");
            jpeg_compress_struct c;
            jpeg_error_mgr err;
            c.err = jpeg_std_error(&err);
            jpeg_create_compress(&c);
            jpeg_stdio_dest(&c, f);
            c.image_width = kW;
            c.image_height = kH;
            c.input_components = 4;
            // JCS_EXT_BGRA is a libjpeg-turbo extension; it lets the BGRA rows go in unchanged
            // while the alpha byte is dropped.
            c.in_color_space = JCS_EXT_BGRA;
            jpeg_set_defaults(&c);
            jpeg_set_quality(&c, 90, TRUE);
            jpeg_start_compress(&c, TRUE);
            for (int y = 0; y < kH; ++y) {
                // jpeg_write_scanlines takes non-const rows, although it only reads them.
                JSAMPROW row = const_cast<JSAMPROW>(&px[static_cast<size_t>(y) * kW * 4]);
                jpeg_write_scanlines(&c, &row, 1);
            }
            jpeg_finish_compress(&c);
            jpeg_destroy_compress(&c);
            std::fclose(f);
        }
    }
    ~Files()
    {
        std::error_code e;
        // The error_code overload means a failed removal at exit is silently ignored instead of
        // throwing.
        std::filesystem::remove_all(dir, e);
    }
};

const Files& TheFiles()
{
    // A function-local static writes the files once, on first use by any benchmark, and deletes
    // them when the program exits.
    static Files files;
    return files;
}

void Ours(benchmark::State& state, bool jpeg, bool photo)
{
    const std::string& path = jpeg ? TheFiles().jpg[photo] : TheFiles().png[photo];
    // The path is converted to UTF-16 once, outside the timed loop.
    const std::u16string wide = VgUtf8ToWide(path);
    for (auto _ : state) {
        // A new buffer on each iteration means its allocation is part of the measured time.
        CTaskMemBuffer buffer;
        tagPicProps props{};
        if (LoadPicture(wide.c_str(), nullptr, true, buffer, props) != S_OK) {
            state.SkipWithError("LoadPicture");
            return;
        }
        benchmark::DoNotOptimize(buffer.Data());
    }
    state.SetItemsProcessed(state.iterations());
}

void LibPng(benchmark::State& state, bool photo)
{
    const std::string& path = TheFiles().png[photo];
    // The output buffer is allocated once, outside the loop, so only the decode itself is timed
    // here.
    std::vector<uint8_t> out(static_cast<size_t>(kW) * kH * 4);
    for (auto _ : state) {
        png_image image;
        std::memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_file(&image, path.c_str())) {
            state.SkipWithError("libpng");
            return;
        }
        image.format = PNG_FORMAT_BGRA;
        png_image_finish_read(&image, nullptr, out.data(), 0, nullptr);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations());
}

void LibJpeg(benchmark::State& state, bool photo)
{
    const std::string& path = TheFiles().jpg[photo];
    std::vector<uint8_t> out(static_cast<size_t>(kW) * kH * 4);
    for (auto _ : state) {
        // The file is opened and closed inside the loop, so file handling is timed as it is for
        // the other decoders.
        FILE* f = std::fopen(path.c_str(), "rb");
        jpeg_decompress_struct d;
        jpeg_error_mgr err;
        d.err = jpeg_std_error(&err);
        jpeg_create_decompress(&d);
        jpeg_stdio_src(&d, f);
        jpeg_read_header(&d, TRUE);
        // The output colour space has to be set after jpeg_read_header and before
        // jpeg_start_decompress.
        d.out_color_space = JCS_EXT_BGRA;
        jpeg_start_decompress(&d);
        while (d.output_scanline < d.output_height) {
            JSAMPROW row = &out[static_cast<size_t>(d.output_scanline) * kW * 4];
            jpeg_read_scanlines(&d, &row, 1);
        }
        jpeg_finish_decompress(&d);
        jpeg_destroy_decompress(&d);
        std::fclose(f);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations());
}

// A command-line decoder as a whole process, its output to /dev/null.
void Tool(benchmark::State& state, const char* tool, bool jpeg, bool photo)
{
    const std::string& path = jpeg ? TheFiles().jpg[photo] : TheFiles().png[photo];
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Both stdout and stderr go to /dev/null, so writing the decoded image costs the child almost
    // nothing.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv{const_cast<char*>(tool), const_cast<char*>(path.c_str()), nullptr};
    for (auto _ : state) {
        pid_t pid;
        if (posix_spawnp(&pid, tool, &actions, nullptr, argv.data(), environ) != 0) {
            state.SkipWithError("tool not installed");
            // break rather than return, so that the file actions are still destroyed below.
            break;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        // A child killed by a signal or exiting non-zero counts as a failure.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("tool failed");
            break;
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    state.SetItemsProcessed(state.iterations());
}

void Register()
{
    for (int photo = 0; photo < 2; ++photo) {
        const std::string kind = photo ? "photo" : "flat";
        benchmark::RegisterBenchmark(("decode_png_" + kind + "/LoadPicture").c_str(), Ours, false, photo != 0)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("decode_png_" + kind + "/libpng").c_str(), LibPng, photo != 0)
            ->Unit(benchmark::kMillisecond);
        // Real time is used because the work runs in a child process, while this thread mostly
        // waits in waitpid.
        benchmark::RegisterBenchmark(("decode_png_" + kind + "/pngtopam").c_str(), Tool, "pngtopam", false, photo != 0)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("decode_jpeg_" + kind + "/LoadPicture").c_str(), Ours, true, photo != 0)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("decode_jpeg_" + kind + "/libjpeg-turbo").c_str(), LibJpeg, photo != 0)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("decode_jpeg_" + kind + "/djpeg").c_str(), Tool, "djpeg", true, photo != 0)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
}

}  // namespace

int main(int argc, char** argv)
{
    // Registering before Initialize lets the command-line benchmark filter apply to these
    // benchmarks.
    Register();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
