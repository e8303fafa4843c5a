// The board mistakes every host has, for the end-to-end tests of orbendale-check: each made on
// a real board, with the error a real run stops at and the words of what to change. A host's
// tests add the mistakes only it has, with its own hooks (locks, attributes, users).
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/end_to_end.h"
#include "support/user_file_builder.h"

namespace orbendale {

// A board: configuration, a user file of four records, the bulletin to be in out/, its DOS
// names written with the host's separator ("/" or "\\"). A host's board adds its own hooks.
struct CheckBoard {
  explicit CheckBoard(const std::string& separator) {
    WriteConfig(dir, "", "out" + separator + "CALLS");
    dir.MakeDirectory("out");
    dir.Write("USERS.DAT", UserFileBytes({5, 7, 9, 12}));
  }
  std::string WorkDir() const { return dir.PathOf(workDir); }
  TempDirectory dir;
  std::string workDir = ".";
  std::string bulletin = "out/CALLS.BBS";  // where a run puts it, from the board's root
};

// A mistake made on a host's board (a CheckBoard).
template <typename Board>
struct Mistake {
  const char* name;
  std::function<void(Board&)> make;
  int error;                 // the number the run stops at
  std::string advice;        // words the sentence of what to change holds
  std::string step = "";     // words of the step the run stops at
  std::string fact = "";     // words the facts shown hold
  std::string unshown = "";  // words neither the text nor the JSON holds
};

// The rows of DORVEX.CFG's lines in the check's text that do not fit within 79 columns,
// where a console of 80 would wrap them; empty when all fit.
inline std::string ConfigRowsOver79(const std::string& text) {
  std::string over;
  for (std::size_t at = text.find("\n  line "); at != std::string::npos;
       at = text.find("\n  line ", at + 1)) {
    const std::size_t end = text.find_first_of("\r\n", at + 1);
    const std::string row = text.substr(at + 1, end - at - 1);
    if (row.size() > 79) over += row + "\n";
  }
  return over;
}

// The mistakes, their DOS names written with the host's separator ("/" or "\\").
template <typename Board>
std::vector<Mistake<Board>> CommonMistakes(const std::string& separator) {
  const std::string out = "out" + separator, nodir = "nodir" + separator;
  const bool slashes = separator == "/";
  const std::string deep = nodir + "abcdefgh" + separator + "abcdefgh" + separator + "abcdefgh" +
                           separator;  // 33 characters
  return {
      {"missing DORVEX.CFG", [](Board& b) { std::filesystem::remove(b.dir.PathOf("DORVEX.CFG")); },
       53, "there is no DORVEX.CFG in"},
      {"three lines",
       [=](Board& b) { b.dir.Write("DORVEX.CFG", "Board\r\n\r\n" + out + "CALLS\r\n"); }, 62,
       "has only 3 line(s)"},
      {"line 3 with an extension", [=](Board& b) { WriteConfig(b.dir, "", out + "CALLS.TXT"); }, 64,
       "line 3 already ends in an extension: drop \".TXT\"; the program adds \".BBS\""},
      {"nine-character part", [=](Board& b) { WriteConfig(b.dir, "", out + "BULLETIN1"); }, 64,
       "\"BULLETIN1\", is longer than eight characters"},
      {"missing directory",
       [=](Board& b) {
         WriteConfig(b.dir, "", nodir + "CALLS");
         b.bulletin = "nodir/CALLS.BBS";
       },
       76, "NODIR ("},
      {"user file without a whole record",
       [](Board& b) { b.dir.Write("USERS.DAT", std::string(700, 'u')); }, 6,
       "holds no whole record (700 bytes)"},
      {"missing user file", [](Board& b) { std::filesystem::remove(b.dir.PathOf("USERS.DAT")); }, 6,
       "does not exist, so a run creates it empty and stops", "",
       "  does not exist yet: it would be made in the directory ", "found in the directory"},
      {"line 2 without its last separator, its user file left empty by a run",
       [=](Board& b) {
         WriteConfig(b.dir, "out", out + "CALLS");
         b.dir.Write("outUSERS.DAT", "");
       },
       6,
       std::string("is empty, and line 2 does not end in a ") + (slashes ? "slash" : "backslash") +
           ": is \"outUSERS.DAT\" the board's user file? End line 2 with a " +
           (slashes ? "slash" : "backslash") + ", as " + out},
      {"line 2 naming a folder with a second point",
       [=](Board& b) { WriteConfig(b.dir, "bbs-2.0.1" + separator, out + "CALLS"); }, 64,
       "\"bbs-2.0.1\" has a second point: a DOS name has one at most, before an extension of "
       "up to three characters. Leave line 2 empty where USERS.DAT lies in the board's "},
      {"a long line 2", [=](Board& b) { WriteConfig(b.dir, deep, out + "CALLS"); }, 76,
       "of the user file does not exist", "",
       "  line 2: \"" + deep + (slashes ? "" : "\\") + "\"  (+ USERS.DAT)\n"},
  };
}

// The check of a board as text (--show) and as JSON, through the host's check and its
// snapshot of a directory (every byte and time): neither output changes the board.
template <typename Board, typename Check, typename Snapshot>
std::pair<RunResult, RunResult> CheckShowAndJson(const Board& board, Check check,
                                                 Snapshot snapshot) {
  const auto before = snapshot(board.dir.path());
  RunResult text = check(board, {"--show"});
  RunResult json = check(board, {"--json"});
  EXPECT_EQ(snapshot(board.dir.path()), before) << "the check changed the board";
  return {text, json};
}

// The common mistakes, then the host's own.
template <typename Board>
std::vector<Mistake<Board>> MistakesOf(const std::string& separator,
                                       std::vector<Mistake<Board>> own) {
  std::vector<Mistake<Board>> all = CommonMistakes<Board>(separator);
  all.insert(all.end(), own.begin(), own.end());
  return all;
}

}  // namespace orbendale
