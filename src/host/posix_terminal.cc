// The host terminal: ANSI control sequences on a UTF-8 terminal. Screen operations go to
// standard output when it is a terminal, else to the controlling terminal, else nowhere.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <string>

#include "host/terminal.h"
#include "base/code_page_437.h"

namespace orbendale {
namespace {

// PC colour numbers 0-7 in the ANSI order of colours.
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // The console has nowhere to report its own failure.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

std::string Sgr(std::uint8_t attribute) {
  int foreground = attribute & 0x0F;
  int background = (attribute >> 4) & 0x07;
  std::string sgr = "\x1b[0;";
  sgr += std::to_string((foreground & 8 ? 90 : 30) + kAnsiColour[foreground & 7]);
  sgr += ';';
  sgr += std::to_string(40 + kAnsiColour[background]);
  if (attribute & 0x80) sgr += ";5";
  sgr += 'm';
  return sgr;
}

std::string MoveTo(int row, int column) {
  return "\x1b[" + std::to_string(row) + ';' + std::to_string(column) + 'H';
}

class PosixTerminal final : public Terminal {
 public:
  PosixTerminal() {
    stdoutIsTerminal_ = ::isatty(STDOUT_FILENO) == 1;
    stdinIsTerminal_ = ::isatty(STDIN_FILENO) == 1;
    if (stdoutIsTerminal_) {
      screen_ = STDOUT_FILENO;
    } else {
      screen_ = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
      ownsScreen_ = screen_ >= 0;
    }
  }

  ~PosixTerminal() override {
    if (ownsScreen_) ::close(screen_);
  }

  bool StdoutIsTerminal() override { return stdoutIsTerminal_; }
  bool StdinIsTerminal() override { return stdinIsTerminal_; }

  ScreenSize Size() override {
    ScreenSize size;
    struct winsize ws {};
    if (screen_ >= 0 && ::ioctl(screen_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 1 && ws.ws_col > 0) {
      size.rows = ws.ws_row;
      size.columns = ws.ws_col;
    }
    return size;
  }

  void Clear(std::uint8_t attribute) override { Screen(Sgr(attribute) + "\x1b[2J\x1b[H"); }

  void Draw(int row, int column, std::string_view text, std::uint8_t attribute) override {
    std::string out = MoveTo(row, column) + Sgr(attribute);
    for (unsigned char byte : text) out += Cp437Glyph(byte);
    Screen(out);
  }

  void ScrollUp(int lastRow, std::uint8_t attribute) override {
    // Scroll only the text area, so the last row of the screen is never touched.
    Screen("\x1b[1;" + std::to_string(lastRow) + 'r' + Sgr(attribute) + "\x1b[S\x1b[r");
  }

  void PlaceCursor(int row, int column) override { Screen(MoveTo(row, column)); }

  void WriteOutput(std::string_view bytes) override { WriteAll(STDOUT_FILENO, bytes); }

  void AwaitFreshKey() override {
    // A short fixed wait; then the keys typed before are discarded as the raw mode is set,
    // so only a key pressed after the prompt answers it.
    struct timespec pause = {0, 50'000'000};
    ::nanosleep(&pause, nullptr);
    struct termios saved {};
    if (::tcgetattr(STDIN_FILENO, &saved) != 0) return;
    struct termios raw = saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (::tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw) != 0) return;
    // One key press, Ctrl-C included; the bytes of one key (an arrow sends three) arrive
    // together and are consumed together.
    char key[16];
    while (::read(STDIN_FILENO, key, sizeof key) < 0 && errno == EINTR) {
    }
    ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  }

  void Finish() override {
    if (drawn_) Screen("\x1b[0m");
  }

 private:
  void Screen(std::string_view bytes) {
    if (screen_ < 0) return;
    drawn_ = true;
    WriteAll(screen_, bytes);
  }

  bool stdoutIsTerminal_ = false;
  bool stdinIsTerminal_ = false;
  int screen_ = -1;
  bool ownsScreen_ = false;
  bool drawn_ = false;
};

}  // namespace

Terminal& HostTerminal() {
  static PosixTerminal terminal;
  return terminal;
}

}  // namespace orbendale
