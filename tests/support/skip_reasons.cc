// Where ctest runs the tests, each skipped test's reason is added to the file named by
// ORBENDALE_SKIP_REASONS, one line per test, and ctest prints the file after the run
// (cmake/skip-reasons.cmake): its own output says only "Skipped".
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>

namespace orbendale {
namespace {

class SkipReasonWriter : public testing::EmptyTestEventListener {
 public:
  explicit SkipReasonWriter(std::string path) : path_(std::move(path)) {}

  void OnTestEnd(const testing::TestInfo& test) override {
    const testing::TestResult& result = *test.result();
    for (int i = 0; i < result.total_part_count(); ++i) {
      const testing::TestPartResult& part = result.GetTestPartResult(i);
      if (!part.skipped()) continue;
      std::string line = std::string(test.test_suite_name()) + "." + test.name() + ": ";
      line += part.message();
      for (char& c : line) {
        if (c == '\n') c = ' ';
      }
      // One write of one line: the tests that ctest runs side by side add theirs whole.
      std::ofstream(path_, std::ios::app) << line + "\n" << std::flush;
    }
  }

 private:
  std::string path_;
};

const bool registered = [] {
  const char* path = std::getenv("ORBENDALE_SKIP_REASONS");
  if (path != nullptr && *path != '\0') {
    testing::UnitTest::GetInstance()->listeners().Append(new SkipReasonWriter(path));
  }
  return true;
}();

}  // namespace
}  // namespace orbendale
