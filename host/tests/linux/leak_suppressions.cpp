// The calculation library stops a calculation that runs past its limit by cancelling the
// thread it runs on, which leaves that calculation's numbers allocated: the library's own
// leak, bounded by the abandoned calculations (the benchmark prints the memory after them),
// not ours to chase in every test that abandons one. Some of those numbers are allocated
// through the TLS library's functions (loaded with the calculation library), where the
// sanitizer's fast unwinding stops: with full unwinding the same allocations show as the
// big-number library's.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libqalculate.so\n"
         "leak:libgmp.so\n"
         "leak:libmpfr.so\n"
         "leak:libgnutls.so\n";
}
