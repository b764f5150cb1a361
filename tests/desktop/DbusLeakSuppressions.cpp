// Built into the address-sanitizer build only. Opening a menu on a real X
// display asks the session bus for a global menu, and a notification goes
// over a bus too; the distribution's libdbus keeps what it allocated for
// them until the process ends.
extern "C" const char* __lsan_default_suppressions();

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libdbus-1.so\n";
}
