/* The log that the stand-in host libraries of the binder's tests keep of what they were asked for
 * and what was called with which arguments (fake_host_lib.c on Linux, fake_host_dll.cpp on
 * Windows). Each library exports it by the name fake_host_log; the tests find it by that name in
 * the loaded library and read it through this one definition. C and C++ alike. */
#ifndef ORLEXMON_TESTING_FAKE_HOST_LOG_H_
#define ORLEXMON_TESTING_FAKE_HOST_LOG_H_

#include <stdint.h>

#define FAKE_HOST_LOG_ENTRIES 32

struct FakeHostLog {
  int32_t asked[FAKE_HOST_LOG_ENTRIES];   /* numbers passed to the lookup function, in order */
  int32_t asked_count;                    /* entries used in asked (Linux only: Windows asks the
                                             loader, not the library) */
  int32_t called[FAKE_HOST_LOG_ENTRIES];  /* numbers of the operations called, in order */
  int32_t called_count;                   /* entries used in called */
  int32_t ints[2];                        /* integer arguments of the last call, in order */
  const void* ptrs[3];                    /* pointer arguments of the last call, in order */
};

#endif /* ORLEXMON_TESTING_FAKE_HOST_LOG_H_ */
