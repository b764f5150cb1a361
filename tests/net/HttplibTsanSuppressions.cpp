// Built into the thread-sanitizer build only. The server library comes from
// the distribution without instrumentation, so the sanitizer cannot see the
// locks its worker threads take around the copies they make.
extern "C" const char* __tsan_default_suppressions();

extern "C" const char* __tsan_default_suppressions()
{
    return "called_from_lib:libcpp-httplib.so\n";
}
