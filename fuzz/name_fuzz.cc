// A name: a normalised full path or an error. A normalised name normalises to itself, and no
// full path is longer than DOS allows.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "fuzz_check.h"
#include "runtime/errors/run_error.h"
#include "runtime/files/dos_name.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orbendale;
  // The first byte picks the current directory: the root, a plain one, or an unknown one.
  if (size == 0) return 0;
  DosDirectory current;
  if (data[0] % 3 == 1) current = {true, {"BBS", "FILES"}, {"bbs", "Files"}};
  if (data[0] % 3 == 2) current.known = false;
  std::string_view name(reinterpret_cast<const char*>(data + 1), size - 1);
  DosPath path;
  try {
    path = NormaliseDosName(name, current);
  } catch (const RunError& error) {
    Check(error.id() == BadFileNameOrNumber || error.id() == BadFileName ||
          error.id() == DeviceUnavailable);
    return 0;
  }
  std::string full = path.FullName();
  Check(full.size() <= kMaxDosPathLength);
  Check(full.starts_with("C:\\"));
  Check(path.parts.size() == path.spelled.size());
  DosPath again = NormaliseDosName(full, DosDirectory{false, {}, {}});
  Check(again.FullName() == full);
  Check(again.parts == path.parts);
  return 0;
}
