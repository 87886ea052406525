/*
 * Runs the tool's entry point inside the test process, with a locale set through the environment
 * and a memory stream as its output.
 */
#include "tool_run.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>

#include "cli/run.h"

namespace tonmar_test {

ScopedLocale::ScopedLocale(const char* name) {
  setenv("LC_ALL", name, 1);
  EXPECT_NE(std::setlocale(LC_ALL, name), nullptr)
      << "locale " << name << " is not installed; scripts/test compiles the ones the tests use (LOCPATH)";
  // The run starts in the "C" locale, as a new process does, with LC_ALL still set.
  std::setlocale(LC_ALL, "C");
}

ScopedLocale::~ScopedLocale() {
  unsetenv("LC_ALL");
  std::setlocale(LC_ALL, "C");
}

RunResult run_tool(const std::vector<std::wstring>& arguments, const char* locale) {
  ScopedLocale scoped(locale);
  std::vector<std::wstring> storage{L"tonmar"};
  storage.insert(storage.end(), arguments.begin(), arguments.end());
  std::vector<wchar_t*> argv;
  // These pointers lead into storage, which must not grow from here on.
  for (std::wstring& argument : storage) argv.push_back(argument.data());
  argv.push_back(nullptr);

  char* buffer = nullptr;
  std::size_t size = 0;
  std::FILE* out = open_memstream(&buffer, &size);
  const int status = tonmar::run(static_cast<int>(storage.size()), argv.data(), out);
  // Closing flushes the stream; buffer and size are not valid before that.
  std::fclose(out);
  RunResult result{status, std::string(buffer, size)};
  std::free(buffer);
  return result;
}

}  // namespace tonmar_test
