// A small scene that exercises the runtime: a loading bar that reveals a play button, then a frame with
// tinted, rotated, faded and blurred clips. Back (Escape) ends it; tapping the disc opens a web page.
#include <cmath>
#include <cstdio>

#include "platform/app/AppOptions.h"
#include "platform/app/Device.h"
#include "platform/app/Random.h"
#include "platform/art/ArtLibrary.h"
#include "platform/sdl/Application.h"

using namespace trackplay::platform;

namespace {

constexpr const char* DEMO_URL = "https://example.org/";

// The button starts hidden and a script on the loader's frame 60 shows it. Tapping it plays the
// button from its own frame 2 and moves main to frame 2, the frame that setUpShowcase is attached
// to.
void setUpTitle(Clip& main) {
  const Clip::Ptr play = main.child("playbutton");
  play->visible = false;
  play->buttonMode = true;
  play->on(PointerEventType::Tap, [&main](const PointerEvent& e) {
    e.currentTarget->gotoAndPlay(2);
    main.gotoAndStop(2);
  });
  // The init-capture stores a raw pointer under the same name, so the script does not keep the
  // button alive.
  main.child("loader")->frameScript(60, [play = play.get()] { play->visible = true; });
}

void setUpShowcase(Clip& main) {
  const Clip::Ptr disc = main.child("disc");
  disc->buttonMode = true;
  disc->on(PointerEventType::Tap, [](const PointerEvent&) { device().openUrl(DEMO_URL); });
  // The blur breathes between sharp and soft.
  disc->onEnterFrame = [disc = disc.get()] {
    // The amount swings between 0 and 16 around 8, and a full cycle takes 2π × 8, about 50 frames.
    // The cast makes the division floating-point, so the phase moves with each frame.
    const double amount = 8 + 8 * std::sin(static_cast<double>(disc->stage()->frameCount()) / 8);
    disc->blur = Blur{amount, amount, 1};
  };
  const Clip::Ptr stars = main.child("stars");
  stars->find("s4")->blur = Blur{6, 6, 2};
  stars->buttonMode = true;
  stars->on(PointerEventType::Tap, [](const PointerEvent& e) {
    // The tint goes to the clip that was hit, not to the whole group that listens.
    if (e.target) e.target->tint = static_cast<Color>(uniformRandom() * 0xFFFFFF);
  });
  const Clip::Ptr back = main.child("back");
  back->buttonMode = true;
  back->on(PointerEventType::Tap, [&main](const PointerEvent&) { main.gotoAndStop(1); });
}

}  // namespace

int main(int argc, char** argv) {
  const AppOptions options = AppOptions::parse(argc, argv);
  // This program takes options only, so a leftover argument is a usage error too.
  if (!options.error.empty() || !options.arguments.empty()) {
    std::fprintf(stderr, "%s\nusage: platformdemo [options]\n%s", options.error.c_str(), AppOptions::usage());
    return 2;
  }
  const ArtLibrary::Loaded art = ArtLibrary::load(PLATFORMDEMO_ART);
  if (!art.library) {
    std::fprintf(stderr, "platformdemo: %s\n", art.error.c_str());
    return 1;
  }

  Application app({.title = "platform demo"}, options);
  if (std::string error; !app.open(error)) {
    std::fprintf(stderr, "platformdemo: %s\n", error.c_str());
    return 1;
  }
  const Clip::Ptr main = app.stage().addChild(art.library->create("main"));
  // The scripts capture a reference to the clip itself, not to the local pointer.
  main->frameScript(1, [&main = *main] { setUpTitle(main); });
  main->frameScript(2, [&main = *main] { setUpShowcase(main); });
  app.stage().onKey([](const KeyEvent& key) {
    if (key.back) device().exit();
  });
  const int status = app.run();
  // The failure text can only be read once run has returned; the exit status is run's own.
  if (!app.failure().empty()) std::fprintf(stderr, "platformdemo: %s\n", app.failure().c_str());
  return status;
}
