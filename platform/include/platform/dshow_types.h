// DirectShow records, enumerations and flag values.
//
// LONG/DWORD fields are 32-bit as on the original platform, so fixed-layout
// records (bitmap headers, video and wave formats) keep their sizes and
// offsets; records that hold pointers grow with the 64-bit pointers.
#pragma once

#include "platform/guid.h"
#include "platform/unknown.h"

// ---------------------------------------------------------------- geometry

struct tagRECT {
    // By Windows convention right and bottom are exclusive, so a rectangle from 0 to 640 is 640
    // pixels wide.
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};
typedef tagRECT RECT;
typedef RECT* LPRECT;
typedef const RECT* LPCRECT;

struct tagSIZE {
    LONG cx;
    LONG cy;
};
typedef tagSIZE SIZE;

struct tagPOINT {
    LONG x;
    LONG y;
};
typedef tagPOINT POINT;

// Window handles and messages are opaque to the DirectShow declarations.
typedef struct HWND__* HWND;
// Only pointers to MSG appear in these declarations, as in TranslateAccelerator, so the record
// needs no layout here.
struct tagMSG;
typedef tagMSG MSG;
typedef DWORD LCID;

// ---------------------------------------------------------------- bitmaps

struct tagBITMAPINFOHEADER {
    // biSize holds the header size, 40. For RGB a positive biHeight means bottom-up rows and a
    // negative one top-down. biSizeImage may be 0 for BI_RGB.
    DWORD biSize;
    LONG biWidth;
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    // This holds a BI_* value or a FourCC code for compressed or YUV formats.
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};
typedef tagBITMAPINFOHEADER BITMAPINFOHEADER;
typedef BITMAPINFOHEADER* LPBITMAPINFOHEADER;
typedef BITMAPINFOHEADER* PBITMAPINFOHEADER;

#define BI_RGB 0u
#define BI_RLE8 1u
#define BI_RLE4 2u
#define BI_BITFIELDS 3u

// FourCC codes: the four characters in memory order.
#define MAKEFOURCC(a, b, c, d)                                                                                         \
    (static_cast<DWORD>(static_cast<BYTE>(a)) | (static_cast<DWORD>(static_cast<BYTE>(b)) << 8) |                      \
     (static_cast<DWORD>(static_cast<BYTE>(c)) << 16) | (static_cast<DWORD>(static_cast<BYTE>(d)) << 24))
// The first character goes in the low byte, so ('a','b','c','d') gives 0x64636261.
#define mmioFOURCC(a, b, c, d) MAKEFOURCC(a, b, c, d)

// ---------------------------------------------------------------- audio

#pragma pack(push, 1)
struct tWAVEFORMATEX {
    // Packing to 1 byte puts cbSize at offset 16 with no tail padding, giving 18 bytes. cbSize
    // counts the extra bytes that follow, 22 for the extensible form (40 minus 18).
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
    WORD wBitsPerSample;
    WORD cbSize;
};
typedef tWAVEFORMATEX WAVEFORMATEX;
typedef WAVEFORMATEX* PWAVEFORMATEX;
typedef WAVEFORMATEX* LPWAVEFORMATEX;

struct WAVEFORMATEXTENSIBLE {
    WAVEFORMATEX Format;
    union {
        // Which reading of this union applies depends on the format: valid bits for PCM-style
        // data, samples per block for compressed data.
        WORD wValidBitsPerSample;
        WORD wSamplesPerBlock;
        WORD wReserved;
    } Samples;
    // Each set bit names a speaker position, one per channel, in channel order.
    DWORD dwChannelMask;
    GUID SubFormat;
};
typedef WAVEFORMATEXTENSIBLE* PWAVEFORMATEXTENSIBLE;
#pragma pack(pop)

#define WAVE_FORMAT_PCM 0x0001
#define WAVE_FORMAT_IEEE_FLOAT 0x0003
#define WAVE_FORMAT_EXTENSIBLE 0xFFFE

// ---------------------------------------------------------------- video formats

struct tagVIDEOINFOHEADER {
    // An empty source or target rectangle means the whole image.
    RECT rcSource;
    RECT rcTarget;
    DWORD dwBitRate;
    DWORD dwBitErrorRate;
    // The frame duration is in 100 ns units; for example, 400000 gives 25 frames per second.
    REFERENCE_TIME AvgTimePerFrame;
    BITMAPINFOHEADER bmiHeader;
};
typedef tagVIDEOINFOHEADER VIDEOINFOHEADER;

struct tagVIDEOINFOHEADER2 {
    RECT rcSource;
    RECT rcTarget;
    DWORD dwBitRate;
    DWORD dwBitErrorRate;
    REFERENCE_TIME AvgTimePerFrame;
    // This field takes the AMINTERLACE_* flags below.
    DWORD dwInterlaceFlags;
    DWORD dwCopyProtectFlags;
    // These give the picture's shape as a ratio, for example 16 and 9, independent of the pixel
    // size.
    DWORD dwPictAspectRatioX;
    DWORD dwPictAspectRatioY;
    union {
        DWORD dwControlFlags;
        DWORD dwReserved1;
    };
    DWORD dwReserved2;
    BITMAPINFOHEADER bmiHeader;
};
typedef tagVIDEOINFOHEADER2 VIDEOINFOHEADER2;

struct tagMPEG1VIDEOINFO {
    VIDEOINFOHEADER hdr;
    DWORD dwStartTimeCode;
    DWORD cbSequenceHeader;
    // This one-byte array starts a header of cbSequenceHeader bytes. A block carrying n bytes
    // needs 96 + n bytes, the asserted offset, rather than sizeof.
    BYTE bSequenceHeader[1];
};
typedef tagMPEG1VIDEOINFO MPEG1VIDEOINFO;

struct tagMPEG2VIDEOINFO {
    VIDEOINFOHEADER2 hdr;
    DWORD dwStartTimeCode;
    DWORD cbSequenceHeader;
    DWORD dwProfile;
    DWORD dwLevel;
    DWORD dwFlags;
    // The header here is held in DWORDs starting at offset 132, so a block needs 132 +
    // cbSequenceHeader bytes.
    DWORD dwSequenceHeader[1];
};
typedef tagMPEG2VIDEOINFO MPEG2VIDEOINFO;

// VIDEOINFOHEADER2 interlace flags.
#define AMINTERLACE_IsInterlaced 0x00000001u
#define AMINTERLACE_1FieldPerSample 0x00000002u
#define AMINTERLACE_Field1First 0x00000004u
// Mask before comparing: flags 0x21 give 0x21 & 0x30 = 0x20, both fields regular, and bit 0x01
// marks the content as interlaced.
#define AMINTERLACE_FieldPatternMask 0x00000030u
#define AMINTERLACE_FieldPatField1Only 0x00000000u
#define AMINTERLACE_FieldPatField2Only 0x00000010u
#define AMINTERLACE_FieldPatBothRegular 0x00000020u
#define AMINTERLACE_FieldPatBothIrregular 0x00000030u
// Display mode is a two-bit field compared after masking with 0xC0, in the same way as the field
// pattern.
#define AMINTERLACE_DisplayModeMask 0x000000C0u
#define AMINTERLACE_DisplayModeBobOnly 0x00000000u
#define AMINTERLACE_DisplayModeWeaveOnly 0x00000040u
#define AMINTERLACE_DisplayModeBobOrWeave 0x00000080u

// ---------------------------------------------------------------- media type

struct IBaseFilter;
struct IFilterGraph;
struct IPin;

// pbFormat points to cbFormat bytes laid out as formattype names. Copying a type therefore needs a
// deep copy of that block. lSampleSize matters only when bFixedSizeSamples is set.
struct _AMMediaType {
    GUID majortype;
    GUID subtype;
    BOOL bFixedSizeSamples;
    BOOL bTemporalCompression;
    ULONG lSampleSize;
    GUID formattype;
    IUnknown* pUnk;
    ULONG cbFormat;
    BYTE* pbFormat;
};
typedef _AMMediaType AM_MEDIA_TYPE;

// ---------------------------------------------------------------- allocators and samples

struct _AllocatorProperties {
    // The buffer count and size of each buffer, the alignment of the data pointer, and the bytes
    // reserved in front of it.
    LONG cBuffers;
    LONG cbBuffer;
    LONG cbAlign;
    LONG cbPrefix;
};
typedef _AllocatorProperties ALLOCATOR_PROPERTIES;

struct tagAM_SAMPLE2_PROPERTIES {
    // cbData tells how much of this record is valid when it is exchanged through IMediaSample2.
    DWORD cbData;
    DWORD dwTypeSpecificFlags;
    DWORD dwSampleFlags;
    LONG lActual;
    REFERENCE_TIME tStart;
    REFERENCE_TIME tStop;
    DWORD dwStreamId;
    AM_MEDIA_TYPE* pMediaType;
    BYTE* pbBuffer;
    LONG cbBuffer;
};
typedef tagAM_SAMPLE2_PROPERTIES AM_SAMPLE2_PROPERTIES;

// AM_SAMPLE2_PROPERTIES::dwSampleFlags
#define AM_SAMPLE_SPLICEPOINT 0x00000001u
#define AM_SAMPLE_PREROLL 0x00000002u
#define AM_SAMPLE_DATADISCONTINUITY 0x00000004u
#define AM_SAMPLE_TYPECHANGED 0x00000008u
// tStart is valid only with TIMEVALID, and tStop only when STOPVALID is also set.
#define AM_SAMPLE_TIMEVALID 0x00000010u
#define AM_SAMPLE_TIMEDISCONTINUITY 0x00000040u
#define AM_SAMPLE_FLUSH_ON_PAUSE 0x00000080u
#define AM_SAMPLE_STOPVALID 0x00000100u
#define AM_SAMPLE_ENDOFSTREAM 0x00000200u

// AM_SAMPLE2_PROPERTIES::dwStreamId
#define AM_STREAM_MEDIA 0x00000000u
#define AM_STREAM_CONTROL 0x00000001u

// IMemAllocator::GetBuffer flags
#define AM_GBF_PREVFRAMESKIPPED 0x00000001u
#define AM_GBF_NOTASYNCPOINT 0x00000002u
#define AM_GBF_NOWAIT 0x00000004u
#define AM_GBF_NODDSURFACELOCK 0x00000008u

// ---------------------------------------------------------------- filters and pins

#define MAX_PIN_NAME 128
#define MAX_FILTER_NAME 128

// These values match the 0 and 1 that DirectShow defines.
enum _PinDirection { PINDIR_INPUT = 0, PINDIR_OUTPUT = 1 };
typedef _PinDirection PIN_DIRECTION;

// These values match OAFilterState, so IMediaControl::GetState reports the same 0, 1 and 2.
enum _FilterState { State_Stopped = 0, State_Paused = 1, State_Running = 2 };
typedef _FilterState FILTER_STATE;

struct _PinInfo {
    // When filled by QueryPinInfo, this pointer carries a reference.
    IBaseFilter* pFilter;
    PIN_DIRECTION dir;
    WCHAR achName[MAX_PIN_NAME];
};
typedef _PinInfo PIN_INFO;

struct _FilterInfo {
    WCHAR achName[MAX_FILTER_NAME];
    IFilterGraph* pGraph;
};
typedef _FilterInfo FILTER_INFO;

// ---------------------------------------------------------------- quality

enum QualityMessageType { Famine = 0, Flood = 1 };

struct tagQuality {
    QualityMessageType Type;
    // Proportion is in thousandths: 1000 keeps the current rate, and 800 asks for 80 percent. Late
    // is in 100 ns units.
    LONG Proportion;
    REFERENCE_TIME Late;
    REFERENCE_TIME TimeStamp;
};
typedef tagQuality Quality;

// ---------------------------------------------------------------- seeking

enum AM_SEEKING_SeekingFlags : DWORD {
    // The low two bits form a value, not separate flags: Incremental (0x03) equals the mask, so
    // compare (flags & 0x03) with it.
    AM_SEEKING_NoPositioning = 0x00,
    AM_SEEKING_AbsolutePositioning = 0x01,
    AM_SEEKING_RelativePositioning = 0x02,
    AM_SEEKING_IncrementalPositioning = 0x03,
    AM_SEEKING_PositioningBitsMask = 0x03,
    AM_SEEKING_SeekToKeyFrame = 0x04,
    AM_SEEKING_ReturnTime = 0x08,
    AM_SEEKING_Segment = 0x10,
    AM_SEEKING_NoFlush = 0x20,
};

// Capabilities are independent bits that callers test with a bitwise AND.
enum AM_SEEKING_SEEKING_CAPABILITIES : DWORD {
    AM_SEEKING_CanSeekAbsolute = 0x001,
    AM_SEEKING_CanSeekForwards = 0x002,
    AM_SEEKING_CanSeekBackwards = 0x004,
    AM_SEEKING_CanGetCurrentPos = 0x008,
    AM_SEEKING_CanGetStopPos = 0x010,
    AM_SEEKING_CanGetDuration = 0x020,
    AM_SEEKING_CanPlayBackwards = 0x040,
    AM_SEEKING_CanDoSegments = 0x080,
    AM_SEEKING_Source = 0x100,
};

// ---------------------------------------------------------------- filter registration

#define MERIT_PREFERRED 0x800000u
// Graph building tries higher merit first, and the hardware compressor value sits just above the
// software one.
#define MERIT_NORMAL 0x600000u
#define MERIT_UNLIKELY 0x400000u
#define MERIT_DO_NOT_USE 0x200000u
#define MERIT_SW_COMPRESSOR 0x100000u
#define MERIT_HW_COMPRESSOR 0x100050u

struct REGPINTYPES {
    const CLSID* clsMajorType;
    const CLSID* clsMinorType;
};

struct REGPINMEDIUM {
    CLSID clsMedium;
    DWORD dw1;
    DWORD dw2;
};

// These pin records are read when REGFILTER2::dwVersion is 1.
struct REGFILTERPINS {
    LPWSTR strName;
    BOOL bRendered;
    BOOL bOutput;
    BOOL bZero;
    BOOL bMany;
    const CLSID* clsConnectsToFilter;
    LPWSTR strConnectsToPin;
    UINT nMediaTypes;
    const REGPINTYPES* lpMediaType;
};

// These bits combine in REGFILTERPINS2::dwFlags, so 0x8 | 0x4 describes an output pin that can
// have many instances.
#define REG_PINFLAG_B_ZERO 0x1u
#define REG_PINFLAG_B_RENDERER 0x2u
#define REG_PINFLAG_B_MANY 0x4u
#define REG_PINFLAG_B_OUTPUT 0x8u

struct REGFILTERPINS2 {
    DWORD dwFlags;
    UINT cInstances;
    UINT nMediaTypes;
    const REGPINTYPES* lpMediaType;
    UINT nMediums;
    const REGPINMEDIUM* lpMedium;
    const CLSID* clsPinCategory;
};

struct REGFILTER2 {
    DWORD dwVersion;  // 1: cPins/rgPins, 2: cPins2/rgPins2
    DWORD dwMerit;
    // The two structs share storage, so only the pair that dwVersion selects holds meaningful
    // values.
    union {
        struct {
            ULONG cPins;
            const REGFILTERPINS* rgPins;
        };
        struct {
            ULONG cPins2;
            const REGFILTERPINS2* rgPins2;
        };
    };
};

// ---------------------------------------------------------------- property pages

struct tagCAUUID {
    // pElems points to cElems GUIDs, and for property pages the caller frees the array.
    ULONG cElems;
    GUID* pElems;
};
typedef tagCAUUID CAUUID;

struct tagPROPPAGEINFO {
    // cb is set to the size of the record. The string fields are allocated with CoTaskMemAlloc and
    // freed by the caller.
    ULONG cb;
    LPOLESTR pszTitle;
    SIZE size;
    LPOLESTR pszDocString;
    LPOLESTR pszHelpFile;
    DWORD dwHelpContext;
};
typedef tagPROPPAGEINFO PROPPAGEINFO;

// These status values are passed to IPropertyPageSite::OnStatusChange.
#define PROPPAGESTATUS_DIRTY 0x1u
#define PROPPAGESTATUS_VALIDATE 0x2u
#define PROPPAGESTATUS_CLEAN 0x4u

// ---------------------------------------------------------------- property sets

#define KSPROPERTY_SUPPORT_GET 1u
#define KSPROPERTY_SUPPORT_SET 2u
#define AMPROPERTY_PIN_CATEGORY 0u
#define AMPROPERTY_PIN_MEDIUM 1u

// ---------------------------------------------------------------- graph events

typedef LONG_PTR OAEVENT;
typedef LONG_PTR OAHWND;
typedef LONG OAFilterState;

// ---------------------------------------------------------------- reference clock

typedef DWORD_PTR HEVENT;
// The clock's advise calls take these as integers that name an event or semaphore.
typedef DWORD_PTR HSEMAPHORE;

// ---------------------------------------------------------------- stream configuration

// What a capture-style output pin can produce for one media type
// (IAMStreamConfig::GetStreamCaps); sizes in pixels, intervals in 100 ns.
struct VIDEO_STREAM_CONFIG_CAPS {
    GUID guid;  // the format type of the media type it describes
    ULONG VideoStandard;
    SIZE InputSize;
    SIZE MinCroppingSize;
    SIZE MaxCroppingSize;
    // Crop positions and sizes move in steps of these granularities, and crop origins must be
    // multiples of the alignments.
    int CropGranularityX;
    int CropGranularityY;
    int CropAlignX;
    int CropAlignY;
    SIZE MinOutputSize;
    SIZE MaxOutputSize;
    int OutputGranularityX;
    int OutputGranularityY;
    int StretchTapsX;
    int StretchTapsY;
    int ShrinkTapsX;
    int ShrinkTapsY;
    // The shortest interval gives the highest rate; for example, 333333 allows about 30 frames per
    // second.
    LONGLONG MinFrameInterval;
    LONGLONG MaxFrameInterval;
    LONG MinBitsPerSecond;
    LONG MaxBitsPerSecond;
};

// ---------------------------------------------------------------- fixed layouts

static_assert(sizeof(RECT) == 16);
// These checks hold the layouts fixed so that format blocks keep the byte positions other
// components expect.
static_assert(sizeof(SIZE) == 8 && sizeof(POINT) == 8);
static_assert(sizeof(BITMAPINFOHEADER) == 40);
// 18 bytes holds only because of the 1-byte packing above. The extensible form's 40 adds 2, 4 and
// 16 bytes.
static_assert(sizeof(WAVEFORMATEX) == 18);
static_assert(sizeof(WAVEFORMATEXTENSIBLE) == 40);
// 88 = two 16-byte rectangles + two DWORDs + an 8-byte frame time + the 40-byte bitmap header.
static_assert(sizeof(VIDEOINFOHEADER) == 88);
static_assert(offsetof(VIDEOINFOHEADER, AvgTimePerFrame) == 40);
static_assert(offsetof(VIDEOINFOHEADER, bmiHeader) == 48);
static_assert(sizeof(VIDEOINFOHEADER2) == 112);
static_assert(offsetof(VIDEOINFOHEADER2, AvgTimePerFrame) == 40);
// After the frame time at 40 comes eight bytes, so the interlace flags start at 48. Six DWORDs
// then bring bmiHeader to 72, for 112 in all.
static_assert(offsetof(VIDEOINFOHEADER2, dwInterlaceFlags) == 48);
static_assert(offsetof(VIDEOINFOHEADER2, dwPictAspectRatioX) == 56);
static_assert(offsetof(VIDEOINFOHEADER2, bmiHeader) == 72);
static_assert(sizeof(MPEG1VIDEOINFO) == 104);
static_assert(offsetof(MPEG1VIDEOINFO, bSequenceHeader) == 96);
static_assert(sizeof(MPEG2VIDEOINFO) == 136);
static_assert(offsetof(MPEG2VIDEOINFO, dwSequenceHeader) == 132);
static_assert(sizeof(ALLOCATOR_PROPERTIES) == 16);
// 24 = a 4-byte enum + a LONG + two 8-byte times.
static_assert(sizeof(Quality) == 24);
// Three 16-byte-or-smaller leading fields add up so that formattype lands at 44: two GUIDs plus
// three 4-byte fields.
static_assert(offsetof(AM_MEDIA_TYPE, formattype) == 44);
static_assert(sizeof(VIDEO_STREAM_CONFIG_CAPS) == 128);
// The frame intervals start at 104, and 104 + 8 + 8 + 4 + 4 gives the 128-byte total.
static_assert(offsetof(VIDEO_STREAM_CONFIG_CAPS, MinFrameInterval) == 104);
