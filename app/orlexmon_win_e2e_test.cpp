// The program orlexmon.exe as a process under Wine, over a stand-in orvanLib.dll that exports the
// ten operations by number only, the optional failure operation by name, and records every call
// (recording_host_dll.cpp): the exact host calls of a complete run, of a run whose folder cannot
// be opened and of an empty keyword list, and the exit status of each, the same as on Linux; and
// the status and line of a run whose host reports a failure. The failure operation is asked once,
// after HostDetach. And the window during a long run, with input that comes as the operator's
// does (SendInput, through the system's queue): Esc, Alt+F4 and the close box end it mid-way,
// the About box opens and closes while the run goes on, and the window repaints while the system
// menu is open.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "testing/test_util.h"

namespace {

namespace fs = std::filesystem;
using test_util::Sjis;

// orlexmon.exe and the recording DLL, found from this test program's directory.
const fs::path kTestDirectory = test_util::ExecutablePath().parent_path();
const fs::path kProgram = kTestDirectory / ORLEXMON_PROGRAM_FROM_TEST;
const fs::path kRecordingHost = kTestDirectory / RECORDING_HOST_FROM_TEST;

class ProgramOverRecordingHost : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy_file(kProgram, m_dir.path() / "orlexmon.exe");
    fs::copy_file(kRecordingHost, m_dir.path() / "orvanLib.dll");
    // あい is folded to half-width katakana and abc to ABC, so アイ and ＡＢＣ match as well.
    WriteFile("orvan.key", Sjis("契約\t10\nあい\t2\nabc\t5\n"));
  }

  void WriteFile(const char* name, const std::string& bytes) {
    std::ofstream(m_dir.path() / name, std::ios::binary) << bytes;
  }

  // Runs the program over the users of `script` (lines of recording_host_dll.cpp's script, UTF-8
  // here); returns its exit status and keeps the calls it made, in order.
  int Run(const std::vector<std::string>& script) {
    std::string bytes;
    for (const std::string& line : script) bytes += Sjis(line) + "\n";
    WriteFile("script.txt", bytes);
    const fs::path record = m_dir.path() / "record.txt";
    fs::remove(record);
    const int status =
        test_util::RunProgram(m_dir.path() / "orlexmon.exe", L"", m_dir.path(),
                              {L"ORLEXMON_SCRIPT=" + (m_dir.path() / "script.txt").wstring(),
                               L"ORLEXMON_RECORD=" + record.wstring()},
                              &output);
    calls.clear();
    std::ifstream in(record, std::ios::binary);
    for (std::string line; std::getline(in, line);) calls.push_back(line);
    return status;
  }

  // The calls as the record writes them, from UTF-8.
  static std::vector<std::string> Calls(const std::vector<std::string>& utf8) {
    std::vector<std::string> out;
    for (const std::string& call : utf8) out.push_back(Sjis(call));
    return out;
  }

  test_util::TempDir m_dir{"win_e2e"};  // the program's directory
  std::vector<std::string> calls;       // the last run's host calls
  std::string output;                   // its standard output and error
};

TEST_F(ProgramOverRecordingHost, CompleteRunCallsTheHostInOrderAndEndsWithStatusZero) {
  const int status = Run({
      "user\t山田\t\t1",
      "message\t件名\ta@example.jp\t契約します\t-1\t0",  // 1 hit, 10 points
      "message\told\tb@example.jp\t契約\t0\t7",          // scored before: nothing stored
      "message\t\t\tnothing\t-1\t0",                     // new, no hit: 0, 0 stored
      "user\t社内掲示板\t掲示板\t1",                     // a board: no folder name
      "message\tお知らせ\tall\tアイ ＡＢＣ\t-1\t0",      // 2 hits, 7 points
      "user\t空\t掲示板です\t1",                         // not exactly 掲示板: the sent folder
  });
  EXPECT_EQ(status, 0) << output;
  EXPECT_EQ(calls, Calls({
                       "Attach(0,orLexmon)",
                       "OpenUserList(0,0,*)",
                       "NextUser(1)",
                       "OpenFolder(山田,<sent>,0,)",
                       "NextMessage(0)",
                       "StoreScore(1,10)",
                       "FinishMessage",
                       "NextMessage(0)",
                       "FinishMessage",
                       "NextMessage(0)",
                       "StoreScore(0,0)",
                       "FinishMessage",
                       "NextMessage(0)",
                       "CloseFolder",
                       "NextUser(1)",
                       "OpenFolder(社内掲示板,null,0,<board>)",
                       "NextMessage(0)",
                       "StoreScore(2,7)",
                       "FinishMessage",
                       "NextMessage(0)",
                       "CloseFolder",
                       "NextUser(1)",
                       "OpenFolder(空,<sent>,0,掲示板です)",
                       "NextMessage(0)",
                       "CloseFolder",
                       "NextUser(1)",
                       "CloseUserList",
                       "Detach",
                       "LastFailure",
                   }));
  EXPECT_EQ(output, "");
}

TEST_F(ProgramOverRecordingHost, FolderThatCannotBeOpenedEndsTheWalkWithStatusOne) {
  const int status = Run({
      "user\ta\t\t1",
      "message\tt\td\tabc\t-1\t0",
      "user\tb\t\t0",  // its folder does not open
      "user\tc\t\t1",
      "message\tt\td\tabc\t-1\t0",
  });
  EXPECT_EQ(status, 1) << output;
  EXPECT_EQ(calls, Calls({
                       "Attach(0,orLexmon)",
                       "OpenUserList(0,0,*)",
                       "NextUser(1)",
                       "OpenFolder(a,<sent>,0,)",
                       "NextMessage(0)",
                       "StoreScore(1,5)",
                       "FinishMessage",
                       "NextMessage(0)",
                       "CloseFolder",
                       "NextUser(1)",
                       "OpenFolder(b,<sent>,0,)",
                       "CloseUserList",
                       "Detach",
                       "LastFailure",
                   }));
  EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
}

TEST_F(ProgramOverRecordingHost, EmptyKeywordListTouchesNoUserAndEndsWithStatusOne) {
  for (const char* keywords : {"", "\t\r\n\n"}) {
    WriteFile("orvan.key", keywords);
    EXPECT_EQ(Run({"user\ta\t\t1", "message\tt\td\tabc\t-1\t0"}), 1) << output;
    EXPECT_EQ(calls, Calls({"Attach(0,orLexmon)", "OpenUserList(0,0,*)", "CloseUserList", "Detach",
                            "LastFailure"}));
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
  }
}

TEST_F(ProgramOverRecordingHost, FailureTheHostReportsGivesStatusFourAndItsLine) {
  const int status =
      Run({"user\ta\t\t1", "message\tt\td\tabc\t-1\t0", "failure\tscore not written"});
  EXPECT_EQ(status, 4);
  EXPECT_EQ(output, "orlexmon: host failure: score not written\n");
  EXPECT_EQ(calls.back(), "LastFailure");
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "StoreScore(1,5)"), 1);  // the run went on
}

// A folder whose name code page 932 cannot spell (测试): the program, orvanLib.dll and orvan.key
// are found by their wide names.
TEST_F(ProgramOverRecordingHost, FolderThatCodePage932CannotSpellFindsTheListAndTheHost) {
  const fs::path folder = m_dir.path() / L"\u6D4B\u8BD5";
  fs::create_directory(folder);
  for (const char* name : {"orlexmon.exe", "orvanLib.dll", "orvan.key"}) {
    fs::copy_file(m_dir.path() / name, folder / name);
  }
  WriteFile("script.txt", Sjis("user\t山田\t\t1\nmessage\t件名\ta\t契約\t-1\t0\n"));
  const fs::path record = m_dir.path() / "record.txt";
  const int status =
      test_util::RunProgram(folder / "orlexmon.exe", L"", folder,
                            {L"ORLEXMON_SCRIPT=" + (m_dir.path() / "script.txt").wstring(),
                             L"ORLEXMON_RECORD=" + record.wstring()},
                            &output);
  EXPECT_EQ(status, 0) << output;
  std::ifstream in(record, std::ios::binary);
  const std::string recorded{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_NE(recorded.find("StoreScore(1,10)"), std::string::npos) << recorded;
}

// ---------------------------------------------------------------------------------------------
// The window during a long run, as the operator meets it.

constexpr int kLongRun = 150000;                       // messages of the long run's one user
constexpr DWORD kHang = 60000;                         // what counts as a hang, in milliseconds
const wchar_t kMainCaption[] = L"キーワードチェック";  // the main window's title
const wchar_t kAboutCaption[] = L"ﾊﾞｰｼﾞｮﾝ情報 orLexmon";

// Waits until `done` holds, looking every 20 ms; false after kHang.
template <typename Done>
bool WaitFor(Done done) {
  for (DWORD waited = 0; waited < kHang; waited += 20) {
    if (done()) return true;
    Sleep(20);
  }
  return done();
}

void Keys(std::initializer_list<std::pair<WORD, bool>> strokes) {  // (key, down)
  std::vector<INPUT> inputs;
  for (const auto& [vk, down] : strokes) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.wScan = static_cast<WORD>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
    in.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
    inputs.push_back(in);
  }
  SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}
void Press(WORD vk) { Keys({{vk, true}, {vk, false}}); }
void AltPress(WORD vk) { Keys({{VK_MENU, true}, {vk, true}, {vk, false}, {VK_MENU, false}}); }

// A left click at screen point (x, y).
void Click(int x, int y) {
  const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
  INPUT in[3] = {};
  for (INPUT& i : in) i.type = INPUT_MOUSE;
  in[0].mi.dx = x * 65535 / (width - 1);
  in[0].mi.dy = y * 65535 / (height - 1);
  in[0].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  in[1].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  in[2].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  SendInput(3, in, sizeof(INPUT));
}

// The screen point of `hwnd`'s close box, found as the system finds it (WM_NCHITTEST).
bool CloseBoxPoint(HWND hwnd, POINT* point) {
  RECT window;
  GetWindowRect(hwnd, &window);
  for (int y = window.top; y < window.top + 40; ++y) {
    for (int x = window.right - 1; x > window.right - 80; --x) {
      DWORD_PTR hit = 0;
      if (SendMessageTimeoutW(hwnd, WM_NCHITTEST, 0, MAKELPARAM(x, y), SMTO_NORMAL, 5000, &hit) &&
          hit == HTCLOSE) {
        *point = POINT{x - 2, y + 2};
        return true;
      }
    }
  }
  return false;
}

// The pixels of `hwnd`'s client area as the screen shows them.
std::vector<uint32_t> ScreenPixels(HWND hwnd) {
  RECT client;
  GetClientRect(hwnd, &client);
  POINT origin{0, 0};
  ClientToScreen(hwnd, &origin);
  const int width = client.right, height = client.bottom;
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  const HDC screen = GetDC(nullptr);
  const HDC memory = CreateCompatibleDC(screen);
  void* bits = nullptr;
  const HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  const HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, width, height, screen, origin.x, origin.y, SRCCOPY);
  GdiFlush();
  std::memcpy(pixels.data(), bits, pixels.size() * sizeof(uint32_t));
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return pixels;
}

class LongRun : public ProgramOverRecordingHost {
 protected:
  void SetUp() override {
    ProgramOverRecordingHost::SetUp();
    // Messages scored before: each asks the host twice (NextMessage, FinishMessage).
    std::string script = Sjis("user\t山田\t\t1\n");
    for (int i = 0; i < kLongRun; ++i) {
      script += "message\tt" + std::to_string(i) + "\td\tx\t0\t1\n";
    }
    WriteFile("script.txt", script);
    m_record = m_dir.path() / "record.txt";
  }
  void TearDown() override {
    if (m_process.hProcess != nullptr) {
      if (WaitForSingleObject(m_process.hProcess, 0) == WAIT_TIMEOUT) {
        TerminateProcess(m_process.hProcess, 99);
      }
      CloseHandle(m_process.hThread);
      CloseHandle(m_process.hProcess);
    }
  }

  // Starts orlexmon.exe and returns its main window once the run is well under way.
  HWND Start() {
    const fs::path program = m_dir.path() / "orlexmon.exe";
    std::wstring commandLine = L"\"" + program.wstring() + L"\"";
    SetEnvironmentVariableW(L"ORLEXMON_SCRIPT", (m_dir.path() / "script.txt").c_str());
    SetEnvironmentVariableW(L"ORLEXMON_RECORD", m_record.c_str());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        m_dir.path().c_str(), &startup, &m_process)) {
      return nullptr;
    }
    HWND main = nullptr;
    WaitFor([&] {
      main = FindWindowW(nullptr, kMainCaption);
      return main != nullptr && IsWindowVisible(main) && RecordSize() > 20000;
    });
    if (main != nullptr) SetForegroundWindow(main);
    return main;
  }

  uintmax_t RecordSize() {
    std::error_code ignored;
    const uintmax_t size = fs::file_size(m_record, ignored);
    return ignored ? 0 : size;
  }

  // Waits for the process to end (failing the test after kHang) and returns its exit status.
  int Ended() {
    if (WaitForSingleObject(m_process.hProcess, kHang) != WAIT_OBJECT_0) {
      ADD_FAILURE() << "orlexmon.exe did not end";
      return -1;
    }
    DWORD status = 0;
    GetExitCodeProcess(m_process.hProcess, &status);
    return static_cast<int>(status);
  }

  // The host calls of the run, read once it has ended.
  std::vector<std::string> Calls() {
    std::vector<std::string> out;
    std::ifstream in(m_record, std::ios::binary);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }

  // The run ended mid-way: fewer messages asked for than the folder holds, and the folder closed
  // by the window's end, before the user list and the host.
  void ExpectEndedMidWay() {
    const std::vector<std::string> made = Calls();
    const auto asked = std::count(made.begin(), made.end(), "NextMessage(0)");
    EXPECT_GT(asked, 0);
    EXPECT_LT(asked, kLongRun);
    ASSERT_GE(made.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(made.end() - 4, made.end()),
              (std::vector<std::string>{"CloseFolder", "CloseUserList", "Detach", "LastFailure"}));
  }

  fs::path m_record;                   // the host calls, one a line
  PROCESS_INFORMATION m_process = {};  // the running program
};

TEST_F(LongRun, EscAltF4AndTheCloseBoxEndItMidWayWithStatusOne) {
  struct Case {
    const char* name;                 // what the operator does
    std::function<void(HWND)> input;  // ... done
  };
  const Case cases[] = {
      {"Esc", [](HWND) { Press(VK_ESCAPE); }},
      {"Alt+F4", [](HWND) { AltPress(VK_F4); }},
      {"close box",
       [](HWND main) {
         POINT box{};
         ASSERT_TRUE(CloseBoxPoint(main, &box));
         Click(box.x, box.y);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    m_process = {};
    fs::remove(m_record);
    const HWND main = Start();
    ASSERT_NE(main, nullptr);
    c.input(main);
    EXPECT_EQ(Ended(), 1);
    ExpectEndedMidWay();
  }
}

TEST_F(LongRun, AboutBoxOpensAndClosesWhileTheRunGoesOn) {
  const HWND main = Start();
  ASSERT_NE(main, nullptr);
  AltPress('H');  // the ﾍﾙﾌﾟ menu
  Press('A');     // ﾊﾞｰｼﾞｮﾝ情報
  HWND about = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (about = FindWindowW(nullptr, kAboutCaption)) != nullptr; }));
  // The run goes on under it.
  uintmax_t size = RecordSize();
  EXPECT_TRUE(WaitFor([&] { return RecordSize() > size; }));
  Press(VK_RETURN);  // its OK button
  EXPECT_TRUE(WaitFor([&] { return !IsWindow(about); }));
  size = RecordSize();
  EXPECT_TRUE(WaitFor([&] { return RecordSize() > size; }));  // and after it
  SetForegroundWindow(main);
  Press(VK_ESCAPE);
  EXPECT_EQ(Ended(), 1);
  ExpectEndedMidWay();
}

TEST_F(LongRun, WindowRepaintsWhileTheSystemMenuIsOpenAndTheMenuCloses) {
  const HWND main = Start();
  ASSERT_NE(main, nullptr);
  AltPress(VK_SPACE);  // the system menu
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  const DWORD thread = GetWindowThreadProcessId(main, nullptr);
  ASSERT_TRUE(WaitFor(
      [&] { return GetGUIThreadInfo(thread, &info) && (info.flags & GUI_INMENUMODE) != 0; }));
  // The counters change on the screen while the menu stays open.
  const std::vector<uint32_t> before = ScreenPixels(main);
  EXPECT_TRUE(WaitFor([&] { return ScreenPixels(main) != before; }));
  EXPECT_TRUE(GetGUIThreadInfo(thread, &info) && (info.flags & GUI_INMENUMODE) != 0);
  // Esc closes the menu, and then ends the run.
  EXPECT_TRUE(WaitFor([&] {
    Press(VK_ESCAPE);
    return WaitForSingleObject(m_process.hProcess, 200) == WAIT_OBJECT_0;
  }));
  EXPECT_EQ(Ended(), 1);
  ExpectEndedMidWay();
}

}  // namespace
