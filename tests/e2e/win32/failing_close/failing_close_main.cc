// orbendale.exe on a disk that fails every close of a file the run has read: a run with a
// configuration of three lines stops at the fourth line input with DORVEX.CFG open, and the
// end step's close of it fails, so the error escapes the trap. The tests of the nightly
// task's command run it in place of orbendale.exe.
#include <cerrno>
#include <set>

#include "host/file_system.h"
#include "host/terminal.h"
#include "report/run_report.h"
#include "support/forwarding_file_system.h"

namespace {

class FailingCloseFileSystem final : public orbendale::ForwardingFileSystem {
 public:
  using ForwardingFileSystem::ForwardingFileSystem;
  std::int64_t ReadAt(int handle, void* buffer, std::size_t size, std::int64_t offset) override {
    read_.insert(handle);
    return ForwardingFileSystem::ReadAt(handle, buffer, size, offset);
  }
  int Close(int handle) override {
    int closed = ForwardingFileSystem::Close(handle);
    return read_.erase(handle) != 0 ? -EIO : closed;
  }

 private:
  std::set<int> read_;
};

}  // namespace

int main() {
  FailingCloseFileSystem disk(orbendale::HostFileSystem());
  return orbendale::RunReport(disk, orbendale::HostTerminal());
}
