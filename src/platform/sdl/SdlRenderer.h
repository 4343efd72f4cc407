#pragma once

#include <SDL.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>

#include "platform/clip/Clip.h"
#include "platform/clip/Geometry.h"
#include "platform/clip/Stage.h"

namespace trackplay::platform {

// Draws a stage into an SDL renderer: the stage is scaled to fit the output with its aspect kept
// (black bars elsewhere), SVG drawings are rasterised at the scale they are shown at and kept as
// textures, and each clip's alpha, tint, rotation, scale and blur are applied.
class SdlRenderer {
 public:
  explicit SdlRenderer(SDL_Renderer* renderer, Color background = 0xFFFFFF);
  ~SdlRenderer();
  SdlRenderer(const SdlRenderer&) = delete;
  SdlRenderer& operator=(const SdlRenderer&) = delete;

  void draw(const Stage& stage);
  // Writes what was drawn last (before it is presented) as a PNG; false and a reason on failure.
  bool screenshot(const std::string& path, std::string& error);
  // Maps a point of the output (in output pixels) to stage coordinates, using the last drawn layout.
  Point toStage(Point output) const;
  // True if the drawing has a visible pixel at this point of its own coordinates.
  bool opaqueAt(const Drawing& drawing, Point local);

 private:
  struct Raster {
    SDL_Texture* texture = nullptr;
    SDL_Texture* silhouette = nullptr;  // same alpha, white colour: what a solid tint multiplies
  };
  struct Look {
    double alpha = 1;
    std::optional<Color> tint;
  };

  void drawClip(const Clip& clip, const Matrix& parentToOutput, Look look);
  void drawContent(const Clip& clip, const Matrix& toOutput, Look look);
  void drawBlurred(const Clip& clip, const Matrix& toOutput, Look look);
  void drawArt(const Drawing& drawing, const Matrix& toOutput, Look look);
  SDL_Texture* textureFor(const Drawing& drawing, double scale, bool tinted);
  SDL_Surface* rasterise(const Drawing& drawing, int width, int height) const;

  SDL_Renderer* renderer;
  Color background;
  Matrix view;  // stage to output pixels
  double viewScale = 1;
  int outputWidth = 0;
  int outputHeight = 0;
  std::map<std::tuple<std::string, int>, Raster> rasters;  // by file and scale step
  std::map<std::string, SDL_Surface*> hitMasks;            // by file, at stage scale
};

}  // namespace trackplay::platform
