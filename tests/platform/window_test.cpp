// Message queues and message-only windows: posting and dispatching in order,
// WM_QUIT after the posted messages, waits that wake for input, and windows
// that only their own thread can destroy and that die with it.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>
#include "platform/window.h"

namespace {

// One call of RecordProc: the calling thread, the message and its wParam.
struct Seen {
    DWORD thread;
    UINT message;
    WPARAM wParam;
};
// Written by RecordProc on whichever thread dispatches and read by the test thread, so guarded by
// g_seenLock.
std::mutex g_seenLock;
std::vector<Seen> g_seen;

// Records each message, then hands it to DefWindowProcA, so default handling such as WM_CLOSE
// destroying the window still happens.
LRESULT RecordProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam)
{
    {
        std::lock_guard<std::mutex> g(g_seenLock);
        g_seen.push_back({GetCurrentThreadId(), message, wParam});
    }
    return DefWindowProcA(h, message, wParam, lParam);
}

std::vector<Seen> TakeSeen()
{
    std::lock_guard<std::mutex> g(g_seenLock);
    return std::exchange(g_seen, {});
}

class Windows : public ::testing::Test {
protected:
    // Registers the class once for the suite; a second registration must fail with
    // ERROR_CLASS_ALREADY_EXISTS.
    static void SetUpTestSuite()
    {
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &RecordProc;
        wc.lpszClassName = "VgWindowTest";
        ASSERT_NE(RegisterClassExA(&wc), 0);
        EXPECT_EQ(RegisterClassExA(&wc), 0);
        EXPECT_EQ(GetLastError(), DWORD(ERROR_CLASS_ALREADY_EXISTS));
    }
    void SetUp() override { TakeSeen(); }
    // HWND_MESSAGE as parent makes a message-only window.
    static HWND Make()
    {
        return CreateWindowExA(0, "VgWindowTest", "test", 0, 0, 0, 16, 16, HWND_MESSAGE, nullptr, nullptr, nullptr);
    }
};

TEST_F(Windows, PostedMessagesAreDispatchedInOrderThenQuit)
{
    HWND h = Make();
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(IsWindow(h));
    EXPECT_FALSE(IsWindowUnicode(h));
    EXPECT_LE(reinterpret_cast<uintptr_t>(h), 0x7FFFFFFFu);
    // Creation dispatches two messages at once, before anything is posted.
    EXPECT_EQ(TakeSeen().size(), 2u) << "WM_NCCREATE and WM_CREATE";
    for (WPARAM i = 0; i < 3; ++i)
        EXPECT_TRUE(PostMessageA(h, WM_USER + 1, i, 0));
    PostQuitMessage(7);
    // WM_QUIT comes only after every posted message, so the loop dispatches 3 + 1 = 4 and then
    // ends on WM_QUIT with exit code 7.
    EXPECT_TRUE(PostMessageA(h, WM_USER + 2, 9, 0)) << "posted after the quit mark, still before WM_QUIT";
    MSG msg;
    // PM_NOREMOVE reads the first message without taking it off the queue.
    EXPECT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_USER + 1);
    int got = 0;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        DispatchMessageA(&msg);
        ++got;
    }
    EXPECT_EQ(got, 4);
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, WPARAM(7));
    auto seen = TakeSeen();
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].wParam, 0u);
    EXPECT_EQ(seen[2].wParam, 2u);
    EXPECT_EQ(seen[3].message, WM_USER + 2);
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_TRUE(DestroyWindow(h));
    EXPECT_FALSE(IsWindow(h));
    EXPECT_FALSE(PostMessageA(h, WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_WINDOW_HANDLE));
}

TEST_F(Windows, FiltersAndThreadMessages)
{
    HWND h = Make();
    // A null hwnd posts a thread message.
    EXPECT_TRUE(PostMessageW(nullptr, WM_USER + 5, 1, 0));
    EXPECT_TRUE(PostMessageW(h, WM_USER + 6, 2, 0));
    MSG msg;
    EXPECT_TRUE(PeekMessageW(&msg, h, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER + 6);
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_USER + 7, WM_USER + 9, PM_REMOVE));
    // An hwnd of -1 selects thread messages only; dispatching one returns 0.
    EXPECT_TRUE(PeekMessageW(&msg, reinterpret_cast<HWND>(intptr_t(-1)), 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, nullptr);
    EXPECT_EQ(DispatchMessageW(&msg), 0);
    EXPECT_TRUE(DestroyWindow(h));
}

TEST_F(Windows, WaitWakesForInputOrHandle)
{
    // Manual-reset and unsignalled; with a 0 timeout and an empty queue the wait times out.
    HANDLE e = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    EXPECT_EQ(MsgWaitForMultipleObjectsEx(1, &e, 0, QS_ALLINPUT, MWMO_INPUTAVAILABLE), WAIT_TIMEOUT);
    const DWORD me = GetCurrentThreadId();
    std::thread poster([&] { EXPECT_TRUE(PostThreadMessageW(me, WM_USER, 0, 0)); });
    // Input wakes the wait with WAIT_OBJECT_0 plus the handle count, here + 1; MWMO_INPUTAVAILABLE
    // makes it return again for input already queued.
    EXPECT_EQ(MsgWaitForMultipleObjectsEx(1, &e, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE), WAIT_OBJECT_0 + 1);
    poster.join();
    EXPECT_EQ(MsgWaitForMultipleObjectsEx(1, &e, 0, QS_ALLINPUT, MWMO_INPUTAVAILABLE), WAIT_OBJECT_0 + 1)
        << "input already waiting";
    MSG msg;
    EXPECT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    // Once the queue is empty, the signalled event wins with WAIT_OBJECT_0.
    SetEvent(e);
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &e, FALSE, INFINITE, QS_ALLINPUT), WAIT_OBJECT_0);
    EXPECT_EQ(MsgWaitForMultipleObjectsEx(1, &e, 0, QS_ALLINPUT, MWMO_WAITALL), WAIT_FAILED);
    EXPECT_FALSE(PostThreadMessageW(0x7FFFFFF0u, WM_USER, 0, 0));
    CloseHandle(e);
}

TEST_F(Windows, OnlyTheOwnerDestroysAndItsEndTakesItsWindows)
{
    std::atomic<HWND> made{nullptr};
    std::atomic<DWORD> owner{0};
    std::thread t([&] {
        // owner is stored before made, so once the main thread sees made, owner is set.
        owner = GetCurrentThreadId();
        made = Make();
        MSG msg;
        while (GetMessageA(&msg, nullptr, 0, 0) > 0)
            DispatchMessageA(&msg);
    });
    while (!made.load())
        std::this_thread::yield();
    HWND h = made.load();
    EXPECT_EQ(GetWindowThreadProcessId(h, nullptr), owner.load());
    // A thread that does not own the window cannot destroy it.
    EXPECT_FALSE(DestroyWindow(h));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    MSG foreign{h, WM_USER, 0, 0, 0, {}};
    EXPECT_EQ(DispatchMessageA(&foreign), 0) << "another thread's window is not called here";
    // WM_USER + 3 is queued before WM_QUIT, so the owner's loop dispatches it before it ends.
    EXPECT_TRUE(PostMessageA(h, WM_USER + 3, 0, 0));
    EXPECT_TRUE(PostThreadMessageW(owner.load(), WM_QUIT, 0, 0));
    t.join();
    EXPECT_FALSE(IsWindow(h)) << "the window died with its thread";
    auto seen = TakeSeen();
    ASSERT_GE(seen.size(), 4u);
    for (auto& s : seen)
        EXPECT_EQ(s.thread, owner.load());
    // Thread exit destroys the window on the owner thread, so WM_DESTROY and WM_NCDESTROY are the
    // last records.
    EXPECT_EQ(seen[seen.size() - 2].message, WM_DESTROY);
    EXPECT_EQ(seen.back().message, WM_NCDESTROY);
    EXPECT_FALSE(UnregisterClassA("NoSuchClass", nullptr));
}

TEST_F(Windows, CloseDestroysThroughTheDefaultProcedure)
{
    HWND h = Make();
    // Dispatching WM_CLOSE reaches DefWindowProcA, which destroys the window; the WM_USER still
    // queued for it is then dropped.
    EXPECT_TRUE(PostMessageA(h, WM_CLOSE, 0, 0));
    EXPECT_TRUE(PostMessageA(h, WM_USER, 0, 0));
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    DispatchMessageA(&msg);
    EXPECT_FALSE(IsWindow(h));
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) << "the dead window's messages are dropped";
}

}  // namespace
