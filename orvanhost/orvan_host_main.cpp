// orvan-host: the bundled host's admin tool (admin.h).
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "orvanhost/admin.h"

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  const int status =
      RunOrvanHost(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
  if (status != 0) return status;  // its line has said why
  // The last lines may still be in stdio's buffer: a full disk or a closed output shows here.
  errno = 0;
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0 || std::fclose(stdout) != 0) {
    std::fprintf(stderr, "orvan-host: cannot write the output: %s (the command itself was done)\n",
                 std::strerror(errno != 0 ? errno : EIO));
    return 1;
  }
  return 0;
}
