/*
 * Supplies the defaults of a device, an architecture chosen at compile time and a logger to
 * stderr, and opens web addresses through the installed opener.
 */
#include "platform/app/Device.h"

#include <cstdio>

namespace trackplay::platform {

Device::Device() : arch(buildArchitecture()) {
  logWith = [](const std::string& message) { std::fprintf(stderr, "%s\n", message.c_str()); };
}

std::string Device::buildArchitecture() {
#if defined(__aarch64__) || defined(__arm__) || defined(_M_ARM) || defined(_M_ARM64)
  return "ARM";
#elif defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
  return "x86";
#else
  return "unknown";
#endif
}

void Device::openUrl(const std::string& url) {
  std::string error = "no way to open web pages here";
  // An opener that fails can replace the text above with its own reason.
  if (openUrlWith && openUrlWith(url, error)) return;
  if (logWith) logWith("cannot open " + url + ": " + error);
}

Device& device() {
  static Device shared;
  return shared;
}

}  // namespace trackplay::platform
