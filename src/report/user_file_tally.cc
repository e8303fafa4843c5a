#include "report/user_file_tally.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>

#include "report/record_tally.h"
#include "report/run_unit.h"
#include "runtime/errors/memory_reserve.h"
#include "runtime/errors/run_error.h"

namespace orbendale {
namespace {

constexpr int kFile = 1;
// Records are read in blocks of this many bytes into one buffer, reused: memory does not
// grow with the file.
constexpr std::size_t kBlockSize = 256 * kRecordLength;
constexpr std::size_t kPageSize = 4096;

// The tally's block, page-aligned as the page cache copies fastest into it. It comes from
// std::malloc, so that a heap without room for it is error 7 of the run, raised like any
// other, and not a bad_alloc.
class RecordBlock {
 public:
  RecordBlock() : storage_(AllocateRunBuffer(kBlockSize + kPageSize)) {
    void* start = storage_;
    std::size_t room = kBlockSize + kPageSize;
    data_ = static_cast<char*>(std::align(kPageSize, kBlockSize, start, room));
  }
  ~RecordBlock() { std::free(storage_); }
  RecordBlock(const RecordBlock&) = delete;
  RecordBlock& operator=(const RecordBlock&) = delete;
  char* data() const { return data_; }

 private:
  void* storage_;
  char* data_;
};

// Fills the buffer from the offset. A file that ends before the length taken at the start has
// shrunk under the run: its records can no longer be counted truthfully.
void ReadBlock(FileChannels& channels, std::int64_t offset, char* buffer, std::size_t size) {
  std::size_t got = 0;
  while (got < size) {
    std::size_t n =
        channels.ReadAt(kFile, offset + static_cast<std::int64_t>(got), buffer + got, size - got);
    if (n == 0) RaiseRunError(InputPastEndOfFile);
    got += n;
  }
}

}  // namespace

void TallyUserFile(FileChannels& channels, const ReportConfig& config, RangeTable& ranges,
                   CallStats& stats) {
  StepMark mark(kTallyOpenStep);
  channels.OpenForRecords(kFile, config.userFilePrefix + "USERS.DAT");
  StepMark lengthMark(kTallyLengthStep);
  std::int64_t length = channels.Length(kFile);
  // The run counts lengths as signed 32-bit numbers.
  if (length > std::numeric_limits<std::int32_t>::max()) RaiseRunError(Overflow);
  std::int64_t end = length / static_cast<std::int64_t>(kRecordLength) * kRecordLength;
  stats.recordCount = static_cast<float>(end / static_cast<std::int64_t>(kRecordLength));

  StepMark readMark(kTallyReadStep);
  if (end > 0) channels.CheckNotLocked(kFile, 0, end);
  RowFinder rows(ranges);
  TallyCounts counts;
  counts.totalCalls = stats.totalCalls;
  RecordBlock buffer;
  for (std::int64_t offset = 0; offset < end;) {
    auto size = static_cast<std::size_t>(std::min<std::int64_t>(kBlockSize, end - offset));
    ReadBlock(channels, offset, buffer.data(), size);
    TallyRecords({buffer.data(), size}, rows, counts);
    offset += static_cast<std::int64_t>(size);
  }
  for (int row = 0; row < kRangeCount; ++row) {
    ranges[row].users += static_cast<float>(counts.users[row]);
  }
  stats.totalCalls = counts.totalCalls;

  StepMark closeMark(kTallyCloseStep);
  channels.CloseFile(kFile);
}

}  // namespace orbendale
