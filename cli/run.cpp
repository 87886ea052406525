#include "run.h"

#include <locale.h>

#include "argument.h"
#include "endpoint/endpoint_volume.h"
#include "exit_status.h"
#include "messages.h"
#include "output.h"

namespace tonmar {
namespace {

// Opens the binding, reads the level, then sets the argument's level and confirms, or reports when there is no
// argument. Returns the step that failed, or kNone. The binding is closed as this returns, on every path.
Step report_or_set(wchar_t* argument, FILE* out) {
  EndpointVolume endpoint;
  const Step failed_step = endpoint.open();
  if (failed_step != Step::kNone) return failed_step;

  float previous = 0.0f;
  if (failed(endpoint.read(&previous))) return Step::kRead;

  if (argument == nullptr) {
    write_message(out, kReportLine, static_cast<double>(previous));
    return Step::kNone;
  }
  const float requested = narrow_level(convert_argument(argument));
  if (failed(endpoint.set(requested))) return Step::kSet;
  write_message(out, kConfirmationLine, static_cast<double>(previous), static_cast<double>(requested));
  return Step::kNone;
}

}  // namespace

int run(int argc, wchar_t* argv[], FILE* out) {
  setlocale(LC_ALL, "");
  const bool set_mode = argc == 2;
  if (!set_mode) write_message(out, kUsageText);
  return exit_status_after(report_or_set(set_mode ? argv[1] : nullptr, out));
}

}  // namespace tonmar
