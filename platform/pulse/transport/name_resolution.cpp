#include "name_resolution.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include "allocation.h"

namespace pulse_backend {
namespace {

Resolution outcome_of(int error) {
  if (error == 0) return Resolution::kResolved;
  if (error == EAI_MEMORY) abort();  // out of memory, as anywhere else in the tool
  return error == EAI_NONAME || error == EAI_NODATA || error == EAI_ADDRFAMILY || error == EAI_FAIL
             ? Resolution::kNoAddress
             : Resolution::kTimedOut;
}

// One request to the C library's asynchronous resolver, with everything it points to, in one allocation: a request
// that cannot be cancelled is still read by the resolver's thread, so it is then left in place, never freed.
struct Request {
  gaicb block;
  addrinfo hints;
  char host[256];
  char port[8];
};

Request* new_request(const char* host, const char* port, const addrinfo& hints) {
  if (strlen(host) >= sizeof Request::host || strlen(port) >= sizeof Request::port) return nullptr;
  auto* request = static_cast<Request*>(allocation::allocate(sizeof(Request)));
  memset(request, 0, sizeof(Request));
  memcpy(request->host, host, strlen(host) + 1);
  memcpy(request->port, port, strlen(port) + 1);
  request->hints = hints;
  request->block.ar_name = request->host;
  request->block.ar_service = request->port;
  request->block.ar_request = &request->hints;
  return request;
}

}  // namespace

Resolution resolve_within(const char* host, const char* port, const addrinfo& hints, const Deadline& deadline,
                          addrinfo** found) {
  *found = nullptr;
  // An address written out needs no name server, and no resolver thread.
  addrinfo numeric = hints;
  numeric.ai_flags |= AI_NUMERICHOST;
  if (getaddrinfo(host, port, &numeric, found) == 0) return Resolution::kResolved;
  Request* request = new_request(host, port, hints);
  if (request == nullptr) return Resolution::kNoAddress;
  gaicb* requests[] = {&request->block};
  if (getaddrinfo_a(GAI_NOWAIT, requests, 1, nullptr) != 0) {
    free(request);
    return Resolution::kTimedOut;
  }
  for (;;) {
    const int error = gai_error(&request->block);
    if (error != EAI_INPROGRESS) {
      *found = request->block.ar_result;
      free(request);
      return outcome_of(error);
    }
    if (deadline.passed()) break;
    const timespec wait = timespec_of(deadline.microseconds_left());
    gai_suspend(requests, 1, &wait);
  }
  const int cancelled = gai_cancel(&request->block);
  if (cancelled == EAI_ALLDONE) {
    // Answered as the deadline passed: the answer is too late, but its memory is the tool's to free.
    if (request->block.ar_result != nullptr) freeaddrinfo(request->block.ar_result);
    free(request);
  } else if (cancelled == EAI_CANCELED) {
    free(request);
  }
  return Resolution::kTimedOut;
}

}  // namespace pulse_backend
