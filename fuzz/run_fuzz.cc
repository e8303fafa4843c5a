// The whole run on an in-memory board, configured and faulted from the input. A run without
// a fault writes exactly the bulletin that a small model of the counting, the arithmetic and
// the layout gives; a faulted run either does the same or leaves the board as it found it:
// the old bulletin byte for byte, no file added (a temporary one included) and no handle open.
//
// The input, in order: a mode byte (bit 0 user file as call counts, bit 1 a fault, bit 2 an
// old bulletin, bit 3 its spelling, bit 4 free prefixes); the user and bulletin prefixes
// (table rows, letters flipped in case by the next byte; or free bytes); the configuration's
// line ends and free lines 1 and 4;
// the fault (operation, matching calls let through, errno, once or for good, short write);
// then the user file.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "report/run_report.h"
#include "report/user_record.h"
#include "support/virtual_file_system.h"
#include "support/virtual_terminal.h"

using orbendale::Check;

namespace {

using orbendale::kRecordLength;

constexpr std::size_t kMaxRecords = 600;  // past two 256-record read blocks
constexpr int kRows = 16;
constexpr int kBarWidth = 38;

// Takes bytes from the front of the input; 0 once it is used up.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  std::string_view Bytes(std::size_t count) {
    count = std::min(count, size_ - at_);
    std::string_view taken(reinterpret_cast<const char*>(data_ + at_), count);
    at_ += count;
    return taken;
  }
  std::string_view Rest() { return Bytes(size_ - at_); }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// A configuration prefix and the host directory it names; empty when it names none.
struct Prefix {
  const char* text;
  const char* directory;
};

constexpr Prefix kUserPrefixes[] = {
    {"", "/bbs"},          {"DATA\\", "/bbs/data"},        {"C:\\BBS\\DATA\\", "/bbs/data"},
    {"..\\BBS\\", "/bbs"}, {"\\Bbs\\data\\", "/bbs/data"}, {"MISSING\\", ""},
};
constexpr Prefix kBulletinPrefixes[] = {
    {"CALLS", "/bbs"},          {"data\\calls", "/bbs/data"}, {"C:\\bbs\\DATA\\Calls", "/bbs/data"},
    {"..\\BBS\\CALLS", "/bbs"}, {"NODIR\\CALLS", ""},
};

constexpr const char* kUserFileName[] = {"USERS.DAT", "Users.Dat"};  // in /bbs, /bbs/data
constexpr std::string_view kOldBulletin = "@X07Yesterday's bulletin\r\n\x1A";

constexpr int kErrors[] = {EIO,    ENOSPC, EACCES, EPERM,   EROFS, ENOENT, EEXIST, EINTR,
                           EDQUOT, EBADF,  EISDIR, ENOTDIR, ELOOP, EINVAL, EAGAIN, EXDEV};
constexpr int kOpCount = static_cast<int>(orbendale::FsOp::SetModeAndOwner) + 1;

std::string FlipCase(std::string text, std::uint8_t bits) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    char& c = text[i];
    if (((bits >> (i % 8)) & 1) == 0) continue;
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 32);
    else if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c + 32);
  }
  return text;
}

// Free text for lines 1 and 4: anything but the bytes that end a line or the file.
std::string FreeText(std::string_view bytes) {
  std::string text;
  for (char c : bytes) {
    if (c != '\r' && c != '\n' && c != '\x1A') text += c;
  }
  return text;
}

std::string ConfigFile(Input& in, const std::string& userPrefix,
                       const std::string& bulletinPrefix) {
  std::uint8_t style = in.Byte();
  std::string line1 = FreeText(in.Bytes(in.Byte() % 32));
  std::string line4 = FreeText(in.Bytes(in.Byte() % 32));
  const std::string lines[] = {line1, userPrefix, bulletinPrefix, line4};
  std::string file;
  for (int i = 0; i < 4; ++i) {
    switch ((style >> (2 * i)) & 3) {
      case 0:
        file += lines[i] + "\r\n";
        break;
      case 1:
        file += lines[i] + "\r";
        break;
      case 2:
        file += std::string(1, '\0') + lines[i] + std::string(1, '\0') + "\r\n";
        break;
      default:
        // the last line ends at the end-of-file mark, which a line must precede
        file += i < 3 ? lines[i] + "\r" : (lines[i].empty() ? "-" : lines[i]) + "\x1A";
        break;
    }
  }
  return file;
}

// Raw bytes, or call counts two bytes a record (repeated to reach many records) in records
// of a filler byte, with a partial record of any length after them.
std::string UserFile(Input& in, bool counts) {
  if (!counts) return std::string(in.Rest());
  char filler = static_cast<char>(in.Byte());
  std::size_t tail = in.Byte();
  tail = (tail | std::size_t{in.Byte()} << 8) % kRecordLength;
  int repeat = 1 + in.Byte() % 8;
  std::string_view pairs = in.Rest();
  std::string file;
  for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) {
    for (int r = 0; r < repeat && file.size() < kMaxRecords * kRecordLength; ++r) {
      std::string record(kRecordLength, filler);
      record[orbendale::kCallCountOffset] = pairs[i];
      record[411] = pairs[i + 1];
      file += record;
    }
  }
  return file + std::string(tail, filler);
}

// --- The model of the bulletin --------------------------------------------------------------

int ModelRow(int calls) {
  if (calls == 1) return 0;
  if (calls >= 2 && calls <= 9) return 1;
  if (calls >= 10 && calls <= 24) return 2;
  if (calls >= 25 && calls <= 49) return 3;
  if (calls >= 50 && calls <= 74) return 4;
  if (calls >= 75 && calls <= 99) return 5;
  if (calls >= 100 && calls <= 999) return 6 + (calls - 100) / 100;
  return 15;
}

// The value through a picture of `positions` integer digits and `decimals` decimals: its 16
// leading decimal digits, rounded half away from zero to the decimals, right-aligned; "%"
// and the number when it needs more positions. Values here need no exponent form.
std::string ModelPicture(float value, int positions, int decimals) {
  char text[40];
  std::snprintf(text, sizeof text, "%.15e", std::fabs(static_cast<double>(value)));
  std::string digits = std::string(1, text[0]) + std::string(text + 2, 15);
  int exponent = std::atoi(text + 18);  // value = d1.d2...d16 x 10^exponent
  int keep = exponent + 1 + decimals;   // digits at or above the last decimal
  Check(keep <= 16);
  std::uint64_t scaled = 0;  // the value x 10^decimals, rounded
  for (int i = 0; i < keep; ++i) scaled = scaled * 10 + static_cast<std::uint64_t>(digits[i] - '0');
  if (keep >= 0 && digits[static_cast<std::size_t>(keep)] >= '5') ++scaled;
  std::uint64_t unit = 1;
  for (int i = 0; i < decimals; ++i) unit *= 10;
  std::string whole = scaled / unit == 0 ? "" : std::to_string(scaled / unit);
  std::string fraction = std::to_string(scaled % unit + unit).substr(1);
  std::string sign = value < 0 ? "-" : "";
  std::string point = decimals > 0 ? "." + fraction : "";
  int needed = static_cast<int>(whole.size() + sign.size());
  Check(needed - positions <= 4);
  if (needed > positions) return "%" + sign + whole + point;
  int fill = positions - needed;
  if (whole.empty() && fill >= 1) {
    whole = "0";
    --fill;
  }
  return std::string(static_cast<std::size_t>(fill), ' ') + sign + whole + point;
}

std::string Repeat(int count, char c) { return std::string(static_cast<std::size_t>(count), c); }

constexpr const char* kLabels[kRows] = {
    "      1      ", "    2 - 9    ", "   10 - 24   ", "   25 - 49   ",
    "   50 - 74   ", "   75 - 99   ", "  100 - 199  ", "  200 - 299  ",
    "  300 - 399  ", "  400 - 499  ", "  500 - 599  ", "  600 - 699  ",
    "  700 - 799  ", "  800 - 899  ", "  900 - 999  ", " 1000 and up "};

std::string ModelBulletin(const std::string& userFile) {
  std::size_t records = userFile.size() / kRecordLength;
  std::uint32_t users[kRows] = {};
  float total = 0;
  for (std::size_t r = 0; r < records; ++r) {
    const auto* record = reinterpret_cast<const std::uint8_t*>(userFile.data() + r * kRecordLength);
    int calls = record[orbendale::kCallCountOffset] + 256 * record[orbendale::kCallCountOffset + 1];
    if (calls >= 32768) calls -= 65536;
    ++users[ModelRow(calls)];
    total = total + static_cast<float>(calls);
  }
  float percent[kRows];
  float largest = 0;
  for (int row = 0; row < kRows; ++row) {
    percent[row] = static_cast<float>(users[row] * 100.0 / static_cast<double>(records));
    largest = std::max(largest, percent[row]);
  }
  float scale = static_cast<float>(largest / static_cast<double>(kBarWidth));
  float average = static_cast<float>(total / static_cast<double>(records));

  const std::string left = "@X0F\xDB@X07\xDB@X11\xDB";
  const std::string right = "@X11\xDB@X07\xDB@X08\xDB\r\n";
  std::string out = "@X0F@MOREOFF@@BREAKON@@CLS@\r\n";
  out += "@X0F\xDB@X7F" + Repeat(29, '\xDF') + "@X71 Pendravoltaskins @X7F" + Repeat(29, '\xDF') +
         "@X08\xDB\r\n";
  out += left +
         "@X10\xDA\xC4\xC4\xC4@X1F Calls @X10\xC4\xC4\xC4@X19\xBF@X10\xDA@X1F Users @X19\xBF" +
         "@X10\xDA" + Repeat(28, '\xC4') + "@X1F % of Total Users @X19\xBF" + right;
  for (int row = 0; row < kRows; ++row) {
    int bar = static_cast<int>(
        std::floor(static_cast<double>(percent[row]) / static_cast<double>(scale)));
    Check(bar >= 0 && bar <= kBarWidth);
    out += left + "@X10\xB3@X1B" + kLabels[row] + "@X19\xB3@X10\xB3@X1B" +
           ModelPicture(static_cast<float>(users[row]), 6, 0) + " @X19\xB3@X10\xB3@X1B" +
           ModelPicture(percent[row], 4, 2) + " @X1A" + Repeat(bar, '\xDF') +
           Repeat(kBarWidth - bar, ' ') + "@X19\xB3" + right;
  }
  out += left + "@X10\xC0@X19" + Repeat(13, '\xC4') + "\xD9@X10\xC0@X19" + Repeat(7, '\xC4') +
         "\xD9@X10\xC0@X19" + Repeat(46, '\xC4') + "\xD9" + right;
  out += "@X0F\xDB@X78" + Repeat(15, '\xDC') +
         "@X70 Dorvex v2.0 * Sample Board * +1 555 555 0100 " + "@X78" + Repeat(15, '\xDC') +
         "@X08\xDB\r\n";
  out += Repeat(24, ' ') + "@X0EAverage Calls Per User = " + ModelPicture(average, 2, 2) + "\r\n";
  return out;
}

// --- The board before and after -------------------------------------------------------------

using Board = std::map<std::string, std::string>;  // every file's path and bytes

void Collect(const orbendale::VirtualFileSystem& fs, const std::string& directory, Board& board) {
  for (const std::string& name : fs.Entries(directory)) {
    std::string path = (directory == "/" ? "/" : directory + "/") + name;
    if (auto bytes = fs.Contents(path)) {
      board[path] = *bytes;
    } else {
      Collect(fs, path, board);
    }
  }
}

Board BoardOf(const orbendale::VirtualFileSystem& fs) {
  Board board;
  Collect(fs, "/", board);
  return board;
}

std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return text;
}

// The board after a run that wrote the bulletin: the old one replaced, or one file added in
// the bulletin's directory under the bulletin's DOS name.
bool IsWritten(const Board& before, const Board& after, const std::string& directory,
               const std::optional<std::string>& oldPath, const std::string& bulletin) {
  if (oldPath) {
    Board expected = before;
    expected[*oldPath] = bulletin;
    return after == expected;
  }
  if (after.size() != before.size() + 1) return false;
  for (const auto& [path, bytes] : after) {
    if (before.contains(path)) {
      if (before.at(path) != bytes) return false;
      continue;
    }
    if (!path.starts_with(directory + "/") || bytes != bulletin) return false;
    if (Upper(path.substr(directory.size() + 1)) != "CALLS.BBS") return false;
  }
  return true;
}

bool EndsWith(const std::string& path, std::string_view suffix) {
  return Upper(path.substr(path.rfind('/') + 1)).ends_with(suffix);
}

// Where the names are free, which files the run touches is not known beforehand, only what
// it may leave: at most a new empty user file and one bulletin (new or replaced) exactly as
// the model gives it; nothing removed, nothing else changed.
bool OnlyRunFiles(const Board& before, const Board& after, const std::string& bulletin) {
  int userFiles = 0, bulletins = 0;
  for (const auto& [path, bytes] : before) {
    if (!after.contains(path)) return false;
  }
  for (const auto& [path, bytes] : after) {
    bool added = !before.contains(path);
    if (!added && before.at(path) == bytes) continue;
    if (added && bytes.empty() && EndsWith(path, "USERS.DAT")) {
      ++userFiles;
    } else if (!bulletin.empty() && bytes == bulletin && EndsWith(path, ".BBS")) {
      ++bulletins;
    } else {
      return false;
    }
  }
  return userFiles <= 1 && bulletins <= 1;
}

// With ORBENDALE_FUZZ_EXPLAIN set, what a failing input did: the fault, the files that
// changed, and the model's bulletin beside each changed file (in /tmp).
void Explain(const std::optional<orbendale::Fault>& fault, const Board& before, const Board& after,
             const std::string& model) {
  if (!std::getenv("ORBENDALE_FUZZ_EXPLAIN")) return;
  if (fault) {
    std::fprintf(stderr, "fault: op %d, skip %d, errno %d, count %d, accept %lld\n",
                 static_cast<int>(fault->op), fault->skip, fault->error, fault->count,
                 static_cast<long long>(fault->acceptBytes));
  }
  for (const auto& [path, bytes] : after) {
    if (before.contains(path) && before.at(path) == bytes) continue;
    std::fprintf(stderr, "changed: %s (%zu bytes)\n", path.c_str(), bytes.size());
    if (FILE* out = std::fopen("/tmp/orbendale-fuzz-written.bbs", "wb")) {
      std::fwrite(bytes.data(), 1, bytes.size(), out);
      std::fclose(out);
    }
  }
  for (const auto& [path, bytes] : before) {
    if (!after.contains(path)) std::fprintf(stderr, "removed: %s\n", path.c_str());
  }
  if (FILE* out = std::fopen("/tmp/orbendale-fuzz-model.bbs", "wb")) {
    std::fwrite(model.data(), 1, model.size(), out);
    std::fclose(out);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orbendale;
  Input in(data, size);
  std::uint8_t mode = in.Byte();
  const Prefix& user = kUserPrefixes[in.Byte() % std::size(kUserPrefixes)];
  const Prefix& bulletin = kBulletinPrefixes[in.Byte() % std::size(kBulletinPrefixes)];
  std::uint8_t caseBits = in.Byte();
  // Bit 4: prefixes of free bytes instead, against a board with the user file in both places.
  bool freePrefixes = mode & 16;
  std::string userPrefix = FlipCase(user.text, caseBits);
  std::string bulletinPrefix = FlipCase(bulletin.text, caseBits >> 3);
  if (freePrefixes) {
    userPrefix = FreeText(in.Bytes(in.Byte() % 24));
    bulletinPrefix = FreeText(in.Bytes(in.Byte() % 24));
  }
  std::string config = ConfigFile(in, userPrefix, bulletinPrefix);
  std::optional<Fault> fault;
  if (mode & 2) {
    Fault f;
    f.op = static_cast<FsOp>(in.Byte() % kOpCount);
    f.skip = in.Byte() % 32;
    f.error = kErrors[in.Byte() % std::size(kErrors)];
    // A look-up's "no such entry" or "not a directory" is the tree's own answer, which the
    // board decides: a host never gives it for an entry that is there.
    bool lookup = f.op == FsOp::PathStatus || f.op == FsOp::ReadDirectory || f.op == FsOp::ReadLink;
    if (lookup && (f.error == ENOENT || f.error == ENOTDIR)) f.error = EIO;
    std::uint8_t how = in.Byte();
    f.count = how & 1 ? 1 : -1;
    if (f.op == FsOp::Write && (how & 2)) f.acceptBytes = how >> 2;
    fault = f;
  }
  std::string userFile = UserFile(in, mode & 1);

  VirtualFileSystem fs;
  fs.AddFile("/bbs/DORVEX.CFG", config);
  fs.AddDirectory("/bbs/data");
  fs.AddFile("/bbs/datafile.txt", "not a directory");
  std::string userDirectory = freePrefixes ? "" : user.directory;
  if (freePrefixes) {
    fs.AddFile("/bbs/USERS.DAT", userFile);
    fs.AddFile("/bbs/data/Users.Dat", userFile);
  }
  if (!userDirectory.empty()) {
    fs.AddFile(userDirectory + "/" + kUserFileName[userDirectory == "/bbs" ? 0 : 1], userFile);
  }
  std::string bulletinDirectory = freePrefixes ? "/bbs" : bulletin.directory;
  std::optional<std::string> oldPath;
  if ((mode & 4) && !bulletinDirectory.empty()) {
    oldPath = bulletinDirectory + (mode & 8 ? "/Calls.bbs" : "/CALLS.BBS");
    fs.AddFile(*oldPath, kOldBulletin, 0640);
  }
  fs.SetWorkingDirectory("/bbs");
  if (fault) fs.Inject(*fault);
  Board before = BoardOf(fs);

  VirtualTerminal terminal(25, 80, /*outputTerminal=*/false);
  Check(RunReport(fs, terminal) == 0);
  Check(fs.OpenHandles() == 0);
  Board after = BoardOf(fs);

  std::size_t records = userFile.size() / kRecordLength;
  if (freePrefixes) {
    Check(OnlyRunFiles(before, after, records > 0 ? ModelBulletin(userFile) : ""));
    return 0;
  }
  bool writes = !userDirectory.empty() && !bulletinDirectory.empty() && records > 0;
  std::string model = records > 0 ? ModelBulletin(userFile) : "";
  bool written = writes && IsWritten(before, after, bulletinDirectory, oldPath, model);
  bool untouched = after == before;
  if (!(fault ? written || untouched : writes ? written : untouched)) {
    Explain(fault, before, after, model);
  }
  if (!fault) {
    Check(writes ? written : untouched);
    if (writes) {
      Check(terminal.output == std::string(kTitleLine) + "\r\n" + kAttributionLine + "\r\n");
    }
  } else {
    Check(written || untouched);
  }
  return 0;
}
