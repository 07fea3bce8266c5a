// Sanitizer settings compiled into every test executable. ctest passes only one environment
// entry per test reliably (LSAN_OPTIONS with the suppression file), so the rest live here.

extern "C" {

// JavaScriptCore's collector scans the machine stack; values kept on ASan's fake stacks
// would be missed, so fake stacks stay off.
const char* __asan_default_options()
{
    return "detect_stack_use_after_return=0:detect_leaks=1";
}

const char* __ubsan_default_options()
{
    return "print_stacktrace=1:halt_on_error=1";
}

const char* __tsan_default_options()
{
    return "suppressions=" VESKO_SOURCE_DIR "/tests/tsan.supp";
}

} // extern "C"
