// Running the real program on a fresh pseudo terminal, standard input and output both on it,
// and reading what it draws. Every wait has a bound and fails the test with a message when it
// passes; the program is killed at the end if it still runs.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <string>
#include <string_view>

#include "support/end_to_end.h"

namespace orbendale {

class TerminalRun {
 public:
  // Starts the program in the directory. Keys given as early keys are typed, and their echo
  // read back, before the program starts: they wait in the terminal's input like keys typed
  // ahead, and their echo does not fall among what the program draws. An argument, when
  // given, is the program's only one.
  TerminalRun(const std::string& directory, const EnvironmentChanges& environment,
              std::string_view earlyKeys = {}, const char* argument = nullptr);
  ~TerminalRun();
  TerminalRun(const TerminalRun&) = delete;
  TerminalRun& operator=(const TerminalRun&) = delete;

  void Type(std::string_view keys);

  // Reads what the program draws until it holds the text; false (and a test failure) when
  // the program ends or the limit passes first.
  bool ReadUntil(const std::string& text, std::chrono::milliseconds limit);

  // Waits until the program reads standard input in raw mode (no line editing, no echo), so
  // that the keys typed before have been discarded and only the next one answers; false (and
  // a test failure) when the program ends or the limit passes first.
  bool AwaitKeyWait(std::chrono::milliseconds limit);

  bool Running();

  // Reads to the end of the output and returns the exit status; -1 (and a test failure)
  // when the process did not exit normally within the limit.
  int Finish(std::chrono::milliseconds limit);

  std::string output;  // what the program drew, from its start on
  struct termios before {};
  struct termios after {};

 private:
  // False once the terminal is closed by the program's end.
  bool ReadSome(int timeoutMs);
  // Whether the program is blocked in a read of standard input.
  bool ReadingStandardInput();

  int master_ = -1;
  pid_t child_ = -1;
  int status_ = 0;
  bool exited_ = false;
};

}  // namespace orbendale
