#pragma once
// Loopback helpers for tests that start servers on ports chosen at run time.

namespace testsupport {

// A TCP port on 127.0.0.1 that was free a moment ago (bound to port 0 and released); 0 on
// failure. Another process may take it before it is used, so starters retry on a bind error.
int FreePort();

// True when a TCP connection to 127.0.0.1:port is accepted.
bool PortAccepts(int port);

}  // namespace testsupport
