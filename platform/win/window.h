// Windows of the platform layer: one process-wide table of window handles. A window is
// either a hidden message window (a class name, a title and a window procedure) or a
// top-level Qt widget of a library registered under its class name (qt_window.h), so
// that FindWindow finds it and messages reach it. A window belongs to the thread that
// created it; its procedure runs only on that thread. Every call here may be made from
// any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/base/types.h"

struct HINSTANCE__;
using HINSTANCE = HINSTANCE__*;
using UINT_PTR = std::uintptr_t;
using LONG_PTR = std::intptr_t;
using WPARAM = UINT_PTR;
using LPARAM = LONG_PTR;
using LRESULT = LONG_PTR;
using ATOM = WORD;

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using WNDENUMPROC = BOOL (*)(HWND, LPARAM);

// Window messages the system uses.
constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_COPYDATA = 0x004A;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_USER = 0x0400;
constexpr UINT WM_APP = 0x8000;

// Window styles (only visibility and disabling mean anything here).
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_DISABLED = 0x08000000;

// ShowWindow commands.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOW = 5;

// Window-related errors (GetLastError).
constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = 1400;
constexpr DWORD ERROR_CANNOT_FIND_WND_CLASS = 1407;
constexpr DWORD ERROR_CLASS_ALREADY_EXISTS = 1410;
constexpr DWORD ERROR_CLASS_DOES_NOT_EXIST = 1411;
constexpr DWORD ERROR_CLASS_HAS_WINDOWS = 1412;
constexpr DWORD ERROR_INVALID_THREAD_ID = 1444;

// A window class: what RegisterClassW needs of it here.
struct WNDCLASSW {
  UINT style = 0;
  WNDPROC lpfnWndProc = nullptr;
  HINSTANCE hInstance = nullptr;
  LPCWSTR lpszClassName = nullptr;
};

// Window classes are kept per module instance, as the platform does; class names
// compare without regard to case.
ATOM RegisterClassW(const WNDCLASSW* wndClass);
BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance);
BOOL GetClassInfoW(HINSTANCE instance, LPCWSTR className, WNDCLASSW* wndClass);

// Creates a window of a registered class on the calling thread. Position, size, menu
// and creation parameter are accepted and ignored: these windows are never drawn.
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x,
                     int y, int width, int height, HWND parent, void* menu, HINSTANCE instance,
                     void* param);
// Sends WM_DESTROY and removes the window. Only its own thread may destroy it.
BOOL DestroyWindow(HWND hWnd);
LRESULT DefWindowProcW(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Top-level windows (or children of parent) by class name and title; either may be
// null for "any". Newest window first, as the platform's z-order puts it on top.
HWND FindWindowW(LPCWSTR className, LPCWSTR windowName);
HWND FindWindowExW(HWND parent, HWND childAfter, LPCWSTR className, LPCWSTR windowName);
BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam);
BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam);

BOOL IsWindow(HWND hWnd);
BOOL IsWindowVisible(HWND hWnd);
BOOL IsWindowEnabled(HWND hWnd);
// Returns whether the window was disabled before.
BOOL EnableWindow(HWND hWnd, BOOL enable);
// Returns whether the window was visible before.
BOOL ShowWindow(HWND hWnd, int command);
HWND GetParent(HWND hWnd);
// The id of the window's thread; *processId receives its process id.
DWORD GetWindowThreadProcessId(HWND hWnd, DWORD* processId);
int GetClassNameW(HWND hWnd, LPWSTR buffer, int maxCount);
int GetWindowTextW(HWND hWnd, LPWSTR buffer, int maxCount);
BOOL SetWindowTextW(HWND hWnd, LPCWSTR text);
// The registered Qt window that is active in this process, else none.
HWND GetActiveWindow();

namespace qdx {

// A window procedure as a C++ callable; runs on the window's thread.
using WindowProcedure = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>;

// Creates a hidden message window on the calling thread; an empty procedure answers
// every message with DefWindowProcW.
HWND createMessageWindow(std::u16string_view className, std::u16string_view title,
                         WindowProcedure procedure, HWND parent = nullptr);

// Owns a hidden message window and destroys it with itself (on the creating thread).
class MessageWindow {
 public:
  MessageWindow(std::u16string_view className, std::u16string_view title,
                WindowProcedure procedure);
  ~MessageWindow();
  MessageWindow(const MessageWindow&) = delete;
  MessageWindow& operator=(const MessageWindow&) = delete;
  HWND handle() const { return m_handle; }

 private:
  HWND m_handle;
};

std::u16string windowClassName(HWND hWnd);
std::u16string windowText(HWND hWnd);

}  // namespace qdx
