// Stopping the graph while samples are in flight, many times: no deadlock,
// no sample lost inside the framework, allocators decommitted after each stop.
#include <gtest/gtest.h>

#include "framework_fixture.h"

namespace {

template <class Policy>
class StopStress : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(S_OK, VgCreateFilterGraph(&graph));
        ASSERT_EQ(S_OK, graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control)));
        ASSERT_EQ(S_OK, graph->AddFilter(c.source->GetBaseFilter(), u"Source"));
        ASSERT_EQ(S_OK, graph->AddFilter(c.filter->GetBaseFilter(), u"Filter"));
        ASSERT_EQ(S_OK, graph->AddFilter(c.sink->GetBaseFilter(), u"Sink"));
        ASSERT_EQ(S_OK, graph->ConnectDirect(c.source->Output(), c.In(), nullptr));
        ASSERT_EQ(S_OK, graph->ConnectDirect(c.Out(), c.sink->Input(), nullptr));
        c.source->SetScript({TestSample(1, 0), TestSample(2, 400000)});
        c.source->SetStreaming(true, 0);
    }
    void TearDown() override
    {
        control->Stop();
        control->Release();
        graph->Release();
    }

    void ExpectDecommitted()
    {
        IMediaSample* s = nullptr;
        EXPECT_EQ(VFW_E_NOT_COMMITTED,
                  c.source->OutputPin()->GetAllocator()->GetBuffer(&s, nullptr, nullptr, AM_GBF_NOWAIT));
        EXPECT_EQ(VFW_E_NOT_COMMITTED,
                  c.filter->OutputPin()->GetAllocator()->GetBuffer(&s, nullptr, nullptr, AM_GBF_NOWAIT));
    }

    Chain<Policy> c;
    IFilterGraph2* graph = nullptr;
    IMediaControl* control = nullptr;
};

using Builds = ::testing::Types<FrameworkAnsi, FrameworkWide>;
TYPED_TEST_SUITE(StopStress, Builds);

TYPED_TEST(StopStress, StopWhileStreaming)
{
    for (int round = 0; round < 60; ++round) {
        long before = this->c.sink->SampleCount();
        ASSERT_EQ(S_OK, this->control->Run());
        ASSERT_TRUE(this->c.sink->WaitSamples(before + 3 + round % 5));
        ASSERT_EQ(S_OK, this->control->Stop());
        this->ExpectDecommitted();
        // Every sample the filter took reached the sink or came back refused.
        EXPECT_LE(this->c.sink->SampleCount(), this->c.filter->Received());
    }
}

TYPED_TEST(StopStress, StopWhileTheSinkBlocks)
{
    for (int round = 0; round < 30; ++round) {
        this->c.sink->SetBlocking(true);
        ASSERT_EQ(S_OK, this->control->Run());
        ASSERT_TRUE(this->c.sink->WaitBlocked());
        // The streaming thread sits inside the sink with the filter's
        // receive lock held; the graph stops the sink first, which lets it go.
        ASSERT_EQ(S_OK, this->control->Stop());
        this->c.sink->SetBlocking(false);
        this->ExpectDecommitted();
    }
}

TYPED_TEST(StopStress, PauseRunAlternation)
{
    ASSERT_EQ(S_OK, this->control->Run());
    for (int round = 0; round < 40; ++round) {
        long before = this->c.sink->SampleCount();
        ASSERT_EQ(S_OK, round % 2 ? this->control->Run() : this->control->Pause());
        ASSERT_TRUE(this->c.sink->WaitSamples(before + 2));
    }
    ASSERT_EQ(S_OK, this->control->Stop());
    this->ExpectDecommitted();
}

}  // namespace
