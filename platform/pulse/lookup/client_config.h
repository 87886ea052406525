// The sound server's client configuration, read as its client library reads it: the file PULSE_CLIENTCONFIG names,
// else the user's (PULSE_CONFIG_PATH/client.conf, or ~/.pulse/client.conf, then ~/.config/pulse/client.conf), else,
// where the user's is not there, /etc/pulse/client.conf; each followed by the *.conf files of the folder of its name
// with ".d" added. Where no home folder is known (HOME unset, and the user not in the user database) no file is
// read at all, and where the user's could not be opened for another reason than its absence (a file in place of
// ~/.config, one the user may not open) the system's is not read either: pactl 16.1 reads none there. Lines are
// "key = value", with comments after # or ;, [sections] ignored (but [Properties], which the library rejects) and
// ".include FILE" read in place (an include of a file that is being read already fails); a line longer
// than the library's buffer is read as several.
// A line it rejects, or an include that fails (of a folder, or of a file it may not open), ends that file and each
// file that included it, keeping what came before; an include of a file that is not there is passed over.
// Where something was there but went unread (a folder, a file the user may not open) the configuration is an answer
// only if it names a server all the same. The null device is read as the empty file it is, wherever it stands (the
// usual way to mask a file); a FIFO or another device is never read, and makes the configuration unreadable, as does
// passing a bound: includes at most kDeepestInclude deep, and at most kMostConfigFiles files and
// kMostConfigBytes bytes in all.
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
  bool auto_connect_display = false;
  // The configuration may name a server that the tool could not read: a file in it is there but is no regular
  // file the tool may read (a FIFO, a device; a folder or a file the user may not open where no server is named
  // all the same), or a bound was passed.
  bool unreadable = false;
};

ClientConfig read_client_config(const Environment& environment, const UserFolders& folders);

}  // namespace pulse_backend

#endif
