#pragma once

#include <optional>
#include <string>

namespace camerino {

// The game's one setting: the publisher's web site, which both link controls open.
struct Settings {
  static constexpr const char* DEFAULT_WEB_ADDRESS = "https://example.org/";
  static constexpr const char* WEB_ADDRESS_VARIABLE = "CAMERINO_URL";

  std::string webAddress = DEFAULT_WEB_ADDRESS;

  // A --url flag wins over the environment variable, which wins over the default; empty values count
  // as not given, so an exported but blank variable cannot leave the links pointing nowhere.
  static Settings resolve(const std::optional<std::string>& urlFlag, const char* environmentValue);
};

}  // namespace camerino
