#include "platform/sdl/Application.h"

#include <SDL_image.h>

#include <algorithm>
#include <cstdlib>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include "platform/app/Device.h"
#include "platform/app/QuietStderr.h"
#include "platform/app/Random.h"
#include "platform/audio/SdlAudioOutput.h"

namespace trackplay::platform {

namespace {

bool isBackKey(SDL_Keycode key) { return key == SDLK_AC_BACK || key == SDLK_ESCAPE; }

bool openWithSdl(const std::string& url, std::string& error) {
  if (SDL_OpenURL(url.c_str()) == 0) return true;
  error = SDL_GetError();
  return false;
}

// SDL falls back on drivers that draw nowhere when there is no display, unless they were asked for.
bool isInvisible(const char* driver) {
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  if (!driver || (asked && *asked)) return false;
  return SDL_strcasecmp(driver, "offscreen") == 0 || SDL_strcasecmp(driver, "dummy") == 0;
}

}  // namespace

Application::Application(Settings appSettings, AppOptions appOptions)
    : settings(std::move(appSettings)),
      options(std::move(appOptions)),
      theStage(settings.stageWidth, settings.stageHeight) {}

Application::~Application() {
  renderer.reset();
  if (hand) SDL_FreeCursor(hand);
  if (arrow) SDL_FreeCursor(arrow);
  if (sdlRenderer) SDL_DestroyRenderer(sdlRenderer);
  if (window) SDL_DestroyWindow(window);
  IMG_Quit();
  SDL_Quit();
}

bool Application::open(std::string& error) {
  if (!options.script.empty()) {
    InputScript::Parsed parsed = InputScript::load(options.script);
    if (!parsed.error.empty()) {
      error = parsed.error;
      return false;
    }
    script = std::move(parsed.script);
  }
  if (options.headless) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    // SDL_AUDIODRIVER=disk, say, captures what plays; otherwise a headless run is silent.
    const char* audio = std::getenv("SDL_AUDIODRIVER");
    if (!audio || !*audio) SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
  }
  {
    const QuietStderr quiet;
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
      error = std::string("cannot start SDL: ") + SDL_GetError();
      return false;
    }
  }
  if (!options.headless && isInvisible(SDL_GetCurrentVideoDriver())) {
    error = "no display to open a window on; run with --headless (and --script FILE) to play without one";
    return false;
  }
  // Without sound the game still runs; players are told when their output cannot start.
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) SDL_Log("no audio: %s", SDL_GetError());
  IMG_Init(IMG_INIT_PNG);
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");

  const Uint32 flags = options.headless ? 0 : SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  window =
      SDL_CreateWindow(settings.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                       static_cast<int>(settings.stageWidth), static_cast<int>(settings.stageHeight), flags);
  if (window) sdlRenderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_TARGETTEXTURE);
  if (!sdlRenderer) {
    error = std::string("cannot open a window: ") + SDL_GetError();
    return false;
  }
  renderer = std::make_unique<SdlRenderer>(sdlRenderer, settings.background);
  theStage.pixelTest(
      [this](const Drawing& drawing, Point local) { return renderer->opaqueAt(drawing, local); });
  arrow = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
  hand = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_HAND);

  if (!options.architecture.empty()) device().architecture(options.architecture);
  if (options.seed) sharedRandom().seed(*options.seed);
  device().urlOpener(openWithSdl);
  SdlAudioOutput::makeDefault();
  return true;
}

// A headless script without quit would leave a run that nobody sees and nothing ends: it ends one
// second after the script's last line. -1: the run ends otherwise.
int Application::scriptEndFrame() const {
  const auto& commands = script.commands();
  if (!options.headless || commands.empty()) return -1;
  for (const ScriptCommand& command : commands)
    if (command.kind == ScriptCommand::Kind::Quit) return -1;
  return commands.back().frame + settings.framesPerSecond;
}

int Application::run() {
  endFrame = scriptEndFrame();
  period = SDL_GetPerformanceFrequency() / static_cast<Uint64>(settings.framesPerSecond);
  due = SDL_GetPerformanceCounter();
#ifdef __EMSCRIPTEN__
  lastTurn = due;
  // The browser owns the loop and calls a turn on every animation frame. This call never returns, so
  // the objects of the caller's scope live on for the loop.
  emscripten_set_main_loop_arg([](void* app) { static_cast<Application*>(app)->turn(); }, this, 0, true);
#endif
  while (!quitting) {
    if (!turn()) SDL_Delay(shortWait());
  }
  return failed.empty() ? 0 : 1;
}

// One turn of the loop: input, audio, and the next frame if it is due; false if it was not.
bool Application::turn() {
  pumpEvents();
  SdlAudioOutput::serviceAll();
  const Uint64 now = SDL_GetPerformanceCounter();
#ifdef __EMSCRIPTEN__
  // Turns come only with the display's frames, so a frame is drawn at the turn nearest to when it is
  // due, even a little early: up to half the time since the last turn (or half a frame) before. The
  // rate stays that of `due`.
  const Uint64 slack = std::min((now - lastTurn) / 2, period / 2);
  lastTurn = now;
  if (now + slack < due) return false;
#else
  if (now < due) return false;
#endif
  // After a stall (a dragged window, a slow machine) carry on from now instead of racing to catch up.
  due = now > due && now - due > 4 * period ? now + period : due + period;
  frame();
  if (!failed.empty() || device().exitRequested() || framesShown == endFrame) quitting = true;
#ifdef __EMSCRIPTEN__
  if (quitting) endInBrowser();
#endif
  return true;
}

// Short, so audio keeps flowing.
Uint32 Application::shortWait() const {
  const Uint64 now = SDL_GetPerformanceCounter();
  const Uint64 waitMs = now < due ? (due - now) * 1000 / SDL_GetPerformanceFrequency() : 0;
  return static_cast<Uint32>(std::min<Uint64>(waitMs, 2));
}

#ifdef __EMSCRIPTEN__
// A page cannot close itself: the loop stops, the sound with it, and the page hears of the end through
// Module.onQuit if it has one.
void Application::endInBrowser() {
  emscripten_cancel_main_loop();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  EM_ASM({
    if (Module.onQuit) Module.onQuit();
  });
}
#endif

void Application::pumpEvents() {
  SDL_Event event;
  while (SDL_PollEvent(&event)) handle(event);
}

void Application::handle(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      quitting = true;
      break;
    case SDL_MOUSEMOTION:
      theStage.pointerMove(stagePoint(event.motion.x, event.motion.y));
      break;
    case SDL_MOUSEBUTTONDOWN:
      if (event.button.button == SDL_BUTTON_LEFT)
        theStage.pointerDown(stagePoint(event.button.x, event.button.y));
      break;
    case SDL_MOUSEBUTTONUP:
      if (event.button.button == SDL_BUTTON_LEFT)
        theStage.pointerUp(stagePoint(event.button.x, event.button.y));
      break;
    case SDL_KEYDOWN:
      if (!event.key.repeat)
        theStage.key({static_cast<int>(event.key.keysym.sym), isBackKey(event.key.keysym.sym)});
      break;
    case SDL_APP_WILLENTERBACKGROUND:
      setActive(false);
      break;
    case SDL_APP_DIDENTERFOREGROUND:
      setActive(true);
      break;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_LEAVE) theStage.pointerLeave();
      if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) setActive(false);
      if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) setActive(true);
      break;
    default:
      break;
  }
}

// Phones report going to the background both as a lost focus and as an app event; the stage hears once.
void Application::setActive(bool nowActive) {
  if (nowActive == active) return;
  active = nowActive;
  if (active) {
    theStage.activate();
  } else {
    theStage.deactivate();
  }
}

void Application::frame() {
  theStage.tick();
  ++framesShown;
  renderer->draw(theStage);
  runScript(framesShown);
  SDL_RenderPresent(sdlRenderer);
  updateCursor();
}

void Application::runScript(int frameNumber) {
  for (const ScriptCommand& command : script.due(frameNumber))
    if (!perform(command)) return;
}

bool Application::fail(const ScriptCommand& command, const std::string& why) {
  failed = "script line " + std::to_string(command.line) + ": " + why;
  return false;
}

bool Application::perform(const ScriptCommand& command) {
  using Kind = ScriptCommand::Kind;
  std::optional<Point> at;
  if (command.isPointer()) {
    at = InputScript::aim(command, theStage);
    if (!at) return fail(command, "no clip named " + command.argument + " on the stage");
  }
  switch (command.kind) {
    case Kind::Tap:
      theStage.pointerDown(*at);
      theStage.pointerUp(*at);
      break;
    case Kind::Press:
      theStage.pointerDown(*at);
      break;
    case Kind::Release:
      theStage.pointerUp(*at);
      break;
    case Kind::Move:
      theStage.pointerMove(*at);
      break;
    case Kind::Key: {
      const bool back = command.argument == "back";
      const SDL_Keycode code = back ? SDLK_AC_BACK : SDL_GetKeyFromName(command.argument.c_str());
      if (code == SDLK_UNKNOWN) return fail(command, "unknown key " + command.argument);
      theStage.key({static_cast<int>(code), isBackKey(code)});
      break;
    }
    case Kind::Activate:
      setActive(true);
      break;
    case Kind::Deactivate:
      setActive(false);
      break;
    case Kind::Shot:
      if (std::string error; !renderer->screenshot(command.argument, error))
        return fail(command, "cannot save " + command.argument + ": " + error);
      break;
    case Kind::Quit:
      quitting = true;
      break;
  }
  return true;
}

void Application::updateCursor() {
  const bool wantHand = theStage.overButton();
  if (wantHand == handShown || !hand || !arrow) return;
  handShown = wantHand;
  SDL_SetCursor(wantHand ? hand : arrow);
}

// Window coordinates are in points; on high-density screens the output has more pixels than that.
Point Application::stagePoint(int windowX, int windowY) const {
  int windowW = 1, windowH = 1, outputW = 1, outputH = 1;
  SDL_GetWindowSize(window, &windowW, &windowH);
  SDL_GetRendererOutputSize(sdlRenderer, &outputW, &outputH);
  return renderer->toStage(
      {windowX * static_cast<double>(outputW) / windowW, windowY * static_cast<double>(outputH) / windowH});
}

}  // namespace trackplay::platform
