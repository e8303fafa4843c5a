/*
 * Runs the check in a fixed order on one shared CheckResult: gather the facts, rewrite their paths
 * for display, judge the run, then add the advice.
 */
#include "check/board_check.h"

#include "check/check_advice.h"
#include "host/process.h"
#include "runtime/errors/message_table.h"
#include "runtime/files/dos_host_paths.h"

namespace orbendale {
namespace {

// Once the facts are gathered, their host paths are shown as the host's users write them.
void ShowHostPaths(CheckResult& result) {
  // Pointers, so each path is rewritten inside the result itself; a path field not listed here
  // keeps its raw form.
  for (std::string* path :
       {&result.directory, &result.configHostPath, &result.userFile.hostPath,
        &result.userFile.missingHostPart, &result.bulletin.hostPath,
        &result.bulletin.missingHostPart, &result.output.directory, &result.userFile.directory,
        &result.bulletin.directory, &result.writtenHostPath, &result.run.refusal.hostPath,
        &result.configRefused.hostPath, &result.userFile.refused.hostPath,
        &result.bulletin.refused.hostPath}) {
    *path = ShownPath(*path);
  }
}

// When the run did not fail, the error fields and texts keep their empty defaults.
Verdict Judge(const CheckResult& result) {
  Verdict verdict;
  verdict.writes = !result.run.failed;
  if (verdict.writes) return verdict;
  verdict.errorId = result.run.errorId;
  // Keeps the low byte only: an id of 0x0135 gives 0x35, that is 53.
  verdict.errorNumber = static_cast<std::uint8_t>(result.run.errorId & 0xFF);
  verdict.message = std::string(ErrorMessage(result.run.errorId));
  verdict.where = result.run.where;
  verdict.step = DescribeStep(result.run.where);
  return verdict;
}

}  // namespace

CheckResult CheckBoard(FileSystem& host, WriteProbe& probe) {
  CheckResult result;
  GatherFacts(host, probe, result);
  ShowHostPaths(result);
  result.verdict = Judge(result);
  // Must follow the assignment above, which replaces the whole verdict and would wipe advice set
  // earlier.
  result.verdict.advice = AdviceFor(result);
  return result;
}

}  // namespace orbendale
