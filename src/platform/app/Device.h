#pragma once

#include <functional>
#include <string>

namespace trackplay::platform {

// What the game asks of the device beyond the display: the processor it runs on, leaving, and opening a
// web address. The SDL application installs the real ones; tests install their own.
class Device {
 public:
  // Opens a web address; returns false and says why if it could not.
  using UrlOpener = std::function<bool(const std::string& url, std::string& error)>;
  using Logger = std::function<void(const std::string& message)>;

  Device();

  // "ARM", "x86", or another family name; tests and the --arch option may set it.
  const std::string& architecture() const { return arch; }
  void architecture(std::string value) { arch = std::move(value); }

  // Asks the application to end after the current frame.
  void exit() { exitWanted = true; }
  bool exitRequested() const { return exitWanted; }

  // Opening a page is a courtesy: a failure is logged and the game goes on.
  void openUrl(const std::string& url);
  void urlOpener(UrlOpener opener) { openUrlWith = std::move(opener); }
  void logger(Logger log) { logWith = std::move(log); }

  static std::string buildArchitecture();

 private:
  std::string arch;
  bool exitWanted = false;
  UrlOpener openUrlWith;
  Logger logWith;
};

// The device of the running program.
Device& device();

}  // namespace trackplay::platform
