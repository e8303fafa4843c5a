/*
 * Turns a step location into words from the step table, or into its hexadecimal address when no
 * row covers it.
 */
#include "report/run_unit.h"

#include <cstdio>

namespace orbendale {

std::string DescribeStep(StepLocation where) {
  for (const StepText& row : kStepTexts) {
    if (row.first.unit != where.unit || where.position < row.first.position ||
        where.position > row.last) {
      continue;
    }
    char text[96];
    std::snprintf(text, sizeof text, row.text, where.position - row.first.position + 1);
    return text;
  }
  return "step " + StepAddress(where);
}

std::string StepAddress(StepLocation where) {
  char text[16];
  std::snprintf(text, sizeof text, "%04X:%04X", where.unit, where.position);
  return text;
}

}  // namespace orbendale
