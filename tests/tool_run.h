// Drives one whole run of the tool in-process and captures what it writes.
#ifndef TONMAR_TESTS_TOOL_RUN_H
#define TONMAR_TESTS_TOOL_RUN_H

#include <string>
#include <vector>

namespace tonmar_test {

struct RunResult {
  int status;
  std::string output;  // the bytes written to standard output
};

// Runs the tool as "tonmar ARGUMENTS..." under the locale named by LC_ALL=locale.
RunResult run_tool(const std::vector<std::wstring>& arguments, const char* locale = "C.UTF-8");

// Sets LC_ALL for the lifetime of the object; the C library's own locale is "C" again afterwards. Fails the test
// when the locale is not installed, so that a missing locale never passes unnoticed.
class ScopedLocale {
 public:
  explicit ScopedLocale(const char* name);
  ~ScopedLocale();
  ScopedLocale(const ScopedLocale&) = delete;
  ScopedLocale& operator=(const ScopedLocale&) = delete;
};

}  // namespace tonmar_test

#endif
