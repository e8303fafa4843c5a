// orbendale-sample-users: writes a deterministic user file for the sample board, with a long
// tail of calls: many users with a few calls, some with none, a few with over a thousand.
// Usage: orbendale-sample-users FILE [USERS [SEED [LEAST]]]
// Another SEED gives another board of the same shape; LEAST is added to every call count
// (capped at 32767), for boards whose totals pass what a single holds exactly.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "report/user_record.h"

namespace {

using orbendale::kRecordLength;

std::string SampleRecord(int number, int callCount) {
  std::string record(kRecordLength, '\0');
  std::string name = "SAMPLE USER " + std::to_string(number);
  name.resize(25, ' ');
  record.replace(0, name.size(), name);
  orbendale::PutCallCount(record.data(), static_cast<std::int16_t>(callCount));
  return record;
}

// Calls between 1 and 1400 with a long tail (an average near 70, a few users over a
// thousand), from the generator's raw output: the engine's sequence is fixed by the
// standard, library distributions are not.
int SampleCalls(std::mt19937& random) {
  double u = static_cast<double>(random()) / 4294967296.0;
  if (u < 0.03) return 0;  // registered, never called back
  return static_cast<int>(std::exp(std::pow((u - 0.03) / 0.97, 3) * std::log(1400.0)));
}

}  // namespace

constexpr const char* kUsage =
    "Usage: orbendale-sample-users FILE [USERS [SEED [LEAST]]]\n"
    "Write a user file of USERS sample users (1500 when not given) to FILE, the same\n"
    "bytes on every run: 1024-byte records with a long tail of calls, for trying\n"
    "orbendale on a sample board. SEED (1994 when not given) picks another board of\n"
    "the same shape; LEAST (0 to 32767) is the fewest calls a user has.\n";

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  // A FILE that looks like an option is a mistyped one, never a name to write to.
  if (argc < 2 || argc > 5 || argv[1][0] == '-') {
    std::fputs(kUsage, stderr);
    return 2;
  }
  int users = argc >= 3 ? std::atoi(argv[2]) : 1500;
  if (users < 0) users = 0;
  unsigned long seed = argc >= 4 ? std::strtoul(argv[3], nullptr, 10) : 1994;
  int least = argc >= 5 ? std::clamp(std::atoi(argv[4]), 0, 32767) : 0;
  std::FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  std::mt19937 random(static_cast<std::mt19937::result_type>(seed));
  for (int number = 1; number <= users; ++number) {
    std::string record = SampleRecord(number, std::min(least + SampleCalls(random), 32767));
    std::fwrite(record.data(), 1, record.size(), out);
  }
  if (std::fclose(out) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
