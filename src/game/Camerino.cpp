/*
 * Drives the art library's root timeline through scripts set on two of its frames. The first waits
 * on the title screen until a tap jumps to the second, which hooks up the stage listeners, the
 * look buttons and the music. Handlers find their clips by path through part() when they run, so
 * the state of the game sits in the clips' current frames and visibility rather than in fields
 * here.
 */
#include "game/Camerino.h"

#include <array>
#include <stdexcept>
#include <utility>

#include "game/Assets.h"
#include "game/Sparkle.h"

namespace camerino {

using trackplay::platform::Clip;
using trackplay::platform::KeyEvent;
using trackplay::platform::PointerEvent;
using trackplay::platform::PointerEventType;

namespace {

struct LayerButton {
  const char* button;
  const char* layer;  // child of `chica`
};

// boton8 and botonmusica are left out because they have handlers of their own.
constexpr std::array<LayerButton, 8> LAYER_BUTTONS = {{
    {"boton1", "pelo"},
    {"boton2", "sombraojos"},
    {"boton3", "iris"},
    {"boton4", "piel"},
    {"boton5", "tatuajes"},
    {"boton6", "piercings"},
    {"boton7", "vestidos"},
    {"botonlabios", "labios"},
}};

constexpr std::array<const char*, 10> DRESSING_ROOM_BUTTONS = {
    "boton1", "boton2", "boton3", "boton4",      "boton5",
    "boton6", "boton7", "boton8", "botonmusica", "botonlabios"};

// A button's press animation starts on its second frame.
constexpr int PRESS_FRAME = 2;
// `maskara` replays from its second frame whenever its mascara clip comes into view.
constexpr int MASKARA_FRAME = 2;

// botonmusica's frames: music playing, music stopped, and a step that is turned straight back to 1.
constexpr int MUSIC_ON = 1;
constexpr int MUSIC_OFF = 2;
constexpr int MUSIC_STEP = 3;

}  // namespace

Camerino::Camerino(trackplay::platform::Stage& stage, const trackplay::platform::ArtLibrary& art,
                   trackplay::platform::Device& device, Settings settings)
    : stage(stage),
      art(art),
      device(device),
      settings(std::move(settings)),
      timeline(art.create(ROOT_SYMBOL)) {
  if (!timeline) throw std::logic_error(std::string("the art library has no symbol \"") + ROOT_SYMBOL + "\"");
  timeline->frameScript(1, [this] { titleScreen(); });
  timeline->frameScript(2, [this] { dressingRoom(); });
  stage.addChild(timeline);
}

// The stage handlers capture this object, so they must go before it does; the stage has to outlive
// the game for that.
Camerino::~Camerino() {
  for (const auto id : stageListeners) stage.off(id);
  stage.root().removeChild(timeline);
}

void Camerino::titleScreen() {
  // Without the stop the root would play on into frame 2 without a tap.
  timeline->stop();
  Clip& playgame = part("playgame");
  playgame.visible = false;
  playgame.buttonMode = true;
  onTap(playgame, [this] { timeline->gotoAndStop(2); });
  Clip& enlace = part("enlace");
  enlace.buttonMode = true;
  onTap(enlace, [this] { clickenlace(); });
  part("cargando").frameScript(LOADING_FRAMES, [this] { loadingFinished(); });
  Sparkle::placeOn(*timeline, art);
}

// Nothing is loaded really: the bar is there to give the title screen its moment.
void Camerino::loadingFinished() {
  part("cargando").stop();
  part("playgame").visible = true;
  part("loadinggame").visible = false;
}

void Camerino::dressingRoom() {
  stageListeners.push_back(stage.onKey([this](const KeyEvent& event) { handleButtons(event); }));
  // On ARM both gaining and losing activation end the application; elsewhere neither is listened
  // to.
  if (device.architecture() == "ARM") {
    stageListeners.push_back(stage.onActivate([this] { handleActivate(); }));
    stageListeners.push_back(stage.onDeactivate([this] { handleDeactivate(); }));
  }
  for (const char* name : DRESSING_ROOM_BUTTONS) part(name).buttonMode = true;
  for (const LayerButton& entry : LAYER_BUTTONS) attachLayerButton(entry.button, entry.layer);
  attachMascaraButton();
  Assets::playSong(Assets::musica);
  attachMusicButton();
  Clip& link = part("link");
  link.buttonMode = true;
  onTap(link, [this] { myBtnClicked(); });
  Sparkle::placeOn(*timeline, art);
}

// The layer's own timeline decides where it comes to rest, including what follows its last variant.
void Camerino::attachLayerButton(std::string_view button, std::string_view layer) {
  Clip& control = part(button);
  // The names are copied into the handler, which outlives the views passed in. A tap moves the
  // layer on from wherever it stands: with pelo at frame 3, chica.pelo plays from frame 4.
  onTap(control, [this, button = std::string(button), look = "chica." + std::string(layer)] {
    part(button).gotoAndPlay(PRESS_FRAME);
    Clip& variants = part(look);
    variants.gotoAndPlay(variants.currentFrame() + 1);
  });
}

void Camerino::attachMascaraButton() {
  onTap(part("boton8"), [this] {
    part("boton8").gotoAndPlay(PRESS_FRAME);
    // Read before either clip changes, since it decides both sides of the swap: with mask_2
    // visible, mask_2 is hidden, mask1 is shown and mask1.maskara replays.
    const bool secondShown = part("mask_2").visible;
    const std::string shown = secondShown ? "mask1" : "mask_2";
    part(secondShown ? "mask_2" : "mask1").visible = false;
    part(shown).visible = true;
    part(shown + ".maskara").gotoAndPlay(MASKARA_FRAME);
  });
}

void Camerino::attachMusicButton() {
  onTap(part("botonmusica"), [this] {
    Clip& control = part("botonmusica");
    control.gotoAndPlay(control.currentFrame() + 1);
    // The checks run in this order because the step frame is turned into MUSIC_ON, which the next
    // check must see. From frame 1 a tap leads to 2 and stops the song; from 2 it leads to 3, back
    // to 1, and the song starts over.
    if (control.currentFrame() == MUSIC_STEP) control.gotoAndStop(MUSIC_ON);
    if (control.currentFrame() == MUSIC_ON) Assets::playSong(Assets::musica);
    if (control.currentFrame() == MUSIC_OFF) Assets::stopSong();
  });
}

void Camerino::onTap(Clip& control, std::function<void()> handler) {
  control.on(PointerEventType::Tap, [handler = std::move(handler)](const PointerEvent&) { handler(); });
}

void Camerino::clickenlace() { device.openUrl(settings.webAddress); }

void Camerino::myBtnClicked() { device.openUrl(settings.webAddress); }

void Camerino::handleButtons(const KeyEvent& event) {
  if (event.back) device.exit();
}

void Camerino::handleActivate() { device.exit(); }

void Camerino::handleDeactivate() { device.exit(); }

// Looks the path up afresh on each call. The shared pointer ends here, so the reference is good
// only while the clip tree still holds the clip.
Clip& Camerino::part(std::string_view path) const {
  const Clip::Ptr clip = timeline->find(path);
  if (!clip)
    throw std::logic_error("the art has no clip \"" + std::string(path) + "\" where the game needs one");
  return *clip;
}

}  // namespace camerino
