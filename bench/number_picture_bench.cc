// FormatNumber through the bulletin's three pictures, on values of the kind each one shows.
#include <benchmark/benchmark.h>

#include <array>
#include <string>

#include "runtime/numbers/number_picture.h"

namespace orbendale {
namespace {

// Each iteration formats one value and moves on to the next of the eight, so the reported time is
// an average over the row.
void FormatThrough(benchmark::State& state, const char* picture,
                   const std::array<float, 8>& values) {
  std::size_t next = 0;
  for (auto _ : state) {
    std::string text = FormatNumber(picture, values[next]);
    // Keeps the otherwise unused text alive, so that the formatting cannot be optimised away.
    benchmark::DoNotOptimize(text);
    next = (next + 1) % values.size();
  }
}

void BM_UserCount(benchmark::State& state) {
  FormatThrough(state, "######", {0.0f, 1.0f, 7.0f, 42.0f, 318.0f, 1024.0f, 12345.0f, 999999.0f});
}

void BM_Percent(benchmark::State& state) {
  FormatThrough(state, "####.##",
                {0.0f, 0.125f, 2.675f, 12.5f, 100.0f / 3.0f, 200.0f / 3.0f, 99.995f, 100.0f});
}

void BM_Average(benchmark::State& state) {
  // 99.995f rounds to 100.00 and 1000000 has seven integer digits, so both outgrow the two
  // positions and take the "%" overflow path.
  FormatThrough(state, "##.##",
                {0.0f, 0.5f, 2.5f, 10.0f / 3.0f, 9.995f, 12.345f, 99.995f, 1000000.0f});
}

BENCHMARK(BM_UserCount);
BENCHMARK(BM_Percent);
BENCHMARK(BM_Average);

}  // namespace
}  // namespace orbendale
