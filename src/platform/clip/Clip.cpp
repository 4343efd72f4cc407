/*
 * Builds the tree of clips and moves each one along its timeline. Every frame change ends in
 * show(), which stores the frame, marks its actions as pending and brings the timeline children
 * into line at once; the actions themselves wait until the stage calls runFrameActions(). Parents
 * own their children through shared pointers while a child only points back, so additions and
 * removals go through addChildAt() and removeChild(), which keep the child list, parent pointer
 * and stage pointer in step.
 */
#include "platform/clip/Clip.h"

#include <algorithm>

#include "platform/clip/Stage.h"

namespace trackplay::platform {

namespace {

double lerp(double a, double b, double t) { return a + (b - a) * t; }

}  // namespace

// Fields that are not blended, such as visible and tint, keep the value of `from` for the whole
// tween. With x going from 10 to 30, t = 0.25 gives 15.
ClipProperties ClipProperties::between(const ClipProperties& from, const ClipProperties& to, double t) {
  ClipProperties p = from;
  p.x = lerp(from.x, to.x, t);
  p.y = lerp(from.y, to.y, t);
  p.scaleX = lerp(from.scaleX, to.scaleX, t);
  p.scaleY = lerp(from.scaleY, to.scaleY, t);
  p.rotation = lerp(from.rotation, to.rotation, t);
  p.alpha = lerp(from.alpha, to.alpha, t);
  return p;
}

ClipProperties Placement::propertiesOn(int frameNumber) const {
  // A range of one frame has no length to divide by, so it shows the start values.
  if (!end || lastFrame <= firstFrame) return start;
  // Both ends are reached: for frames 5 to 9, frame 5 gives 0, frame 7 gives 2/4 = 0.5 and frame 9
  // gives 1.
  const double t = static_cast<double>(frameNumber - firstFrame) / (lastFrame - firstFrame);
  return ClipProperties::between(start, *end, std::clamp(t, 0.0, 1.0));
}

Clip::Clip() = default;

Clip::Clip(std::shared_ptr<const Symbol> definition) : symbol(std::move(definition)) {
  if (symbol) {
    // Must be sized before the sync, which indexes it by placement.
    placedLive.assign(symbol->children.size(), false);
    syncTimelineChildren();
  }
}

Clip::Clip(std::shared_ptr<const Drawing> drawing) : art(std::move(drawing)) {}

Clip::~Clip() {
  // Children may be held elsewhere and outlive this clip, so their plain back pointers are
  // cleared.
  for (const Ptr& kid : kids) kid->parentClip = nullptr;
}

void Clip::frameScript(int frameNumber, Script script) {
  if (script) {
    scripts[frameNumber] = std::move(script);
  } else {
    scripts.erase(frameNumber);
  }
}

void Clip::jump(int target, bool andPlay) {
  playing = andPlay;
  // In a clip of 10 frames, 0 becomes 1 and 99 becomes 10.
  const int clamped = std::clamp(target, 1, totalFrames());
  // A jump to the frame already shown only sets the playing state, like play() and stop().
  if (clamped == frame) return;
  // Makes the next advance pass over this clip: after gotoAndPlay(5) between ticks, the next tick
  // shows 5 and not 6. Stage::tick() clears the flag at its end.
  held = true;
  show(clamped);
}

void Clip::show(int frameNumber) {
  frame = frameNumber;
  actionsPending = true;
  syncTimelineChildren();
}

void Clip::syncTimelineChildren() {
  if (!symbol) return;
  for (size_t i = 0; i < symbol->children.size(); ++i) {
    const Placement& placement = symbol->children[i];
    const int index = static_cast<int>(i);
    // Matches by placement and not by name; there is no match once code has removed the child or
    // added it elsewhere.
    const auto live = std::find_if(kids.begin(), kids.end(),
                                   [index](const Ptr& kid) { return kid->placementIndex == index; });
    if (!placement.showsOn(frame)) {
      // Forgetting the placement lets the next entry into its range make a fresh clip.
      placedLive[i] = false;
      if (live != kids.end()) removeChild(Ptr(*live));
    } else if (!placedLive[i]) {
      // Stays set even if code removes the child, so the child does not come back until its range
      // is left and entered again.
      placedLive[i] = true;
      Ptr made = placement.symbol ? std::make_shared<Clip>(placement.symbol)
                                  : std::make_shared<Clip>(placement.drawing);
      made->name = placement.name;
      applyPlacement(*made, placement);
      insertPlaced(made, index);
    } else if (placement.end && live != kids.end()) {
      // A tweened child gets all its placed properties anew on each frame change, which overwrites
      // what code set on them.
      applyPlacement(**live, placement);
    }
  }
}

void Clip::applyPlacement(Clip& clip, const Placement& placement) const {
  const ClipProperties p = placement.propertiesOn(frame);
  clip.x = p.x;
  clip.y = p.y;
  clip.scaleX = p.scaleX;
  clip.scaleY = p.scaleY;
  clip.rotation = p.rotation;
  clip.alpha = p.alpha;
  clip.visible = p.visible;
  clip.tint = p.tint;
}

// Timeline children keep their authored stacking order among themselves, below whatever code added.
void Clip::insertPlaced(const Ptr& clip, int index) {
  // Finds the first child that belongs above the new one. With placements 0 and 3 and a code-made
  // clip (-1) present, index 2 goes to position 1, just below 3.
  const auto above = std::find_if(kids.begin(), kids.end(), [index](const Ptr& kid) {
    return kid->placementIndex < 0 || kid->placementIndex > index;
  });
  addChildAt(clip, static_cast<int>(above - kids.begin()));
  // Set after the insertion because addChildAt() resets it to -1.
  clip->placementIndex = index;
}

Clip::Ptr Clip::child(std::string_view instanceName) const {
  for (const Ptr& kid : kids) {
    if (kid->name == instanceName) return kid;
  }
  return nullptr;
}

// Each step takes the first child of that name and does not go back to try a later namesake.
Clip::Ptr Clip::find(std::string_view path) const {
  const size_t dot = path.find('.');
  Ptr first = child(path.substr(0, dot));
  if (!first || dot == std::string_view::npos) return first;
  return first->find(path.substr(dot + 1));
}

Clip::Ptr Clip::addChild(Ptr clip) { return addChildAt(std::move(clip), numChildren()); }

Clip::Ptr Clip::addChildAt(Ptr clip, int index) {
  if (!clip || clip.get() == this) return clip;
  for (Clip* up = parentClip; up; up = up->parentClip) {
    if (up == clip.get()) return clip;  // a clip cannot contain its own ancestor
  }
  // Leaving the old parent comes first, even when it is this clip, so the index counts in the
  // shortened list: moving A to 2 in [A, B, C] gives [B, C, A]. On a stage, such a move also runs
  // the removed and added handlers.
  clip->detach();
  // A timeline child that code adds again stops being the timeline's, so leaving its range no
  // longer drops it.
  clip->placementIndex = -1;
  kids.insert(kids.begin() + std::clamp(index, 0, numChildren()), clip);
  clip->attach(this, stageOn);
  return clip;
}

bool Clip::removeChild(const Ptr& clip) {
  if (!clip || clip->parentClip != this) return false;
  const Ptr keep = clip;  // the caller's reference may be the one we erase
  // Done before the erase, so onRemovedFromStage still sees the parent, though stage() is already
  // null.
  keep->leaveStage();
  kids.erase(std::find(kids.begin(), kids.end(), keep));
  keep->parentClip = nullptr;
  return true;
}

void Clip::removeChildren() {
  while (!kids.empty()) removeChild(Ptr(kids.back()));
}

void Clip::attach(Clip* newParent, Stage* newStage) {
  parentClip = newParent;
  if (newStage) enterStage(newStage);
}

void Clip::detach() {
  if (!parentClip) return;
  const std::vector<Ptr>& siblings = parentClip->kids;
  const auto self =
      std::find_if(siblings.begin(), siblings.end(), [this](const Ptr& kid) { return kid.get() == this; });
  parentClip->removeChild(Ptr(*self));
}

void Clip::enterStage(Stage* newStage) {
  stageOn = newStage;
  if (onAddedToStage) {
    // Runs a copy, since the handler may replace or clear onAddedToStage while it runs.
    const auto notice = onAddedToStage;
    notice();
  }
  // A notice may have removed the clip again.
  if (stageOn != newStage) return;
  const std::vector<Ptr> snapshot = kids;
  for (const Ptr& kid : snapshot) {
    // Passes over children that a handler has moved away, and those already on a stage because a
    // handler added them.
    if (kid->parentClip == this && !kid->stageOn) kid->enterStage(newStage);
  }
}

void Clip::leaveStage() {
  if (!stageOn) return;
  // The stage must drop the clip from its hover list while the pointer to the stage is still
  // there.
  stageOn->forget(this);
  stageOn = nullptr;
  if (onRemovedFromStage) {
    const auto notice = onRemovedFromStage;
    notice();
  }
  const std::vector<Ptr> snapshot = kids;
  for (const Ptr& kid : snapshot) kid->leaveStage();
}

void Clip::runFrameActions() {
  // Cleared before anything runs, so a jump made by an action marks the new frame as pending
  // again.
  actionsPending = false;
  // Remembered because an authored action may jump: if frame 5 jumps to 8, the script of 5 still
  // runs now and the actions of 8 follow in a later pass.
  const int entered = frame;
  if (symbol) {
    const auto authored = symbol->actions.find(entered);
    if (authored != symbol->actions.end()) {
      for (const FrameAction& action : authored->second) apply(action);
    }
  }
  const auto script = scripts.find(entered);
  if (script != scripts.end()) {
    const Script run = script->second;  // the script may replace itself
    run();
  }
}

void Clip::apply(const FrameAction& action) {
  switch (action.kind) {
    case FrameAction::Kind::Stop:
      stop();
      break;
    case FrameAction::Kind::Play:
      play();
      break;
    case FrameAction::Kind::GotoAndPlay:
      gotoAndPlay(action.frame);
      break;
    case FrameAction::Kind::GotoAndStop:
      gotoAndStop(action.frame);
      break;
  }
}

Matrix Clip::stageMatrix() const {
  Matrix m = matrix();
  // Each parent is multiplied on the left, so it applies after what lies inside it. A clip at x 10
  // in a parent at x 100 scaled by 2 has its origin at 2 * 10 + 100 = 120.
  for (const Clip* up = parentClip; up; up = up->parentClip) m = up->matrix() * m;
  return m;
}

Point Clip::globalToLocal(Point p) const {
  const Matrix m = stageMatrix();
  // A clip scaled to zero cannot be mapped back, so the result is (0, 0).
  return m.invertible() ? m.inverted().apply(p) : Point{};
}

Rect Clip::bounds() const {
  Rect box = art ? Rect{0, 0, art->width, art->height} : Rect{};
  for (const Ptr& kid : kids) {
    if (kid->visible) box = box.united(kid->matrix().map(kid->bounds()));
  }
  return box;
}

void Clip::width(double value) {
  const Rect box = bounds();
  // The box is measured before the clip's own scale, so the new scale replaces the old one: 100
  // for a box 50 wide gives 2. An empty box leaves the scale alone.
  if (box.width() > 0) scaleX = value / box.width();
}

void Clip::height(double value) {
  const Rect box = bounds();
  if (box.height() > 0) scaleY = value / box.height();
}

ListenerId Clip::on(PointerEventType type, std::function<void(const PointerEvent&)> handler) {
  return pointerListeners[type].add(std::move(handler));
}

bool Clip::off(ListenerId id) {
  for (auto& [type, list] : pointerListeners) {
    // Ids are unique across all lists, so the first match is the only one.
    if (list.remove(id)) return true;
  }
  return false;
}

void Clip::dispatch(const PointerEvent& event) const {
  const auto list = pointerListeners.find(event.type);
  if (list == pointerListeners.end()) return;
  // Each clip gets its own copy, so currentTarget changes along the chain while target stays the
  // same.
  PointerEvent here = event;
  here.currentTarget = const_cast<Clip*>(this);
  list->second.call(here);
}

}  // namespace trackplay::platform
