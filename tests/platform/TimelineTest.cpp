/*
 * Checks how clips move through their frames as the stage ticks. Symbols are built by hand from a
 * frame count, authored actions and child placements, and clips made from them are put on a stage.
 * Within a tick the playhead advances first, then enter-frame handlers run, parents before
 * children, and then the actions and scripts of newly entered frames. Jumps made from code change
 * the current frame and its children at once, but the scripts of the target frame wait for a tick.
 * The remaining tests cover stage notices and lookup by instance name.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/clip/Clip.h"
#include "platform/clip/Stage.h"

namespace trackplay::platform {
namespace {

std::shared_ptr<Symbol> timeline(int frames) {
  auto symbol = std::make_shared<Symbol>();
  symbol->frames = frames;
  return symbol;
}

// Both ends of the frame range are included. The end state is left unset, so the child does not
// tween unless a test fills it in.
Placement placed(std::string name, std::shared_ptr<const Symbol> symbol, int first, int last) {
  Placement p;
  p.name = std::move(name);
  p.symbol = std::move(symbol);
  p.firstFrame = first;
  p.lastFrame = last;
  return p;
}

void ticks(Stage& stage, int n) {
  for (int i = 0; i < n; ++i) stage.tick();
}

TEST(Timeline, FrameActionsRunOnceEachTimeTheirFrameIsEntered) {
  auto symbol = timeline(5);
  // The authored stop and the script added below share frame 3, so this also shows that stopping
  // does not suppress the script.
  symbol->actions[3] = {{FrameAction::Kind::Stop}};
  Stage stage;
  auto clip = stage.addChild(std::make_shared<Clip>(symbol));
  int runs = 0;
  clip->frameScript(3, [&] { ++runs; });

  ticks(stage, 2);
  EXPECT_EQ(clip->currentFrame(), 2);
  EXPECT_EQ(runs, 0);
  // The first of these four ticks enters frame 3 and stops there. The other three stay on it
  // without running the script again.
  ticks(stage, 4);
  EXPECT_EQ(clip->currentFrame(), 3);
  EXPECT_FALSE(clip->isPlaying());
  EXPECT_EQ(runs, 1);

  clip->gotoAndPlay(3);  // already there: only the playing state changes
  ticks(stage, 1);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(clip->currentFrame(), 4);

  clip->gotoAndPlay(1);
  ticks(stage, 3);  // shows 1, 2, 3
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(clip->currentFrame(), 3);
}

TEST(Timeline, LoopingReentersTheFirstFrameButASingleFrameClipStays) {
  Stage stage;
  auto looping = stage.addChild(std::make_shared<Clip>(timeline(3)));
  auto still = stage.addChild(std::make_shared<Clip>(timeline(1)));
  int loops = 0, stills = 0;
  looping->frameScript(1, [&] { ++loops; });
  still->frameScript(1, [&] { ++stills; });
  ticks(stage, 7);  // 1 2 3 1 2 3 1
  // Frame 1 is entered on ticks 1, 4 and 7. The single-frame clip never leaves its frame, so its
  // script runs only on the first tick.
  EXPECT_EQ(loops, 3);
  EXPECT_EQ(stills, 1);
  EXPECT_EQ(looping->currentFrame(), 1);
}

TEST(Timeline, JumpFromAFrameActionRunsTheTargetFrameInTheSameTick) {
  auto symbol = timeline(6);
  // An authored action on frame 2 jumps to 5, so frames 3 and 4 are never shown.
  symbol->actions[2] = {{FrameAction::Kind::GotoAndStop, 5}};
  Stage stage;
  auto clip = stage.addChild(std::make_shared<Clip>(symbol));
  std::vector<std::string> ran;
  clip->frameScript(2, [&] { ran.push_back("2@" + std::to_string(stage.frameCount())); });
  clip->frameScript(5, [&] { ran.push_back("5@" + std::to_string(stage.frameCount())); });
  ticks(stage, 5);
  EXPECT_EQ(clip->currentFrame(), 5);
  EXPECT_FALSE(clip->isPlaying());
  // Frame 2's own script still runs after its authored jump; frame 5's follows in the same tick.
  EXPECT_EQ(ran, (std::vector<std::string>{"2@2", "5@2"}));
}

TEST(Timeline, ParentScriptJumpsAChildWhichThenPlaysOnFromThere) {
  auto kid = timeline(5);
  // With one frame the parent enters frame 1 just once. A longer, looping parent would send the
  // child back to frame 3 on each pass.
  auto parentSymbol = timeline(1);
  parentSymbol->children.push_back(placed("kid", kid, 1, 1));
  Stage stage;
  auto parent = stage.addChild(std::make_shared<Clip>(parentSymbol));
  auto child = parent->child("kid");
  ASSERT_TRUE(child);
  long long thirdShownAt = 0;
  child->frameScript(3, [&] { thirdShownAt = stage.frameCount(); });
  parent->frameScript(1, [&] { parent->child("kid")->gotoAndPlay(3); });

  ticks(stage, 1);
  // The parent's script runs during the first tick, and the child's frame 3 script still follows
  // within it, as thirdShownAt confirms.
  EXPECT_EQ(child->currentFrame(), 3);
  EXPECT_EQ(thirdShownAt, 1);
  ticks(stage, 1);
  EXPECT_EQ(child->currentFrame(), 4);
  child->gotoAndStop(2);
  ticks(stage, 3);
  EXPECT_EQ(child->currentFrame(), 2);
}

TEST(Timeline, JumpBetweenTicksIsShownForAWholeTick) {
  Stage stage;
  auto clip = stage.addChild(std::make_shared<Clip>(timeline(10)));
  ticks(stage, 2);
  int sixth = 0;
  clip->frameScript(6, [&] { ++sixth; });
  clip->gotoAndPlay(6);  // as a tap handler would
  EXPECT_EQ(clip->currentFrame(), 6);
  EXPECT_EQ(sixth, 0);  // actions wait for the tick that shows the frame
  // The tick after a jump shows the target frame instead of stepping past it, so the clip stays on
  // 6 here and reaches 7 one tick later.
  ticks(stage, 1);
  EXPECT_EQ(clip->currentFrame(), 6);
  EXPECT_EQ(sixth, 1);
  ticks(stage, 1);
  EXPECT_EQ(clip->currentFrame(), 7);

  auto late = stage.addChild(std::make_shared<Clip>(timeline(10)));
  ticks(stage, 1);
  EXPECT_EQ(late->currentFrame(), 1) << "a new clip shows its first frame first";
}

TEST(Timeline, JumpsOutsideTheTimelineAreClamped) {
  Clip clip(timeline(4));
  clip.gotoAndStop(9);
  EXPECT_EQ(clip.currentFrame(), 4);
  clip.gotoAndStop(0);
  EXPECT_EQ(clip.currentFrame(), 1);
}

TEST(Timeline, ChildrenLiveOnTheirFrameRange) {
  auto symbol = timeline(4);
  symbol->children.push_back(placed("a", timeline(1), 2, 3));
  // Goes through back(), so it has to come before the next push_back, or it would move b instead
  // of a.
  symbol->children.back().start.x = 7;
  symbol->children.push_back(placed("b", timeline(1), 1, 4));
  Stage stage;
  auto clip = stage.addChild(std::make_shared<Clip>(symbol));

  ticks(stage, 1);
  EXPECT_FALSE(clip->child("a"));
  ticks(stage, 1);
  auto a = clip->child("a");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->stage(), &stage);
  EXPECT_EQ(a->x, 7);
  // b was created a tick earlier, yet a is inserted beneath it: the order in the symbol's child
  // list decides the stacking, not the time of arrival.
  EXPECT_EQ(clip->children().front(), a) << "authored stacking: a is below b";
  a->x = 50;
  ticks(stage, 1);
  EXPECT_EQ(clip->child("a"), a);
  EXPECT_EQ(a->x, 50) << "code changes last while the child stays";
  ticks(stage, 1);
  EXPECT_FALSE(clip->child("a"));
  EXPECT_EQ(a->stage(), nullptr);
  ticks(stage, 2);  // wraps to 1, then 2
  ASSERT_TRUE(clip->child("a"));
  // Re-entering the range builds a fresh clip. The old one, still held by a, keeps its x of 50,
  // while the new one starts from the authored 7.
  EXPECT_NE(clip->child("a"), a);
  EXPECT_EQ(clip->child("a")->x, 7);

  clip->gotoAndStop(4);
  EXPECT_FALSE(clip->child("a")) << "a jump changes the children before it returns";
  clip->gotoAndStop(3);
  EXPECT_TRUE(clip->child("a"));
}

TEST(Timeline, TweenedPlacementMovesLinearlyOverItsRange) {
  auto symbol = timeline(5);
  Placement p = placed("dot", timeline(1), 1, 5);
  // Copying the start first means that only x and alpha differ between the two ends.
  p.end = p.start;
  p.end->x = 100;
  p.end->alpha = 0;
  symbol->children.push_back(p);
  Clip clip(symbol);
  clip.gotoAndStop(3);
  // Frame 3 is (3 - 1) / (5 - 1) = half way, so x goes from 0 to 50 and alpha from 1 to 0.5. The
  // clip is on no stage: the jump alone places the child.
  EXPECT_DOUBLE_EQ(clip.child("dot")->x, 50);
  EXPECT_DOUBLE_EQ(clip.child("dot")->alpha, 0.5);
  clip.gotoAndStop(5);
  EXPECT_DOUBLE_EQ(clip.child("dot")->x, 100);
}

TEST(Timeline, EnterFrameRunsParentsFirstAfterTheAdvanceAndBeforeFrameActions) {
  Stage stage;
  std::vector<std::string> calls;
  auto a = stage.addChild(std::make_shared<Clip>(timeline(3)));
  auto a1 = a->addChild(std::make_shared<Clip>());
  auto b = stage.addChild(std::make_shared<Clip>());
  // The handler is stored in the clip it uses. Capturing a by reference avoids a shared pointer to
  // itself, which would keep the clip alive for good.
  a->onEnterFrame = [&] { calls.push_back("a@" + std::to_string(a->currentFrame())); };
  a1->onEnterFrame = [&] {
    calls.push_back("a1");
    // b is due after a1 in the same phase, so this removal has to cancel its turn. On the second
    // tick the call is repeated although b is already gone.
    stage.root().removeChild(b);
  };
  b->onEnterFrame = [&] { calls.push_back("b"); };
  a->frameScript(2, [&] { calls.push_back("script2"); });

  ticks(stage, 1);
  EXPECT_EQ(calls, (std::vector<std::string>{"a@1", "a1"})) << "b left the stage during the phase";
  calls.clear();
  ticks(stage, 1);
  EXPECT_EQ(calls, (std::vector<std::string>{"a@2", "a1", "script2"}));
}

TEST(Timeline, StageNoticesReachTheWholeSubtreeParentFirst) {
  Stage stage;
  std::vector<std::string> notices;
  auto parent = std::make_shared<Clip>();
  auto kid = parent->addChild(std::make_shared<Clip>());
  for (auto [clip, name] : {std::pair{parent, "parent"}, std::pair{kid, "kid"}}) {
    // The closure owns a copy of the name, since the loop variables are gone by the time a notice
    // arrives.
    clip->onAddedToStage = [&notices, name = std::string(name)] { notices.push_back("+" + name); };
    clip->onRemovedFromStage = [&notices, name = std::string(name)] { notices.push_back("-" + name); };
  }
  EXPECT_TRUE(notices.empty()) << "off the stage nothing is told";
  stage.addChild(parent);
  stage.root().removeChild(parent);
  EXPECT_EQ(notices, (std::vector<std::string>{"+parent", "+kid", "-parent", "-kid"}));
  EXPECT_EQ(kid->stage(), nullptr);

  notices.clear();
  auto holder = stage.addChild(std::make_shared<Clip>());
  holder->addChild(parent);
  holder->addChild(parent);  // moving within the stage leaves and re-enters
  // Adding a clip again, even to the parent it already has, counts as a removal followed by an
  // addition, so both notices fire for the whole subtree.
  EXPECT_EQ(notices, (std::vector<std::string>{"+parent", "+kid", "-parent", "-kid", "+parent", "+kid"}));
}

TEST(Timeline, ClipsOffTheStageDoNotAdvanceOrRunActions) {
  Stage stage;
  auto clip = std::make_shared<Clip>(timeline(5));
  int firsts = 0;
  clip->frameScript(1, [&] { ++firsts; });
  ticks(stage, 3);
  EXPECT_EQ(clip->currentFrame(), 1);
  EXPECT_EQ(firsts, 0);
  stage.addChild(clip);
  // The three earlier ticks left no mark: the first tick on the stage shows frame 1 and runs its
  // script.
  ticks(stage, 1);
  EXPECT_EQ(firsts, 1);
  EXPECT_EQ(clip->currentFrame(), 1);
}

TEST(Timeline, JumpLoopsAreCutOffInsteadOfHanging) {
  auto symbol = timeline(2);
  // Frames 1 and 2 send the clip to each other for ever. Returning from the ticks is the whole
  // check; the frame it ends on is left open.
  symbol->actions[1] = {{FrameAction::Kind::GotoAndPlay, 2}};
  symbol->actions[2] = {{FrameAction::Kind::GotoAndPlay, 1}};
  Stage stage;
  stage.addChild(std::make_shared<Clip>(symbol));
  ticks(stage, 3);
  SUCCEED();
}

TEST(Timeline, FindFollowsDottedInstancePaths) {
  auto inner = timeline(1);
  inner->children.push_back(placed("pelo", timeline(3), 1, 1));
  auto outer = timeline(1);
  outer->children.push_back(placed("chica", inner, 1, 1));
  Clip root(outer);
  EXPECT_TRUE(root.find("chica.pelo"));
  // Three frames tell pelo apart from chica, which has one, so the path must have been followed to
  // its last part.
  EXPECT_EQ(root.find("chica.pelo")->totalFrames(), 3);
  // A path fails whether the unknown name is its last part or its first.
  EXPECT_FALSE(root.find("chica.nada"));
  EXPECT_FALSE(root.find("nadie.pelo"));
}

}  // namespace
}  // namespace trackplay::platform
