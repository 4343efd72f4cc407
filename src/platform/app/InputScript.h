#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clip/Geometry.h"
#include "platform/clip/Stage.h"

namespace trackplay::platform {

// Timed input that drives the application without a person, one command a line:
//
//   at 210 tap playgame      (a clip by instance name, or "tap 480 320" in stage coordinates)
//   at 215 press 100 80      (likewise: press, release, move)
//   at 400 key back          (the Back key; other keys by their SDL name, "key Space")
//   at 420 deactivate        (likewise: activate)
//   at 300 shot out.png      (a PNG of the window)
//   at 500 quit
//
// Frame N means: after the N-th frame has been shown (30 frames a second unless the application sets
// another rate). Blank lines and lines starting with # are skipped. A command that cannot be carried
// out (no such clip or key, a shot not saved) ends the run with an error; a headless run without quit
// ends one second after its last line.
struct ScriptCommand {
  enum class Kind { Tap, Press, Release, Move, Key, Activate, Deactivate, Shot, Quit };
  int frame = 0;
  Kind kind = Kind::Quit;
  std::string argument;        // clip name, key name or file
  std::optional<Point> point;  // for pointer commands given coordinates
  int line = 0;

  // Tap, press, release and move aim at a point or a clip.
  bool isPointer() const {
    return kind == Kind::Tap || kind == Kind::Press || kind == Kind::Release || kind == Kind::Move;
  }
};

class InputScript {
 public:
  struct Parsed;
  static Parsed parse(std::string_view text);
  static Parsed load(const std::string& path);

  // The commands due after the given frame, in file order.
  std::vector<ScriptCommand> due(int frame) const;
  const std::vector<ScriptCommand>& commands() const { return list; }

  // Where a pointer command aims: its point, or the centre of the named clip on the stage.
  static std::optional<Point> aim(const ScriptCommand& command, const Stage& stage);

 private:
  std::vector<ScriptCommand> list;
};

struct InputScript::Parsed {
  InputScript script;
  std::string error;  // empty when every line was understood
};

}  // namespace trackplay::platform
