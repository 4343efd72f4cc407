/*
 * Picks the web address by falling through: a missing or empty flag, then a null or empty
 * environment value, leaves the default.
 */
#include "game/Settings.h"

namespace camerino {

Settings Settings::resolve(const std::optional<std::string>& urlFlag, const char* environmentValue) {
  Settings settings;
  if (urlFlag && !urlFlag->empty()) {
    settings.webAddress = *urlFlag;
  } else if (environmentValue && *environmentValue) {
    settings.webAddress = environmentValue;
  }
  return settings;
}

}  // namespace camerino
