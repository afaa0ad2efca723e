// The picture lock: selections on one thread (files and colours, as a
// slideshow and an application do) while another builds frames; every frame
// is whole, from one source.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "imaging/frame_format.h"
#include "picture_files.h"
#include "picture_state.h"
#include "platform/strings.h"

using namespace picfount;

namespace {

using namespace pictest;

TEST(PictureStateThreads, FramesAreBuiltFromOneSourceAtATime)
{
    TempDir dir;
    Image white{32, 16, std::vector<Bgra>(32 * 16, Bgra{255, 255, 255, 255})};
    ASSERT_TRUE(WritePng(dir.path() + "/white.png", white, false));
    const std::u16string file = dir.Wide("white.png");
    CPictureState s;
    s.SetOutputProps(tagPicProps{kFrameRGB32, 32, 16, 32});
    ASSERT_EQ(s.SelectPicture(u"green", false), S_OK);
    std::atomic<bool> done{false};
    std::thread selector([&] {
        const char16_t* names[] = {file.c_str(), u"red", u"blue", file.c_str(), u"black"};
        for (int i = 0; i < 2000; ++i)
            s.SelectPicture(names[i % 5], false);
        done = true;
    });
    Bytes frame(32 * 16 * 4);
    int built = 0;
    bool whole = true;
    while ((!done || built < 10) && whole) {
        EXPECT_EQ(s.BuildFrame(frame.data(), PictureFit{}), S_OK);
        for (size_t i = 4; i < frame.size() && whole; ++i)
            whole = frame[i] == frame[i % 4];
        ++built;
    }
    selector.join();
    EXPECT_TRUE(whole) << "a frame mixed two sources";
}

}  // namespace
