// The wide-character program entry on hosts without one: decodes the arguments from the user's locale and hands them
// to wmain, as the Windows C runtime does from the UTF-16 command line.
#include <fcntl.h>
#include <locale.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <wchar.h>

#include "platform_exit_statuses.h"

int wmain(int argc, wchar_t* argv[]);

namespace {

constexpr wchar_t kReplacementCharacter = 0xFFFD;

// Bytes that do not decode become U+FFFD, one for each byte, so that no argument is dropped.
wchar_t* decode_argument(const char* argument) {
  const size_t length = strlen(argument);
  wchar_t* wide = static_cast<wchar_t*>(calloc(length + 1, sizeof(wchar_t)));
  if (wide == nullptr) return nullptr;
  mbstate_t state{};
  size_t in = 0;
  size_t out = 0;
  while (in < length) {
    const size_t used = mbrtowc(&wide[out], argument + in, length - in, &state);
    if (used == static_cast<size_t>(-1) || used == static_cast<size_t>(-2)) {
      wide[out] = kReplacementCharacter;
      state = mbstate_t{};
      in += 1;
    } else {
      in += used == 0 ? 1 : used;
    }
    ++out;
  }
  wide[out] = L'\0';
  return wide;
}

// A standard descriptor the run was started without is opened on /dev/null, before anything else runs, so that
// nothing the tool or a library opens later lands on 0, 1 or 2, where it would be taken for standard input,
// output or error. False when one cannot be (too few descriptors allowed, no /dev/null): the run must not start,
// since the next socket or file it opened would take that place.
bool open_closed_standard_descriptors() {
  for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
    if (fcntl(descriptor, F_GETFD) >= 0) continue;
    // open() takes the lowest free number, which is this one, as the ones below it are open.
    if (open("/dev/null", descriptor == STDIN_FILENO ? O_RDONLY : O_WRONLY) != descriptor) return false;
  }
  return true;
}

bool all_ascii(int argc, char* argv[]) {
  for (int i = 0; i < argc; ++i) {
    for (const char* byte = argv[i]; *byte != '\0'; ++byte) {
      if (static_cast<unsigned char>(*byte) >= 0x80) return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (!open_closed_standard_descriptors()) return platform_exit::kNothingHad;
  // As on Windows, a write to a pipe nobody reads, or to a file past the size the run may write (ulimit -f), fails
  // instead of ending the process, so that output that cannot be written never changes the exit status.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  // ASCII reads the same in every locale the C library offers, so only other bytes need the user's locale loaded.
  const bool needs_locale = !all_ascii(argc, argv);
  if (needs_locale) setlocale(LC_ALL, "");
  // Out of memory, the run ends as it does anywhere else in the tool (operator new): by SIGABRT, which no exit
  // status of the tool's can be taken for.
  wchar_t** wide_argv = static_cast<wchar_t**>(calloc(static_cast<size_t>(argc) + 1, sizeof(wchar_t*)));
  if (wide_argv == nullptr) abort();
  for (int i = 0; i < argc; ++i) {
    wide_argv[i] = decode_argument(argv[i]);
    if (wide_argv[i] == nullptr) abort();
  }
  // The user's locale stays: the run chooses it anyway, and finds it loaded.
  const int status = wmain(argc, wide_argv);
  for (int i = 0; i < argc; ++i) free(wide_argv[i]);
  free(wide_argv);
  return status;
}
