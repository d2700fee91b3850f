// Linked into every program of a sanitizer build, and into no library (see cmake/Korvo.cmake).
//
// With the project libraries shared, LeakSanitizer's tracking of dynamic TLS (through
// intercepting __tls_get_addr) finds a garbage block in the main thread's TLS of programs that
// also load the GL and video drivers, and the leak check at exit crashes in its tracer instead of
// reporting. Without the interception, static TLS and every thread's stack are still scanned.
// ASAN_OPTIONS may override.
extern "C" const char* __asan_default_options();
extern "C" const char* __asan_default_options() {
  return "intercept_tls_get_addr=0";
}
