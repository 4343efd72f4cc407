#pragma once

#include <climits>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace trackplay::platform {

// A vector drawing of the art library: an SVG file and its size in stage units (its own top-left corner
// is the origin of the clip that shows it).
struct Drawing {
  std::string file;
  double width = 0;
  double height = 0;
};

// A colour as 0xRRGGBB.
using Color = uint32_t;

// The authored look of a placed child; a tween interpolates the numbers between two of these.
struct ClipProperties {
  double x = 0;
  double y = 0;
  double scaleX = 1;
  double scaleY = 1;
  double rotation = 0;
  double alpha = 1;
  bool visible = true;
  std::optional<Color> tint;

  static ClipProperties between(const ClipProperties& from, const ClipProperties& to, double t);
};

struct FrameAction {
  enum class Kind { Stop, Play, GotoAndPlay, GotoAndStop };
  Kind kind = Kind::Stop;
  int frame = 0;  // for the two gotos
};

struct Symbol;

// A child that a timeline shows on a range of its frames: an instance of a symbol or a bare drawing.
struct Placement {
  std::string name;
  std::shared_ptr<const Symbol> symbol;
  std::shared_ptr<const Drawing> drawing;
  int firstFrame = 1;
  int lastFrame = INT_MAX;
  ClipProperties start;
  // When set, the numeric properties move linearly from `start` on the first frame to this on the last.
  std::optional<ClipProperties> end;

  bool showsOn(int frame) const { return frame >= firstFrame && frame <= lastFrame; }
  ClipProperties propertiesOn(int frame) const;
};

// A clip's authored definition: how many frames it has, what each shows and which actions each runs.
struct Symbol {
  std::string name;
  int frames = 1;
  std::vector<Placement> children;  // bottom to top
  std::map<int, std::vector<FrameAction>> actions;
};

}  // namespace trackplay::platform
