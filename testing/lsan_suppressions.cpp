// For sanitized builds of the programs and tests that open Qt windows: the font and message-bus
// libraries that Qt loads keep a few one-time allocations until the process ends, so the leak
// checker is told to pass over them and judge only our own memory, and to keep quiet about having
// done so. Linked only into sanitized builds (ORLEXMON_SANITIZE); the shipped program has none of it.
extern "C" __attribute__((used, visibility("default"))) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libfreetype.so\nleak:libdbus-1.so\n";
}

extern "C" __attribute__((used, visibility("default"))) const char* __lsan_default_options() {
  return "print_suppressions=0";
}
