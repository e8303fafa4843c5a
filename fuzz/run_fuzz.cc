// User-file bytes through the whole run on an in-memory board: either a bulletin of 22 lines
// whose user counts add up to the records, or a clean end without one.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "report/run_report.h"
#include "report/user_record.h"
#include "support/virtual_file_system.h"
#include "support/virtual_terminal.h"

using orbendale::Check;
using orbendale::kCallCountOffset;
using orbendale::kRecordLength;

namespace {

constexpr std::size_t kCountOffset = 51;  // of a data row: frame, label and box edges first

// An even first byte takes the rest as the user file itself; an odd one reads it as call
// counts, two bytes for each record, so that inputs reach many records.
std::string UserFile(const std::uint8_t* data, std::size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  if (data[0] % 2 == 0) return std::string(rest);
  std::string file;
  for (std::size_t i = 0; i + 1 < rest.size(); i += 2) {
    std::string record(kRecordLength, static_cast<char>(data[0]));
    record[kCallCountOffset] = rest[i];
    record[kCallCountOffset + 1] = rest[i + 1];
    file += record;
  }
  return file;
}

void CheckBulletin(const std::string& bulletin, std::size_t records) {
  Check(bulletin.size() >= 2 && bulletin.ends_with("\r\n"));
  std::size_t start = 0, lines = 0, users = 0;
  while (start < bulletin.size()) {
    std::size_t end = bulletin.find("\r\n", start);
    Check(end != std::string::npos);
    ++lines;
    if (lines >= 4 && lines <= 19) {
      std::string count = bulletin.substr(start + kCountOffset, 8);
      users += std::strtoul(count.c_str() + (count[0] == '%' ? 1 : 0), nullptr, 10);
    }
    start = end + 2;
  }
  Check(lines == 22);
  Check(users == records);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orbendale;
  if (size == 0) return 0;
  std::string userFile = UserFile(data, size);
  VirtualFileSystem fs;
  fs.AddFile("/bbs/DORVEX.CFG", "Board\r\n\r\nCALLS\r\nend\r\n");
  fs.AddFile("/bbs/USERS.DAT", userFile);
  fs.SetWorkingDirectory("/bbs");
  VirtualTerminal terminal(25, 80, /*outputTerminal=*/false);
  Check(RunReport(fs, terminal) == 0);
  Check(terminal.output == std::string(kTitleLine) + "\r\n" + kAttributionLine + "\r\n");
  Check(fs.OpenHandles() == 0);
  std::size_t records = userFile.size() / kRecordLength;
  auto bulletin = fs.Contents("/bbs/CALLS.BBS");
  Check(bulletin.has_value() == (records > 0));
  if (bulletin) CheckBulletin(*bulletin, records);
  Check(fs.Contents("/bbs/USERS.DAT") == userFile);  // only ever read
  return 0;
}
