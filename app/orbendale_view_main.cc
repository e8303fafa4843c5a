// orbendale-view: shows a bulletin written with "@X" colour codes and code-page-437 bytes, on
// the terminal or as a web page, plain text or the board's own colourless form.
#include <getopt.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "command_line.h"
#include "host/file_system.h"
#include "host/process.h"
#include "view/ansi_render.h"
#include "view/bulletin_check.h"
#include "view/view_files.h"
#include "view/view_rendering.h"

namespace {

// Reads one bulletin into memory, renders it for the terminal or as a web page, plain text or
// colourless bytes, and writes the result to standard output or the -o file. ParseOptions settles
// mode, input and output; main then runs ReadBulletin, FindBulletinFault, Render and WriteResult
// in that order, each after the one before it succeeded. An unreadable file or one that is no
// bulletin is therefore refused before the output file is touched. Failures pass through Complain
// to standard error and end with 2 for the command line and 1 for the later steps.
constexpr int kExitFailure = 1;  // the bulletin could not be read or shown
constexpr int kExitUsage = 2;    // the command line was wrong

constexpr const char* kProgram = "orbendale-view";

constexpr const char* kUsage =
    "Usage: orbendale-view [OPTION]... FILE\n"
    "Show a bulletin written with \"@X\" colour codes and code-page-437 characters.\n"
    "\n"
    "Without an option the bulletin is drawn on the terminal in colour (24-bit colour\n"
    "when COLORTERM is truecolor or 24bit, the 16 standard colours otherwise).\n"
    "\n"
    "      --html         write a standalone web page of the bulletin\n"
    "      --strip        write the bulletin's own bytes without colour codes\n"
    "      --text         write plain UTF-8 text without colours\n"
    "  -o, --output=FILE  write to FILE instead of standard output\n"
    "  -h, --help         show this help and exit\n"
    "  -V, --version      show the version and exit\n"
    "\n"
    "Exit status: 0 when the bulletin was shown, 1 when it could not be read, was not a\n"
    "bulletin or could not be written, 2 for a wrong command line.\n";

using Mode = orbendale::ViewMode;

// Both paths point into argv and are not owned. Once ParseOptions has returned, input is never
// null, while a null output means standard output. modeGiven records that a mode option was met,
// which the default Terminal alone would not show.
struct Options {
  Mode mode = Mode::Terminal;
  bool modeGiven = false;
  const char* input = nullptr;
  const char* output = nullptr;
};

// Puts the line together first, so that it goes out in a single fwrite. An empty subject drops its
// part: "orbendale-view: reason" instead of "orbendale-view: calls.bbs: reason".
void Complain(std::string_view subject, std::string_view reason) {
  std::string line{kProgram};
  line += ": ";
  if (!subject.empty()) {
    line += subject;
    line += ": ";
  }
  line += reason;
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
}

[[noreturn]] void UsageError(std::string_view reason) {
  Complain({}, std::string{reason} + " (try 'orbendale-view --help')");
  std::exit(kExitUsage);
}

// Repeating a mode is accepted, so "--text --text" passes, while "--text --html" ends the program.
// Without modeGiven the first mode option would already clash with the default Terminal.
void SetMode(Options& options, Mode mode) {
  if (options.modeGiven && options.mode != mode) {
    UsageError("--html, --strip and --text exclude one another");
  }
  options.mode = mode;
  options.modeGiven = true;
}

Options ParseOptions(int argc, char** argv) {
  // Numbered from 256, beyond the character codes, because these three have no short letter:
  // --strip comes back as 257, whereas --output comes back as the 'o' of its short form.
  enum LongOnly { kHtml = 256, kStrip, kText };
  static const option kLongOptions[] = {
      {"html", no_argument, nullptr, kHtml},
      {"strip", no_argument, nullptr, kStrip},
      {"text", no_argument, nullptr, kText},
      {"output", required_argument, nullptr, 'o'},
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},
      {nullptr, 0, nullptr, 0},
  };
  Options options;
  opterr = 0;  // the messages below name the program without its path
  int c;
  while ((c = getopt_long(argc, argv, ":o:hV", kLongOptions, nullptr)) != -1) {
    switch (c) {
      case kHtml:
        SetMode(options, Mode::Html);
        break;
      case kStrip:
        SetMode(options, Mode::Strip);
        break;
      case kText:
        SetMode(options, Mode::Text);
        break;
      case 'o':
        options.output = optarg;
        break;
      case 'h':
        orbendale::ShowHelp(kUsage);
      case 'V':
        orbendale::ShowVersion(kProgram, ORBENDALE_VERSION);
      case ':':
        UsageError("option -o (--output) needs a FILE");
      default:
        UsageError(orbendale::UnknownOption(argv));
    }
  }
  // Has to come before argv[optind] is used as the input: with no file given, optind equals argc
  // and that element is the null pointer that ends argv.
  if (optind == argc) UsageError("no bulletin file given");
  // For "a.bbs b.bbs" argc is 3 and optind 1, so two words are left and the run is refused instead
  // of showing just the first.
  if (argc - optind > 1) UsageError("only one bulletin file at a time");
  options.input = argv[optind];
  return options;
}

// The whole file, or nothing after a complaint. Reads at most one byte past the size limit;
// a FIFO, a device or a link the run would not follow is refused, never read.
std::optional<std::string> ReadBulletin(const char* path) {
  std::string bytes;
  const std::string reason =
      orbendale::ReadViewedFile(orbendale::HostFileSystem(), orbendale::TypedHostPath(path),
                                orbendale::kBulletinSizeLimit, &bytes);
  // An empty reason is the sign of success, and an empty file counts as read too: main tells
  // failure by the missing optional, not by the missing bytes.
  if (reason.empty()) return bytes;
  Complain(path, reason);
  return std::nullopt;
}

// Writes the result to the -o file or standard output; false after a complaint.
bool WriteResult(const Options& options, std::string_view bytes) {
  if (options.output == nullptr) {
    const int rc = orbendale::WriteStandardOutput(bytes);
    if (rc == 0) return true;
    // The result is a negated errno value, so the sign is turned back for strerror: -ENOSPC gives
    // the text for ENOSPC.
    Complain("standard output", std::strerror(-rc));
    return false;
  }
  const std::string reason = orbendale::WriteViewFile(
      orbendale::HostFileSystem(), orbendale::TypedHostPath(options.output), bytes);
  if (!reason.empty()) Complain(options.output, reason);
  return reason.empty();
}

orbendale::ColourDepth TerminalColourDepth() {
  const char* colorterm = std::getenv("COLORTERM");
  // getenv returns null for an unset variable; passing an empty string instead makes unset and
  // empty choose the same depth.
  return orbendale::ColourDepthFor(colorterm == nullptr ? "" : colorterm);
}

// Cuts at the last slash of either kind, whatever the platform: "C:\BBS\CALLS.BBS" and
// "bbs/CALLS.BBS" both give "CALLS.BBS", and a name without one is returned whole. The result is a
// view into path, so it must not outlive those characters.
std::string_view BaseName(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string Render(const Options& options, std::string_view bulletin) {
  orbendale::ViewRequest request{
      .mode = options.mode, .title = BaseName(options.input), .depth = TerminalColourDepth()};
  // Standard output is asked about control sequences just when the coloured drawing goes there.
  // With -o or another mode the field keeps the default of ViewRequest.
  if (options.mode == orbendale::ViewMode::Terminal && options.output == nullptr) {
    request.takesControlSequences = orbendale::StandardOutputTakesControlSequences();
  }
  return orbendale::RenderView(request, bulletin);
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = ParseOptions(argc, argv);
  const std::optional<std::string> bulletin = ReadBulletin(options.input);
  if (!bulletin) return kExitFailure;
  // Holds a reason when the bytes are no bulletin. Tested before Render, so such a file produces a
  // complaint and no partial page.
  if (const auto fault = orbendale::FindBulletinFault(*bulletin)) {
    Complain(options.input, *fault);
    return kExitFailure;
  }
  // The input is wholly in memory by now and Render finishes before WriteResult starts, so nothing
  // is still being read from FILE while the output is written, even when -o names the same file.
  return WriteResult(options, Render(options, *bulletin)) ? EXIT_SUCCESS : kExitFailure;
}
