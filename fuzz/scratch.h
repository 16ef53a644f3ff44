// The scratch folder of a fuzz target and the writing of inputs into it.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzzenv {

// Removes `folder` when the target's process ends, however it ends (its
// time is up, a crash was found, it was interrupted or killed): a helper
// process waits for the end of a pipe only the target holds, then removes
// the folder.
inline void RemoveAtEnd(const std::string& folder) {
  int ends[2];
  // Close-on-exec: the programs a fuzzer starts do not keep the pipe open.
  if (pipe2(ends, O_CLOEXEC) != 0) std::abort();
  const char* path = folder.c_str();
  pid_t pid = fork();
  if (pid < 0) std::abort();
  if (pid == 0) {
    // Out of the terminal's process group: a Ctrl-C ends the target only.
    setsid();
    close(ends[1]);
    char c;
    while (read(ends[0], &c, 1) < 0 && errno == EINTR) {
    }
    execl("/bin/rm", "rm", "-rf", "--", path, static_cast<char*>(nullptr));
    _exit(1);
  }
  close(ends[0]);
}

// A new folder under $TMPDIR (or /tmp), named after the target, removed at
// its end.
inline std::string ScratchFolder(const std::string& target) {
  const char* tmp = std::getenv("TMPDIR");
  std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/zvkbx-fuzz-" + target + "-XXXXXX";
  if (!mkdtemp(tmpl.data())) std::abort();
  RemoveAtEnd(tmpl);
  return tmpl;
}

// Writes `size` bytes as the whole file at the host path.
inline void PutFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
}

}  // namespace fuzzenv
