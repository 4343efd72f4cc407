#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "game/Settings.h"
#include "platform/app/Device.h"
#include "platform/art/ArtLibrary.h"
#include "platform/clip/Clip.h"
#include "platform/clip/Stage.h"

namespace camerino {

// The application's root timeline and its scripts: frame 1 is the title screen, frame 2 the dressing
// room. The artwork does the drawing and animating; this class only moves clips between frames, shows
// and hides them and reacts to taps, keys and activation changes.
class Camerino {
 public:
  // The root timeline's symbol in the art library.
  static constexpr const char* ROOT_SYMBOL = "camerino";
  // The loading-bar clip shows this many frames before the play control appears.
  static constexpr int LOADING_FRAMES = 200;

  Camerino(trackplay::platform::Stage& stage, const trackplay::platform::ArtLibrary& art,
           trackplay::platform::Device& device, Settings settings);
  ~Camerino();
  Camerino(const Camerino&) = delete;
  Camerino& operator=(const Camerino&) = delete;

  trackplay::platform::Clip& root() { return *timeline; }

 private:
  void titleScreen();
  void loadingFinished();
  void dressingRoom();

  void attachLayerButton(std::string_view button, std::string_view layer);
  void attachMascaraButton();
  void attachMusicButton();
  void onTap(trackplay::platform::Clip& control, std::function<void()> handler);

  void clickenlace();
  void myBtnClicked();
  void handleButtons(const trackplay::platform::KeyEvent& event);
  void handleActivate();
  void handleDeactivate();

  // A clip the art must have; a missing one is an authoring mistake, reported by name.
  trackplay::platform::Clip& part(std::string_view path) const;

  trackplay::platform::Stage& stage;
  const trackplay::platform::ArtLibrary& art;
  trackplay::platform::Device& device;
  Settings settings;
  trackplay::platform::Clip::Ptr timeline;
  std::vector<trackplay::platform::ListenerId> stageListeners;
};

}  // namespace camerino
