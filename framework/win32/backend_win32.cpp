// The Win32 backend: real dialogs from the executable's dialog templates, with their menus,
// icons and controls made by the system's dialog manager, a modal loop of our own over the
// thread's message queue, and posted commands that are real posted WM_COMMAND messages.
//
// A dialog is created hidden (the template's WS_VISIBLE is taken off a copy, as the desktop
// framework does) and subclassed: every message reaches the framework's CWnd through
// AfxCallWndProc, and what the framework does not handle goes to the dialog manager's own
// procedure (DefaultWindowProc). The modal loop, like any loop on the thread, dispatches every
// posted message, so the run's steps go on under the About box; a WM_COMMAND for a dialog that
// has ended is dropped (AfxDispatchPosted). Keys: the dialog manager handles Enter (IDOK, there
// being no default button), Esc (IDCANCEL), Tab and the menu keys; F1 without Shift, Ctrl or Alt
// becomes the help command ID_HELP here, before the dialog manager sees it.
//
// Posting and the loop. The system hands a thread its posted messages before its input and its
// painting, and a run posts its next step from each step: taken plainly, the steps would starve
// every click and key for as long as the run lasts. And each trip through the system's queue is a
// call into the window server (under Wine a round trip to another process), more than a whole
// step costs. So what the thread posts to its own windows waits in a queue of the backend's own,
// in the order it was posted, and our modal loops take it from there; between two of those
// messages the loop looks at the system's queue at least every kInputIntervalMs and handles what
// waits there (input, the system's own posted messages, painting) before the next step. A loop
// of the system's (a menu's, moving the window) cannot see our queue: while one runs, posts go
// to the system's queue, the queue's content is handed over when it starts, and a message filter
// holds back our posted messages while input waits, so that the menu takes its clicks and keys.
// Control texts change many times a second during a run: a control shows its latest text from
// the next frame on (kFrameIntervalMs), whichever loop runs, and at once when the loop waits.
//
// Texts cross as code-page-932 bytes and are converted to UTF-16 with code page 932 explicitly,
// whatever the system's own code page; only the Unicode (...W) calls take texts.
#include <windows.h>

#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "framework/afxwin.h"
#include "framework/backend.h"
#include "framework/win32/win32_window.h"

namespace afx_win32 {

namespace {

std::map<HWND, WindowState>& States() {
  static std::map<HWND, WindowState> states;
  return states;
}

// The icons that LoadAppIcon loaded, with their resource numbers.
std::map<HICON, UINT>& IconResources() {
  static std::map<HICON, UINT> icons;
  return icons;
}

// Controls show their texts at most this often while a run keeps them changing.
constexpr ULONGLONG kFrameIntervalMs = 40;
// The loop looks at the system's queue at least this often while posted messages keep it busy.
constexpr ULONGLONG kInputIntervalMs = 10;

// What the thread posted to its own windows and no loop has taken yet, oldest first.
std::deque<MSG>& Posted() {
  static std::deque<MSG> posted;
  return posted;
}

// Loops of the system's (menu tracking, moving or sizing) running on the thread now.
int g_systemLoops = 0;
// The message filter that is installed while one runs.
HHOOK g_filterHook = nullptr;
// Our posted messages that the filter took back from a system loop while input waited.
std::vector<MSG>& HeldBack() {
  static std::vector<MSG> held;
  return held;
}

ULONGLONG g_lastFlush = 0;  // when the controls were last brought up to date

LRESULT CALLBACK SubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Whether `msg` is one the program posted for its own use (a command to one of its dialogs, or a
// message of its own range), which a loop of the system's has no stake in.
bool IsProgramPosted(const MSG& msg) {
  return (msg.message == WM_COMMAND && StateOf(msg.hwnd) != nullptr) || msg.message >= WM_APP;
}

// Input (keys, mouse, the system's hardware messages) is waiting in the thread's queue.
bool InputWaiting() { return HIWORD(GetQueueStatus(QS_INPUT)) != 0; }

void ReleaseHeldBack() {
  std::vector<MSG> held;
  held.swap(HeldBack());
  for (const MSG& msg : held) PostMessageW(msg.hwnd, msg.message, msg.wParam, msg.lParam);
}

// Runs inside a loop of the system's for each message that loop is about to handle: one of our
// posted messages goes back while input waits (and after it any other of ours, to keep their
// order), and is posted again once the loop has taken something else or falls idle.
LRESULT CALLBACK MessageFilterProc(int code, WPARAM wParam, LPARAM lParam) {
  if (code >= 0 && code != MSGF_DIALOGBOX) {
    const MSG& msg = *reinterpret_cast<const MSG*>(lParam);
    if (IsProgramPosted(msg)) {
      if (!HeldBack().empty() || InputWaiting()) {
        HeldBack().push_back(msg);
        return TRUE;  // the loop drops it from its queue
      }
    } else if (!HeldBack().empty()) {
      ReleaseHeldBack();
    }
  }
  return CallNextHookEx(g_filterHook, code, wParam, lParam);
}

// A loop of the system's starts: it takes posted messages only from the system's queue.
void SystemLoopStarts() {
  if (g_systemLoops++ > 0) return;
  std::deque<MSG> posted;
  posted.swap(Posted());
  for (const MSG& msg : posted) PostMessageW(msg.hwnd, msg.message, msg.wParam, msg.lParam);
  g_filterHook = SetWindowsHookExW(WH_MSGFILTER, MessageFilterProc, nullptr, GetCurrentThreadId());
}

void SystemLoopEnds() {
  if (g_systemLoops == 0 || --g_systemLoops > 0) return;
  if (g_filterHook != nullptr) UnhookWindowsHookEx(g_filterHook);
  g_filterHook = nullptr;
  ReleaseHeldBack();
}

// Hands one message of our queue to its window.
void DispatchPosted(MSG& msg) {
  if (StateOf(msg.hwnd) != nullptr) {
    SubclassProc(msg.hwnd, msg.message, msg.wParam, msg.lParam);
  } else if (IsWindow(msg.hwnd)) {
    DispatchMessageW(&msg);
  }
}

void FlushAllIfDue() {
  if (GetTickCount64() - g_lastFlush < kFrameIntervalMs) return;
  for (auto& entry : States()) {
    if (entry.second.textsStale) FlushControls(entry.first);
  }
  g_lastFlush = GetTickCount64();
}

void FlushAll() {
  for (auto& entry : States()) {
    if (entry.second.textsStale) FlushControls(entry.first);
  }
  g_lastFlush = GetTickCount64();
}

LRESULT CALLBACK SubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  WindowState* state = StateOf(hwnd);
  if (state == nullptr) return DefWindowProcW(hwnd, message, wParam, lParam);
  switch (message) {
    case WM_ENTERMENULOOP:
    case WM_ENTERSIZEMOVE:
      SystemLoopStarts();
      return AfxCallWndProc(state->wnd, message, wParam, lParam);
    case WM_EXITMENULOOP:
    case WM_EXITSIZEMOVE:
      SystemLoopEnds();
      return AfxCallWndProc(state->wnd, message, wParam, lParam);
    case WM_ENTERIDLE:  // a menu waits for input: nothing is left to hold back
      ReleaseHeldBack();
      return AfxCallWndProc(state->wnd, message, wParam, lParam);
    case WM_COMMAND:
      // Posted or sent, a command for a dialog that has ended is dropped.
      AfxDispatchPosted(state->wnd, message, wParam, lParam);
      return 0;
    case WM_DESTROY:
    case WM_NCDESTROY:
      // The framework runs its own destruction handling before it destroys the window.
      return CallWindowProcW(state->dialogProc, hwnd, message, wParam, lParam);
    default:
      return AfxCallWndProc(state->wnd, message, wParam, lParam);
  }
}

// The dialog procedure handles nothing: WM_INITDIALOG leaves the focus to ShowDialogWindow, and
// every later message goes through the subclass first.
INT_PTR CALLBACK DialogProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

}  // namespace

WindowState* StateOf(HWND hwnd) {
  auto it = States().find(hwnd);
  return it != States().end() ? &it->second : nullptr;
}

bool TranslateHelpKey(HWND dialog, const MSG& msg) {
  if (msg.message != WM_KEYDOWN || msg.wParam != VK_F1) return false;
  if (GetKeyState(VK_SHIFT) < 0 || GetKeyState(VK_CONTROL) < 0 || GetKeyState(VK_MENU) < 0) {
    return false;
  }
  SendMessageW(dialog, WM_COMMAND, ID_HELP, 0);
  return true;
}

void HandleLoopMessage(HWND dialog, MSG& msg) {
  if (TranslateHelpKey(dialog, msg)) return;
  if (IsDialogMessageW(dialog, &msg)) return;
  TranslateMessage(&msg);
  DispatchMessageW(&msg);
}

void FlushControls(HWND dialog) {
  WindowState* state = StateOf(dialog);
  if (state == nullptr || !state->textsStale) return;
  state->textsStale = false;
  for (auto& [id, text] : state->texts) {
    if (!text.stale) continue;
    text.stale = false;
    SetWindowTextW(text.control, Widen(text.bytes).c_str());
  }
  // Painted now, whatever loop runs and however busy its queue is.
  RedrawWindow(dialog, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
}

void PostToLoop(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (g_systemLoops > 0) {
    PostMessageW(hwnd, message, wParam, lParam);
    return;
  }
  MSG msg{};
  msg.hwnd = hwnd;
  msg.message = message;
  msg.wParam = wParam;
  msg.lParam = lParam;
  Posted().push_back(msg);
}

UINT IconResourceOf(HICON icon) {
  const auto it = IconResources().find(icon);
  return it != IconResources().end() ? it->second : 0;
}

}  // namespace afx_win32

// ---------------------------------------------------------------------------------------------

namespace afx_backend {

using afx_win32::StateOf;
using afx_win32::WindowState;

void Init() {}

HWND CreateDialogWindow(CWnd* wnd, const AfxDialogTemplate& tmpl, HWND owner) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  const HRSRC found = FindResourceExW(instance, MAKEINTRESOURCEW(5) /* RT_DIALOG */,
                                      MAKEINTRESOURCEW(tmpl.id), tmpl.language);
  const HRSRC any = found != nullptr
                        ? found
                        : FindResourceW(instance, MAKEINTRESOURCEW(tmpl.id), MAKEINTRESOURCEW(5));
  if (any == nullptr) return nullptr;
  const HGLOBAL loaded = LoadResource(instance, any);
  const DWORD size = SizeofResource(instance, any);
  if (loaded == nullptr || size < sizeof(DLGTEMPLATE)) return nullptr;
  // A copy without WS_VISIBLE: the window is shown once it is initialized and placed.
  std::vector<unsigned char> copy(static_cast<const unsigned char*>(LockResource(loaded)),
                                  static_cast<const unsigned char*>(LockResource(loaded)) + size);
  const bool extended = size >= 16 && copy[0] == 1 && copy[1] == 0 && copy[2] == 0xFF &&
                        copy[3] == 0xFF;  // DLGTEMPLATEEX: version 1, signature 0xFFFF
  DWORD style;
  const size_t styleOffset = extended ? 12 : 0;
  memcpy(&style, copy.data() + styleOffset, sizeof style);
  style &= ~static_cast<DWORD>(WS_VISIBLE);
  memcpy(copy.data() + styleOffset, &style, sizeof style);

  const HWND hwnd = CreateDialogIndirectParamW(
      instance, reinterpret_cast<LPCDLGTEMPLATEW>(copy.data()), owner, afx_win32::DialogProc, 0);
  if (hwnd == nullptr) return nullptr;
  WindowState& state = afx_win32::States()[hwnd];
  state.wnd = wnd;
  state.owner = owner;
  state.dialogProc = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(hwnd, GWLP_WNDPROC));
  SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(afx_win32::SubclassProc));
  return hwnd;
}

void ShowDialogWindow(HWND hwnd, bool focusFirst) {
  WindowState* state = StateOf(hwnd);
  RECT window;
  GetWindowRect(hwnd, &window);
  const LONG width = window.right - window.left;
  const LONG height = window.bottom - window.top;
  RECT area;
  if (state != nullptr && state->owner != nullptr) {
    GetWindowRect(state->owner, &area);
  } else {
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  }
  // A template placed at (0, 0) asks to be centred: over its owner, or on the work area.
  POINT origin{0, 0};
  ClientToScreen(hwnd, &origin);
  const AfxDialogTemplate* tmpl =
      state != nullptr ? AfxFindDialogTemplate(static_cast<CDialog*>(state->wnd)->GetTemplateId())
                       : nullptr;
  if (tmpl == nullptr || (tmpl->x == 0 && tmpl->y == 0)) {
    SetWindowPos(hwnd, nullptr, area.left + (area.right - area.left - width) / 2,
                 area.top + (area.bottom - area.top - height) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  // The owner takes no input while its modal dialog runs.
  if (state != nullptr && state->owner != nullptr && IsWindowEnabled(state->owner)) {
    EnableWindow(state->owner, FALSE);
    state->ownerDisabled = true;
  }
  ShowWindow(hwnd, SW_SHOWNORMAL);
  SetForegroundWindow(hwnd);
  if (focusFirst) {
    const HWND first = GetNextDlgTabItem(hwnd, nullptr, FALSE);
    if (first != nullptr) SetFocus(first);
  }
  if (afx_win32::g_dialogShownHook) afx_win32::g_dialogShownHook(state->wnd);
}

void RunModalLoop(HWND hwnd) {
  MSG msg;
  ULONGLONG lastLook = 0;
  auto ended = [hwnd] {
    const WindowState* state = StateOf(hwnd);
    return state == nullptr || state->endRequested;
  };
  while (!ended()) {
    std::deque<MSG>& posted = afx_win32::Posted();
    if (!posted.empty() && GetTickCount64() - lastLook < afx_win32::kInputIntervalMs) {
      msg = posted.front();
      posted.pop_front();
      afx_win32::DispatchPosted(msg);
      afx_win32::FlushAllIfDue();
      continue;
    }
    if (!posted.empty()) {
      // Between two of our messages: what waits in the system's queue (sent and posted messages,
      // input, then painting) goes first, a bounded number of them.
      lastLook = GetTickCount64();
      bool quit = false;
      for (int i = 0; i < 64 && !ended(); ++i) {
        if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) break;
        if (msg.message == WM_QUIT) {
          quit = true;
          break;
        }
        afx_win32::HandleLoopMessage(hwnd, msg);
      }
      if (quit) {  // give it back to whoever runs the loop outside
        PostQuitMessage(static_cast<int>(msg.wParam));
        break;
      }
      continue;
    }
    // Nothing of ours waits: the controls show their latest texts, and the loop waits.
    afx_win32::FlushAll();
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) {  // WM_QUIT: give it back to whoever runs the loop outside
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    if (got < 0) break;
    afx_win32::HandleLoopMessage(hwnd, msg);
    lastLook = GetTickCount64();
  }
}

void EndModalLoop(HWND hwnd) {
  WindowState* state = StateOf(hwnd);
  if (state == nullptr) return;
  state->endRequested = true;
  PostMessageW(hwnd, WM_NULL, 0, 0);  // wakes a loop that waits
}

void HideWindow(HWND hwnd) {
  WindowState* state = StateOf(hwnd);
  // The owner takes input again before the dialog goes, so that it gets the activation back.
  if (state != nullptr && state->ownerDisabled) {
    EnableWindow(state->owner, TRUE);
    state->ownerDisabled = false;
  }
  SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
               SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOZORDER);
}

void DestroyWindow(HWND hwnd) {
  ::DestroyWindow(hwnd);
  afx_win32::States().erase(hwnd);
  // What is still queued for it is dropped (the system may give its handle to a later window).
  std::erase_if(afx_win32::Posted(), [hwnd](const MSG& msg) { return msg.hwnd == hwnd; });
  std::erase_if(afx_win32::HeldBack(), [hwnd](const MSG& msg) { return msg.hwnd == hwnd; });
}

void PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  afx_win32::PostToLoop(hwnd, message, wParam, lParam);
}

LRESULT DefaultWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  WindowState* state = StateOf(hwnd);
  if (state == nullptr) return DefWindowProcW(hwnd, message, wParam, lParam);
  return CallWindowProcW(state->dialogProc, hwnd, message, wParam, lParam);
}

HICON LoadAppIcon(UINT id) {
  const HICON icon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id));
  if (icon != nullptr) afx_win32::IconResources()[icon] = id;
  return icon;
}

HICON SetIcon(HWND hwnd, HICON icon, bool big) {
  return reinterpret_cast<HICON>(DefaultWindowProc(hwnd, WM_SETICON, big ? ICON_BIG : ICON_SMALL,
                                                   reinterpret_cast<LPARAM>(icon)));
}

bool IsIconic(HWND hwnd) {
  WindowState* state = StateOf(hwnd);
  if (state != nullptr && state->testIconic) return true;
  return ::IsIconic(hwnd) != FALSE;
}

RECT GetClientRect(HWND hwnd) {
  WindowState* state = StateOf(hwnd);
  if (state != nullptr && state->testClientSize.cx > 0) {
    return RECT{0, 0, state->testClientSize.cx, state->testClientSize.cy};
  }
  RECT rect{0, 0, 0, 0};
  ::GetClientRect(hwnd, &rect);
  return rect;
}

int GetSystemMetrics(int index) { return ::GetSystemMetrics(index); }

bool SetControlText(HWND hwnd, int id, std::string_view bytes) {
  WindowState* state = StateOf(hwnd);
  if (state == nullptr) {
    const HWND control = GetDlgItem(hwnd, id);
    if (control == nullptr) return false;
    SetWindowTextW(control, afx_win32::Widen(bytes).c_str());
    return true;
  }
  auto it = state->texts.find(id);
  if (it == state->texts.end()) {
    // First write: the control's window, and the text it shows now.
    const HWND control = GetDlgItem(hwnd, id);
    if (control == nullptr) return false;
    std::string shown;
    (void)GetControlText(hwnd, id, &shown);
    it =
        state->texts.emplace(id, afx_win32::ControlText{control, std::move(shown), false, 0}).first;
  }
  // An unchanged text is not written again.
  if (it->second.bytes == bytes) return true;
  it->second.bytes.assign(bytes);
  it->second.stale = true;
  ++it->second.writes;
  state->textsStale = true;
  afx_win32::FlushAllIfDue();
  return true;
}

bool GetControlText(HWND hwnd, int id, std::string* bytes) {
  afx_win32::FlushControls(hwnd);  // what was written is what is read
  const HWND control = GetDlgItem(hwnd, id);
  if (control == nullptr) return false;
  const int length = GetWindowTextLengthW(control);
  std::wstring wide(static_cast<size_t>(length) + 1, L'\0');
  const int got = GetWindowTextW(control, wide.data(), length + 1);
  wide.resize(static_cast<size_t>(got > 0 ? got : 0));
  *bytes = afx_win32::Narrow(wide);
  return true;
}

HDC BeginPaint(HWND hwnd) {
  WindowState* state = StateOf(hwnd);
  if (state == nullptr) return nullptr;
  state->paintDc = ::BeginPaint(hwnd, &state->paint);
  return state->paintDc;
}

void EndPaint(HWND hwnd, HDC) {
  WindowState* state = StateOf(hwnd);
  if (state == nullptr || state->paintDc == nullptr) return;
  ::EndPaint(hwnd, &state->paint);
  state->paintDc = nullptr;
}

void EraseIconBackground(HWND hwnd, HDC hdc) {
  DefaultWindowProc(hwnd, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0);
}

bool DrawIcon(HDC hdc, int x, int y, HICON icon) {
  for (auto& [hwnd, state] : afx_win32::States()) {
    if (state.paintDc == hdc) {
      ++state.iconDraws;
      state.lastIconX = x;
      state.lastIconY = y;
      state.lastIcon = icon;
    }
  }
  return ::DrawIcon(hdc, x, y, icon) != FALSE;
}

}  // namespace afx_backend
