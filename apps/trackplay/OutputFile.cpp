#include "OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace trackplay::cli {

namespace {

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether the file at path (or already open as fd) is one of the inputs.
bool isAnInput(const struct stat& file, const std::vector<std::string>& inputs) {
  for (const std::string& input : inputs) {
    struct stat in {};
    if (::stat(input.c_str(), &in) == 0 && sameFile(file, in)) return true;
  }
  return false;
}

std::string systemReason() { return std::strerror(errno); }

}  // namespace

OutputFile::~OutputFile() { abandon(); }

bool OutputFile::fail(const std::string& what, std::string& error) {
  error = what;
  abandon();
  return false;
}

bool OutputFile::open(const std::string& path, const std::vector<std::string>& inputs, std::string& error) {
  target = path;
  struct stat existing {};
  if (path == "-") {
    direct = true;
    if (isatty(STDOUT_FILENO))
      return fail("standard output is a terminal; redirect it or name a file", error);
    if (fstat(STDOUT_FILENO, &existing) == 0 && isAnInput(existing, inputs))
      return fail("standard output is the input file", error);
    fd = STDOUT_FILENO;
    return true;
  }
  const bool exists = ::stat(path.c_str(), &existing) == 0;
  if (exists && S_ISDIR(existing.st_mode)) return fail(std::strerror(EISDIR), error);
  if (exists && isAnInput(existing, inputs))
    return fail("this is the input file; name another output", error);
  direct = exists && !S_ISREG(existing.st_mode);
  if (direct) {
    fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    return fd >= 0 || fail(systemReason(), error);
  }
  partial = path + ".part";
  if (::stat(partial.c_str(), &existing) == 0 && isAnInput(existing, inputs)) {
    error = partial + " is the input file; name another output";
    partial.clear();
    return false;
  }
  fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    partial.clear();  // nothing was made, so nothing is to be removed
    return fail(systemReason(), error);
  }
  return true;
}

bool OutputFile::write(const uint8_t* data, size_t size, std::string& error) {
  while (size > 0) {
    const ssize_t done = ::write(fd, data, size);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return fail(done < 0 ? systemReason() : std::strerror(EIO), error);
    data += done;
    size -= static_cast<size_t>(done);
    written += done;
  }
  return true;
}

bool OutputFile::finish(const std::vector<uint8_t>& header, std::string& error) {
  if (direct) {
    // Standard output stays open for whatever the shell does next; a device is closed.
    const int status = fd == STDOUT_FILENO ? 0 : ::close(fd);
    fd = -1;
    return status == 0 || fail(systemReason(), error);
  }
  if (::pwrite(fd, header.data(), header.size(), 0) != static_cast<ssize_t>(header.size()))
    return fail(systemReason(), error);
  const int closed = ::close(fd);
  fd = -1;
  if (closed != 0) return fail(systemReason(), error);
  if (::rename(partial.c_str(), target.c_str()) != 0) return fail(systemReason(), error);
  partial.clear();
  return true;
}

void OutputFile::abandon() {
  if (fd >= 0 && fd != STDOUT_FILENO) ::close(fd);
  fd = -1;
  if (!partial.empty()) ::unlink(partial.c_str());
  partial.clear();
}

}  // namespace trackplay::cli
