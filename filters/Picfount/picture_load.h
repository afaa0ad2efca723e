// Picture names and picture loading: a picture text turned into names, a
// name (or a bitmap handle) decoded into 32-bit or 24-bit bottom-up pixels.
#pragma once

#include <vector>

#include "framework/heap_buffer.h"
#include "framework/raw_format.h"
#include "picture_fault.h"
#include "platform/gdi.h"
#include "platform/oleauto.h"

namespace picfount {

// The filter's list of picture names.
class CPictureNames {
public:
    CPictureNames() = default;
    ~CPictureNames() { Clear(); }
    CPictureNames(const CPictureNames&) = delete;
    CPictureNames& operator=(const CPictureNames&) = delete;

    // Appends the length characters of text; E_OUTOFMEMORY.
    HRESULT Add(const WCHAR* text, size_t length);
    size_t Count() const { return m_names.size(); }
    LPCWSTR operator[](size_t i) const { return m_names[i]; }
    void Clear();

private:
    std::vector<BSTR> m_names;
};

// Appends the names the text stands for: every file of a folder or of a
// wildcard pattern whose folder exists, else the text's parts between '|'
// (empty parts included). Returns whether the list holds a name; error (when
// given) gets E_OUTOFMEMORY when a name could not be stored, else S_OK.
bool ExpandPictureList(LPCWSTR text, CPictureNames& list, HRESULT* error = nullptr);

// The position of the extension's dot within path, or its end.
LPCWSTR FindFileExtension(LPCWSTR path);

// One decoded picture frame.
struct PictureFrame {
    DWORD cbData = 0;
    BYTE* pData = nullptr;  // task memory, owned by the entry
    DWORD cbAlloc = 0;
    tagPicProps props{};  // ARGB32 or RGB24; nHeight > 0 for bottom-up rows
    REFERENCE_TIME rtDuration = 0;
    REFERENCE_TIME rtStart = 0;
};

class CPictureFrames {
public:
    CPictureFrames() = default;
    ~CPictureFrames() { Clear(); }
    CPictureFrames(const CPictureFrames&) = delete;
    CPictureFrames& operator=(const CPictureFrames&) = delete;

    // A zeroed entry, or null when none can be added.
    PictureFrame* Append();
    size_t Count() const { return m_frames.size(); }
    PictureFrame& operator[](size_t i) { return m_frames[i]; }
    void Clear();

private:
    std::vector<PictureFrame> m_frames;
};

// Decodes the frames of a file (the own TGA and BMP readers first, the
// platform decoder for other files and as their fallback) or of a bitmap
// handle (when non-null; name is then not used). argbOutput: straight alpha
// for an ARGB32 output, else colours premultiplied by alpha. A BMP with
// colour masks is left to the platform decoder, which honours them. E_FAIL
// when no frame could be stored, E_OUTOFMEMORY; fault (when given) then says
// why the file was not read.
HRESULT LoadPictureFrames(LPCWSTR name, HBITMAP bitmap, bool argbOutput, CPictureFrames& frames, bool firstOnly,
                          PictureFault* fault = nullptr);
// The first frame into picture and props; both unchanged on failure.
HRESULT LoadPicture(LPCWSTR name, HBITMAP bitmap, bool argbOutput, CTaskMemBuffer& picture, tagPicProps& props,
                    PictureFault* fault = nullptr);

// The bitmap's header (24- and 32-bit bitmaps as BI_RGB) and its rows in a
// task-memory block, bottom-up. Either out-pointer may be null, not both.
// After a failed pixel fetch the block in *pixels belongs to the caller.
HRESULT GetBitmapBits(HBITMAP bitmap, BITMAPINFOHEADER* header, BYTE** pixels);

// A video type (FORMAT_VideoInfo or FORMAT_VideoInfo2) describing the
// bitmap: zeroed rectangles and rates, then the header; lSampleSize =
// biSizeImage. E_INVALIDARG for a null or short header, another format type,
// or a compression or depth without a raw subtype.
HRESULT BuildMediaTypeFromBitmapInfo(AM_MEDIA_TYPE* type, const GUID& formatType, const BITMAPINFOHEADER* header);

}  // namespace picfount
