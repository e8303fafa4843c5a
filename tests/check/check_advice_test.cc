// The sentence of what to change, in the terms of the host it is shown on: Windows' drives,
// its reserved device names, its read-only attribute and its help files; Linux's root
// directory, its permission bits and its manual pages. The boards are in-memory hosts with
// Windows' or POSIX's traits.
#include "check/check_advice.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <utility>
#include <vector>

#include "check/board_check.h"
#include "check/check_output.h"
#include "report/run_unit.h"
#include "runtime/errors/run_error.h"
#include "support/fake_write_probe.h"
#include "support/shown_paths.h"
#include "support/user_file_builder.h"
#include "support/virtual_file_system.h"

namespace orbendale {
namespace {

// A board in /bbs with four users, an out/ directory and the given lines 2 and 3, checked on a
// host that reserves device names when asked.
CheckResult CheckBoardWith(const std::string& line2, const std::string& line3, bool windows,
                           bool readOnlyBulletin = false) {
  // The file system and the probe end with this function, so AdviceFor, called later, has only the
  // returned CheckResult and the host family to go by.
  VirtualFileSystem fs;
  // Both traits follow the one flag, so a board is Windows' or POSIX's in both respects, never a
  // mixture.
  fs.SetTraits(HostTraits{.reservedDeviceNames = windows, .sharingByOpen = windows});
  fs.AddFile("/bbs/DORVEX.CFG", "Board\r\n" + line2 + "\r\n" + line3 + "\r\nend\r\n");
  fs.AddFile("/bbs/USERS.DAT", UserFileBytes({5, 7, 9, 1200}));
  fs.AddDirectory("/bbs/out");
  // Mode 0444 has no write bit for anyone. The user set below is not root and owns both
  // directories, so the refusal rests on the file's own mode.
  if (readOnlyBulletin) fs.AddFile("/bbs/out/CALLS.BBS", "old", 0444);
  fs.SetUserId(1000);
  fs.SetOwner("/bbs", 1000);
  fs.SetOwner("/bbs/out", 1000);
  fs.SetWorkingDirectory("/bbs");
  FakeWriteProbe probe;
  return CheckBoard(fs, probe);
}

// Checks a board that must fail, then asks for the advice twice from the same result: once for the
// case's host and once for the other family, so that neither's terms slip into the other's
// sentence.
TEST(CheckAdviceTest, EachHostIsToldInItsOwnTerms) {
  struct Case {
    const char* name;
    std::string line2;
    std::string line3;
    bool readOnlyBulletin;
    // Sets the traits of the board and also the family AdviceFor is asked for.
    HostFamily host;
    const char* advice;  // the whole sentence, or its start
  };
  const Case cases[] = {
      {"a bulletin named as a device", "", "PRN", false, HostFamily::Windows,
       "\"PRN\" is a device name Windows reserves in every folder: choose another line 3"},
      {"a bulletin in a folder named as a device", "", "out\\aux\\CALLS", false,
       HostFamily::Windows,
       "\"aux\" is a device name Windows reserves in every folder: choose another line 3"},
      {"a device name with an extension", "", "out\\com1.d\\CALLS", false, HostFamily::Windows,
       "\"com1\" is a device name Windows reserves in every folder: choose another line 3"},
      {"a user file's folder named as a device", "NUL\\", "out\\CALLS", false, HostFamily::Windows,
       "\"NUL\" is a device name Windows reserves in every folder: choose another line 2"},
      {"a drive Windows does not have", "", "Q:\\CALLS", false, HostFamily::Windows,
       "\"Q:\\CALLS.BBS\" names a drive this computer does not have, or a device: use one of "
       "its drives, or no drive"},
      {"a drive Linux does not have", "", "Q:\\CALLS", false, HostFamily::Posix,
       "\"Q:\\CALLS.BBS\" names a drive this host does not have, or a device: use drive C:, "
       "which is the root directory /, or no drive"},
      {"a read-only bulletin on Windows", "", "out\\CALLS", true, HostFamily::Windows,
       "the bulletin /bbs/out/CALLS.BBS has the read-only attribute: clear it (attrib -r "
       "\"/bbs/out/CALLS.BBS\") or remove the file"},
      {"a read-only bulletin on Linux", "", "out\\CALLS", true, HostFamily::Posix,
       "the bulletin /bbs/out/CALLS.BBS is read-only: give it write permission (chmod u+w) or "
       "remove it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool windows = c.host == HostFamily::Windows;
    CheckResult result = CheckBoardWith(c.line2, c.line3, windows, c.readOnlyBulletin);
    // The advice is about a failed run, so a case whose run succeeds ends the whole test here; the
    // cases after it are not tried.
    ASSERT_TRUE(result.run.failed);
    const std::string advice = AdviceFor(result, c.host);
    // The paths in the form the host of this build shows them.
    EXPECT_EQ(advice, ShownPaths(c.advice, "/bbs/out/CALLS.BBS"));
    // A Windows case must not say "Windows" when told for POSIX, and a POSIX case must not say
    // "chmod" when told for Windows: the read-only bulletin, for one, has a remedy on both hosts,
    // but a different one.
    const std::string other = AdviceFor(result, windows ? HostFamily::Posix : HostFamily::Windows);
    EXPECT_EQ(other.find(windows ? "Windows" : "chmod"), std::string::npos) << other;
  }
}

// A board in /bbs (C:\BBS) with the given DORVEX.CFG, a user file of two users unless
// another file is given, checked on a host with Windows' traits or POSIX's.
CheckResult CheckConfigOn(const std::string& config, bool windows,
                          const std::pair<std::string, std::string>& extra = {}) {
  VirtualFileSystem fs;
  fs.SetTraits(HostTraits{.reservedDeviceNames = windows, .sharingByOpen = windows});
  // The configuration goes in byte for byte, so a case can give it LF line ends, a byte-order mark
  // or UTF-16, which CheckBoardWith could not.
  fs.AddFile("/bbs/DORVEX.CFG", config);
  fs.AddFile("/bbs/USERS.DAT", UserFileBytes({5, 7}));
  fs.AddDirectory("/bbs/out");
  if (!extra.first.empty()) fs.AddFile(extra.first, extra.second);
  fs.SetWorkingDirectory("/bbs");
  FakeWriteProbe probe;
  return CheckBoard(fs, probe);
}

std::string Config(const std::string& line2, const std::string& line3 = "out\\CALLS") {
  return "Board\r\n" + line2 + "\r\n" + line3 + "\r\nend\r\n";
}

// What a newcomer met: each sentence says what is wrong and what works, in the host's terms.
TEST(CheckAdviceTest, ANewcomersMistakesAreToldWithWhatWorks) {
  // The cases are filled in by position: one that sets hostPath must write out absent as {} before
  // it, while others leave both to their defaults.
  struct Case {
    const char* name;
    std::string config;
    std::pair<std::string, std::string> extra;
    HostFamily host;
    std::vector<std::string> words;  // the sentence holds each
    // Terms of the other host, which the sentence must not hold, such as "sed" in the Windows
    // advice on line ends.
    std::vector<std::string> absent = {};
    std::string hostPath = "/bbs";  // shown in the host's form in the words
  };
  // The same four lines with bare LF ends, given to both families so that only the host decides
  // which command is advised.
  const std::string lfOnly = "Board\n\nout/CALLS\nend\n";
  // Two literals need care. The byte-order mark is split from "C:" because a hex escape takes
  // every hex digit that follows, and "C" would be read as part of \xBF. The UTF-16 text is given
  // its length, 28 bytes or 14 two-byte units, because without it the string would end at the
  // first zero byte, after "B". It starts without a byte-order mark, so it must be recognised by
  // its other bytes.
  const Case cases[] = {
      {"line 2 without its backslash, the user file missing",
       Config("C:\\BBS"),
       {},
       HostFamily::Windows,
       {"/BBSUSERS.DAT does not exist, so a run creates it empty, and line 2 does not end in a "
        "backslash: is \"C:\\BBSUSERS.DAT\" the board's user file? End line 2 with a "
        "backslash, as C:\\BBS\\"},
       {},
       "/BBSUSERS.DAT"},
      {"line 2 without its backslash, the user file left empty by a run",
       Config("C:\\BBS"),
       {"/BBSUSERS.DAT", ""},
       HostFamily::Windows,
       {"/BBSUSERS.DAT is empty, and line 2 does not end in a backslash", "as C:\\BBS\\"},
       {},
       "/BBSUSERS.DAT"},
      {"line 2 without its slash",
       Config("/bbs"),
       {"/bbsUSERS.DAT", std::string(700, 'u')},
       HostFamily::Posix,
       {"USERS.DAT holds no whole record (700 bytes), and line 2 does not end in a slash",
        "End line 2 with a slash, as /bbs/"},
       {},
       ""},
      {"line 2 with no separator, on Linux",
       Config("out"),
       {},
       HostFamily::Posix,
       {"does not end in a slash", "as out/"}},
      {"line 2 with no separator, on Windows",
       Config("out"),
       {},
       HostFamily::Windows,
       {"does not end in a backslash", "as out\\"}},
      {"a folder with a second point",
       Config("C:\\orbendale-2.0.1\\"),
       {},
       HostFamily::Windows,
       {"\"orbendale-2.0.1\" has a second point",
        "Leave line 2 empty where USERS.DAT lies in the board's folder, or write each folder by "
        "its short name, as the Directory: line shows this one's (C:\\BBS\\); line 2 is a "
        "folder ending in a backslash (C:\\BBS\\)"},
       {"/srv/bbs", "runuser"}},
      {"a path in quotes",
       Config("\"C:\\My Board\\\""),
       {},
       HostFamily::Windows,
       {"it is in quote marks, which are no part of a DOS name"}},
      {"a folder of nine characters before its point",
       Config("C:\\NIGHTLYBU.X\\"),
       {},
       HostFamily::Posix,
       {"\"NIGHTLYBU.X\" has more than eight characters before its point",
        "as the Directory: line shows this one's (C:\\BBS\\); line 2 is a directory ending in a "
        "slash (/srv/bbs/)"},
       {},
       ""},
      {"a refused character",
       Config("C:\\A+B\\"),
       {},
       HostFamily::Posix,
       {"\"A+B\" holds \"+\", which no DOS name may hold"}},
      {"a byte-order mark",
       Config("\xEF\xBB\xBF"
              "C:\\BBS\\"),
       {},
       HostFamily::Windows,
       {"line 2 holds a byte-order mark (bytes EF BB BF)"}},
      {"UTF-16",
       std::string("B\0o\0\r\0\n\0C\0:\0\\\0\r\0\n\0x\0\r\0\n\0e\0\r\0\n\0", 28),
       {},
       HostFamily::Windows,
       {"DORVEX.CFG is saved as UTF-16 (\"Unicode\"): save it as ANSI text"}},
      {"LF line ends, on Linux",
       lfOnly,
       {},
       HostFamily::Posix,
       {"by running sed -i 's/$/\\r/' DORVEX.CFG in /bbs"}},
      {"LF line ends, on Windows",
       lfOnly,
       {},
       HostFamily::Windows,
       {"Notepad keeps a file's line ends as they are",
        "powershell -Command \"(Get-Content DORVEX.CFG) | Set-Content DORVEX.CFG\" in /bbs"},
       {"sed"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool windows = c.host == HostFamily::Windows;
    CheckResult result = CheckConfigOn(c.config, windows, c.extra);
    ASSERT_TRUE(result.run.failed);
    const std::string advice = AdviceFor(result, c.host);
    for (const std::string& words : c.words) {
      const std::string shown = c.hostPath.empty() ? words : ShownPaths(words, c.hostPath);
      EXPECT_NE(advice.find(shown), std::string::npos) << advice;
    }
    for (const std::string& words : c.absent) EXPECT_EQ(advice.find(words), std::string::npos);
  }
}

// The result is made by hand, with no board behind it: a failure, its error and its place are
// enough for the advice, and all else keeps its default. Both sentences are compared whole.
TEST(CheckAdviceTest, AnErrorWithoutASentenceOfItsOwnPointsToTheHostsManual) {
  CheckResult result;
  result.run.failed = true;
  result.run.errorId = IllegalFunctionCall;
  result.run.where = {UnitBulletin, 2};
  EXPECT_EQ(AdviceFor(result, HostFamily::Windows),
            "see orbendale-check.txt, in the folder of the programs, for what the error means");
  EXPECT_EQ(AdviceFor(result, HostFamily::Posix),
            "see the manual page orbendale-check(1) for what the error means");
}

// The check's probe as Windows answers for a bulletin that a caller's session holds open
// without sharing it: the run's open and the probe's are refused for sharing, not for rights.
class HeldBulletinProbe final : public WriteProbe {
 public:
  // Takes a positive errno value; MayOpen returns it negated, the form in which the probe reports
  // a refusal, with 0 for permission.
  explicit HeldBulletinProbe(int refusal) : refusal_(refusal) {}
  int MayOpen(const std::string& path, FileAccess access) override {
    // Reading stays allowed, and so does any access to other files, so the user file and the
    // configuration play no part in the failure.
    return access != FileAccess::Read && path.ends_with("CALLS.BBS") ? -refusal_ : 0;
  }
  // The directory may be changed, which leaves the bulletin itself as the one thing refused.
  int MayChangeDirectory(const std::string&) override { return 0; }
  FileStatus NewFileStatus(std::uint32_t requestedMode) override {
    return fake_.NewFileStatus(requestedMode);
  }

 private:
  int refusal_;
  FakeWriteProbe fake_;
};

// Runs one board twice with only the error number changed, so the differing text can come from
// nothing else: EBUSY is told as another program's hold, EACCES as this user's lack of rights.
TEST(CheckAdviceTest, ABulletinHeldByAnotherProgramIsNotTheUsersRights) {
  struct Case {
    const char* name;
    int refusal;
    // The words that end the line in the check's text, after its count of links.
    const char* fact;
  };
  const Case cases[] = {
      {"held open without sharing", EBUSY,
       "another program holds it open or locked, so no one may write it now"},
      {"denied to this user", EACCES, "this user may not write it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VirtualFileSystem fs;
    fs.SetTraits(HostTraits{.reservedDeviceNames = true, .sharingByOpen = true});
    fs.AddFile("/bbs/DORVEX.CFG", "Board\r\n\r\nCALLS\r\nend\r\n");
    fs.AddFile("/bbs/USERS.DAT", UserFileBytes({5, 7}));
    fs.AddFile("/bbs/CALLS.BBS", "old");
    // The host's open fails with the same number the probe gives, so the two agree on why the
    // bulletin cannot be written. The fault takes the number positive.
    fs.Inject(Fault{.op = FsOp::Open, .path = "/bbs/CALLS.BBS", .error = c.refusal});
    fs.SetWorkingDirectory("/bbs");
    HeldBulletinProbe probe(c.refusal);
    const std::string text = RenderCheckText(CheckBoard(fs, probe));
    // The line end is part of the search, so the fact must close its line: further words after it
    // would fail the test.
    EXPECT_NE(text.find("link(s); " + std::string(c.fact) + "\n"), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace orbendale
