// The binder against stand-in host libraries: the order in which operations are asked for, that
// each bound operation reaches its own function with its arguments, the search order of the
// library, and the one-line failures.
#include "host/host_binder.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Mirrors the stand-in library's log (fake_host_lib.c).
struct FakeHostLog {
  int32_t asked[32];
  int32_t asked_count;
  int32_t called[32];
  int32_t called_count;
  int32_t ints[2];
  const void* ptrs[3];
};

// The log of an already loaded stand-in library.
FakeHostLog* LogOf(const char* path) {
  // RTLD_NOLOAD only returns a handle when the library is already loaded, so a null result here
  // means it has been unloaded, which the unload tests rely on.
  void* handle = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) return nullptr;
  // The pointer stays usable only while the binder's own handle keeps the library mapped.
  auto* log = static_cast<FakeHostLog*>(dlsym(handle, "fake_host_log"));
  dlclose(handle);  // drops only the reference taken here
  return log;
}

std::vector<int32_t> Asked(const FakeHostLog& log) {
  return std::vector<int32_t>(log.asked, log.asked + log.asked_count);
}

// The ordinals in the exact order the binder must request them; Asked is compared element by
// element, so a change of order fails the test even with the same set.
const std::vector<int32_t> kBindOrder = {1, 100, 102, 270, 273, 284, 275, 272, 101, 2};

TEST(HostBinder, BindsAllTenInOrderAndEachReachesItsOwnOperation) {
  std::string error = "untouched";
  // A successful bind writes nothing into error, so the sentinel must survive.
  std::unique_ptr<HostLibrary> host = BindHostLibraryAt(FAKE_HOST_FULL, &error);
  ASSERT_NE(host, nullptr) << error;
  EXPECT_EQ(error, "untouched");
  FakeHostLog* log = LogOf(FAKE_HOST_FULL);
  ASSERT_NE(log, nullptr);
  EXPECT_EQ(Asked(*log), kBindOrder);
  // Binding only looks operations up; a call here would mean the binder ran host code during
  // start-up.
  EXPECT_EQ(log->called_count, 0) << "binding must call nothing";

  static UserRecord user;
  static MessageRecord message;
  const char* program = "orLexmon";
  const char* name = "user";
  const char* folder = "folder";
  const char* kind = "kind";

  EXPECT_EQ(host->HostAttach(0, program), 1001);
  EXPECT_EQ(log->ptrs[0], program);
  EXPECT_EQ(host->HostOpenUserList(7, 8, "*"), 1100);
  EXPECT_EQ(log->ints[0], 7);
  EXPECT_EQ(log->ints[1], 8);
  EXPECT_EQ(host->HostNextUser(&user, 1), 1102);
  EXPECT_EQ(log->ptrs[0], &user);
  EXPECT_EQ(log->ints[0], 1);
  EXPECT_EQ(host->HostOpenFolder(name, folder, 5, kind), 1270);
  EXPECT_EQ(log->ptrs[0], name);
  EXPECT_EQ(log->ptrs[1], folder);
  EXPECT_EQ(log->ptrs[2], kind);
  EXPECT_EQ(log->ints[0], 5);
  EXPECT_EQ(host->HostNextMessage(&message, 9), 1273);
  EXPECT_EQ(log->ptrs[0], &message);
  EXPECT_EQ(log->ints[0], 9);
  // Negative and INT32_MAX values check that both ints reach the operation unchanged.
  EXPECT_EQ(host->HostStoreScore(-3, 2147483647), 1284);
  EXPECT_EQ(log->ints[0], -3);
  EXPECT_EQ(log->ints[1], 2147483647);
  EXPECT_EQ(host->HostFinishMessage(), 1275);
  EXPECT_EQ(host->HostCloseFolder(), 1272);
  EXPECT_EQ(host->HostCloseUserList(), 1101);
  EXPECT_EQ(host->HostDetach(), 1002);
  // Ten calls, one per bound operation, none repeated by the binder.
  EXPECT_EQ(log->called_count, 10);
}

// The optional failure operation is found by its name, never asked for by a number, and a
// library without it reports no failure.
TEST(HostBinder, FailureOperationIsOptionalAndBoundByName) {
  std::string error;
  std::unique_ptr<HostLibrary> failing = BindHostLibraryAt(FAKE_HOST_FAILING, &error);
  ASSERT_NE(failing, nullptr) << error;
  EXPECT_EQ(Asked(*LogOf(FAKE_HOST_FAILING)), kBindOrder);
  EXPECT_EQ(HostFailureText(*failing), "the store is locked");
  char small[9];
  // Nine bytes hold eight characters plus the NUL, so "the store is locked" comes back as "the
  // stor".
  EXPECT_NE(failing->HostLastFailure(small, sizeof small), 0);
  EXPECT_STREQ(small, "the stor");  // cut to fit, NUL-terminated

  std::unique_ptr<HostLibrary> plain = BindHostLibraryAt(FAKE_HOST_FULL, &error);
  ASSERT_NE(plain, nullptr) << error;
  // Without the failure operation the bound host returns 0 and leaves the buffer as it was.
  char buffer[16] = "untouched";
  EXPECT_EQ(plain->HostLastFailure(buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "untouched");
  EXPECT_EQ(HostFailureText(*plain), "");
}

TEST(HostBinder, UnloadsTheLibraryWithTheBoundHost) {
  std::string error;
  std::unique_ptr<HostLibrary> host = BindHostLibraryAt(FAKE_HOST_FULL, &error);
  ASSERT_NE(host, nullptr) << error;
  // Destroying the BoundHost must run the unloader it was given, after which the NOLOAD lookup
  // finds nothing.
  host.reset();
  EXPECT_EQ(LogOf(FAKE_HOST_FULL), nullptr);
}

TEST(HostBinder, LibraryLackingAnOperationNamesTheNumberAndIsUnloaded) {
  std::string error;
  std::unique_ptr<HostLibrary> host = BindHostLibraryAt(FAKE_HOST_LACKING, &error);
  EXPECT_EQ(host, nullptr);
  EXPECT_NE(error.find("lacks operation 284 (HostStoreScore)"), std::string::npos) << error;
  EXPECT_NE(error.find(FAKE_HOST_LACKING), std::string::npos) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos);
  EXPECT_EQ(LogOf(FAKE_HOST_LACKING), nullptr) << "a half-bound library stays loaded";
}

TEST(HostBinder, LibraryWithoutLookupFunction) {
  std::string error;
  EXPECT_EQ(BindHostLibraryAt(FAKE_HOST_NOLOOKUP, &error), nullptr);
  EXPECT_NE(error.find("does not export OrvanLibProcByOrdinal"), std::string::npos) << error;
  EXPECT_EQ(LogOf(FAKE_HOST_NOLOOKUP), nullptr);
}

TEST(HostBinder, MissingOrBrokenFileIsOneLine) {
  // The process id keeps concurrent test runs from sharing a directory.
  fs::path dir = fs::temp_directory_path() / ("host_test_" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "not_a_library.so") << "this is not an ELF file\n";
  // A missing file fails to open and a file without the ELF magic is left alone by the header
  // check, so both reasons come from the loader itself after the same prefix.
  for (fs::path path : {dir / "missing.so", dir / "not_a_library.so"}) {
    std::string error;
    EXPECT_EQ(BindHostLibraryAt(path.c_str(), &error), nullptr);
    // rfind with position 0 is a starts-with test.
    EXPECT_EQ(error.rfind("cannot load the host library " + path.string() + ": ", 0), 0u) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
  }
  fs::remove_all(dir);
}

// A partial copy of a library: every cut gives one line, never a crash inside the loader. Each
// bind runs in a child, so that a crash shows as that size's failure.
TEST(HostBinder, LibraryCutShortIsOneLine) {
  fs::path dir = fs::temp_directory_path() / ("host_cut_" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::ifstream whole(FAKE_HOST_FULL, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(whole)),
                          std::istreambuf_iterator<char>());
  // On a 64-bit build 64 bytes is exactly the ELF header, so its program headers lie past the end;
  // the other sizes cut further in, down to losing only the last byte.
  for (size_t size : {size_t{64}, size_t{700}, size_t{4096}, bytes.size() / 2, bytes.size() - 1}) {
    const fs::path cut = dir / ("cut" + std::to_string(size) + ".so");
    std::ofstream(cut, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(size));
    // Each bind runs in a child, because a SIGBUS inside dlopen would otherwise kill the whole
    // test binary.
    const pid_t child = fork();
    if (child == 0) {
      std::string error;
      const bool one_line = BindHostLibraryAt(cut.c_str(), &error) == nullptr &&
                            error.rfind("cannot load the host library ", 0) == 0 &&
                            error.find('\n') == std::string::npos;
      // _exit skips the destructors and stdio buffers the child inherited from the test process.
      _exit(one_line ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "cut to " << size << " bytes: status " << status;
  }
  fs::remove_all(dir);
}

// The probe program in a directory of its own, run with a controlled library path.
class BinderSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = fs::temp_directory_path() / ("host_search_" + std::to_string(getpid()));
    // Clears leftovers from an earlier run that got the same process id.
    fs::remove_all(m_dir);
    fs::create_directories(m_dir / "exe");
    fs::create_directories(m_dir / "syslib");
    // The probe is copied so that its own executable directory is m_dir/exe, which the binder
    // searches first.
    fs::copy_file(HOST_BIND_PROBE, m_dir / "exe" / "probe");
  }
  void TearDown() override { fs::remove_all(m_dir); }

  void Place(const char* library, const fs::path& where) {
    fs::copy_file(library, where / kHostLibraryFileName, fs::copy_options::overwrite_existing);
  }

  // Runs the probe with LD_LIBRARY_PATH set to `library_path`; returns its exit status and its
  // standard output and error, joined.
  int RunProbe(const std::string& library_path, std::string* output) {
    // Paths are single-quoted for the shell, and 2>&1 captures the probe's error line along with
    // its output.
    std::string command =
        "LD_LIBRARY_PATH='" + library_path + "' '" + (m_dir / "exe" / "probe").string() + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return -1;
    char buffer[512];
    output->clear();
    while (fgets(buffer, sizeof buffer, pipe) != nullptr) *output += buffer;
    int status = pclose(pipe);
    // A probe killed by a signal counts as -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  fs::path m_dir;  // exe/ holds the probe, syslib/ stands for the system library path
};

TEST_F(BinderSearch, ExecutableDirectoryComesFirst) {
  Place(FAKE_HOST_FULL, m_dir / "exe");
  Place(FAKE_HOST_LACKING, m_dir / "syslib");
  std::string output;
  // Exit 0 shows the full library beside the probe was bound; the lacking one in syslib would have
  // failed on operation 284.
  EXPECT_EQ(RunProbe((m_dir / "syslib").string(), &output), 0) << output;
  EXPECT_EQ(output, "1001\n");
}

TEST_F(BinderSearch, FallsBackToTheLibraryPath) {
  Place(FAKE_HOST_FULL, m_dir / "syslib");
  std::string output;
  EXPECT_EQ(RunProbe((m_dir / "syslib").string(), &output), 0) << output;
  EXPECT_EQ(output, "1001\n");
}

TEST_F(BinderSearch, NoLibraryAnywhereIsAStartUpFailure) {
  std::string output;
  // The message names the searched directory with its trailing slash, then the loader's reason.
  EXPECT_EQ(RunProbe((m_dir / "syslib").string(), &output), kHostBindFailureStatus);
  EXPECT_EQ(output.rfind("host_bind_probe: cannot find the host library liborvanLib.so in " +
                             (m_dir / "exe").string() + "/ or the system library path: ",
                         0),
            0u)
      << output;
  // A start-up failure must be exactly one line.
  EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
}

TEST_F(BinderSearch, LibraryBesideTheExecutableLackingAnOperation) {
  Place(FAKE_HOST_LACKING, m_dir / "exe");
  Place(FAKE_HOST_FULL, m_dir / "syslib");  // never reached: the first one found is used
  std::string output;
  // A library beside the executable wins even when it fails to bind, so syslib is never tried.
  EXPECT_EQ(RunProbe((m_dir / "syslib").string(), &output), kHostBindFailureStatus);
  EXPECT_EQ(output, "host_bind_probe: the host library " + (m_dir / "exe").string() +
                        "/liborvanLib.so lacks operation 284 (HostStoreScore)\n");
}

}  // namespace
