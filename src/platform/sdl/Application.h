#pragma once

#include <SDL.h>

#include <memory>
#include <string>

#include "platform/app/AppOptions.h"
#include "platform/app/InputScript.h"
#include "platform/clip/Stage.h"
#include "platform/sdl/SdlRenderer.h"

namespace trackplay::platform {

// The event loop: one window (or none, headless) showing the stage at a fixed frame rate, feeding it
// the window's input, topping up the audio queues every iteration and following a script of timed input.
class Application {
 public:
  struct Settings {
    std::string title = "trackplay";
    double stageWidth = 960;
    double stageHeight = 640;
    int framesPerSecond = 30;
    Color background = 0xFFFFFF;
  };

  Application(Settings settings, AppOptions options);
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // Starts SDL, opens the window and reads the script; false and a reason if any of it failed.
  bool open(std::string& error);
  Stage& stage() { return theStage; }
  // Runs frames until the program is asked to end (window closed, device().exit(), script quit; a
  // headless script without quit ends one second after its last line). Returns 1, with failure()
  // telling why, when a script line cannot be carried out (a shot not saved, no such control or key).
  int run();
  const std::string& failure() const { return failed; }

 private:
  bool turn();
  Uint32 shortWait() const;
#ifdef __EMSCRIPTEN__
  void endInBrowser();
#endif
  void pumpEvents();
  void handle(const SDL_Event& event);
  void frame();
  void runScript(int frameNumber);
  bool perform(const ScriptCommand& command);
  bool fail(const ScriptCommand& command, const std::string& why);
  int scriptEndFrame() const;
  void setActive(bool active);
  void updateCursor();
  Point stagePoint(int windowX, int windowY) const;

  Settings settings;
  AppOptions options;
  Stage theStage;
  InputScript script;
  SDL_Window* window = nullptr;
  SDL_Renderer* sdlRenderer = nullptr;
  std::unique_ptr<SdlRenderer> renderer;
  SDL_Cursor* arrow = nullptr;
  SDL_Cursor* hand = nullptr;
  bool handShown = false;
  bool active = true;
  bool quitting = false;
  int framesShown = 0;
  std::string failed;
  int endFrame = -1;  // the frame a headless script without quit ends at, or -1
  Uint64 period = 1;  // performance-counter ticks per frame
  Uint64 due = 0;     // when the next frame is due
#ifdef __EMSCRIPTEN__
  Uint64 lastTurn = 0;  // when the browser last called a turn
#endif
};

}  // namespace trackplay::platform
