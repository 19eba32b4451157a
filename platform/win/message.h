// Window messages: posting, sending across threads, timers, registered messages and
// the message loop. Each thread that owns windows or receives messages has its own
// queue, created on its first call here. A thread serves its queue when it calls
// GetMessageW, PeekMessageW, qdx::processMessages or waits in MsgWaitForMultipleObjects,
// and, when it runs a Qt event loop (modal dialogs included), whenever Qt dispatches.
// Any thread.
#pragma once

#include <cstdint>

#include "platform/win/sync.h"
#include "platform/win/window.h"

struct POINT {
  LONG x = 0;
  LONG y = 0;
};

struct MSG {
  HWND hwnd = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  DWORD time = 0;
  POINT pt;
};

// WM_COPYDATA's lParam. Across threads the data is copied for the receiver, which may
// read it only while it handles the message.
struct COPYDATASTRUCT {
  UINT_PTR dwData = 0;
  DWORD cbData = 0;
  void* lpData = nullptr;
};

using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);

// PeekMessageW options.
constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;

// SendMessageTimeoutW options.
constexpr UINT SMTO_NORMAL = 0x0000;
constexpr UINT SMTO_BLOCK = 0x0001;
constexpr UINT SMTO_ABORTIFHUNG = 0x0002;

// Wake masks of MsgWaitForMultipleObjects.
constexpr DWORD QS_POSTMESSAGE = 0x0008;
constexpr DWORD QS_TIMER = 0x0010;
constexpr DWORD QS_SENDMESSAGE = 0x0040;
constexpr DWORD QS_ALLPOSTMESSAGE = 0x0100;
constexpr DWORD QS_ALLEVENTS = 0x04BF;
constexpr DWORD QS_ALLINPUT = 0x04FF;

// Posts to the window's thread; a null window posts a thread message to the caller.
BOOL PostMessageW(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Fails with ERROR_INVALID_THREAD_ID when the thread has no message queue yet.
BOOL PostThreadMessageW(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);

// On the window's own thread a direct call of its procedure; from another thread the
// message is queued for the owner and the sender blocks until the owner has handled it,
// serving messages sent to its own windows meanwhile. 0 when the window is gone.
LRESULT SendMessageW(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
// As SendMessageW, but gives up after timeoutMs: returns 0 with GetLastError
// ERROR_TIMEOUT (a message not yet begun is then dropped), or 0 with
// ERROR_INVALID_WINDOW_HANDLE when the window or its thread went before the message was
// served. Non-zero on success, with the procedure's result in *result. SMTO_BLOCK: serve
// nothing while waiting.
LRESULT SendMessageTimeoutW(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags,
                            UINT timeoutMs, UINT_PTR* result);

// Names to message ids from 0xC000 up, the same id for the same name (case ignored)
// everywhere in the process; 0 for an empty name.
UINT RegisterWindowMessageW(LPCWSTR name);

// Blocks until a message for hWnd (null: any, including thread messages) in the range
// [filterMin, filterMax] (0, 0: all) arrives; FALSE when it is WM_QUIT.
BOOL GetMessageW(MSG* msg, HWND hWnd, UINT filterMin, UINT filterMax);
BOOL PeekMessageW(MSG* msg, HWND hWnd, UINT filterMin, UINT filterMax, UINT removeMsg);
BOOL TranslateMessage(const MSG* msg);
// Calls the procedure of the message's window (which must be the caller's), or the
// timer procedure of a WM_TIMER that carries one.
LRESULT DispatchMessageW(const MSG* msg);

// A timer of the caller's window (or, with a null window, of the thread: the id of one
// of its timers resets that timer, any other id is replaced by a new one, which is
// returned). WM_TIMER arrives when the thread serves its queue.
UINT_PTR SetTimer(HWND hWnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc);
BOOL KillTimer(HWND hWnd, UINT_PTR id);

// Waits until one of the events is set (WAIT_OBJECT_0 + its index), the caller's queue
// holds input of the wake mask (WAIT_OBJECT_0 + count), or the time runs out
// (WAIT_TIMEOUT). Nothing is dispatched; callers peek or process afterwards.
DWORD MsgWaitForMultipleObjects(DWORD count, qdx::WaitableEvent* const* events, BOOL waitAll,
                                DWORD milliseconds, DWORD wakeMask);

namespace qdx {

// Dispatches every pending sent and posted window message and due timer of the calling
// thread, then lets Qt process its events when Qt runs on this thread. Thread messages
// (no window) are left for GetMessageW and PeekMessageW.
void processMessages();

// Whether the calling thread has a message queue (it has made or been sent to windows,
// or called a message function); a wait on such a thread should serve sent messages.
bool hasMessageQueue();

}  // namespace qdx
