#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/clip/Clip.h"
#include "platform/clip/Events.h"
#include "platform/clip/Listeners.h"

namespace trackplay::platform {

// The display root: holds the clips that are on show, runs their timelines tick by tick, and turns
// pointer, key and activation input into events. It knows nothing of windows; the SDL layer feeds it.
//
// Pointer events go to the deepest visible clip under the pointer that takes the pointer (shapes hand
// them to their clip), then bubble to its ancestors and finally to the stage's own listeners. A tap is
// a press and a release: it goes to the deepest clip that contains both, or to the stage alone.
// Roll-over and roll-out reach each clip the pointer enters or leaves; on the stage, roll-over fires
// when the pointer comes onto the stage or onto another clip, roll-out when it leaves the stage.
class Stage {
 public:
  // Tells whether a drawing has a visible pixel at a point in its own coordinates. Without one, a
  // drawing is hit anywhere within its box.
  using PixelTest = std::function<bool(const Drawing&, Point)>;

  explicit Stage(double width = 960, double height = 640);
  ~Stage();
  Stage(const Stage&) = delete;
  Stage& operator=(const Stage&) = delete;

  double width() const { return stageWidth; }
  double height() const { return stageHeight; }

  // The container of everything on show.
  Clip& root() { return *rootClip; }
  const Clip& root() const { return *rootClip; }
  Clip::Ptr addChild(Clip::Ptr clip) { return rootClip->addChild(std::move(clip)); }
  // The first clip anywhere on the stage with this instance name (depth first), or null.
  Clip::Ptr findByName(std::string_view instanceName) const;

  // One frame: advance the playing clips, run the per-frame callbacks, then the frame actions.
  void tick();
  long long frameCount() const { return ticks; }

  // Input, in stage coordinates.
  void pointerMove(Point p);
  void pointerDown(Point p);
  void pointerUp(Point p);
  void pointerLeave();
  void key(const KeyEvent& event) { keyListeners.call(event); }
  void activate() { activateListeners.call(); }
  void deactivate() { deactivateListeners.call(); }

  Point pointer() const { return pointerAt; }
  bool pointerIsDown() const { return pressed; }
  // A clip in button mode is under the pointer: show the hand cursor.
  bool overButton() const;
  // The clip that would receive a pointer event at p (null: the bare stage).
  Clip* hitTest(Point p) const;
  void pixelTest(PixelTest test) { drawnPixelAt = std::move(test); }

  ListenerId on(PointerEventType type, std::function<void(const PointerEvent&)> handler);
  ListenerId onKey(std::function<void(const KeyEvent&)> handler) {
    return keyListeners.add(std::move(handler));
  }
  ListenerId onActivate(std::function<void()> handler) { return activateListeners.add(std::move(handler)); }
  ListenerId onDeactivate(std::function<void()> handler) {
    return deactivateListeners.add(std::move(handler));
  }
  bool off(ListenerId id);

 private:
  friend class Clip;

  // Jumps that keep jumping (a frame whose action jumps back to itself) are cut off here per tick.
  static constexpr int MAX_ACTION_PASSES = 16;

  std::vector<Clip::Ptr> clipsOnStage() const;
  void runPendingActions();
  void updateHover();
  void bubble(PointerEventType type, Clip* target);
  void callStage(PointerEventType type, Clip* target);
  void rollOut(const std::vector<Clip::Ptr>& left);
  std::vector<Clip::Ptr> chainOf(Clip* target) const;
  Clip* hitIn(const Clip& clip, Point p, const Matrix& toStage) const;
  void forget(const Clip* clip);

  double stageWidth;
  double stageHeight;
  Clip::Ptr rootClip;
  long long ticks = 0;
  Point pointerAt;
  bool pointerInside = false;
  bool pressed = false;
  std::weak_ptr<Clip> pressTarget;
  std::vector<std::weak_ptr<Clip>> hovered;  // the clip under the pointer and its ancestors
  PixelTest drawnPixelAt;
  std::map<PointerEventType, Listeners<const PointerEvent&>> pointerListeners;
  Listeners<const KeyEvent&> keyListeners;
  Listeners<> activateListeners;
  Listeners<> deactivateListeners;
};

}  // namespace trackplay::platform
