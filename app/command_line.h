// What the tools' command lines have in common: --help, --version and the words for an option
// that getopt_long did not know.
#pragma once

#include <getopt.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace orbendale {

// Each ends the program with status 0; where the text did not reach standard output (a
// full disk, a closed pipe) and unwritten is not 0, with unwritten and a word on standard
// error.
[[noreturn]] inline void ExitShown(const char* program, int unwritten) {
  const bool shown = std::fflush(stdout) == 0 && !std::ferror(stdout);
  if (shown || unwritten == EXIT_SUCCESS) std::exit(EXIT_SUCCESS);
  std::fprintf(stderr, "%s: cannot write the output\n", program);
  std::exit(unwritten);
}

[[noreturn]] inline void ShowHelp(const char* usage, const char* program = "",
                                  int unwritten = EXIT_SUCCESS) {
  std::fputs(usage, stdout);
  ExitShown(program, unwritten);
}

[[noreturn]] inline void ShowVersion(const char* program, const char* version,
                                     int unwritten = EXIT_SUCCESS) {
  std::printf("%s %s\n", program, version);
  ExitShown(program, unwritten);
}

// A short option is known by its letter; a long one only by the word given.
inline std::string UnknownOption(char** argv) {
  return optopt != 0 ? std::string{"unknown option '-"} + static_cast<char>(optopt) + "'"
                     : std::string{"unknown option '"} + argv[optind - 1] + "'";
}

}  // namespace orbendale
