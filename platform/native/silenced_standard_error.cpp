#include "silenced_standard_error.h"

#include <fcntl.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
#endif

namespace native_platform {
namespace {

#if defined(__SANITIZE_ADDRESS__)
// A sanitizer's finding is never silenced with the libraries' chatter: its reports go to a copy of the standard error
// the run was given, which stays open until the run ends. Each runtime keeps its own report descriptor, and GCC links
// AddressSanitizer's and UndefinedBehaviorSanitizer's as two libraries, so each is told.
void keep_sanitizer_reports() {
  const int saved = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  if (saved < 0) return;
  static const char* const runtimes[] = {"libasan.so.8", "libubsan.so.1"};
  for (const char* runtime : runtimes) {
    void* library = dlopen(runtime, RTLD_NOW | RTLD_NOLOAD);
    if (library == nullptr) continue;
    using SetReportFd = void (*)(void*);
    auto set_report_fd = reinterpret_cast<SetReportFd>(dlsym(library, "__sanitizer_set_report_fd"));
    if (set_report_fd != nullptr) set_report_fd(reinterpret_cast<void*>(static_cast<long>(saved)));
    dlclose(library);
  }
}
#else
void keep_sanitizer_reports() {}
#endif

}  // namespace

void silence_standard_error() {
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null < 0) return;
  keep_sanitizer_reports();
  dup2(null, STDERR_FILENO);
  close(null);
}

}  // namespace native_platform
