// The client configuration reader, fed a set of files the fuzzer makes up: the bytes are cut at each form feed into
// client.conf, 1.conf, 2.conf and so on (so that an include of one of them is an include of fuzzer bytes too), and a
// file's first byte may turn it into a folder or a FIFO in its place. Whatever they hold, the reading must end,
// within its bounds, and what it hands on must be a text the lookup can use.
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "client_config.h"
#include "server_lookup.h"

namespace {

// More than the reader's deepest include, so that a chain of distinct files can pass that bound.
constexpr int kMostFuzzFiles = 12;

// A folder of the fuzzer's own, emptied before each input and removed when the fuzzer ends.
char scratch_folder[] = "/tmp/tonmar-config-fuzz-XXXXXX";

void clear();

void remove_scratch() {
  clear();
  rmdir(scratch_folder);
}

const char* scratch() {
  static const bool made = [] {
    if (mkdtemp(scratch_folder) == nullptr) abort();
    atexit(remove_scratch);
    return true;
  }();
  return made ? scratch_folder : nullptr;
}

std::string file_name(int index) {
  return std::string(scratch()) + "/" + (index == 0 ? std::string("client.conf") : std::to_string(index) + ".conf");
}

void clear() {
  for (int i = 0; i < kMostFuzzFiles; ++i) {
    const std::string name = file_name(i);
    if (unlink(name.c_str()) != 0) rmdir(name.c_str());
  }
}

// A file's first byte: 0x01 makes a folder, 0x02 a FIFO; anything else is the file's own.
void make(int index, const std::uint8_t* bytes, std::size_t size) {
  const std::string name = file_name(index);
  if (size > 0 && bytes[0] == 0x01) {
    mkdir(name.c_str(), 0700);
    return;
  }
  if (size > 0 && bytes[0] == 0x02) {
    mkfifo(name.c_str(), 0600);
    return;
  }
  const int descriptor = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (descriptor < 0) abort();
  for (std::size_t done = 0; done < size;) {
    const ssize_t written = write(descriptor, bytes + done, size - done);
    if (written <= 0) abort();
    done += static_cast<std::size_t>(written);
  }
  close(descriptor);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  clear();
  int files = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= size && files < kMostFuzzFiles; ++i) {
    if (i == size || data[i] == '\f') {
      make(files++, data + start, i - start);
      start = i + 1;
    }
  }
  const std::string named = file_name(0);
  pulse_backend::Environment environment;
  environment.pulse_clientconfig = named.c_str();
  const pulse_backend::UserFolders folders = pulse_backend::UserFolders::of(environment);
  const pulse_backend::ClientConfig config = pulse_backend::read_client_config(environment, folders);
  if (config.unreadable) return 0;
  const char* server = config.default_server.get();
  if (server != nullptr && (server[0] == '\0' || strchr(server, '\n') != nullptr)) abort();
  const pulse_backend::ServerSearch search(environment, config, folders);
  const pulse_backend::ServerList& servers = search.entries();
  for (std::size_t i = 0; i < servers.size(); ++i) {
    if (servers[i][0] == '\0') abort();
  }
  return 0;
}
