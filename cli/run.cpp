#include "run.h"

#include <locale.h>

#include "endpoint/endpoint_volume.h"
#include "argument.h"
#include "messages.h"
#include "output.h"

namespace tonmar {
namespace {

ExitStatus set_and_confirm(EndpointVolume& endpoint, float previous, wchar_t* argument, FILE* out) {
  const float requested = narrow_level(convert_argument(argument));
  if (failed(endpoint.set(requested))) return kSetFailed;
  write_message(out, kConfirmationLine, static_cast<double>(previous), static_cast<double>(requested));
  return kCompleted;
}

}  // namespace

int run(int argc, wchar_t* argv[], FILE* out) {
  setlocale(LC_ALL, "");
  const bool set_mode = argc == 2;
  if (!set_mode) write_message(out, kUsageText);

  EndpointVolume endpoint;
  const ExitStatus opened = endpoint.open();
  if (opened != kCompleted) return opened;

  float previous = 0.0f;
  if (!endpoint.read(&previous)) {
    endpoint.close();
    return kReadFailed;
  }

  ExitStatus status = kCompleted;
  if (set_mode) {
    status = set_and_confirm(endpoint, previous, argv[1], out);
  } else {
    write_message(out, kReportLine, static_cast<double>(previous));
  }
  endpoint.close();
  return status;
}

}  // namespace tonmar
