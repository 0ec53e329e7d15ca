// The binder: loads the host library with the platform's dynamic loader and binds its ten
// operations through the library's one exported lookup function, and the optional failure
// operation by its name.
//
// It runs once, at start-up, before anything else touches the host. It either binds all ten
// operations or none: a library that lacks one is unloaded again and nothing of it is called.
// The search order copies the Windows loader's for a library named without a path: the
// executable's own directory first, then the system's library path.
#include "host/host_binder.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "host/bound_host.h"

namespace {

// The loader's last error as one line (a message never spans lines).
std::string LoaderError() {
  const char* text = dlerror();
  std::string line = text != nullptr ? text : "unknown loader error";
  for (char& c : line) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return line;
}

void Unload(void* handle) { dlclose(handle); }

// Why the file at `path` cannot be a whole shared library of this machine, or empty when its
// ELF headers hold together. The dynamic loader maps a library's segments as its headers place
// them; in a file cut short (a partial copy) those places lie past its end, and touching them
// kills the process with SIGBUS inside dlopen. So every header and loaded segment is checked to
// lie inside the file before the loader sees it. A file that is no ELF file is left to the
// loader, which says so itself.
std::string TruncatedLibrary(const char* path) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};  // the loader gives the reason
  struct stat info {};
  std::string reason;
  const auto read_at = [fd](void* to, size_t size, off_t offset) {
    return pread(fd, to, size, offset) == static_cast<ssize_t>(size);
  };
  ElfW(Ehdr) header{};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return {};
  }
  const auto size = static_cast<uint64_t>(info.st_size);
  const auto inside = [size](uint64_t offset, uint64_t length) {
    return offset <= size && length <= size - offset;
  };
  if (size < SELFMAG || !read_at(&header, std::min<uint64_t>(size, sizeof header), 0) ||
      std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) {
    close(fd);
    return {};
  }
  if (size < sizeof header) {
    reason = "its ELF header is cut short";
  } else if (header.e_ident[EI_CLASS] != (sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32)) {
    close(fd);
    return {};  // another word size: the loader names it
  } else if (header.e_phentsize != sizeof(ElfW(Phdr)) ||
             !inside(header.e_phoff, uint64_t{header.e_phnum} * sizeof(ElfW(Phdr)))) {
    reason = "its program headers lie past its end";
  } else if (header.e_shnum != 0 &&
             !inside(header.e_shoff, uint64_t{header.e_shnum} * header.e_shentsize)) {
    reason = "its section headers lie past its end";
  } else {
    std::vector<ElfW(Phdr)> segments(header.e_phnum);
    if (!read_at(segments.data(), segments.size() * sizeof(ElfW(Phdr)),
                 static_cast<off_t>(header.e_phoff))) {
      reason = "its program headers cannot be read";
    }
    for (const ElfW(Phdr) & segment : segments) {
      if (reason.empty() && (segment.p_type == PT_LOAD || segment.p_type == PT_DYNAMIC) &&
          !inside(segment.p_offset, segment.p_filesz)) {
        reason = "a segment lies past its end";
      }
    }
  }
  close(fd);
  return reason.empty()
             ? reason
             : "the file is damaged or cut short (" + std::to_string(size) + " bytes): " + reason;
}

// Binds the ten operations of an already loaded library, or unloads it and says what is missing.
std::unique_ptr<HostLibrary> BindLoaded(void* handle, const std::string& shown_name,
                                        std::string* error) {
  dlerror();  // clear a stale error before the lookup
  auto lookup = reinterpret_cast<HostLookupProc>(dlsym(handle, kHostLookupSymbol));
  if (lookup == nullptr) {
    *error = "the host library " + shown_name + " does not export " + kHostLookupSymbol;
    dlclose(handle);
    return nullptr;
  }
  BoundProcs procs{};
  for (size_t i = 0; i < kBindOrder.size(); ++i) {
    procs[i] = reinterpret_cast<ExportedProc>(lookup(kBindOrder[i].ordinal));
    if (procs[i] == nullptr) {
      *error = "the host library " + shown_name + " lacks operation " +
               std::to_string(kBindOrder[i].ordinal) + " (" + kBindOrder[i].name + ")";
      dlclose(handle);
      return nullptr;
    }
  }
  // The optional failure operation, by its name only.
  auto lastFailure = reinterpret_cast<HostLastFailureProc>(dlsym(handle, kHostLastFailureSymbol));
  return std::make_unique<BoundHost>(handle, Unload, procs, lastFailure);
}

// The directory of the running executable, with its trailing '/', or "" when it cannot be had.
std::string ExecutableDirectory() {
  char path[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", path, sizeof path);
  if (length <= 0 || static_cast<size_t>(length) >= sizeof path) return "";
  std::string full(path, static_cast<size_t>(length));
  size_t slash = full.rfind('/');
  return slash == std::string::npos ? "" : full.substr(0, slash + 1);
}

}  // namespace

std::unique_ptr<HostLibrary> BindHostLibraryAt(const char* path, std::string* error) {
  if (const std::string damaged = TruncatedLibrary(path); !damaged.empty()) {
    *error = "cannot load the host library " + std::string(path) + ": " + damaged;
    return nullptr;
  }
  void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    *error = "cannot load the host library " + std::string(path) + ": " + LoaderError();
    return nullptr;
  }
  return BindLoaded(handle, path, error);
}

std::unique_ptr<HostLibrary> BindHostLibrary(std::string* error) {
  std::string directory = ExecutableDirectory();
  if (!directory.empty()) {
    std::string beside = directory + kHostLibraryFileName;
    // A library beside the executable wins even when it cannot be loaded: loading another one
    // from the system path instead would hide the fault.
    if (access(beside.c_str(), F_OK) == 0) return BindHostLibraryAt(beside.c_str(), error);
  }
  void* handle = dlopen(kHostLibraryFileName, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    *error = std::string("cannot find the host library ") + kHostLibraryFileName +
             (directory.empty() ? std::string() : " in " + directory) +
             " or the system library path: " + LoaderError();
    return nullptr;
  }
  return BindLoaded(handle, kHostLibraryFileName, error);
}
