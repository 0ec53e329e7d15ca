// The one table of the host library's ten operations as the binder's tests call them: each call
// with its arguments, the number of the operation it must reach, and the arguments that operation
// must see. Both binders' tests (host_binder_test.cpp, host_binder_win_test.cpp) hold a bound
// stand-in library (fake_host_lib.c, fake_host_dll.cpp) to it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "host/host_library.h"
#include "host/host_records.h"
#include "testing/fake_host_log.h"

namespace host_calls {

struct HostCall {
  const char* operation;                      // the operation's name in HostLibrary
  std::function<int32_t(HostLibrary&)> call;  // the call, with its arguments
  int32_t number;                             // the operation it must reach
  std::vector<int32_t> ints;                  // integer arguments that operation must see
  std::vector<const void*> ptrs;              // pointer arguments that operation must see
};

// Calls each of the ten operations of `host`, bound to a stand-in whose log is `log`, once, in
// the order of a run, and requires each to reach its own function (which returns 1000 plus its
// number) with its arguments, and nothing else to be called.
// REQUIRES: nothing was called through `host` yet.
inline void ExpectEachOperationReachesItsOwn(HostLibrary& host, const FakeHostLog& log) {
  static UserRecord user;
  static MessageRecord message;
  static const char program[] = "orLexmon", pattern[] = "*";
  static const char name[] = "user", folder[] = "folder", kind[] = "kind";
  const HostCall calls[] = {
      {"HostAttach", [](HostLibrary& h) { return h.HostAttach(0, program); }, 1, {0}, {program}},
      {"HostOpenUserList",
       [](HostLibrary& h) { return h.HostOpenUserList(7, 8, pattern); },
       100,
       {7, 8},
       {pattern}},
      {"HostNextUser", [](HostLibrary& h) { return h.HostNextUser(&user, 1); }, 102, {1}, {&user}},
      {"HostOpenFolder",
       [](HostLibrary& h) { return h.HostOpenFolder(name, folder, 5, kind); },
       270,
       {5},
       {name, folder, kind}},
      {"HostNextMessage",
       [](HostLibrary& h) { return h.HostNextMessage(&message, 9); },
       273,
       {9},
       {&message}},
      {"HostStoreScore",
       [](HostLibrary& h) { return h.HostStoreScore(-3, INT32_MAX); },
       284,
       {-3, INT32_MAX},
       {}},
      {"HostFinishMessage", [](HostLibrary& h) { return h.HostFinishMessage(); }, 275, {}, {}},
      {"HostCloseFolder", [](HostLibrary& h) { return h.HostCloseFolder(); }, 272, {}, {}},
      {"HostCloseUserList", [](HostLibrary& h) { return h.HostCloseUserList(); }, 101, {}, {}},
      {"HostDetach", [](HostLibrary& h) { return h.HostDetach(); }, 2, {}, {}},
  };
  std::vector<int32_t> order;
  for (const HostCall& c : calls) {
    SCOPED_TRACE(c.operation);
    EXPECT_EQ(c.call(host), 1000 + c.number);
    for (size_t i = 0; i < c.ints.size(); ++i) EXPECT_EQ(log.ints[i], c.ints[i]) << "int " << i;
    for (size_t i = 0; i < c.ptrs.size(); ++i) EXPECT_EQ(log.ptrs[i], c.ptrs[i]) << "ptr " << i;
    order.push_back(c.number);
  }
  EXPECT_EQ(std::vector<int32_t>(log.called, log.called + log.called_count), order);
}

}  // namespace host_calls
