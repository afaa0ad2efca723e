// Graphs around the stream buffer.
#include "timeshelf_fixture.h"

#include <cstdint>

namespace {
::testing::Environment* const g_server = ::testing::AddGlobalTestEnvironment(new TimeshelfServer);
}

// The scoped registry is created before regsvr runs, so the registration lands in the temporary
// registry; the ASSERT ends setup if regsvr returns nonzero.
void TimeshelfServer::SetUp()
{
    m_registry = new VgScopedRegistry;
    ASSERT_EQ(0, RunRegsvr(false));
}

void TimeshelfServer::TearDown()
{
    // Unregistration runs before the registry is deleted, so it reaches the same temporary
    // registry that SetUp wrote to.
    EXPECT_EQ(0, RunRegsvr(true));
    delete m_registry;
    m_registry = nullptr;
}

ScriptStep TimedSample(BYTE fill, REFERENCE_TIME start, size_t size, REFERENCE_TIME duration)
{
    ScriptStep s;
    s.payload.assign(size, fill);
    s.start = start;
    // The sum is taken in unsigned 64-bit, so a start near the REFERENCE_TIME maximum cannot
    // overflow as a signed value. With the defaults, start 0 gives stop 400000.
    s.stop = static_cast<REFERENCE_TIME>(static_cast<uint64_t>(start) + static_cast<uint64_t>(duration));
    return s;
}

Rig::Rig(bool inProcess) : FilterGraphRig(false)
{
    if (inProcess) {
        CComObject<timeshelf2::CCoHoldtank>* p = nullptr;
        EXPECT_EQ(S_OK, CComObject<timeshelf2::CCoHoldtank>::Create(nullptr, &p));
        // object stays null in the class-id branch, so Object() returns null there.
        object = p;
        filter.Attach(p->GetBaseFilter());
    } else {
        EXPECT_EQ(S_OK, CoCreateInstance(CLSID_CoHoldtank, nullptr, CLSCTX_INPROC_SERVER, &filter));
    }
    EXPECT_EQ(S_OK, filter->QueryInterface(IID_ITimeshelf, reinterpret_cast<void**>(&shelf)));
    Place(u"Buffer");
}

Rig::~Rig()
{
    // The interface pointer is dropped before Close tears down the graph.
    shelf = nullptr;
    Close();
}

void Rig::Connect(const CTestMediaType& type, const AM_MEDIA_TYPE* outType)
{
    const LONG size = type.get()->lSampleSize;
    // A sample size of zero or less falls back to 4096 bytes; MakeVideoType(8, 4) with lSampleSize
    // 512 gets four 512-byte buffers.
    FilterGraphRig::Connect(type, size > 0 ? size : 4096, 4, outType);
}
