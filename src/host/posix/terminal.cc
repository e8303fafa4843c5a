#include "host/posix/terminal.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "base/ansi_colour.h"
#include "base/code_page_437.h"

namespace orbendale {
namespace {

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // The console has nowhere to report its own failure.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

std::string MoveTo(int row, int column) {
  return "\x1b[" + std::to_string(row) + ';' + std::to_string(column) + 'H';
}

}  // namespace

std::string AttributeSgr(std::uint8_t attribute) {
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

PosixTerminal::PosixTerminal() {
  stdoutIsTerminal_ = ::isatty(STDOUT_FILENO) == 1;
  stdinIsTerminal_ = ::isatty(STDIN_FILENO) == 1;
  if (stdoutIsTerminal_) {
    screen_ = STDOUT_FILENO;
  } else {
    screen_ = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    ownsScreen_ = screen_ >= 0;
  }
}

PosixTerminal::~PosixTerminal() {
  if (ownsScreen_) ::close(screen_);
}

ScreenSize PosixTerminal::Size() {
  ScreenSize size;
  struct winsize ws {};
  if (screen_ >= 0 && ::ioctl(screen_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 1 && ws.ws_col > 0) {
    size.rows = ws.ws_row;
    size.columns = ws.ws_col;
  }
  return size;
}

void PosixTerminal::Clear(std::uint8_t attribute) {
  Screen(AttributeSgr(attribute) + "\x1b[2J\x1b[H");
}

void PosixTerminal::Draw(int row, int column, std::string_view text, std::uint8_t attribute) {
  std::string out = MoveTo(row, column) + AttributeSgr(attribute);
  for (unsigned char byte : text) out += Cp437Glyph(byte);
  Screen(out);
}

void PosixTerminal::ScrollUp(int lastRow, std::uint8_t attribute) {
  // Scroll only the text area, so the last row of the screen is never touched.
  Screen("\x1b[1;" + std::to_string(lastRow) + 'r' + AttributeSgr(attribute) + "\x1b[S\x1b[r");
}

void PosixTerminal::PlaceCursor(int row, int column) { Screen(MoveTo(row, column)); }

void PosixTerminal::WriteOutput(std::string_view bytes) { WriteAll(STDOUT_FILENO, bytes); }

void PosixTerminal::AwaitFreshKey() {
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

void PosixTerminal::Finish() {
  if (drawn_) Screen("\x1b[0m");
}

void PosixTerminal::Screen(std::string_view bytes) {
  if (screen_ < 0) return;
  drawn_ = true;
  WriteAll(screen_, bytes);
}

Terminal& HostTerminal() {
  static PosixTerminal terminal;
  return terminal;
}

}  // namespace orbendale
