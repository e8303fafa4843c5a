// The host terminal on Windows: the classic console calls on the console screen buffer,
// which takes the PC attribute byte as it is, and code-page-437 shapes through the console's
// UTF-16 output. Screen operations go to standard output when it is the console, else to the
// process's console (CONOUT$), else nowhere.
#include "host/terminal.h"

#include <string>

#include "base/code_page_437.h"
#include "host/win32/windows_api.h"

namespace orbendale {
namespace {

// Blinking is not shown on a console: bit 7 would make the background bright instead.
constexpr WORD kShownAttributeBits = 0x7F;

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && handle != nullptr && ::GetConsoleMode(handle, &mode);
}

std::wstring Utf16Of(std::string_view utf8) {
  std::wstring wide;
  if (utf8.empty()) return wide;
  int size =
      ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  wide.resize(static_cast<std::size_t>(size));
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
  return wide;
}

class Win32Terminal final : public Terminal {
 public:
  Win32Terminal() {
    output_ = ::GetStdHandle(STD_OUTPUT_HANDLE);
    input_ = ::GetStdHandle(STD_INPUT_HANDLE);
    // Redirection is told by the console mode: a file, a pipe and the NUL device have none.
    stdoutIsTerminal_ = IsConsole(output_);
    stdinIsTerminal_ = IsConsole(input_);
    if (stdoutIsTerminal_) {
      screen_ = output_;
    } else {
      screen_ =
          ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
      ownsScreen_ = screen_ != INVALID_HANDLE_VALUE;
    }
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (screen_ != INVALID_HANDLE_VALUE && ::GetConsoleScreenBufferInfo(screen_, &info)) {
      // The screen is the window onto the buffer as it stands at the start.
      origin_ = {info.srWindow.Left, info.srWindow.Top};
      size_.rows = info.srWindow.Bottom - info.srWindow.Top + 1;
      size_.columns = info.srWindow.Right - info.srWindow.Left + 1;
      savedAttribute_ = info.wAttributes;
    } else {
      screen_ = INVALID_HANDLE_VALUE;
    }
  }

  ~Win32Terminal() override {
    if (ownsScreen_) ::CloseHandle(screen_);
  }

  bool StdoutIsTerminal() override { return stdoutIsTerminal_; }
  bool StdinIsTerminal() override { return stdinIsTerminal_; }
  ScreenSize Size() override { return size_; }

  void Clear(std::uint8_t attribute) override {
    if (!Use(attribute)) return;
    DWORD done = 0;
    for (int row = 1; row <= size_.rows; ++row) {
      COORD start = Cell(row, 1);
      auto cells = static_cast<DWORD>(size_.columns);
      ::FillConsoleOutputCharacterW(screen_, L' ', cells, start, &done);
      ::FillConsoleOutputAttribute(screen_, Shown(attribute), cells, start, &done);
    }
    ::SetConsoleCursorPosition(screen_, Cell(1, 1));
  }

  void Draw(int row, int column, std::string_view text, std::uint8_t attribute) override {
    if (!Use(attribute)) return;
    std::string glyphs;
    for (unsigned char byte : text) glyphs += Cp437Glyph(byte);
    std::wstring wide = Utf16Of(glyphs);
    DWORD done = 0;
    ::WriteConsoleOutputCharacterW(screen_, wide.data(), static_cast<DWORD>(wide.size()),
                                   Cell(row, column), &done);
    ::FillConsoleOutputAttribute(screen_, Shown(attribute), static_cast<DWORD>(text.size()),
                                 Cell(row, column), &done);
  }

  void ScrollUp(int lastRow, std::uint8_t attribute) override {
    if (!Use(attribute)) return;
    // Only the text area moves: the last row of the screen is never touched.
    COORD top = Cell(1, 1);
    COORD bottom = Cell(lastRow, size_.columns);
    SMALL_RECT area{top.X, top.Y, bottom.X, bottom.Y};
    COORD destination{top.X, static_cast<SHORT>(top.Y - 1)};
    CHAR_INFO blank{};
    blank.Char.UnicodeChar = L' ';
    blank.Attributes = Shown(attribute);
    ::ScrollConsoleScreenBufferW(screen_, &area, &area, destination, &blank);
  }

  void PlaceCursor(int row, int column) override {
    if (screen_ == INVALID_HANDLE_VALUE) return;
    ::SetConsoleCursorPosition(screen_, Cell(row, column));
  }

  void WriteOutput(std::string_view bytes) override {
    while (!bytes.empty()) {
      DWORD put = 0;
      if (!::WriteFile(output_, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr) ||
          put == 0) {
        return;  // The console has nowhere to report its own failure.
      }
      bytes.remove_prefix(put);
    }
  }

  void AwaitFreshKey() override {
    DWORD saved = 0;
    if (!::GetConsoleMode(input_, &saved)) return;
    // No line editing, no echo, and Ctrl-C is a key like any other.
    ::SetConsoleMode(input_, 0);
    ::FlushConsoleInputBuffer(input_);
    for (;;) {
      INPUT_RECORD record{};
      DWORD got = 0;
      if (!::ReadConsoleInputW(input_, &record, 1, &got)) break;
      if (got == 1 && record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) break;
    }
    ::SetConsoleMode(input_, saved);
  }

  void Finish() override {
    if (drawn_) ::SetConsoleTextAttribute(screen_, savedAttribute_);
  }

 private:
  static WORD Shown(std::uint8_t attribute) { return attribute & kShownAttributeBits; }

  // Makes the attribute the console's current one; false when there is no screen.
  bool Use(std::uint8_t attribute) {
    if (screen_ == INVALID_HANDLE_VALUE) return false;
    drawn_ = true;
    ::SetConsoleTextAttribute(screen_, Shown(attribute));
    return true;
  }

  COORD Cell(int row, int column) const {
    return {static_cast<SHORT>(origin_.X + column - 1), static_cast<SHORT>(origin_.Y + row - 1)};
  }

  HANDLE output_ = INVALID_HANDLE_VALUE;
  HANDLE input_ = INVALID_HANDLE_VALUE;
  HANDLE screen_ = INVALID_HANDLE_VALUE;
  bool ownsScreen_ = false;
  bool stdoutIsTerminal_ = false;
  bool stdinIsTerminal_ = false;
  bool drawn_ = false;
  COORD origin_{0, 0};
  ScreenSize size_;
  WORD savedAttribute_ = 0x07;
};

}  // namespace

Terminal& HostTerminal() {
  static Win32Terminal terminal;
  return terminal;
}

}  // namespace orbendale
