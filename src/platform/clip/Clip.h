#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clip/Events.h"
#include "platform/clip/Geometry.h"
#include "platform/clip/Listeners.h"
#include "platform/clip/Symbol.h"

namespace trackplay::platform {

class Stage;

// A box blur over the clip and everything in it as one picture, `x` by `y` stage units wide, repeated
// `quality` times.
struct Blur {
  double x = 0;
  double y = 0;
  int quality = 1;
};

// A display object with a timeline: the building block of every screen. A clip made from a symbol shows
// the symbol's children on their frame ranges and runs its frame actions; a clip made in code is a
// one-frame container. Frames count from 1. Clips are shared: make them with std::make_shared (the
// stage holds on to clips while their events run).
//
// Timeline rules (see Stage::tick for when they apply):
// - A playing clip with more than one frame moves one frame per tick and wraps from the last to the first.
// - A frame's actions (authored ones first, then the script set in code) run once each time the frame is
//   entered, in the tick that shows it; a clip that stays on a frame does not run them again.
// - A jump (gotoAndPlay / gotoAndStop) takes effect at once: the frame number and the children change
//   before the call returns; the new frame's actions run in the next action pass. A clip that jumped, or
//   was just made, shows its frame for a whole tick before it moves on. A jump to the frame already shown
//   only plays or stops the clip.
// - Children of the timeline are made when their range is entered and dropped when it is left; while
//   they stay, changes made by code to them last (unless their placement is tweened).
class Clip : public std::enable_shared_from_this<Clip> {
 public:
  using Ptr = std::shared_ptr<Clip>;
  using Script = std::function<void()>;

  Clip();
  explicit Clip(std::shared_ptr<const Symbol> symbol);
  explicit Clip(std::shared_ptr<const Drawing> drawing);
  virtual ~Clip();
  Clip(const Clip&) = delete;
  Clip& operator=(const Clip&) = delete;

  std::string name;
  double x = 0;
  double y = 0;
  double scaleX = 1;
  double scaleY = 1;
  double rotation = 0;  // degrees, clockwise
  double alpha = 1;
  bool visible = true;
  std::optional<Color> tint;  // draws the clip's pixels in this one colour, keeping their opacity
  std::optional<Blur> blur;
  bool mouseEnabled = true;  // false: the clip and its children are transparent to the pointer
  bool buttonMode = false;   // shows the hand cursor while the pointer is over the clip

  // Called once per tick while the clip is on the stage, parents before children.
  std::function<void()> onEnterFrame;
  std::function<void()> onAddedToStage;
  std::function<void()> onRemovedFromStage;

  // Timeline.
  void play() { playing = true; }
  void stop() { playing = false; }
  void gotoAndPlay(int frame) { jump(frame, true); }
  void gotoAndStop(int frame) { jump(frame, false); }
  int currentFrame() const { return frame; }
  int totalFrames() const { return symbol ? symbol->frames : 1; }
  bool isPlaying() const { return playing; }
  // Sets (or with an empty script clears) the code script of a frame; it runs after the authored actions.
  void frameScript(int frameNumber, Script script);

  // Children, bottom to top.
  const std::vector<Ptr>& children() const { return kids; }
  int numChildren() const { return static_cast<int>(kids.size()); }
  // The first direct child with this instance name, or null.
  Ptr child(std::string_view instanceName) const;
  // Follows a dotted path of instance names ("chica.pelo"); null if any step is missing.
  Ptr find(std::string_view path) const;
  Ptr addChild(Ptr clip);
  Ptr addChildAt(Ptr clip, int index);
  bool removeChild(const Ptr& clip);
  void removeChildren();
  Clip* parent() const { return parentClip; }
  Stage* stage() const { return stageOn; }

  // Geometry.
  Matrix matrix() const { return Matrix::compose(x, y, scaleX, scaleY, rotation); }
  Matrix stageMatrix() const;  // own coordinates to stage coordinates
  Point localToGlobal(Point p) const { return stageMatrix().apply(p); }
  Point globalToLocal(Point p) const;
  // The box around the drawing and all visible children, in the clip's own coordinates.
  Rect bounds() const;
  Rect stageBounds() const { return stageMatrix().map(bounds()); }
  // Width and height in the parent's coordinates; setting one scales the clip to match.
  double width() const { return matrix().map(bounds()).width(); }
  double height() const { return matrix().map(bounds()).height(); }
  void width(double value);
  void height(double value);
  const std::shared_ptr<const Drawing>& drawing() const { return art; }
  // Clips that only show a drawing are never the target of pointer events; their parent is.
  bool isShape() const { return art && !symbol; }

  // Pointer events on this clip or anything inside it. A listener that holds its own clip's Ptr keeps
  // the clip alive for good; use the event's currentTarget, or capture a plain pointer or weak_ptr.
  ListenerId on(PointerEventType type, std::function<void(const PointerEvent&)> handler);
  bool off(ListenerId id);
  // Runs the listeners of this clip for an event (the stage calls it while the event bubbles up).
  void dispatch(const PointerEvent& event) const;

 private:
  friend class Stage;

  void jump(int target, bool andPlay);
  void show(int frameNumber);
  void syncTimelineChildren();
  void applyPlacement(Clip& clip, const Placement& placement) const;
  void insertPlaced(const Ptr& clip, int placementIndex);
  void attach(Clip* newParent, Stage* newStage);
  void detach();
  void enterStage(Stage* newStage);
  void leaveStage();
  void runFrameActions();
  void apply(const FrameAction& action);
  bool canAdvance() const { return playing && !held && totalFrames() > 1; }
  void advance() { show(frame % totalFrames() + 1); }

  std::shared_ptr<const Symbol> symbol;
  std::shared_ptr<const Drawing> art;
  int frame = 1;
  bool playing = true;
  bool held = true;            // skip the next advance: the frame shown now has not had its tick yet
  bool actionsPending = true;  // the actions of the shown frame have not run yet
  std::map<int, Script> scripts;
  std::vector<Ptr> kids;
  std::vector<bool> placedLive;  // per placement of the symbol: its range is entered and it was made
  int placementIndex = -1;       // which placement of the parent made this clip (-1: added by code)
  Clip* parentClip = nullptr;
  Stage* stageOn = nullptr;
  std::map<PointerEventType, Listeners<const PointerEvent&>> pointerListeners;
};

}  // namespace trackplay::platform
