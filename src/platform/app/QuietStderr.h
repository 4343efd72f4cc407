#pragma once

#include <fcntl.h>
#include <unistd.h>

namespace trackplay::platform {

// Sends stderr to /dev/null while it lives. The libraries below SDL (ALSA's, Wayland's) print their
// own complaints straight to stderr while SDL looks for a device; SDL_GetError() tells the reason,
// and the program prints that in one line.
class QuietStderr {
 public:
  QuietStderr() : saved(dup(STDERR_FILENO)) {
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved >= 0 && null >= 0) dup2(null, STDERR_FILENO);
    if (null >= 0) close(null);
  }
  ~QuietStderr() {
    if (saved < 0) return;
    dup2(saved, STDERR_FILENO);
    close(saved);
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved;
};

}  // namespace trackplay::platform
