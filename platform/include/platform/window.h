// Windows without a screen: window classes, message-only windows and one
// message queue per thread.
//
// A thread gets its queue with its first message or window call. A window
// belongs to the thread that created it: only that thread dispatches its
// messages and only that thread can destroy it; when the thread ends, its
// windows are destroyed with it (WM_DESTROY, then WM_NCDESTROY) and its queue
// goes. Posted messages are kept in order; WM_QUIT (PostQuitMessage) comes
// once the posted messages before it are gone. There is no input, painting or
// sent message: the "A" and "W" calls differ only in what IsWindowUnicode
// reports for windows of their classes.
#pragma once

#include "platform/dshow_types.h"
#include "platform/sync.h"

typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;
typedef WORD ATOM;
typedef struct HMENU__* HMENU;
typedef struct HICON__* HICON;
typedef HICON HCURSOR;
typedef struct HBRUSH__* HBRUSH;
typedef LRESULT (*WNDPROC)(HWND, UINT, WPARAM, LPARAM);

struct tagMSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};
typedef tagMSG* LPMSG;

struct WNDCLASSEXW {
    UINT cbSize;
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCWSTR lpszMenuName;
    LPCWSTR lpszClassName;
    HICON hIconSm;
};
struct WNDCLASSEXA {
    UINT cbSize;
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
    HICON hIconSm;
};

// What WM_NCCREATE and WM_CREATE carry in lParam.
struct CREATESTRUCTW {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCWSTR lpszName;
    LPCWSTR lpszClass;
    DWORD dwExStyle;
};

#define HWND_MESSAGE (reinterpret_cast<HWND>(static_cast<intptr_t>(-3)))

#define WM_NULL 0x0000u
#define WM_CREATE 0x0001u
#define WM_DESTROY 0x0002u
#define WM_CLOSE 0x0010u
#define WM_QUIT 0x0012u
#define WM_NCCREATE 0x0081u
#define WM_NCDESTROY 0x0082u
#define WM_USER 0x0400u

#define WS_CHILD 0x40000000u
#define WS_VISIBLE 0x10000000u
#define WS_CLIPSIBLINGS 0x04000000u
#define WS_CLIPCHILDREN 0x02000000u

#define GWLP_WNDPROC (-4)
#define GWLP_USERDATA (-21)

#define PM_NOREMOVE 0x0000u
#define PM_REMOVE 0x0001u

#define QS_KEY 0x0001u
#define QS_MOUSEMOVE 0x0002u
#define QS_MOUSEBUTTON 0x0004u
#define QS_POSTMESSAGE 0x0008u
#define QS_TIMER 0x0010u
#define QS_PAINT 0x0020u
#define QS_SENDMESSAGE 0x0040u
#define QS_HOTKEY 0x0080u
#define QS_ALLPOSTMESSAGE 0x0100u
#define QS_RAWINPUT 0x0400u
#define QS_ALLINPUT 0x04FFu
#define MWMO_WAITALL 0x0001u
#define MWMO_ALERTABLE 0x0002u
#define MWMO_INPUTAVAILABLE 0x0004u

#define ERROR_INVALID_WINDOW_HANDLE 1400L
#define ERROR_CLASS_ALREADY_EXISTS 1410L
#define ERROR_CLASS_DOES_NOT_EXIST 1411L
#define ERROR_CLASS_HAS_WINDOWS 1412L
#define ERROR_INVALID_THREAD_ID 1444L

// A class name per process (case-sensitive here); 0 with
// ERROR_CLASS_ALREADY_EXISTS for a name taken, ERROR_INVALID_PARAMETER for
// a missing procedure or name.
ATOM RegisterClassExW(const WNDCLASSEXW* wc);
ATOM RegisterClassExA(const WNDCLASSEXA* wc);
// FALSE with ERROR_CLASS_HAS_WINDOWS while a window of the class lives.
BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance);
BOOL UnregisterClassA(LPCSTR className, HINSTANCE instance);

// Only message-only windows exist: `parent` must be HWND_MESSAGE (null is
// taken as HWND_MESSAGE). The window procedure sees WM_NCCREATE and WM_CREATE
// before the call returns; FALSE from the first or -1 from the second
// destroys the window and gives null. Handles are small numbers that fit in
// 32 bits.
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
// On the window's own thread only (FALSE with ERROR_ACCESS_DENIED elsewhere):
// WM_DESTROY, WM_NCDESTROY, and the window's queued messages are dropped.
BOOL DestroyWindow(HWND window);
BOOL IsWindow(HWND window);
BOOL IsWindowUnicode(HWND window);
// The owning thread's id (0 for no window).
DWORD GetWindowThreadProcessId(HWND window, LPDWORD processId);
// GWLP_USERDATA and GWLP_WNDPROC; the previous value (0 with
// ERROR_INVALID_WINDOW_HANDLE for no window).
LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value);
LONG_PTR GetWindowLongPtrW(HWND window, int index);
#define SetWindowLongPtrA SetWindowLongPtrW
#define GetWindowLongPtrA GetWindowLongPtrW
// WM_CLOSE destroys the window; everything else gives 0.
LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Calls the window procedure at once; on the window's own thread only (0 with
// ERROR_ACCESS_DENIED elsewhere).
LRESULT CallWindowProcW(WNDPROC proc, HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Queues a message for the window's thread (a null window: the calling
// thread's own queue). FALSE with ERROR_INVALID_WINDOW_HANDLE for no window.
BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// FALSE with ERROR_INVALID_THREAD_ID when the thread has no queue.
BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);
#define PostThreadMessageA PostThreadMessageW
// Marks the calling thread's queue: WM_QUIT with `exitCode` as wParam comes
// after the messages already posted.
void PostQuitMessage(int exitCode);

// The first message of the calling thread's queue for `window` (null: any;
// (HWND)-1: thread messages only) within [minFilter, maxFilter] (0, 0: all).
// PeekMessage returns FALSE at once when there is none; GetMessage waits for
// one and returns 0 for WM_QUIT (which it removes), -1 for a window that is
// not one, else a positive value.
BOOL PeekMessageW(LPMSG msg, HWND window, UINT minFilter, UINT maxFilter, UINT removeFlags);
BOOL PeekMessageA(LPMSG msg, HWND window, UINT minFilter, UINT maxFilter, UINT removeFlags);
BOOL GetMessageW(LPMSG msg, HWND window, UINT minFilter, UINT maxFilter);
BOOL GetMessageA(LPMSG msg, HWND window, UINT minFilter, UINT maxFilter);
// There is no keyboard: nothing to translate (FALSE).
BOOL TranslateMessage(const MSG* msg);
// Calls the procedure of the message's window when the calling thread owns
// it; 0 otherwise (and for thread messages).
LRESULT DispatchMessageW(const MSG* msg);
LRESULT DispatchMessageA(const MSG* msg);

// Waits for the handles or for input in the calling thread's queue:
// WAIT_OBJECT_0 + i for a signalled handle (as WaitForMultipleObjects with
// waitAll FALSE), WAIT_OBJECT_0 + count when a message is waiting,
// WAIT_TIMEOUT, WAIT_FAILED. Any posted message counts as input whatever the
// wake mask says, and input already in the queue wakes the wait at once (as
// with MWMO_INPUTAVAILABLE); MWMO_WAITALL is not supported
// (ERROR_INVALID_PARAMETER).
DWORD MsgWaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, DWORD milliseconds, DWORD wakeMask, DWORD flags);
DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds, DWORD wakeMask);
