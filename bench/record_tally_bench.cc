// The inner loop of the user-file tally over records already in memory.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "report/range_labels.h"
#include "report/record_tally.h"

namespace orbendale {
namespace {

void BM_TallyRecords(benchmark::State& state) {
  const std::size_t records = static_cast<std::size_t>(state.range(0));
  std::string block(records * kRecordLength, 'x');
  std::mt19937 random(7);
  // The mean is 0.98 / 0.02 = 49 calls, with a long tail; the cap below keeps each count within 16
  // signed bits.
  std::geometric_distribution<int> calls(0.02);
  for (std::size_t r = 0; r < records; ++r) {
    PutCallCount(&block[r * kRecordLength],
                 static_cast<std::int16_t>(std::min(calls(random), 32767)));
  }
  RangeTable ranges;
  // The labels are loaded before the row finder is built on the table, and both stay outside the
  // timed loop.
  LoadRangeLabels(ranges);
  RowFinder rows(ranges);
  for (auto _ : state) {
    // Fresh counts for each pass keep totals from piling up across iterations.
    TallyCounts counts;
    TallyRecords(block, rows, counts);
    benchmark::DoNotOptimize(counts);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * block.size()));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * records));
}
// With 1024-byte records, these are blocks of 256 KiB and 4 MiB.
BENCHMARK(BM_TallyRecords)->Arg(256)->Arg(4096);

}  // namespace
}  // namespace orbendale
