/*
 * Turns the demo's argv into DemoOptions and builds its help text. ParseDemoOptions reads the
 * arguments once. It takes each value either as "--name=value" or as "--name value", checks it as
 * it is read through the strtol and strtod wrappers, and stops at the first bad argument with a
 * message in *error. An option may repeat and its last value wins, while --help and --list only
 * set flags for the caller.
 */
#include "options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// The slowest output rate: one frame every 10 seconds.
constexpr double kMinRate = 0.1;

// Only a whole decimal string passes. The end pointer must reach the terminator, so "12x" fails,
// and errno, cleared first because strtol sets it only on failure, catches overflow such as
// "99999999999999999999". *out is written only on success.
bool ParseCount(const std::string& text, long* out)
{
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end || errno)
        return false;
    *out = v;
    return true;
}

// Uses the same checks as ParseCount, plus isfinite, which rejects "inf" and "nan" that strtod
// parses without error.
bool ParseNumber(const std::string& text, double* out)
{
    char* end = nullptr;
    errno = 0;
    double v = std::strtod(text.c_str(), &end);
    if (text.empty() || *end || errno || !std::isfinite(v))
        return false;
    *out = v;
    return true;
}

}  // namespace

std::string DemoUsage(const std::string& defaultPicture)
{
    return "Usage: vg-demo [options]\n"
           "\n"
           "Builds a graph of the toolkit's filters, each created by its class id from the\n"
           "registry, runs a fixed number of frames through it and saves every captured frame\n"
           "as a bitmap:\n"
           "\n"
           "  still-picture source (320x240 RGB32, 25 frames per second)\n"
           "    -> frame rate converter -> smart tee\n"
           "         capture: grabber (blends the logo into every frame) -> bitmap files\n"
           "         preview: pause filter -> counting sink\n"
           "\n"
           "Options:\n"
           "  --picture TEXT  what the source shows: a picture file (PNG, JPEG, GIF, TIFF, BMP,\n"
           "                  TGA), a folder of pictures (shown in name order), a built-in test\n"
           "                  picture (bars, bars75, bars100, barsHD, barsSD), a colour (red,\n"
           "                  green, blue, white, black, transparent), or several of these\n"
           "                  joined by '|', shown one per frame in turn.\n"
           "                  Default: " +
           defaultPicture +
           "\n"
           "  --frames N      how many frames the source plays (default 25, one second)\n"
           "  --rate FPS      the frame rate converter's output rate in frames per second, from\n"
           "                  0.1 to 120 (default 30; the converter repeats or drops frames to\n"
           "                  reach it)\n"
           "  --out DIR       the folder for the bitmaps, created when missing (default\n"
           "                  vg-demo-frames); files named frame-NNNN.bmp there are replaced.\n"
           "                  A run that would not fit the folder's free space is refused.\n"
           "  --list          list the registered filters (name, class id, merit, pins) and exit\n"
           "  --help          show this text\n"
           "\n"
           "The registry is $VIREOGRAPH_REGISTRY, else ~/.config/vireograph/registry.db;\n"
           "register the filters with `regsvr lib<Name>.so` (installed in <prefix>/lib/vireograph;\n"
           "in the source tree scripts/run.sh does it all).\n"
           "Exits 0 when the graph ran to the end of the stream and every expected bitmap exists.\n";
}

bool ParseDemoOptions(int argc, char** argv, const std::string& defaultPicture, DemoOptions* out, std::string* error)
{
    // Set before the loop so that a later --picture replaces it.
    out->picture = defaultPicture;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::string value;
        bool hasValue = false;
        // Only an argument starting with "--" is split at its first '='. For example, "--rate=2.5"
        // becomes arg "--rate" with value "2.5", while "-h=1" keeps its '=' and falls to the
        // unknown-option branch.
        if (size_t eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg.resize(eq);
            hasValue = true;
        }
        // Uses the '=' value when there is one. Otherwise it consumes the next argument and moves
        // i past it, so "--out --list" takes "--list" as the folder. A final option with nothing
        // after it fails with "<option> needs a value".
        auto takeValue = [&]() {
            if (hasValue)
                return true;
            if (i + 1 >= argc) {
                *error = arg + " needs a value";
                return false;
            }
            value = argv[++i];
            return true;
        };
        if (arg == "--help" || arg == "-h") {
            out->help = true;
        } else if (arg == "--list") {
            out->list = true;
        } else if (arg == "--picture") {
            if (!takeValue())
                return false;
            out->picture = value;
        } else if (arg == "--frames") {
            if (!takeValue())
                return false;
            // ParseCount writes straight into out->frames, so a parsed but out-of-range count such
            // as 0 stays there even though the call fails.
            if (!ParseCount(value, &out->frames) || out->frames < 1 || out->frames > 1000000) {
                *error = "--frames takes a whole number from 1 to 1000000, not '" + value + "'";
                return false;
            }
        } else if (arg == "--rate") {
            if (!takeValue())
                return false;
            if (!ParseNumber(value, &out->rate)) {
                *error = "--rate takes a number of frames per second, not '" + value + "'";
                return false;
            }
            // The order gives each case its own message: "0" or "-5" get the above-0 message,
            // "0.05" gets the 0.1 minimum, and "200" gets the 120 maximum.
            if (out->rate <= 0) {
                *error = "--rate must be above 0 frames per second (a rate of " + value + " makes no frames)";
                return false;
            }
            if (out->rate < kMinRate) {
                *error = "--rate must be at least 0.1 frames per second (one frame every 10 s), not " + value;
                return false;
            }
            if (out->rate > 120) {
                *error = "--rate can be at most 120 frames per second, not " + value;
                return false;
            }
        } else if (arg == "--out") {
            if (!takeValue())
                return false;
            // An explicit empty value, as in "--out=", is refused here, while --picture has no
            // such check.
            if (value.empty()) {
                *error = "--out needs a folder name";
                return false;
            }
            out->outDir = value;
        } else {
            *error = "unknown option '" + std::string(argv[i]) + "' (see --help)";
            return false;
        }
    }
    return true;
}
