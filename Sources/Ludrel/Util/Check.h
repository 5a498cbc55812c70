#pragma once
// One check for the rules the headers state in prose: a type used only on the main thread, one
// scan of an agent at a time, a list kept sorted, a buffer's padding present. Active in Debug
// builds and the sanitizer build, free in Release, where the condition is not even evaluated (so
// it must have no effect of its own). A failed check prints the rule, the condition and the place
// on standard error and aborts: a broken contract is a fault of the program, never of the files it
// reads, so nothing catches it.
//
//   LUDREL_CHECK(condition, "what the rule is");
//
// LUDREL_CHECKS=1 turns the checks on in an optimised build too (the sanitizer build sets it).

#if !defined(NDEBUG) || (defined(LUDREL_CHECKS) && LUDREL_CHECKS)
#define LUDREL_CHECKS_ACTIVE 1
#else
#define LUDREL_CHECKS_ACTIVE 0
#endif

namespace ludrel::Check {

// Whether the checks run in this file's build (a test may turn them on for its own file, so the value
// is each file's own, not shared).
constexpr bool active = LUDREL_CHECKS_ACTIVE;

[[noreturn]] void failed(const char* rule, const char* condition, const char* file, int line);

}  // namespace ludrel::Check

#if LUDREL_CHECKS_ACTIVE
#define LUDREL_CHECK(condition, rule) \
    ((condition) ? static_cast<void>(0) : ::ludrel::Check::failed(rule, #condition, __FILE__, __LINE__))
#else
#define LUDREL_CHECK(condition, rule) static_cast<void>(sizeof(!(condition)))
#endif
