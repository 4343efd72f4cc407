#include "game/GameMain.h"

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "game/ArtFolder.h"
#include "game/Assets.h"
#include "game/Camerino.h"
#include "game/Settings.h"
#include "platform/app/AppOptions.h"
#include "platform/app/Device.h"
#include "platform/art/ArtLibrary.h"
#include "platform/sdl/Application.h"

namespace camerino {

namespace {

using trackplay::platform::Application;
using trackplay::platform::AppOptions;
using trackplay::platform::ArtLibrary;

struct GameOptions {
  std::optional<std::string> url;
  std::optional<std::string> art;  // none: look where an installed or a just-built game keeps it
  bool help = false;
  std::string error;
};

// The options of the game itself; the runtime has taken its own already.
GameOptions parseGameOptions(const std::vector<std::string>& arguments) {
  GameOptions options;
  // Stops at the first error, so that is the one reported.
  for (size_t i = 0; i < arguments.size() && options.error.empty(); ++i) {
    const std::string& arg = arguments[i];
    if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else if (arg != "--url" && arg != "--art") {
      // Tested before the missing value, so a stray last word is called unknown rather than said
      // to need a value.
      options.error = "unknown option \"" + arg + "\"";
    } else if (i + 1 >= arguments.size()) {
      options.error = arg + " needs a value";
    } else if (arg == "--url") {
      // Takes the next word whatever it looks like: --url --help makes --help the address.
      options.url = arguments[++i];
    } else {
      options.art = arguments[++i];
    }
  }
  return options;
}

// The --art line names the folder the game would use, so a user can see which copy of the art it finds.
void printUsage(std::FILE* to) {
  const ArtFolder::Found art = ArtFolder::findForThisProgram();
  const std::string artDefault = art.folder.empty() ? "none found" : art.folder.string();
  std::fprintf(to,
               "usage: camerino [options]\n"
               "  --url ADDRESS   the publisher's web site the links open (default %s; or set %s)\n"
               "  --art DIR       the folder of library.json (default %s)\n%s"
               "  -h, --help      show this help\n",
               Settings::DEFAULT_WEB_ADDRESS, Settings::WEB_ADDRESS_VARIABLE, artDefault.c_str(),
               AppOptions::usage());
}

// The folder --art names, else the one found beside the program or in its build tree; none, once the
// places looked in have been named, when there is none.
std::optional<std::string> chooseArtFolder(const GameOptions& game) {
  if (game.art) return game.art;
  const ArtFolder::Found found = ArtFolder::findForThisProgram();
  if (!found.folder.empty()) return found.folder.string();
  std::fprintf(stderr, "camerino: %s\n", found.missing().c_str());
  return std::nullopt;
}

int usage(const std::string& problem) {
  std::fprintf(stderr, "camerino: %s\n", problem.c_str());
  printUsage(stderr);
  return 2;
}

}  // namespace

int runGame(const std::vector<std::string>& commandLine, const std::function<void()>& opened) {
  std::vector<const char*> argv;
  for (const std::string& arg : commandLine) argv.push_back(arg.c_str());
  AppOptions options = AppOptions::parse(static_cast<int>(argv.size()), argv.data());
  if (!options.error.empty()) return usage(options.error);
  const GameOptions game = parseGameOptions(options.arguments);
  if (!game.error.empty()) return usage(game.error);
  if (game.help) {
    printUsage(stdout);
    return 0;
  }
  const Settings settings = Settings::resolve(game.url, std::getenv(Settings::WEB_ADDRESS_VARIABLE));

  const std::optional<std::string> artFolder = chooseArtFolder(game);
  if (!artFolder) return 1;
  const ArtLibrary::Loaded art = ArtLibrary::load(*artFolder + "/" + ArtFolder::LIBRARY_FILE);
  if (!art.library) {
    std::fprintf(stderr, "camerino: %s\n", art.error.c_str());
    return 1;
  }
  Application::Settings window;
  window.title = "Camerino";
  window.background = 0xFFF0F7;
  Application app(window, std::move(options));
  if (std::string error; !app.open(error)) {
    std::fprintf(stderr, "camerino: %s\n", error.c_str());
    return 1;
  }
  if (opened) opened();
  int status = 0;
  {
    Camerino screens(app.stage(), *art.library, trackplay::platform::device(), settings);
    status = app.run();
  }
  if (!app.failure().empty()) std::fprintf(stderr, "camerino: %s\n", app.failure().c_str());
  // The song's output belongs to SDL's audio system, which closes with the application.
  Assets::reset();
  return status;
}

}  // namespace camerino
