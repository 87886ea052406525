// The sound server's client configuration, read as its client library reads it: the file PULSE_CLIENTCONFIG names,
// else the user's (PULSE_CONFIG_PATH/client.conf, or ~/.pulse/client.conf, then ~/.config/pulse/client.conf), else
// /etc/pulse/client.conf; each followed by the *.conf files of the folder of its name with ".d" added. Lines are
// "key = value", with comments after # or ;, [sections] ignored and ".include FILE" read in place (a file that is
// being read already is not read again inside itself). A line it cannot read ends that file there, keeping what came
// before. The reading is bounded: includes at most kDeepestInclude deep, and at most kMostConfigFiles files and
// kMostConfigBytes bytes in all; past a bound the configuration is unreadable.
#ifndef TONMAR_PLATFORM_PULSE_CLIENT_CONFIG_H
#define TONMAR_PLATFORM_PULSE_CLIENT_CONFIG_H

#include "environment.h"
#include "owned_string.h"

namespace pulse_backend {

constexpr int kDeepestInclude = 8;
constexpr int kMostConfigFiles = 64;
constexpr size_t kMostConfigBytes = size_t{1024} * 1024;

// What the configuration says; a later file's word replaces an earlier one's.
struct ClientConfig {
  OwnedString default_server;
  OwnedString cookie_file;
  bool auto_connect_localhost = false;
  // The configuration may name a server that the tool could not read: PULSE_CLIENTCONFIG names something that is
  // there but is no regular file the tool may read (a FIFO, a device, a folder), or a bound was passed.
  bool unreadable = false;
};

ClientConfig read_client_config(const Environment& environment);

}  // namespace pulse_backend

#endif
