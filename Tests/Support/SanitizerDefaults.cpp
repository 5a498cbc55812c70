// The sanitizers' settings of a program that links the core's checked copy, read by their runtimes
// before main: a leak, a memory fault or an undefined operation ends the run with a stack, whether
// CTest or a developer starts it. The environment (ASAN_OPTIONS, UBSAN_OPTIONS) still overrides them.
// A Qt program is built with TOVARIN_LOOK_FOR_LEAKS=0 (cmake/CheckedCore.cmake): Qt keeps its fonts,
// styles and plug-ins to the end of the process by design.

#ifndef TOVARIN_LOOK_FOR_LEAKS
#define TOVARIN_LOOK_FOR_LEAKS 1
#endif

extern "C" {

// The runtimes look these up by name; they must not be mangled or stripped.
__attribute__((used, visibility("default"))) const char* __asan_default_options() {
#if TOVARIN_LOOK_FOR_LEAKS
    return "detect_leaks=1:abort_on_error=1";
#else
    // The application's tests also check that repeated work keeps no memory; freed blocks wait in the
    // quarantine (256 MB by default) before they are used again, which would look like memory kept.
    return "detect_leaks=0:abort_on_error=1:quarantine_size_mb=16";
#endif
}

__attribute__((used, visibility("default"))) const char* __ubsan_default_options() {
    return "print_stacktrace=1:halt_on_error=1";
}

}
