// The demo's command line.
#pragma once

#include <string>

struct DemoOptions {
    std::string picture;  // Picfount's picture text ("a.png|bars" ...)
    long frames = 25;     // source frames
    double rate = 30.0;   // output frames per second of the rate converter
    std::string outDir = "vg-demo-frames";
    bool list = false;
    bool help = false;
};

// Parses argv into *out; false with a message in *error for a bad command
// line. `defaultPicture` is the picture used when none is given.
bool ParseDemoOptions(int argc, char** argv, const std::string& defaultPicture, DemoOptions* out, std::string* error);

// The --help text.
std::string DemoUsage(const std::string& defaultPicture);
