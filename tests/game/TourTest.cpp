// The whole game, headless, from a script that taps through every control and takes screenshots; the
// pictures must change where a control changes something, and come back where a cycle comes back.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "game/GameMain.h"
#include "platform/app/Device.h"
#include "platform/art/ArtLibrary.h"

namespace camerino {
namespace {

namespace fs = std::filesystem;

struct Region {
  int left, top, right, bottom;
};

// Stage areas (the headless window is the 960 x 640 stage at scale 1).
constexpr Region GIRL{70, 30, 470, 630};
constexpr Region EYES{170, 180, 370, 240};
constexpr Region PLAY{340, 536, 620, 634};
constexpr Region LOADING_WORD{330, 428, 630, 488};
constexpr Region MUSIC{845, 5, 955, 115};

struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;

  static Image load(const fs::path& file) {
    Image image;
    SDL_Surface* loaded = IMG_Load(file.c_str());
    if (!loaded) return image;
    SDL_Surface* converted = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGB24, 0);
    SDL_FreeSurface(loaded);
    image.width = converted->w;
    image.height = converted->h;
    for (int y = 0; y < converted->h; ++y) {
      const auto* row = static_cast<const uint8_t*>(converted->pixels) + y * converted->pitch;
      image.rgb.insert(image.rgb.end(), row, row + converted->w * 3);
    }
    SDL_FreeSurface(converted);
    return image;
  }

  int changedPixels(const Image& other, Region r) const {
    int changed = 0;
    for (int y = r.top; y < r.bottom; ++y) {
      for (int x = r.left; x < r.right; ++x) {
        const size_t at = (static_cast<size_t>(y) * width + x) * 3;
        changed += !std::equal(rgb.begin() + at, rgb.begin() + at + 3, other.rgb.begin() + at);
      }
    }
    return changed;
  }
};

// Writes the script while keeping count of frames, so each screenshot lands after the change settles.
class Tour {
 public:
  explicit Tour(fs::path folder) : folder(std::move(folder)) {}

  void at(int atFrame) { frame = atFrame; }
  void tap(const std::string& control, int settleFrames) {
    text << "at " << ++frame << " tap " << control << "\n";
    frame += settleFrames;
  }
  void shot(const std::string& name) {
    text << "at " << frame << " shot " << (folder / (name + ".png")).string() << "\n";
    order.push_back(name);
  }
  fs::path write() {
    text << "at " << frame + 2 << " quit\n";
    const fs::path file = folder / "tour.txt";
    std::ofstream(file) << text.str();
    return file;
  }

  fs::path folder;
  std::vector<std::string> order;

 private:
  std::ostringstream text;
  int frame = 0;
};

const std::vector<std::pair<std::string, std::string>> LAYERS = {
    {"boton1", "pelo"},     {"boton2", "sombraojos"}, {"boton3", "iris"},     {"boton4", "piel"},
    {"boton5", "tatuajes"}, {"boton6", "piercings"},  {"boton7", "vestidos"}, {"botonlabios", "labios"}};

constexpr const char* URL = "https://tour.test/";
// The press animation and a layer's wrap are over after this many frames; maskara needs more.
constexpr int SETTLE = 10;
constexpr int MASKARA_SETTLE = 16;
// Frames of sound to capture after the song's restart before the game quits.
constexpr int LISTEN = 75;

// The screenshots of one run, in the order they were taken.
struct Shots {
  std::vector<std::string> order;
  std::map<std::string, Image> images;

  const Image& operator[](const std::string& name) const { return images.at(name); }
  const Image& before(const std::string& name) const {
    return images.at(*(std::find(order.begin(), order.end(), name) - 1));
  }
};

Tour planTour(const fs::path& folder, const trackplay::platform::ArtLibrary& art) {
  Tour tour(folder);
  tour.at(30);
  tour.shot("title");
  tour.at(205);
  tour.shot("title_ready");
  tour.tap("enlace", 0);
  tour.tap("playgame", SETTLE);
  tour.shot("room");
  for (const auto& [button, layer] : LAYERS) {
    const int variants = art.symbol(layer)->frames - 1;
    for (int k = 1; k <= variants; ++k) {
      tour.tap(button, SETTLE);
      tour.shot(layer + std::to_string(k));
    }
  }
  for (int k = 1; k <= 3; ++k) {
    tour.tap("boton8", MASKARA_SETTLE);
    tour.shot("mascara" + std::to_string(k));
  }
  tour.tap("link", SETTLE);
  tour.tap("botonmusica", SETTLE);
  tour.shot("music_off");
  tour.tap("botonmusica", LISTEN);
  tour.shot("music_on");
  return tour;
}

void expectLayerCycles(const Shots& shots) {
  for (const auto& [button, layer] : LAYERS) {
    SCOPED_TRACE(layer);
    int variants = 0;
    while (shots.images.count(layer + std::to_string(variants + 1))) ++variants;
    ASSERT_GE(variants, 3);
    for (int k = 1; k <= variants; ++k) {
      const std::string name = layer + std::to_string(k);
      EXPECT_GT(shots[name].changedPixels(shots.before(name), GIRL), 30) << name << " changes her";
    }
    EXPECT_EQ(shots[layer + std::to_string(variants)].changedPixels(shots.before(layer + "1"), GIRL), 0)
        << "the last tap brings back the first variant";
  }
}

// The RMS level of the first two seconds that SDL's disk driver captured.
double openingLevel(const fs::path& raw) {
  std::ifstream in(raw, std::ios::binary);
  std::vector<float> samples(2 * 44100 * 2);
  in.read(reinterpret_cast<char*>(samples.data()),
          static_cast<std::streamsize>(samples.size() * sizeof(float)));
  samples.resize(static_cast<size_t>(in.gcount()) / sizeof(float));
  double energy = 0;
  for (float v : samples) energy += static_cast<double>(v) * v;
  return samples.empty() ? 0 : std::sqrt(energy / static_cast<double>(samples.size()));
}

// One run of the real game (it takes some twenty seconds at 30 frames per second), then the checks.
TEST(TourTest, TapsThroughEveryControlAndTheScreensChangeWhereTheyMust) {
  const fs::path folder = fs::current_path() / "camerino_tour";
  fs::remove_all(folder);
  fs::create_directories(folder);
  const auto art =
      trackplay::platform::ArtLibrary::load(std::string(TRACKPLAY_SOURCE_DIR) + "/art/camerino/library.json");
  ASSERT_TRUE(art.library) << art.error;
  Tour tour = planTour(folder, *art.library);

  // SDL's disk driver writes what plays to a file; each start of the song begins the file anew, so it
  // ends up holding the restarted song.
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", (folder / "audio.raw").c_str(), 1);
  std::vector<std::string> opened;
#if defined(__SANITIZE_ADDRESS__)
  // The video, audio and font libraries that SDL loads and unloads keep allocations of their own past
  // their unloading; the game's own memory is checked by the tests that run it without a window.
  __lsan_disable();
#endif
  const int status =
      runGame({"camerino", "--headless", "--script", tour.write().string(), "--url", URL}, [&] {
        trackplay::platform::device().urlOpener([&](const std::string& url, std::string&) {
          opened.push_back(url);
          return true;
        });
      });
#if defined(__SANITIZE_ADDRESS__)
  __lsan_enable();
#endif
  unsetenv("SDL_AUDIODRIVER");
  unsetenv("SDL_DISKAUDIOFILE");
  ASSERT_EQ(status, 0);

  Shots shots;
  shots.order = tour.order;
  for (const std::string& name : shots.order) {
    shots.images[name] = Image::load(folder / (name + ".png"));
    ASSERT_EQ(shots[name].width, 960) << name;
    ASSERT_EQ(shots[name].height, 640) << name;
  }
  std::cout << "screenshots in " << folder << "\n";

  EXPECT_GT(shots["title"].changedPixels(shots["title_ready"], PLAY), 5000) << "play control appears";
  EXPECT_GT(shots["title"].changedPixels(shots["title_ready"], LOADING_WORD), 1000) << "loading word goes";
  EXPECT_GT(shots["title_ready"].changedPixels(shots["room"], GIRL), 100000) << "dressing room opens";
  expectLayerCycles(shots);
  EXPECT_GT(shots["mascara1"].changedPixels(shots.before("mascara1"), EYES), 200);
  EXPECT_GT(shots["mascara2"].changedPixels(shots["mascara1"], EYES), 200);
  EXPECT_EQ(shots["mascara3"].changedPixels(shots["mascara1"], EYES), 0);
  EXPECT_GT(shots["music_off"].changedPixels(shots.before("music_off"), MUSIC), 500);
  EXPECT_EQ(shots["music_on"].changedPixels(shots.before("music_off"), MUSIC), 0);
  EXPECT_EQ(opened, (std::vector<std::string>{URL, URL}));
  EXPECT_GT(openingLevel(folder / "audio.raw"), 0.01) << "the song is heard";
}

}  // namespace
}  // namespace camerino
