/*
 * Paints a stage's clip tree through an SDL renderer, maps output points back to the stage, tests
 * drawings for visible pixels and saves screenshots. Drawing walks the tree from the root, handing
 * down a matrix, an alpha and a tint, and ends in textured quads whose textures come from a cache
 * of rasterised SVGs. A blurred clip takes a detour over a layer that is read back, blurred on the
 * CPU and uploaded again. Point mapping and blur sizes use the view computed by the latest draw,
 * so draw comes first. Hit tests keep masks of their own, apart from the textures.
 */
#include "platform/sdl/SdlRenderer.h"

#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/sdl/BoxBlur.h"

namespace trackplay::platform {

namespace {

// Art is rasterised at scales a quarter octave apart, rounded up so it is never magnified by much;
// particles that shrink a little every frame thus reuse a handful of textures.
constexpr int STEPS_PER_OCTAVE = 4;
// The steps span scales from 1/16 to 16; beyond them the quad stretches or shrinks the nearest
// raster.
constexpr int MIN_STEP = -4 * STEPS_PER_OCTAVE;
constexpr int MAX_STEP = 4 * STEPS_PER_OCTAVE;
constexpr int MAX_RASTER_SIDE = 4096;
// Antialiased fringes fainter than this do not count as drawn when hit testing.
constexpr int HIT_ALPHA = 16;

// A scale of 1.5 gives log2 0.585, times 4 is 2.34, so step 3, a raster at 1.68. The 1e-6 floor
// keeps log2 finite for a clip scaled to zero, and the 1e-9 stops rounding error from pushing an
// exact scale such as 2 up to the next step.
int stepFor(double scale) {
  const double step = std::ceil(std::log2(std::max(scale, 1e-6)) * STEPS_PER_OCTAVE - 1e-9);
  return std::clamp(static_cast<int>(step), MIN_STEP, MAX_STEP);
}

double scaleOf(int step) { return std::exp2(static_cast<double>(step) / STEPS_PER_OCTAVE); }

// At least one pixel, so a tiny or empty drawing never asks for a raster without size.
int rasterSide(double units, double scale) {
  return std::clamp(static_cast<int>(std::ceil(units * scale)), 1, MAX_RASTER_SIDE);
}

// Without a tint the colour is white, which leaves the texture's own colours as they are when
// multiplied. The casts to Uint8 keep the low byte of each shift; alpha 0.5 becomes 128.
SDL_Color colorOf(std::optional<Color> tint, double alpha) {
  const Color c = tint.value_or(0xFFFFFF);
  return {static_cast<Uint8>(c >> 16), static_cast<Uint8>(c >> 8), static_cast<Uint8>(c),
          static_cast<Uint8>(std::lround(std::clamp(alpha, 0.0, 1.0) * 255))};
}

SDL_FPoint toF(Point p) { return {static_cast<float>(p.x), static_cast<float>(p.y)}; }

// A white copy keeping the alpha: multiplied by a tint colour it paints the drawing in that colour.
SDL_Surface* silhouetteOf(SDL_Surface* source) {
  // Expects four bytes per pixel with alpha last, as rasterise delivers. Rows are stepped by
  // pitch, which may be wider than the pixels, and the caller frees the copy.
  SDL_Surface* white = SDL_DuplicateSurface(source);
  if (!white) return nullptr;
  SDL_LockSurface(white);
  for (int y = 0; y < white->h; ++y) {
    auto* row = static_cast<Uint8*>(white->pixels) + static_cast<ptrdiff_t>(y) * white->pitch;
    for (int x = 0; x < white->w; ++x) std::fill_n(row + x * 4, 3, Uint8{255});
  }
  SDL_UnlockSurface(white);
  return white;
}

}  // namespace

SdlRenderer::SdlRenderer(SDL_Renderer* target, Color backgroundColor)
    : renderer(target), background(backgroundColor) {}

// Textures belong to the SDL renderer, so this must run before that is destroyed; Application
// resets this object first for that reason. A mask may be null after a failed load, which
// SDL_FreeSurface accepts.
SdlRenderer::~SdlRenderer() {
  for (auto& [key, raster] : rasters) {
    if (raster.texture) SDL_DestroyTexture(raster.texture);
    if (raster.silhouette) SDL_DestroyTexture(raster.silhouette);
  }
  for (auto& [file, mask] : hitMasks) SDL_FreeSurface(mask);
}

void SdlRenderer::draw(const Stage& stage) {
  SDL_GetRendererOutputSize(renderer, &outputWidth, &outputHeight);
  // The smaller ratio fits the whole stage and centres it. A 960 by 640 stage on a 1920 by 1080
  // output gets min(2, 1.6875) = 1.6875, so it is 1620 wide with 150 pixels free on either side.
  viewScale = std::min(outputWidth / stage.width(), outputHeight / stage.height());
  const double left = (outputWidth - stage.width() * viewScale) / 2;
  const double top = (outputHeight - stage.height() * viewScale) / 2;
  view = Matrix::translation(left, top) * Matrix::scaling(viewScale);

  // Black over the whole output first, which leaves the bars beside the stage; the clip rectangle
  // then keeps clips that reach off the stage out of them.
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
  SDL_RenderClear(renderer);
  const SDL_Rect area{static_cast<int>(std::lround(left)), static_cast<int>(std::lround(top)),
                      static_cast<int>(std::lround(stage.width() * viewScale)),
                      static_cast<int>(std::lround(stage.height() * viewScale))};
  const SDL_Color bg = colorOf(background, 1);
  SDL_SetRenderDrawColor(renderer, bg.r, bg.g, bg.b, 255);
  SDL_RenderFillRect(renderer, &area);
  SDL_RenderSetClipRect(renderer, &area);
  drawClip(stage.root(), view, {});
  SDL_RenderSetClipRect(renderer, nullptr);
}

Point SdlRenderer::toStage(Point output) const { return view.inverted().apply(output); }

void SdlRenderer::drawClip(const Clip& clip, const Matrix& parentToOutput, Look look) {
  // Alpha multiplies down the tree, so a hidden or fully transparent clip drops its whole subtree
  // here.
  const double alpha = look.alpha * clip.alpha;
  if (!clip.visible || alpha <= 0) return;
  // An outer tint paints over everything inside it, inner tints included.
  const Look inner{alpha, look.tint ? look.tint : clip.tint};
  const Matrix m = parentToOutput * clip.matrix();
  // Blur sizes are in stage units. A box of one output pixel or less would change nothing, so such
  // a clip skips the costly layer.
  if (clip.blur && std::max(clip.blur->x, clip.blur->y) * viewScale > 1) {
    drawBlurred(clip, m, inner);
  } else {
    drawContent(clip, m, inner);
  }
}

void SdlRenderer::drawContent(const Clip& clip, const Matrix& toOutput, Look look) {
  if (clip.drawing()) drawArt(*clip.drawing(), toOutput, look);
  for (const Clip::Ptr& kid : clip.children()) drawClip(*kid, toOutput, look);
}

// The clip is drawn on a layer of its own, blurred there as a whole, and the layer is laid on the output.
void SdlRenderer::drawBlurred(const Clip& clip, const Matrix& toOutput, Look look) {
  const Blur& blur = *clip.blur;
  const int passes = std::max(blur.quality, 1);
  // Each pass spreads the picture by half a box, plus one pixel for fractions. A blur of 8 at view
  // scale 2 with 3 passes needs (8 + 1) * 3 = 27 pixels on each side, or the soft edge would be
  // cut off.
  const double padX = (blur.x * viewScale / 2 + 1) * passes;
  const double padY = (blur.y * viewScale / 2 + 1) * passes;
  const Rect content = toOutput.map(clip.bounds());
  if (content.empty()) return;
  const int left = std::max(0, static_cast<int>(std::floor(content.left - padX)));
  const int top = std::max(0, static_cast<int>(std::floor(content.top - padY)));
  const int right = std::min(outputWidth, static_cast<int>(std::ceil(content.right + padX)));
  const int bottom = std::min(outputHeight, static_cast<int>(std::ceil(content.bottom + padY)));
  const int w = right - left, h = bottom - top;
  if (w <= 0 || h <= 0) return;

  SDL_Texture* layer = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_TARGET, w, h);
  if (!layer) return drawContent(clip, toOutput, look);
  // The previous target may itself be the layer of a blurred ancestor, so it is put back rather
  // than the window.
  SDL_Texture* previous = SDL_GetRenderTarget(renderer);
  SDL_SetRenderTarget(renderer, layer);
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 0);
  SDL_RenderClear(renderer);
  // Shifted so that output pixel (left, top) lands on the layer's pixel (0, 0).
  drawContent(clip, Matrix::translation(-left, -top) * toOutput, look);
  // Drawn with ordinary blending onto a clear layer, the pixels come out premultiplied.
  std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4);
  // Reads the current target, so it has to happen before the previous one is restored.
  const bool read =
      SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGBA32, pixels.data(), w * 4) == 0;
  SDL_SetRenderTarget(renderer, previous);
  SDL_DestroyTexture(layer);
  if (!read) return;

  boxBlur(pixels, w, h, blur.x * viewScale, blur.y * viewScale, passes);
  // Blending multiplies colour by alpha once more, so premultiplied pixels would show dark
  // fringes. A channel of 128 at alpha 128 goes back to 255.
  unpremultiply(pixels);
  SDL_Texture* blurred = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, w, h);
  if (!blurred) return;
  SDL_UpdateTexture(blurred, nullptr, pixels.data(), w * 4);
  SDL_SetTextureBlendMode(blurred, SDL_BLENDMODE_BLEND);
  const SDL_Rect at{left, top, w, h};
  // Alpha and tint are already in the layer's pixels, so the copy adds neither.
  SDL_RenderCopy(renderer, blurred, nullptr, &at);
  SDL_DestroyTexture(blurred);
}

void SdlRenderer::drawArt(const Drawing& drawing, const Matrix& toOutput, Look look) {
  // The matrix includes the view scale, so the raster suits the real output size. Only its
  // resolution depends on the scale: the corners carry position, rotation and stretch.
  SDL_Texture* texture = textureFor(drawing, toOutput.maxScale(), look.tint.has_value());
  if (!texture) return;
  const SDL_Color color = colorOf(look.tint, look.alpha);
  const double w = drawing.width, h = drawing.height;
  const SDL_Vertex corners[4] = {{toF(toOutput.apply({0, 0})), color, {0, 0}},
                                 {toF(toOutput.apply({w, 0})), color, {1, 0}},
                                 {toF(toOutput.apply({w, h})), color, {1, 1}},
                                 {toF(toOutput.apply({0, h})), color, {0, 1}}};
  const int triangles[6] = {0, 1, 2, 0, 2, 3};
  SDL_RenderGeometry(renderer, texture, corners, 4, triangles, 6);
}

// Both versions of a raster are made together on the first request for a file and step, and stay
// cached until the destructor. The result is null if loading failed, and drawArt then draws
// nothing.
SDL_Texture* SdlRenderer::textureFor(const Drawing& drawing, double scale, bool tinted) {
  const int step = stepFor(scale);
  const auto key = std::make_tuple(drawing.file, step);
  auto found = rasters.find(key);
  if (found == rasters.end()) {
    Raster raster;
    const double s = scaleOf(step);
    if (SDL_Surface* surface =
            rasterise(drawing, rasterSide(drawing.width, s), rasterSide(drawing.height, s))) {
      SDL_Surface* white = silhouetteOf(surface);
      raster.texture = SDL_CreateTextureFromSurface(renderer, surface);
      raster.silhouette = white ? SDL_CreateTextureFromSurface(renderer, white) : nullptr;
      for (SDL_Texture* t : {raster.texture, raster.silhouette}) {
        if (t) SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
      }
      SDL_FreeSurface(white);
      SDL_FreeSurface(surface);
    }
    found = rasters.emplace(key, raster).first;  // a drawing that fails stays absent, reported once
  }
  return tinted ? found->second.silhouette : found->second.texture;
}

SDL_Surface* SdlRenderer::rasterise(const Drawing& drawing, int width, int height) const {
  SDL_RWops* file = SDL_RWFromFile(drawing.file.c_str(), "rb");
  SDL_Surface* loaded = file ? IMG_LoadSizedSVG_RW(file, width, height) : nullptr;
  if (file) SDL_RWclose(file);
  if (!loaded) {
    SDL_Log("cannot draw %s: %s", drawing.file.c_str(), SDL_GetError());
    return nullptr;
  }
  // RGBA32 puts the bytes in the order R, G, B, A on every platform; silhouetteOf and opaqueAt
  // count on alpha being the fourth. The caller owns the result.
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(loaded);
  return rgba;
}

bool SdlRenderer::opaqueAt(const Drawing& drawing, Point local) {
  auto found = hitMasks.find(drawing.file);
  if (found == hitMasks.end()) {
    // One mask pixel per stage unit, whatever scale the clip is shown at. A null mask is stored
    // too, so a failing file is tried only once.
    SDL_Surface* mask = rasterise(drawing, rasterSide(drawing.width, 1), rasterSide(drawing.height, 1));
    found = hitMasks.emplace(drawing.file, mask).first;
  }
  const SDL_Surface* mask = found->second;
  if (!mask) return true;  // without pixels to look at, the box decides
  // Scales by the mask's real size, which may differ from the drawing's through rounding. The
  // clamp takes a point exactly on the right or bottom edge to the last pixel.
  const int px = std::clamp(static_cast<int>(local.x * mask->w / drawing.width), 0, mask->w - 1);
  const int py = std::clamp(static_cast<int>(local.y * mask->h / drawing.height), 0, mask->h - 1);
  const auto* row = static_cast<const Uint8*>(mask->pixels) + static_cast<ptrdiff_t>(py) * mask->pitch;
  return row[px * 4 + 3] > HIT_ALPHA;
}

bool SdlRenderer::screenshot(const std::string& path, std::string& error) {
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(renderer, &w, &h);
  // Opaque RGB: what a window's back buffer holds in its alpha channel is not defined.
  SDL_Surface* shot = SDL_CreateRGBSurfaceWithFormat(0, w, h, 24, SDL_PIXELFORMAT_RGB24);
  // Stops at the first step that fails, so SDL_GetError describes that one. Application calls this
  // after draw and before presenting, while the back buffer still holds the frame.
  bool ok = shot &&
            SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGB24, shot->pixels, shot->pitch) == 0 &&
            IMG_SavePNG(shot, path.c_str()) == 0;
  if (!ok) error = SDL_GetError();
  SDL_FreeSurface(shot);
  return ok;
}

}  // namespace trackplay::platform
