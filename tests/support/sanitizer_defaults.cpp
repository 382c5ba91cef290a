// Sanitizer settings of the test build, so that ctest, a debugger or a test run by hand behave
// alike. Leaks inside the GL and audio drivers are not ours to fix, so leak checks stay off.
extern "C" const char* __asan_default_options() { return "detect_leaks=0:abort_on_error=1"; }
extern "C" const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }
