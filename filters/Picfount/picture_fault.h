// Why a picture could not be read, in words for whoever named it: the file
// cannot be read, it is no picture of a known format, it is a picture of a
// format or variant that no decoder here reads, or it is damaged.
#pragma once

#include <string>

namespace picfount {

struct PictureFault {
    enum Kind {
        kNone,
        kUnreadable,   // the file cannot be opened or read
        kUnknown,      // no known picture format
        kUnsupported,  // a picture of a known kind that is not read here
        kDamaged,      // the picture's bytes contradict themselves or end early
    };
    Kind kind = kNone;
    std::string format;  // "BMP", "WebP" ...
    std::string detail;  // what was found: "RLE8 compression", "the pixel data ends early" ...

    // One line, for example "unsupported BMP variant: RLE8 compression" or
    // "damaged PNG picture: IDAT: CRC error".
    std::string Text() const;
};

// Records the first fault met (fault may be null; a later report keeps the
// first).
void ReportPictureFault(PictureFault* fault, PictureFault::Kind kind, const char* format, std::string detail = {});

}  // namespace picfount
