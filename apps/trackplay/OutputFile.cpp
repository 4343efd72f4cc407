/*
 * Writes a stream of bytes either straight to a descriptor or to a temporary file that replaces
 * the target at the end. open picks the way: openDirect for standard output and existing
 * non-regular files, openBeside for the rest. Calls then run write, any number of times, and
 * finish. Errors pass through fail, which also abandons the output, so a failed object has nothing
 * left to clean up.
 */
#include "OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace trackplay::cli {

namespace {

// Device and inode together identify a file, so hard links, symbolic links and different spellings
// of a path all compare equal.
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

// Has to run before any other system call can change errno; fail receives the finished text before
// abandon closes and unlinks.
std::string systemReason() { return std::strerror(errno); }

// Where a link that names no file yet leads: the file to be made there.
std::string danglingTarget(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path file = path;
  // The limit of 40 hops ends a cycle of links. A relative link counts from its own directory:
  // /a/x pointing to b/y leads to /a/b/y.
  for (int hops = 0; hops < 40 && fs::is_symlink(fs::symlink_status(file, ec)); ++hops) {
    const fs::path to = fs::read_symlink(file, ec);
    if (ec) break;
    file = to.is_absolute() ? to : file.parent_path() / to;
  }
  return file.string();
}

}  // namespace

OutputFile::~OutputFile() { abandon(); }

bool OutputFile::fail(const std::string& what, std::string& error) {
  error = what;
  abandon();
  return false;
}

bool OutputFile::open(const std::string& path, const std::vector<std::string>& inputs, std::string& error) {
  struct stat existing {};
  if (path == "-") {
    if (fstat(STDOUT_FILENO, &existing) == 0 && isAnInput(existing, inputs))
      return fail("standard output is the input file", error);
    return openDirect(STDOUT_FILENO, error);
  }
  // A failed stat usually means a new file or a dangling link; for other causes the open in
  // openBeside reports the reason.
  if (::stat(path.c_str(), &existing) != 0) return openBeside(danglingTarget(path), error);
  if (S_ISDIR(existing.st_mode)) return fail(std::strerror(EISDIR), error);
  if (isAnInput(existing, inputs)) return fail("this is the input file; name another output", error);
  if (!S_ISREG(existing.st_mode)) return openDirect(::open(path.c_str(), O_WRONLY | O_CLOEXEC), error);
  // A link is followed: the file it names is the one replaced, and the link stays as it is.
  char* real = ::realpath(path.c_str(), nullptr);
  const std::string file = real ? real : path;
  std::free(real);
  // Opening the temporary file truncates it, which would empty an input of that name.
  if (::stat((file + ".part").c_str(), &existing) == 0 && isAnInput(existing, inputs))
    return fail(file + ".part is the input file; name another output", error);
  return openBeside(file, error);
}

bool OutputFile::openDirect(int descriptor, std::string& error) {
  direct = true;
  fd = descriptor;
  if (fd < 0) return fail(systemReason(), error);
  if (isatty(fd)) return fail("a terminal is no place for a WAV; redirect it or name a file", error);
  return true;
}

bool OutputFile::openBeside(const std::string& file, std::string& error) {
  target = file;
  partial = file + ".part";
  fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd >= 0) return true;
  partial.clear();  // nothing was made, so nothing is to be removed
  return fail(systemReason(), error);
}

bool OutputFile::write(const uint8_t* data, size_t size, std::string& error) {
  while (size > 0) {
    const ssize_t done = ::write(fd, data, size);
    // An interrupted call is repeated, and a short write continues with the remainder.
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
  // Overwrites in place, so a header of the same size must already have been written first.
  if (::pwrite(fd, header.data(), header.size(), 0) != static_cast<ssize_t>(header.size()))
    return fail(systemReason(), error);
  const int closed = ::close(fd);
  // Cleared before the check so that abandon does not close the descriptor twice.
  fd = -1;
  if (closed != 0) return fail(systemReason(), error);
  if (::rename(partial.c_str(), target.c_str()) != 0) return fail(systemReason(), error);
  // Cleared only after the rename; until then a failure still removes the temporary file.
  partial.clear();
  return true;
}

// Can run repeatedly, from fail and again from the destructor, because it resets both members.
void OutputFile::abandon() {
  if (fd >= 0 && fd != STDOUT_FILENO) ::close(fd);
  fd = -1;
  if (!partial.empty()) ::unlink(partial.c_str());
  partial.clear();
}

}  // namespace trackplay::cli
