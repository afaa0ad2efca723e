/*
 * Turns a recorded fault into one line of text built from its kind, format and detail, and records
 * a fault only when none is set yet, so the first reason met is the one shown.
 */
#include "picture_fault.h"

#include <utility>

namespace picfount {

std::string PictureFault::Text() const
{
    const std::string what = detail.empty() ? std::string() : ": " + detail;
    switch (kind) {
    case kNone: break;
    case kUnreadable: return "the picture file cannot be read" + what;
    case kUnknown: return "not a BMP, GIF, JPEG, PNG, TGA or TIFF picture" + what;
    case kUnsupported:
        return detail.empty() ? "unsupported picture format: " + format : "unsupported " + format + " variant" + what;
    case kDamaged: return "damaged " + format + " picture" + what;
    }
    return {};
}

void ReportPictureFault(PictureFault* fault, PictureFault::Kind kind, const char* format, std::string detail)
{
    // A null fault is allowed and simply ignores every report.
    if (!fault || fault->kind != PictureFault::kNone)
        return;
    fault->kind = kind;
    fault->format = format ? format : "";
    fault->detail = std::move(detail);
}

}  // namespace picfount
