// A host name resolved within a deadline: the C library's resolver may wait on a name server for as long as its
// own timeouts and retries say (10 s and more), which no run of the tool may take.
#ifndef TONMAR_PLATFORM_PULSE_NAME_RESOLUTION_H
#define TONMAR_PLATFORM_PULSE_NAME_RESOLUTION_H

#include <netdb.h>

#include "deadline.h"

namespace pulse_backend {

enum class Resolution {
  kResolved,   // *found holds the addresses, to be freed with freeaddrinfo()
  kNoAddress,  // the name stands for no address of the kind asked for
  kTimedOut    // no answer before the deadline, or no way to ask
};

Resolution resolve_within(const char* host, const char* port, const addrinfo& hints, const Deadline& deadline,
                          addrinfo** found);

}  // namespace pulse_backend

#endif
