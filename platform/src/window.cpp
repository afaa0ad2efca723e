// Message queues, window classes and message-only windows.
//
// Lock order: the window table's lock, then a queue's lock, then the kernel's
// (through SetEvent/ResetEvent). No lock is held while a window procedure runs.
#include "platform/window.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>
#include "platform/strings.h"

namespace {

// Per-thread message queue. The quit mark is kept apart from the posted messages, so WM_QUIT is
// handed out only after no matching message remains.
struct Queue {
    std::mutex lock;
    std::condition_variable changed;
    std::deque<MSG> messages;
    bool quit = false;
    int quitCode = 0;
    // Signalled while a message (or the quit mark) waits: what
    // MsgWaitForMultipleObjectsEx waits on beside the caller's handles.
    HANDLE input = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // The queue owns its input event and closes it when the last shared owner lets go.
    ~Queue() { CloseHandle(input); }

    // Queue lock held.
    void UpdateInput()
    {
        // Called after every change to messages or quit. This keeps the manual-reset event in step
        // with the queue and wakes any thread blocked in GetMessage.
        if (messages.empty() && !quit)
            ResetEvent(input);
        else
            SetEvent(input);
        changed.notify_all();
    }
};

// The window count is what stops the class from being unregistered while windows use it.
struct WindowClass {
    WNDPROC proc = nullptr;
    bool unicode = false;
    int windows = 0;
};

// thread is the owner, the only thread that may destroy or dispatch to the window. proc starts as
// the class procedure and can be replaced through GWLP_WNDPROC. destroying turns true once and
// never back.
struct Window {
    DWORD thread = 0;
    std::shared_ptr<WindowClass> cls;
    WNDPROC proc = nullptr;
    LONG_PTR userData = 0;
    std::atomic<bool> destroying{false};
};

// Handles come from next and are even values from 0x10 upward.
struct WindowTable {
    std::mutex lock;
    std::unordered_map<std::u16string, std::shared_ptr<WindowClass>> classes;
    std::unordered_map<uintptr_t, std::shared_ptr<Window>> windows;
    std::unordered_map<DWORD, std::shared_ptr<Queue>> queues;
    uintptr_t next = 0x10;
};

WindowTable& Table()
{
    static WindowTable* t = new WindowTable;  // outlives static destruction: threads may still run
    return *t;
}

// Declared ahead because the thread-exit destructor below calls it.
void DestroyThreadWindows(DWORD thread);

// The calling thread's queue, made on first use; destroys the thread's
// windows and drops the queue when the thread ends.
struct ThreadQueue {
    std::shared_ptr<Queue> queue;
    DWORD thread = 0;
    // Registers the queue under the thread id, so other threads can find it to post.
    ThreadQueue()
    {
        thread = GetCurrentThreadId();
        queue = std::make_shared<Queue>();
        WindowTable& t = Table();
        std::lock_guard<std::mutex> g(t.lock);
        t.queues[thread] = queue;
    }
    ~ThreadQueue()
    {
        // Windows are destroyed before the queue leaves the table, so that dropping their pending
        // messages can still find it.
        DestroyThreadWindows(thread);
        WindowTable& t = Table();
        std::lock_guard<std::mutex> g(t.lock);
        t.queues.erase(thread);
    }
};

Queue& MyQueue()
{
    // Built on each thread's first call and destroyed when that thread exits.
    thread_local ThreadQueue q;
    return *q.queue;
}

// Returns a shared owner, so the window stays valid for the caller even if another thread removes
// it from the table meanwhile.
std::shared_ptr<Window> FindWindow(HWND h)
{
    WindowTable& t = Table();
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.windows.find(reinterpret_cast<uintptr_t>(h));
    return it == t.windows.end() ? nullptr : it->second;
}

// The window h in the table the caller holds locked; null, with the last
// error ERROR_INVALID_WINDOW_HANDLE, where there is none.
Window* TableWindow(WindowTable& t, HWND h)
{
    auto it = t.windows.find(reinterpret_cast<uintptr_t>(h));
    if (it == t.windows.end()) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    return it->second.get();
}

std::shared_ptr<Queue> FindQueue(DWORD thread)
{
    WindowTable& t = Table();
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.queues.find(thread);
    return it == t.queues.end() ? nullptr : it->second;
}

void DropWindowMessages(DWORD thread, HWND h)
{
    auto q = FindQueue(thread);
    if (!q)
        return;
    std::lock_guard<std::mutex> g(q->lock);
    // Pending messages for a destroyed window are discarded, and the input event is then updated
    // to match.
    std::erase_if(q->messages, [&](const MSG& m) { return m.hwnd == h; });
    q->UpdateInput();
}

// The window's procedure after WM_NCDESTROY: the window is gone.
void ForgetWindow(HWND h)
{
    WindowTable& t = Table();
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.windows.find(reinterpret_cast<uintptr_t>(h));
    if (it == t.windows.end())
        return;
    // Lowers the class's window count, so the class can be unregistered once its last window is
    // gone.
    --it->second->cls->windows;
    t.windows.erase(it);
}

BOOL DestroyOwnWindow(HWND h, const std::shared_ptr<Window>& w)
{
    // Only the first destroy of a window proceeds. A repeat, for example DestroyWindow called
    // again from inside WM_DESTROY, just returns TRUE.
    if (w->destroying.exchange(true))
        return TRUE;
    w->proc(h, WM_DESTROY, 0, 0);
    w->proc(h, WM_NCDESTROY, 0, 0);
    ForgetWindow(h);
    DropWindowMessages(w->thread, h);
    return TRUE;
}

void DestroyThreadWindows(DWORD thread)
{
    // Each pass picks one window under the lock, then destroys it with the lock released, because
    // its procedure runs. Windows already being destroyed are skipped so the loop can end.
    for (;;) {
        HWND h = nullptr;
        std::shared_ptr<Window> w;
        {
            WindowTable& t = Table();
            std::lock_guard<std::mutex> g(t.lock);
            for (auto& [id, win] : t.windows)
                if (win->thread == thread && !win->destroying) {
                    h = reinterpret_cast<HWND>(id);
                    w = win;
                    break;
                }
        }
        if (!w)
            return;
        DestroyOwnWindow(h, w);
    }
}

ATOM RegisterClassCommon(LPCWSTR name, WNDPROC proc, bool unicode)
{
    if (!name || !proc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    WindowTable& t = Table();
    std::lock_guard<std::mutex> g(t.lock);
    auto cls = std::make_shared<WindowClass>();
    cls->proc = proc;
    cls->unicode = unicode;
    // A duplicate name fails and leaves the existing class untouched.
    if (!t.classes.emplace(std::u16string(name), cls).second) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    // The atom is derived from the class count: the first class gets 0xC001, the second 0xC002.
    return static_cast<ATOM>(0xC000u + (t.classes.size() & 0x3FFFu));
}

// Table lock held: the class of that name, or the end with
// ERROR_CLASS_DOES_NOT_EXIST.
auto FindClassLocked(WindowTable& t, LPCWSTR name)
{
    // A null name counts as not found.
    auto it = name ? t.classes.find(std::u16string(name)) : t.classes.end();
    if (it == t.classes.end())
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return it;
}

BOOL UnregisterClassCommon(LPCWSTR name)
{
    WindowTable& t = Table();
    std::lock_guard<std::mutex> g(t.lock);
    auto it = FindClassLocked(t, name);
    if (it == t.classes.end())
        return FALSE;
    if (it->second->windows > 0) {
        SetLastError(ERROR_CLASS_HAS_WINDOWS);
        return FALSE;
    }
    t.classes.erase(it);
    return TRUE;
}

HWND CreateWindowCommon(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                        int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param)
{
    // Only message-only windows exist: parent must be null or HWND_MESSAGE.
    if (parent && parent != HWND_MESSAGE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    MyQueue();  // the creating thread owns the window: it needs its queue
    auto w = std::make_shared<Window>();
    w->thread = GetCurrentThreadId();
    HWND h = nullptr;
    {
        WindowTable& t = Table();
        std::lock_guard<std::mutex> g(t.lock);
        auto it = FindClassLocked(t, className);
        if (it == t.classes.end())
            return nullptr;
        w->cls = it->second;
        w->proc = it->second->proc;
        // Skips handles in use. Past 0x7FFFFFF0 it wraps to 0x10; for example, if 0x10 is taken,
        // 0x12 is used.
        while (t.windows.count(t.next) || t.next > 0x7FFFFFF0u)
            t.next = t.next > 0x7FFFFFF0u ? 0x10 : t.next + 2;
        h = reinterpret_cast<HWND>(t.next);
        t.next += 2;
        t.windows.emplace(reinterpret_cast<uintptr_t>(h), w);
        ++w->cls->windows;
    }
    // Members follow CREATESTRUCTW's order, which reverses the parameters. The parent is always
    // HWND_MESSAGE.
    CREATESTRUCTW cs{param,      instance,  menu,   HWND_MESSAGE, height, width, y, x, static_cast<LONG>(style),
                     windowName, className, exStyle};
    // A zero from WM_NCCREATE or -1 from WM_CREATE fails creation. The procedure still receives
    // WM_DESTROY and WM_NCDESTROY.
    if (!w->proc(h, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)) ||
        w->proc(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyOwnWindow(h, w);
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return h;
}

BOOL PostToQueue(Queue& q, HWND h, UINT message, WPARAM wParam, LPARAM lParam)
{
    MSG m{};
    m.hwnd = h;
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    // Steady-clock milliseconds truncated to 32 bits, the same scale as GetTickCount.
    m.time = static_cast<DWORD>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
    std::lock_guard<std::mutex> g(q.lock);
    q.messages.push_back(m);
    q.UpdateInput();
    return TRUE;
}

bool Matches(const MSG& m, HWND h, UINT minFilter, UINT maxFilter)
{
    // A handle of -1 selects only thread messages (null hwnd). A null handle matches every
    // message.
    if (h == reinterpret_cast<HWND>(static_cast<intptr_t>(-1))) {
        if (m.hwnd)
            return false;
    } else if (h && m.hwnd != h) {
        return false;
    }
    // A 0,0 filter accepts every message number.
    return (minFilter == 0 && maxFilter == 0) || (m.message >= minFilter && m.message <= maxFilter);
}

// Queue lock held: takes (or copies) the first matching message.
bool TakeMessage(Queue& q, LPMSG msg, HWND h, UINT minFilter, UINT maxFilter, bool remove)
{
    for (auto it = q.messages.begin(); it != q.messages.end(); ++it) {
        if (!Matches(*it, h, minFilter, maxFilter))
            continue;
        *msg = *it;
        if (remove) {
            q.messages.erase(it);
            q.UpdateInput();
        }
        return true;
    }
    // The quit mark is reported only when no queued message matches, and only if WM_QUIT passes
    // the filter.
    if (q.quit && ((minFilter == 0 && maxFilter == 0) || (WM_QUIT >= minFilter && WM_QUIT <= maxFilter))) {
        *msg = MSG{};
        msg->message = WM_QUIT;
        // Sign-extends the exit code, so a negative code survives the trip through WPARAM.
        msg->wParam = static_cast<WPARAM>(static_cast<intptr_t>(q.quitCode));
        if (remove) {
            // Taking the quit message clears the mark; peeking without removal leaves it set.
            q.quit = false;
            q.UpdateInput();
        }
        return true;
    }
    return false;
}

// Never blocks. It answers from whatever is queued right now.
BOOL Peek(LPMSG msg, HWND h, UINT minFilter, UINT maxFilter, UINT removeFlags)
{
    if (!msg) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Queue& q = MyQueue();
    std::lock_guard<std::mutex> g(q.lock);
    return TakeMessage(q, msg, h, minFilter, maxFilter, (removeFlags & PM_REMOVE) != 0) ? TRUE : FALSE;
}

BOOL Get(LPMSG msg, HWND h, UINT minFilter, UINT maxFilter)
{
    if (!msg) {
        SetLastError(ERROR_INVALID_PARAMETER);
        // -1, not FALSE, marks bad arguments, so a loop that runs while the result is nonzero must
        // check for it.
        return -1;
    }
    // A specific window filter must name a window owned by the calling thread.
    if (h && h != reinterpret_cast<HWND>(static_cast<intptr_t>(-1))) {
        auto w = FindWindow(h);
        if (!w || w->thread != GetCurrentThreadId()) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return -1;
        }
    }
    Queue& q = MyQueue();
    std::unique_lock<std::mutex> lk(q.lock);
    // TakeMessage is retried under the lock on every wakeup, so spurious wakeups are harmless.
    // With nothing that matches, the call waits indefinitely.
    q.changed.wait(lk, [&] { return TakeMessage(q, msg, h, minFilter, maxFilter, true); });
    // WM_QUIT yields 0 so message loops stop; anything else yields 1.
    return msg->message == WM_QUIT ? 0 : 1;
}

LRESULT Dispatch(const MSG* msg)
{
    // Thread messages have no window and are never dispatched.
    if (!msg || !msg->hwnd)
        return 0;
    auto w = FindWindow(msg->hwnd);
    // Windows of other threads and windows being destroyed get no calls.
    if (!w || w->thread != GetCurrentThreadId() || w->destroying)
        return 0;
    return w->proc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

}  // namespace

ATOM RegisterClassExW(const WNDCLASSEXW* wc)
{
    return wc ? RegisterClassCommon(wc->lpszClassName, wc->lpfnWndProc, true) : 0;
}

ATOM RegisterClassExA(const WNDCLASSEXA* wc)
{
    if (!wc || !wc->lpszClassName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The name is converted to UTF-16 for the shared table. The class is marked non-Unicode, which
    // is what IsWindowUnicode reports.
    return RegisterClassCommon(VgUtf8ToWide(wc->lpszClassName).c_str(), wc->lpfnWndProc, false);
}

BOOL UnregisterClassW(LPCWSTR className, HINSTANCE)
{
    return UnregisterClassCommon(className);
}

BOOL UnregisterClassA(LPCSTR className, HINSTANCE)
{
    // A null name is passed through so that the not-found error is still set.
    return className ? UnregisterClassCommon(VgUtf8ToWide(className).c_str()) : UnregisterClassCommon(nullptr);
}

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param)
{
    return CreateWindowCommon(exStyle, className, windowName, style, x, y, width, height, parent, menu, instance,
                              param);
}

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param)
{
    // The converted strings live in these locals, so their pointers stay valid for the whole call.
    std::u16string cls = className ? VgUtf8ToWide(className) : std::u16string();
    std::u16string name = windowName ? VgUtf8ToWide(windowName) : std::u16string();
    return CreateWindowCommon(exStyle, className ? cls.c_str() : nullptr, windowName ? name.c_str() : nullptr, style, x,
                              y, width, height, parent, menu, instance, param);
}

BOOL DestroyWindow(HWND h)
{
    auto w = FindWindow(h);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Only the owning thread may destroy a window.
    if (w->thread != GetCurrentThreadId()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return DestroyOwnWindow(h, w);
}

BOOL IsWindow(HWND h)
{
    return FindWindow(h) ? TRUE : FALSE;
}

BOOL IsWindowUnicode(HWND h)
{
    auto w = FindWindow(h);
    return w && w->cls->unicode ? TRUE : FALSE;
}

DWORD GetWindowThreadProcessId(HWND h, LPDWORD processId)
{
    // The process id is always reported as 1.
    if (processId)
        *processId = 1;
    auto w = FindWindow(h);
    return w ? w->thread : 0;
}

LONG_PTR SetWindowLongPtrW(HWND h, int index, LONG_PTR value)
{
    WindowTable& t = Table();
    std::lock_guard<std::mutex> g(t.lock);
    Window* w = TableWindow(t, h);
    if (!w)
        return 0;
    // Both stores return the previous value.
    if (index == GWLP_USERDATA)
        return std::exchange(w->userData, value);
    // A null procedure is refused, like any other index.
    if (index == GWLP_WNDPROC && value)
        return reinterpret_cast<LONG_PTR>(std::exchange(w->proc, reinterpret_cast<WNDPROC>(value)));
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
}

LONG_PTR GetWindowLongPtrW(HWND h, int index)
{
    WindowTable& t = Table();
    std::lock_guard<std::mutex> g(t.lock);
    const Window* w = TableWindow(t, h);
    if (!w)
        return 0;
    if (index == GWLP_USERDATA)
        return w->userData;
    if (index == GWLP_WNDPROC)
        return reinterpret_cast<LONG_PTR>(w->proc);
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
}

LRESULT DefWindowProcW(HWND h, UINT message, WPARAM, LPARAM)
{
    // TRUE lets creation proceed. WM_CLOSE destroys the window; every other message returns 0.
    if (message == WM_NCCREATE)
        return TRUE;
    if (message == WM_CLOSE)
        DestroyWindow(h);
    return 0;
}

LRESULT DefWindowProcA(HWND h, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(h, message, wParam, lParam);
}

LRESULT CallWindowProcW(WNDPROC proc, HWND h, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto w = FindWindow(h);
    // Calls are allowed only for an existing window owned by the calling thread.
    if (!proc || !w || w->thread != GetCurrentThreadId()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return 0;
    }
    return proc(h, message, wParam, lParam);
}

BOOL PostMessageW(HWND h, UINT message, WPARAM wParam, LPARAM lParam)
{
    // A null handle posts a thread message to the caller's own queue.
    if (!h)
        return PostToQueue(MyQueue(), nullptr, message, wParam, lParam);
    auto w = FindWindow(h);
    auto q = w ? FindQueue(w->thread) : nullptr;
    // Windows already being destroyed accept no new messages.
    if (!q || w->destroying) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return PostToQueue(*q, h, message, wParam, lParam);
}

BOOL PostMessageA(HWND h, UINT message, WPARAM wParam, LPARAM lParam)
{
    return PostMessageW(h, message, wParam, lParam);
}

// A thread has a queue only after it has used one of these calls, so a thread that never did
// cannot be posted to.
BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto q = FindQueue(threadId);
    if (!q) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return FALSE;
    }
    return PostToQueue(*q, nullptr, message, wParam, lParam);
}

void PostQuitMessage(int exitCode)
{
    Queue& q = MyQueue();
    std::lock_guard<std::mutex> g(q.lock);
    // A second call replaces the exit code; only one WM_QUIT is pending at a time.
    q.quit = true;
    q.quitCode = exitCode;
    q.UpdateInput();
}

BOOL PeekMessageW(LPMSG msg, HWND h, UINT minFilter, UINT maxFilter, UINT removeFlags)
{
    return Peek(msg, h, minFilter, maxFilter, removeFlags);
}
BOOL PeekMessageA(LPMSG msg, HWND h, UINT minFilter, UINT maxFilter, UINT removeFlags)
{
    return Peek(msg, h, minFilter, maxFilter, removeFlags);
}
BOOL GetMessageW(LPMSG msg, HWND h, UINT minFilter, UINT maxFilter)
{
    return Get(msg, h, minFilter, maxFilter);
}
BOOL GetMessageA(LPMSG msg, HWND h, UINT minFilter, UINT maxFilter)
{
    return Get(msg, h, minFilter, maxFilter);
}

BOOL TranslateMessage(const MSG*)
{
    // No key translation takes place; it always returns FALSE.
    return FALSE;
}

LRESULT DispatchMessageW(const MSG* msg)
{
    return Dispatch(msg);
}
LRESULT DispatchMessageA(const MSG* msg)
{
    return Dispatch(msg);
}

DWORD MsgWaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, DWORD milliseconds, DWORD, DWORD flags)
{
    // The queue event takes one wait slot, so callers get one fewer. Waiting for all handles is
    // refused.
    if (count >= MAXIMUM_WAIT_OBJECTS || (count && !handles) || (flags & MWMO_WAITALL)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    std::vector<HANDLE> all(handles, handles + count);
    all.push_back(MyQueue().input);
    // A result of WAIT_OBJECT_0 + count means input is waiting. The manual-reset event stays
    // signalled until the queue is empty. The wake mask is not examined.
    return WaitForMultipleObjects(count + 1, all.data(), FALSE, milliseconds);
}

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds, DWORD wakeMask)
{
    // A TRUE waitAll becomes MWMO_WAITALL and is therefore rejected.
    return MsgWaitForMultipleObjectsEx(count, handles, milliseconds, wakeMask, waitAll ? MWMO_WAITALL : 0);
}
