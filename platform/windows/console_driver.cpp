// A test's Windows console for a program, where Wine can make no console window: a pseudo
// console. The driver starts itself inside one; that inner part starts the program on the
// console, waits until the program has taken it (its input mode changes), types the keys given
// as console key events (each word once the program has read the keys before it), and reports
// the console's modes and code pages before the program, as the program took it and after it
// ended, and its exit status. Tests only; never shipped.
//   console_driver REPORT PROGRAM [KEY...]
// KEY: "=text" types each character of text; Tab, Enter, Esc, Down, F2; Ctrl-C the key (which
// the console turns into a control event); CtrlCEvent a Ctrl-C event sent to the console.
#include <windows.h>

#include <cstdio>
#include <cwctype>
#include <string>
#include <vector>

namespace {

constexpr int kWaitMilliseconds = 20000;
constexpr const wchar_t* kInner = L"--inner";

struct ConsoleState {
  DWORD input_mode = 0;
  DWORD output_mode = 0;
  UINT input_cp = 0;
  UINT output_cp = 0;
};

ConsoleState StateOf(HANDLE in, HANDLE out) {
  ConsoleState state;
  GetConsoleMode(in, &state.input_mode);
  GetConsoleMode(out, &state.output_mode);
  state.input_cp = GetConsoleCP();
  state.output_cp = GetConsoleOutputCP();
  return state;
}

void Report(FILE* report, const char* when, const ConsoleState& s) {
  std::fprintf(report, "%s: input %lx output %lx code pages %u %u\n", when, s.input_mode,
               s.output_mode, s.input_cp, s.output_cp);
}

// One key pressed and let go.
void Press(std::vector<INPUT_RECORD>& keys, WORD virtual_key, wchar_t character, DWORD state = 0) {
  for (const BOOL down : {TRUE, FALSE}) {
    INPUT_RECORD record{};
    record.EventType = KEY_EVENT;
    record.Event.KeyEvent.bKeyDown = down;
    record.Event.KeyEvent.wRepeatCount = 1;
    record.Event.KeyEvent.wVirtualKeyCode = virtual_key;
    record.Event.KeyEvent.uChar.UnicodeChar = character;
    record.Event.KeyEvent.dwControlKeyState = state;
    keys.push_back(record);
  }
}

// The keys of one argument; false for a word it does not know.
bool KeysOf(const std::wstring& word, std::vector<INPUT_RECORD>& keys) {
  if (word.starts_with(L"=")) {
    for (const wchar_t c : word.substr(1)) {
      Press(keys, static_cast<WORD>(std::iswalnum(c) ? std::towupper(c) : 0), c);
    }
  } else if (word == L"Tab") {
    Press(keys, VK_TAB, L'\t');
  } else if (word == L"Enter") {
    Press(keys, VK_RETURN, L'\r');
  } else if (word == L"Esc") {
    Press(keys, VK_ESCAPE, 0x1b);
  } else if (word == L"Down") {
    Press(keys, VK_DOWN, 0);
  } else if (word == L"F2") {
    Press(keys, VK_F2, 0);
  } else if (word == L"Ctrl-C") {
    Press(keys, 'C', 0x03, LEFT_CTRL_PRESSED);
  } else {
    return false;
  }
  return true;
}

// Inside the pseudo console: the program's run on it.
int RunOnConsole(int argc, wchar_t** argv) {
  FILE* report = _wfopen(argv[2], L"wb");
  if (report == nullptr) return 73;
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  const HANDLE in =
      CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  &inherited, OPEN_EXISTING, 0, nullptr);
  const HANDLE out =
      CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  &inherited, OPEN_EXISTING, 0, nullptr);
  const ConsoleState before = StateOf(in, out);
  Report(report, "before", before);
  STARTUPINFOW start{};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdInput = in;
  start.hStdOutput = out;
  start.hStdError = out;
  PROCESS_INFORMATION program{};
  std::wstring command = L"\"" + std::wstring(argv[3]) + L"\"";
  if (!CreateProcessW(argv[3], command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &start,
                      &program)) {
    std::fprintf(report, "start: error %lu\n", GetLastError());
    std::fclose(report);
    return 66;
  }
  // The driver stays through the Ctrl-C it sends to everything on the console.
  SetConsoleCtrlHandler(nullptr, TRUE);
  // Watched without a pause: a program that ends at once (a run-time error) holds the console
  // only for a few of its requests.
  const ULONGLONG deadline = GetTickCount64() + kWaitMilliseconds;
  ConsoleState taken = before;
  while (taken.input_mode == before.input_mode && GetTickCount64() < deadline &&
         WaitForSingleObject(program.hProcess, 0) == WAIT_TIMEOUT) {
    taken = StateOf(in, out);
  }
  Report(report, "taken", taken);
  for (int i = 4; i < argc; ++i) {
    std::vector<INPUT_RECORD> keys;
    const std::wstring word = argv[i];
    if (word == L"CtrlCEvent") {
      GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
    } else if (!KeysOf(argv[i], keys)) {
      std::fprintf(report, "key: unknown %ls\n", argv[i]);
    }
    DWORD written = 0;
    if (!keys.empty()) {
      WriteConsoleInputW(in, keys.data(), static_cast<DWORD>(keys.size()), &written);
    }
    // The next word waits until the program has read these keys: a Ctrl-C then finds the form.
    DWORD queued = 0;
    while (GetNumberOfConsoleInputEvents(in, &queued) && queued > 0 &&
           GetTickCount64() < deadline &&
           WaitForSingleObject(program.hProcess, 0) == WAIT_TIMEOUT) {
      Sleep(1);
    }
  }
  if (WaitForSingleObject(program.hProcess, kWaitMilliseconds) != WAIT_OBJECT_0) {
    TerminateProcess(program.hProcess, 1);
    std::fprintf(report, "exit: timeout\n");
  } else {
    DWORD code = 0;
    GetExitCodeProcess(program.hProcess, &code);
    std::fprintf(report, "exit: %lu\n", code);
  }
  Report(report, "after", StateOf(in, out));
  std::fclose(report);
  return 0;
}

// Outside: the pseudo console, whose output is read and dropped so that the console never
// waits on it, and the inner part started on it.
int MakeConsole(int argc, wchar_t** argv) {
  HANDLE in_read, in_write, out_read, out_write;
  if (!CreatePipe(&in_read, &in_write, nullptr, 0) ||
      !CreatePipe(&out_read, &out_write, nullptr, 0)) {
    return 71;
  }
  HPCON console = nullptr;
  if (FAILED(CreatePseudoConsole(COORD{80, 25}, in_read, out_write, 0, &console))) return 71;
  // The console holds its own: its output ends when it closes.
  CloseHandle(in_read);
  CloseHandle(out_write);
  const HANDLE drain = CreateThread(
      nullptr, 0,
      [](void* pipe) -> DWORD {
        char bytes[4096];
        DWORD read = 0;
        while (ReadFile(static_cast<HANDLE>(pipe), bytes, sizeof bytes, &read, nullptr) &&
               read > 0) {
        }
        return 0;
      },
      out_read, 0, nullptr);
  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<char> attributes(size);
  STARTUPINFOEXW start{};
  start.StartupInfo.cb = sizeof start;
  // No standard handles of the driver's own: the inner part's are the console's.
  start.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  start.lpAttributeList = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
  InitializeProcThreadAttributeList(start.lpAttributeList, 1, 0, &size);
  UpdateProcThreadAttribute(start.lpAttributeList, 0, PROC_THREAD_ATTRIBUTE_PSEUDOCONSOLE, console,
                            sizeof console, nullptr, nullptr);
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring inner = L"\"" + std::wstring(self) + L"\" " + kInner;
  for (int i = 1; i < argc; ++i) inner += L" \"" + std::wstring(argv[i]) + L"\"";
  PROCESS_INFORMATION part{};
  if (!CreateProcessW(self, inner.data(), nullptr, nullptr, FALSE, EXTENDED_STARTUPINFO_PRESENT,
                      nullptr, nullptr, &start.StartupInfo, &part)) {
    return 71;
  }
  WaitForSingleObject(part.hProcess, 2 * kWaitMilliseconds + 5000);
  DWORD code = 1;
  GetExitCodeProcess(part.hProcess, &code);
  ClosePseudoConsole(console);
  CloseHandle(in_write);
  WaitForSingleObject(drain, 5000);
  return static_cast<int>(code);
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argc >= 4 && std::wstring(argv[1]) == kInner) return RunOnConsole(argc, argv);
  if (argc < 3) {
    std::fprintf(stderr, "usage: console_driver REPORT PROGRAM [KEY...]\n");
    return 64;
  }
  return MakeConsole(argc, argv);
}
