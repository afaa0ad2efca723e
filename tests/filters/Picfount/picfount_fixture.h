// The still-picture source in a graph: libPicfount.so registered by regsvr
// into a temporary registry, created by class id and connected to the
// recording sink.
#pragma once

#include <gtest/gtest.h>

#include <vector>
#include "filter_under_test.h"
#include "picfount_iface.h"
#include "picture_files.h"

// The geometry and duration a type carries.
struct TypeFacts {
    DWORD fourcc = 0;
    LONG width = 0, height = 0, rowWidth = 0;
    REFERENCE_TIME avg = 0;
    GUID format{};
};
TypeFacts Facts(const AM_MEDIA_TYPE* pmt);

class PicfountGraph : public ::testing::Test, public FilterGraphRig {
protected:
    void SetUp() override;
    void TearDown() override;

    // Output settings through SetOutputProps (rate 25, progressive).
    HRESULT Output(DWORD fourcc, int width, int height, double rate = 25.0);
    // Connects the output to the sink (with the given type, if any).
    HRESULT Connect(const AM_MEDIA_TYPE* pmt = nullptr);
    // The stop position through IMediaSeeking (absolute).
    void StopAt(LONGLONG position);
    // The pin's current type (IAMStreamConfig::GetFormat).
    CTestMediaType Format();
    FILTER_STATE State();

    ComPtr<IPicfount> picfount;
    ComPtr<IMediaSeeking> seeking;
    ComPtr<IAMStreamConfig> config;
};

// A picture of one colour (top row first) and a TGA file of it (type 2,
// 24 bits, rows bottom-up).
pictest::Image Plain(int w, int h, pictest::Bgra colour);
pictest::Bytes MakeTga24(const pictest::Image& image);

// A BSTR for the length of a statement.
class Text {
public:
    explicit Text(const WCHAR* s) : m_s(s ? SysAllocString(s) : nullptr) {}
    ~Text() { SysFreeString(m_s); }
    operator BSTR() const { return m_s; }

private:
    BSTR m_s;
};
