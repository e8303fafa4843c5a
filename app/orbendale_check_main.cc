// orbendale-check: runs the report in a board's directory with every change kept in memory,
// and says whether a run there writes the bulletin or which error it stops at, and why.
#include <getopt.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "check/board_check.h"
#include "check/check_output.h"
#include "check/enter_directory.h"
#include "command_line.h"
#include "host/file_system.h"
#include "host/process.h"
#include "host/terminal.h"
#include "host/write_probe.h"
#include "view/ansi_render.h"
#include "view/panel.h"

namespace {

// Parses the command line into Options, enters the -C directory when one is given, has CheckBoard
// examine the board there, and prints its one result as text, JSON or quiet lines. CheckBoard is
// handed no path, so the directory must be entered before it is called. The three renderings and
// the exit status come from the same CheckResult, and the verdict decides the status after
// standard output has been flushed without an error. Wrong usage and a refused directory end the
// program before the check starts.
constexpr int kExitWrites = 0;    // a run here writes the bulletin
constexpr int kExitFails = 1;     // a run here stops at an error
constexpr int kExitUsage = 2;     // the command line was wrong
// Shares 2 with kExitUsage, so a script that reads 1 as "this board fails" does not get it from a
// full disk.
constexpr int kExitNoOutput = 2;  // the output could not be written: the check was not done

constexpr int kDefaultWidth = 80;  // the screen's width when the output is not a terminal

constexpr const char* kProgram = "orbendale-check";

// Adjacent literals join into one string, so the #ifdef below just picks its ending; each branch
// has to close the statement with its own semicolon.
constexpr const char* kUsage =
    "Usage: orbendale-check [OPTION]...\n"
    "Check the board in the current directory: run orbendale's steps with every change\n"
    "kept in memory, show what the run reads and finds, and whether it writes the\n"
    "bulletin or which error it stops at, and what to change. Nothing is written.\n"
    "\n"
    "  -C, --directory=DIR  check the board in DIR instead of the current directory\n"
    "      --json           print the facts as one JSON object\n"
    "  -q, --quiet          print only the verdict and what to change, and only when a\n"
    "                       run here writes no bulletin (nothing when it writes one)\n"
    "      --show           also show the bulletin a run would write, in colour\n"
    "  -h, --help           show this help and exit\n"
    "  -V, --version        show the version and exit\n"
    "\n"
    "Exit status: 0 when a run here writes the bulletin, 1 when it would stop at an\n"
    "error, 2 for a wrong command line, a directory that cannot be entered or an\n"
    "output that cannot be written.\n"
    "\n"
#ifdef _WIN32
    "Run it as the account of the nightly task, for instance:\n"
    "  runas /user:BBS \"cmd /k orbendale-check -C C:\\BBS\"\n"
    "The check task of README.txt (schtasks /create /tn \"Orbendale check\" ...) runs\n"
    "it every night and fails when a run would write nothing.\n"
    "More: orbendale-check.txt, in the folder of the programs.\n";
#else
    "Run it as the user that runs orbendale, for instance:\n"
    "  runuser -u bbs -- orbendale-check -C /srv/bbs\n"
    "After the nightly run, so that cron mails the reason of a failed night:\n"
    "  cd /srv/bbs && orbendale > /dev/null && orbendale-check --quiet\n"
    "More: man orbendale-check.\n";
#endif

// directory points into argv and is not owned; null means the current directory is checked.
// ParseOptions never returns quiet together with json or show.
struct Options {
  const char* directory = nullptr;
  bool json = false;
  bool quiet = false;
  bool show = false;
};

// The reason can quote bytes of argv, such as a stray argument, so it goes through SafeBytes
// before it is printed. Callers rely on this not returning: the switch in ParseOptions has no
// break after it.
[[noreturn]] void UsageError(const std::string& reason) {
  std::fprintf(stderr, "%s: %s (try 'orbendale-check --help')\n", kProgram,
               orbendale::SafeBytes(reason).c_str());
  std::exit(kExitUsage);
}

Options ParseOptions(int argc, char** argv) {
  // Starts at 256, above any character code, so a long-only option cannot collide with a short
  // letter: --json comes back as 256 and --show as 257, while -q and --quiet both come back as
  // 'q'.
  enum LongOnly { kJson = 256, kShow };
  static const option kLongOptions[] = {
      {"directory", required_argument, nullptr, 'C'},
      {"json", no_argument, nullptr, kJson},
      {"quiet", no_argument, nullptr, 'q'},
      {"show", no_argument, nullptr, kShow},
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},
      {nullptr, 0, nullptr, 0},
  };
  Options options;
  opterr = 0;  // the messages below name the program without its path
  int c;
  // The leading colon makes getopt_long return ':' rather than '?' when an argument is missing,
  // which gives -C without a DIR a message of its own.
  while ((c = getopt_long(argc, argv, ":C:qhV", kLongOptions, nullptr)) != -1) {
    switch (c) {
      case 'C':
        // A later -C replaces an earlier one: "-C a -C b" enters b alone.
        options.directory = optarg;
        break;
      case kJson:
        options.json = true;
        break;
      case 'q':
        options.quiet = true;
        break;
      case kShow:
        options.show = true;
        break;
      case 'h':
        // Neither this nor ShowVersion returns, hence no break. Both act as soon as they are met,
        // so "-q --json --help" shows the help before the conflict test after the loop is reached.
        orbendale::ShowHelp(kUsage, kProgram, kExitNoOutput);
      case 'V':
        orbendale::ShowVersion(kProgram, ORBENDALE_VERSION, kExitNoOutput);
      case ':':
        UsageError("option -C (--directory) needs a DIR");
      default:
        UsageError(orbendale::UnknownOption(argv));
    }
  }
  // optind is now the index of the first word that is no option. For "orbendale-check board" it is
  // 1 while argc is 2, and the message quotes argv[1].
  if (optind != argc) UsageError(std::string{"no arguments are taken: '"} + argv[optind] + "'");
  // Tested after the loop so that the order of the options makes no difference.
  if (options.quiet && (options.json || options.show)) {
    UsageError("--quiet prints the verdict alone: it takes no --json or --show");
  }
  return options;
}

// Whom to run the check as where this user may not enter the directory: its owner.
std::string RunAsWords(const char* directory, int error) {
  // The result is a tail for the refusal message, with its own leading "; ". It stays empty for
  // any error but a denied access, and when no owner's name is found, and the message then ends at
  // the refusal.
  if (error != EACCES) return {};
  const std::string owner = orbendale::DirectoryOwnerAccount(directory);
  if (owner.empty()) return {};
  const std::string shown = orbendale::PlainBytes(directory);
  return "; run the check as the directory's owner " + orbendale::PlainBytes(owner) +
         " (as root: runuser -u " + orbendale::PlainBytes(owner) + " -- orbendale-check -C " +
         shown + ")";
}

// Writes by length, so a NUL byte does not cut the output short. A failed write is not reported
// here; it leaves the stream's error flag set, which main reads through ferror at the end.
void WriteAll(std::string_view bytes) { std::fwrite(bytes.data(), 1, bytes.size(), stdout); }

// False when standard output refused the bulletin.
bool ShowBulletin(const orbendale::CheckResult& result) {
  // Having no bulletin to show is not an output failure, so this returns true and the verdict
  // still decides the exit status.
  if (!result.bulletinBytes) {
    WriteAll("The bulletin: none, the run stops before writing it.\n");
    return true;
  }
  WriteAll("The bulletin a run writes:\n");
  const char* colorterm = std::getenv("COLORTERM");
  // Drawn as the viewer draws it: the bytes unchanged, or as text on a console.
  return std::fflush(stdout) == 0 &&
         orbendale::WriteStandardOutput(orbendale::RenderAnsi(
             orbendale::BuildPanel(*result.bulletinBytes),
             orbendale::ColourDepthFor(colorterm == nullptr ? "" : colorterm))) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Comes before any file is opened: POSIX gives out the lowest free descriptor, so with standard
  // output closed a file opened later could take number 1 and receive the report.
  orbendale::OpenClosedStandardHandles();
  const Options options = ParseOptions(argc, argv);
  if (options.directory != nullptr) {
    const orbendale::EnteredDirectory entered =
        orbendale::EnterDirectory(orbendale::HostFileSystem(), options.directory);
    // An empty refusal means the directory was entered. Otherwise no board has been checked, so
    // the status is 2 and not the 1 of a failing board.
    if (!entered.refusal.empty()) {
      std::fprintf(stderr, "%s: %s: %s%s\n", kProgram,
                   orbendale::PlainBytes(options.directory).c_str(),
                   orbendale::PlainBytes(entered.refusal).c_str(),
                   RunAsWords(options.directory, entered.denied ? EACCES : 0).c_str());
      return kExitUsage;
    }
  }
  const orbendale::CheckResult result =
      orbendale::CheckBoard(orbendale::HostFileSystem(), orbendale::HostWriteProbe());
  bool shown = true;
  if (options.quiet) {
    WriteAll(orbendale::RenderCheckQuiet(result));
  } else if (options.json) {
    WriteAll(orbendale::RenderCheckJson(result));
  } else {
    const int width =
        ::isatty(STDOUT_FILENO) == 1 ? orbendale::HostTerminal().Size().columns : kDefaultWidth;
    WriteAll(orbendale::RenderCheckText(result, width));
    // WriteStandardOutput reports failure through its return value, so shown carries it to the
    // test below, which would otherwise look at the state of stdout alone.
    shown = !options.show || ShowBulletin(result);
  }
  // A verdict that did not reach its reader is no verdict: neither 0 nor 1.
  if (!shown || std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "%s: cannot write the output: %s\n", kProgram, std::strerror(errno));
    return kExitNoOutput;
  }
  return result.verdict.writes ? kExitWrites : kExitFails;
}
