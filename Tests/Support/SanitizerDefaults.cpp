// The sanitizers' settings of a checked test program, read by their runtimes before main: a leak, a
// memory fault or an undefined operation ends the run with a stack, whether CTest or a developer
// starts it. The environment (ASAN_OPTIONS, UBSAN_OPTIONS) still overrides them.

extern "C" {

// The runtimes look these up by name; they must not be mangled or stripped.
__attribute__((used, visibility("default"))) const char* __asan_default_options() {
    return "detect_leaks=1:abort_on_error=1";
}

__attribute__((used, visibility("default"))) const char* __ubsan_default_options() {
    return "print_stacktrace=1:halt_on_error=1";
}

}
