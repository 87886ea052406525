// The sound server's client configuration, read as its client library reads it: the file PULSE_CLIENTCONFIG names,
// else the user's (PULSE_CONFIG_PATH/client.conf, or ~/.pulse/client.conf, then ~/.config/pulse/client.conf), else
// /etc/pulse/client.conf; each followed by the *.conf files of the folder of its name with ".d" added. Lines are
// "key = value", with comments after # or ;, [sections] ignored and ".include FILE" read in place. A line it cannot
// read ends that file there, keeping what came before.
#ifndef TONMAR_PLATFORM_PULSE_CLIENT_CONFIG_H
#define TONMAR_PLATFORM_PULSE_CLIENT_CONFIG_H

#include "environment.h"
#include "owned_string.h"

namespace pulse_backend {

// What the configuration says; a later file's word replaces an earlier one's.
struct ClientConfig {
  OwnedString default_server;
  OwnedString cookie_file;
  bool auto_connect_localhost = false;
};

ClientConfig read_client_config(const Environment& environment);

}  // namespace pulse_backend

#endif
