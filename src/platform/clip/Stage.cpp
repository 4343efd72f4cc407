/*
 * Drives a tree of clips and turns pointer input into events on it. A tick advances the timelines,
 * runs the enter-frame callbacks, then the pending frame actions, and finally checks what lies
 * under a resting pointer. Pointer calls first bring the hover state up to date, then hit-test and
 * pass the event from the deepest clip outwards to the stage's own listeners. Callbacks may change
 * the tree at many points, so loops walk lists of shared pointers taken beforehand.
 */
#include "platform/clip/Stage.h"

#include <algorithm>

namespace trackplay::platform {

namespace {

void collect(const Clip::Ptr& clip, std::vector<Clip::Ptr>& out) {
  out.push_back(clip);
  for (const Clip::Ptr& kid : clip->children()) collect(kid, out);
}

}  // namespace

Stage::Stage(double width, double height)
    : stageWidth(width), stageHeight(height), rootClip(std::make_shared<Clip>()) {
  rootClip->name = "root";
  // Set directly, with no added-to-stage notice for the root; clips added below it take their
  // stage from here.
  rootClip->stageOn = this;
}

// Clips may outlive the stage (whoever holds them), but they hear nothing of its end: their handlers
// may refer to things that are already gone while the program shuts down.
Stage::~Stage() {
  // A clip that lives on would otherwise call forget() on a destroyed stage when it is removed
  // from its parent.
  for (const Clip::Ptr& clip : clipsOnStage()) clip->stageOn = nullptr;
}

// Searches depth first, a parent before its children, and returns the first match; the root itself
// does not count.
Clip::Ptr Stage::findByName(std::string_view instanceName) const {
  for (const Clip::Ptr& clip : clipsOnStage()) {
    if (clip != rootClip && clip->name == instanceName) return clip;
  }
  return nullptr;
}

std::vector<Clip::Ptr> Stage::clipsOnStage() const {
  std::vector<Clip::Ptr> all;
  collect(rootClip, all);
  return all;
}

// Each phase works on the clips that were on the stage when it began, parents before children, and
// passes over those that an earlier callback of the phase took off the stage.
void Stage::tick() {
  ++ticks;
  for (const Clip::Ptr& clip : clipsOnStage()) {
    // Clips made by these advances are not in this list, and they start out held, so they keep
    // their first frame for this tick.
    if (clip->stageOn == this && clip->canAdvance()) clip->advance();
  }
  // The list is taken again so that clips placed by the advance above get their callback in the
  // same tick.
  for (const Clip::Ptr& clip : clipsOnStage()) {
    if (clip->stageOn == this && clip->onEnterFrame) {
      const auto callback = clip->onEnterFrame;  // it may clear itself
      callback();
    }
  }
  // Comes after the callbacks so that the actions of a frame they jump to still run in this tick.
  runPendingActions();
  // Released only now, so a clip made or jumped during this tick can move on in the next one.
  for (const Clip::Ptr& clip : clipsOnStage()) clip->held = false;
  // Clips may have moved, appeared or gone under a pointer that did not move.
  if (pointerInside) updateHover();
}

void Stage::runPendingActions() {
  // An action may jump or bring in new clips, which leaves more actions pending, so passes repeat
  // until one finds none. The limit ends the tick even if two frames keep jumping to each other;
  // what remains pending waits for the next call.
  for (int pass = 0; pass < MAX_ACTION_PASSES; ++pass) {
    bool ran = false;
    for (const Clip::Ptr& clip : clipsOnStage()) {
      if (clip->stageOn == this && clip->actionsPending) {
        clip->runFrameActions();
        ran = true;
      }
    }
    if (!ran) return;
  }
}

Clip* Stage::hitTest(Point p) const {
  Clip* hit = nullptr;
  const auto& kids = rootClip->children();
  // Children are stored bottom to top, so walking backwards finds the topmost hit first.
  for (auto kid = kids.rbegin(); kid != kids.rend() && !hit; ++kid) hit = hitIn(**kid, p, Matrix{});
  while (hit && hit->isShape()) hit = hit->parent();
  // A drawing placed straight on the root climbs to the root, which counts as the bare stage.
  return hit == rootClip.get() ? nullptr : hit;
}

Clip* Stage::hitIn(const Clip& clip, Point p, const Matrix& toStage) const {
  // Cuts off the whole subtree, not just this clip.
  if (!clip.visible || !clip.mouseEnabled) return nullptr;
  const Matrix m = toStage * clip.matrix();
  if (!m.invertible()) return nullptr;
  const auto& kids = clip.children();
  // Children lie above the clip's own drawing, so they are asked first.
  for (auto kid = kids.rbegin(); kid != kids.rend(); ++kid) {
    if (Clip* hit = hitIn(**kid, p, m)) return hit;
  }
  const auto& art = clip.drawing();
  if (!art) return nullptr;
  const Point local = m.inverted().apply(p);
  if (!Rect{0, 0, art->width, art->height}.contains(local)) return nullptr;
  // Can refuse a point inside the drawing's box; when it is not set, the whole box counts as hit.
  if (drawnPixelAt && !drawnPixelAt(*art, local)) return nullptr;
  return const_cast<Clip*>(&clip);
}

// Lists the clips from the target outwards, without the root: hair inside girl gives [hair, girl].
// A null target gives an empty chain.
std::vector<Clip::Ptr> Stage::chainOf(Clip* target) const {
  std::vector<Clip::Ptr> chain;
  for (Clip* c = target; c && c != rootClip.get(); c = c->parent()) {
    if (Clip::Ptr held = c->weak_from_this().lock()) chain.push_back(std::move(held));
  }
  return chain;
}

// The whole chain is held while it runs, so a listener may remove clips of it.
void Stage::bubble(PointerEventType type, Clip* target) {
  const PointerEvent event{type, pointerAt, target, nullptr};
  for (const Clip::Ptr& clip : chainOf(target)) clip->dispatch(event);
  // Stage listeners come last, and also hear events on the bare stage, with a null target.
  callStage(type, target);
}

void Stage::callStage(PointerEventType type, Clip* target) {
  const auto list = pointerListeners.find(type);
  if (list != pointerListeners.end()) list->second.call({type, pointerAt, target, nullptr});
}

void Stage::rollOut(const std::vector<Clip::Ptr>& left) {
  if (left.empty()) return;
  // The list runs from the deepest clip outwards, so its first entry is the target of the event.
  const PointerEvent event{PointerEventType::RollOut, pointerAt, left.front().get(), nullptr};
  for (const Clip::Ptr& clip : left) {
    // An earlier listener may have taken this clip off the stage.
    if (clip->stage() == this) clip->dispatch(event);
  }
}

void Stage::updateHover() {
  std::vector<Clip::Ptr> before;
  for (const auto& weak : hovered) {
    if (Clip::Ptr clip = weak.lock()) before.push_back(std::move(clip));
  }
  Clip* target = hitTest(pointerAt);
  const std::vector<Clip::Ptr> now = chainOf(target);
  // Stored before any listener runs, so that a clip removed by one is dropped from the new list by
  // forget().
  hovered.assign(now.begin(), now.end());
  const auto has = [](const std::vector<Clip::Ptr>& list, const Clip::Ptr& clip) {
    return std::find(list.begin(), list.end(), clip) != list.end();
  };
  std::vector<Clip::Ptr> left;
  // Only the difference between the chains is reported. Going from [hair, girl] to [arm, girl]
  // rolls out of hair and over arm, while girl hears nothing.
  std::copy_if(before.begin(), before.end(), std::back_inserter(left),
               [&](const Clip::Ptr& clip) { return !has(now, clip); });
  rollOut(left);
  const PointerEvent over{PointerEventType::RollOver, pointerAt, target, nullptr};
  for (const Clip::Ptr& clip : now) {
    if (!has(before, clip)) clip->dispatch(over);
  }
  // The stage hears of each new deepest clip, even when the pointer only moves from hair to its
  // parent girl and no clip gets a roll-over.
  const bool targetChanged = before.empty() ? target != nullptr : before.front().get() != target;
  if (targetChanged && target) callStage(PointerEventType::RollOver, target);
}

void Stage::pointerMove(Point p) {
  pointerAt = p;
  if (!pointerInside) {
    pointerInside = true;
    // Entering the stage is told with a null target, before any clip's roll-over.
    callStage(PointerEventType::RollOver, nullptr);
  }
  updateHover();
}

void Stage::pointerDown(Point p) {
  pointerMove(p);
  pressed = true;
  // Tested afresh, because hover listeners run by pointerMove() may have changed the tree.
  Clip* target = hitTest(p);
  // Held weakly, so a press does not keep a removed clip alive.
  pressTarget = target ? target->weak_from_this() : std::weak_ptr<Clip>();
  bubble(PointerEventType::Press, target);
}

void Stage::pointerUp(Point p) {
  pointerMove(p);
  Clip* target = hitTest(p);
  bubble(PointerEventType::Release, target);
  // A release without a press before it makes no tap.
  if (!pressed) return;
  pressed = false;
  // The tap goes to the deepest clip holding both the pressed and the released clip.
  const Clip::Ptr down = pressTarget.lock();
  pressTarget.reset();
  const std::vector<Clip::Ptr> downChain = chainOf(down.get());
  // Climbs from the released clip until it meets the pressed chain: pressing hair and releasing on
  // arm taps girl. If nothing is shared, or the pressed clip no longer exists, only the stage's
  // listeners get the tap.
  Clip* common = target;
  while (common && std::none_of(downChain.begin(), downChain.end(),
                                [common](const Clip::Ptr& c) { return c.get() == common; })) {
    common = common->parent();
  }
  bubble(PointerEventType::Tap, common == rootClip.get() ? nullptr : common);
}

void Stage::pointerLeave() {
  if (!pointerInside) return;
  pointerInside = false;
  std::vector<Clip::Ptr> before;
  for (const auto& weak : hovered) {
    if (Clip::Ptr clip = weak.lock()) before.push_back(std::move(clip));
  }
  // Emptied before the listeners run, so they already find no button under the pointer.
  hovered.clear();
  rollOut(before);
  callStage(PointerEventType::RollOut, nullptr);
}

bool Stage::overButton() const {
  // One button clip anywhere in the hovered chain is enough, so the children of a button count
  // too.
  return std::any_of(hovered.begin(), hovered.end(), [](const std::weak_ptr<Clip>& weak) {
    const Clip::Ptr clip = weak.lock();
    return clip && clip->buttonMode;
  });
}

ListenerId Stage::on(PointerEventType type, std::function<void(const PointerEvent&)> handler) {
  return pointerListeners[type].add(std::move(handler));
}

bool Stage::off(ListenerId id) {
  for (auto& [type, list] : pointerListeners) {
    if (list.remove(id)) return true;
  }
  return keyListeners.remove(id) || activateListeners.remove(id) || deactivateListeners.remove(id);
}

// A clip that leaves the stage gets no roll-out: it is simply no longer under the pointer.
void Stage::forget(const Clip* clip) {
  // Removes this one clip; its children are dropped in turn as leaveStage() reaches them.
  std::erase_if(hovered, [clip](const std::weak_ptr<Clip>& weak) { return weak.lock().get() == clip; });
}

}  // namespace trackplay::platform
