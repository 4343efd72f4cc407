/*
 * Drives a small stage with pointer, key and activation calls and checks which clips are hit and
 * in what order listeners hear about it. The fixture builds a rotated, scaled branch and a plain
 * one beside it, so a stage point has to go back through nested transforms before it meets a
 * drawing. Pointer calls find a target, and events then climb from that clip through its ancestors
 * to the stage. Most tests collect what the listeners heard as strings and compare the whole
 * sequence, so a missing, extra or reordered event fails.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/clip/Clip.h"
#include "platform/clip/Stage.h"

namespace trackplay::platform {
namespace {

std::shared_ptr<const Drawing> box(double w, double h) {
  auto d = std::make_shared<Drawing>();
  d->file = "box.svg";
  d->width = w;
  d->height = h;
  return d;
}

// outer at (100, 100), turned 90 degrees clockwise and doubled; inner at (10, 0) inside it shows a
// 20 x 10 drawing. Its local point (5, 5) is at (15, 5) in outer, which lands on the stage at (90, 130).
class StageInput : public ::testing::Test {
 protected:
  // A point (x, y) in outer lands on the stage at (100 - 2y, 100 + 2x). The hit points in the
  // tests are worked out from this, so changing a position, the rotation or the scale here moves
  // them all.
  void SetUp() override {
    outer = stage.addChild(std::make_shared<Clip>());
    outer->name = "outer";
    outer->x = outer->y = 100;
    outer->rotation = 90;
    outer->scaleX = outer->scaleY = 2;
    inner = outer->addChild(std::make_shared<Clip>());
    inner->name = "inner";
    inner->x = 10;
    // The clip that holds the drawing has no name; tests expect hits on it to be reported as its
    // parent, inner.
    shape = inner->addChild(std::make_shared<Clip>(box(20, 10)));
    other = stage.addChild(std::make_shared<Clip>());
    other->name = "other";
    other->x = 400;
    other->addChild(std::make_shared<Clip>(box(50, 50)));
  }

  // Logs entries such as "inner:tap@outer": the label of the listening clip, the event type and
  // the target's name. The "@" part is dropped when there is no target.
  void record(Clip& clip, const std::string& label) {
    for (auto type : {PointerEventType::Tap, PointerEventType::Press, PointerEventType::Release,
                      PointerEventType::RollOver, PointerEventType::RollOut}) {
      clip.on(type, [this, label, type](const PointerEvent& e) {
        log.push_back(label + ":" + names[static_cast<int>(type)] + (e.target ? "@" + e.target->name : ""));
      });
    }
  }

  // Indexed by the numeric value of PointerEventType, so the order here must match the order of
  // that enum.
  static constexpr const char* names[] = {"tap", "press", "release", "over", "out"};
  Stage stage;
  // These handles let a test take a clip off the stage and put the same one back later.
  Clip::Ptr outer, inner, shape, other;
  std::vector<std::string> log;
};

TEST_F(StageInput, HitTestFollowsNestedTransforms) {
  struct Case {
    Point at;
    const char* expected;  // instance name of the target, or "" for the bare stage
  } cases[] = {
      {{90, 130}, "inner"},      // drawing (5, 5)
      {{81, 121}, "inner"},      // drawing (0.5, 9.5), by its bottom-left corner
      {{110, 130}, ""},          // mirrored across the rotation: outside
      {{99.5, 159.5}, "inner"},  // drawing (19.75, 0.25), by its top-right corner
      {{79, 150}, ""},           // just beyond the drawing's 10-unit height (20 on stage)
      {{410, 10}, "other"},     {{5, 5}, ""},
  };
  for (const Case& c : cases) {
    const Clip* hit = stage.hitTest(c.at);
    EXPECT_EQ(hit ? hit->name : "", c.expected) << "at " << c.at.x << "," << c.at.y;
  }
  // Turning by 90 degrees goes through floating-point sine and cosine, hence a tolerance instead
  // of exact equality.
  const Point local = inner->globalToLocal({90, 130});
  EXPECT_NEAR(local.x, 5, 1e-9);
  EXPECT_NEAR(local.y, 5, 1e-9);
}

// Each switch is restored before the next one is tried, so a miss can only come from the one under
// test.
TEST_F(StageInput, HiddenScaledAwayOrDeafClipsAreNotHit) {
  const Point at{90, 130};
  inner->visible = false;
  EXPECT_EQ(stage.hitTest(at), nullptr);
  inner->visible = true;
  // Set on the parent, yet it must keep the pointer from inner as well.
  outer->mouseEnabled = false;
  EXPECT_EQ(stage.hitTest(at), nullptr);
  outer->mouseEnabled = true;
  // A scale of zero flattens the branch to a line, and its transform can no longer be inverted to
  // find a local point.
  outer->scaleX = 0;
  EXPECT_EQ(stage.hitTest(at), nullptr);
  outer->scaleX = 2;
  inner->alpha = 0;  // invisible hover areas are fully transparent clips
  EXPECT_EQ(stage.hitTest(at), inner.get());
}

TEST_F(StageInput, PixelTestDecidesWithinTheBox) {
  // The callback gets the point in the drawing's own units. Both probes lie inside the 20 x 10
  // box, so only x = 5 against x = 15 separates hit from miss.
  stage.pixelTest([](const Drawing&, Point local) { return local.x < 10; });
  EXPECT_EQ(stage.hitTest(inner->localToGlobal({5, 5})), inner.get());
  EXPECT_EQ(stage.hitTest(inner->localToGlobal({15, 5})), nullptr);
}

TEST_F(StageInput, PressReleaseAndTapBubbleToAncestorsThenTheStage) {
  record(*inner, "inner");
  record(*outer, "outer");
  stage.on(PointerEventType::Tap, [&](const PointerEvent& e) {
    log.push_back("stage:tap@" + (e.target ? e.target->name : std::string()));
  });
  // The pointer has not moved before, so pressing first yields the roll-over. Release comes before
  // tap, and the target stays inner while the event climbs through outer.
  stage.pointerDown({90, 130});
  stage.pointerUp({90, 130});
  EXPECT_EQ(log, (std::vector<std::string>{"inner:over@inner", "outer:over@inner", "inner:press@inner",
                                           "outer:press@inner", "inner:release@inner", "outer:release@inner",
                                           "inner:tap@inner", "outer:tap@inner", "stage:tap@inner"}));
}

TEST_F(StageInput, TapGoesToTheDeepestClipHoldingPressAndRelease) {
  auto sibling = outer->addChild(std::make_shared<Clip>());
  sibling->name = "sibling";
  // The sibling covers x 40 to 60 in outer and inner covers 10 to 30, so they do not overlap.
  sibling->x = 40;
  sibling->addChild(std::make_shared<Clip>(box(20, 10)));
  std::vector<std::string> taps;
  for (const auto& clip : {inner, sibling, outer, other}) {
    clip->on(PointerEventType::Tap, [&taps, name = clip->name](const PointerEvent& e) {
      taps.push_back(name + "@" + e.target->name + "/" + e.currentTarget->name);
    });
  }
  int stageTaps = 0;
  stage.on(PointerEventType::Tap, [&](const PointerEvent&) { ++stageTaps; });

  stage.pointerDown(inner->localToGlobal({5, 5}));
  stage.pointerUp(sibling->localToGlobal({5, 5}));
  // Pressed on inner and released on sibling: the deepest clip holding both is outer, which
  // becomes the target, and neither child hears a tap.
  EXPECT_EQ(taps, std::vector<std::string>{"outer@outer/outer"});
  taps.clear();
  stage.pointerDown(inner->localToGlobal({5, 5}));
  stage.pointerUp({410, 10});
  EXPECT_TRUE(taps.empty());
  stage.pointerUp({410, 10});  // a release without a press is no tap
  // The first tap bubbled up from outer. The second was pressed on inner and released on other,
  // which share nothing below the stage, so the stage alone heard it.
  EXPECT_EQ(stageTaps, 2);
}

TEST_F(StageInput, RollOverAndOutFollowThePointer) {
  record(*inner, "inner");
  record(*outer, "outer");
  record(*other, "other");
  std::vector<std::string> stageLog;
  stage.on(PointerEventType::RollOver, [&](const PointerEvent& e) {
    stageLog.push_back("over@" + (e.target ? e.target->name : std::string()));
  });
  stage.on(PointerEventType::RollOut, [&](const PointerEvent&) { stageLog.push_back("out"); });

  stage.pointerMove({5, 5});
  stage.pointerMove({90, 130});
  // Still over inner, so this move adds nothing to either log.
  stage.pointerMove({91, 131});
  stage.pointerMove({410, 10});
  stage.pointerLeave();
  EXPECT_EQ(log, (std::vector<std::string>{"inner:over@inner", "outer:over@inner", "inner:out@inner",
                                           "outer:out@inner", "other:over@other", "other:out@other"}));
  // Moving from clip to clip tells the stage about the new target but not about a roll-out; that
  // comes once, when the pointer leaves. The first entry has no name because (5, 5) is bare stage.
  EXPECT_EQ(stageLog, (std::vector<std::string>{"over@", "over@inner", "over@other", "out"}));
}

TEST_F(StageInput, ClipMovingUnderAStillPointerRollsOutOnTheNextTick) {
  record(*inner, "inner");
  stage.pointerMove({90, 130});
  inner->visible = false;
  // No pointer call follows the change, so the tick itself must test the last known position
  // again.
  stage.tick();
  EXPECT_EQ(log, (std::vector<std::string>{"inner:over@inner", "inner:out@inner"}));
}

TEST_F(StageInput, ButtonModeShowsOverTheButtonOnly) {
  // Set on outer while the pointer is over inner: a button counts through its descendants.
  outer->buttonMode = true;
  stage.pointerMove({90, 130});
  EXPECT_TRUE(stage.overButton());
  stage.pointerMove({410, 10});
  EXPECT_FALSE(stage.overButton());
}

TEST_F(StageInput, ListenersMayRemoveThemselvesAndClipsWhileRunning) {
  int taps = 0;
  // Declared before the listener, which captures it by reference and reads it only when it runs,
  // after on() has returned the real id.
  ListenerId id = 0;
  id = inner->on(PointerEventType::Tap, [&](const PointerEvent&) {
    ++taps;
    inner->off(id);
    stage.root().removeChild(outer);  // drops the clips the event is still bubbling through
  });
  stage.pointerDown({90, 130});
  stage.pointerUp({90, 130});
  EXPECT_EQ(taps, 1);
  // With outer back in place the same tap would reach inner again, so a count that stays at 1
  // proves that off() took effect.
  stage.addChild(outer);
  stage.pointerDown({90, 130});
  stage.pointerUp({90, 130});
  EXPECT_EQ(taps, 1);
}

TEST_F(StageInput, KeysAndActivationReachStageListenersUntilRemoved) {
  std::vector<std::string> heard;
  const ListenerId keys = stage.onKey([&](const KeyEvent& e) { heard.push_back(e.back ? "back" : "key"); });
  stage.onActivate([&] { heard.push_back("activate"); });
  stage.onDeactivate([&] { heard.push_back("deactivate"); });
  stage.key({27, true});
  stage.key({32, false});
  stage.deactivate();
  stage.activate();
  // off() returns true for a listener it found, and the key sent afterwards must leave no trace in
  // heard.
  EXPECT_TRUE(stage.off(keys));
  stage.key({27, true});
  EXPECT_EQ(heard, (std::vector<std::string>{"back", "key", "deactivate", "activate"}));
}

}  // namespace
}  // namespace trackplay::platform
