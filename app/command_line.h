// What the tools' command lines have in common: --help, --version and the words for an option
// that getopt_long did not know.
#pragma once

#include <getopt.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace orbendale {

[[noreturn]] inline void ShowHelp(const char* usage) {
  std::fputs(usage, stdout);
  std::exit(EXIT_SUCCESS);
}

[[noreturn]] inline void ShowVersion(const char* program, const char* version) {
  std::printf("%s %s\n", program, version);
  std::exit(EXIT_SUCCESS);
}

// A short option is known by its letter; a long one only by the word given.
inline std::string UnknownOption(char** argv) {
  return optopt != 0 ? std::string{"unknown option '-"} + static_cast<char>(optopt) + "'"
                     : std::string{"unknown option '"} + argv[optind - 1] + "'";
}

}  // namespace orbendale
