// Build-time tool: draws the game's icon (one of its own SVG drawings) as a square PNG of the given
// size, for the desktop's icon theme. Uses the same SVG rasteriser as the game, so the icon looks like
// the button it is taken from. Usage: rasterise_icon IN.svg SIZE OUT.png
#include <SDL.h>
#include <SDL_image.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: rasterise_icon IN.svg SIZE OUT.png\n");
    return 2;
  }
  const int size = std::atoi(argv[2]);
  if (size < 1 || size > 1024) {
    std::fprintf(stderr, "rasterise_icon: SIZE must be 1 ... 1024, not %s\n", argv[2]);
    return 2;
  }
  SDL_RWops* file = SDL_RWFromFile(argv[1], "rb");
  SDL_Surface* image = file ? IMG_LoadSizedSVG_RW(file, size, size) : nullptr;
  if (file) SDL_RWclose(file);
  const bool saved = image && IMG_SavePNG(image, argv[3]) == 0;
  if (!saved) std::fprintf(stderr, "rasterise_icon: %s -> %s: %s\n", argv[1], argv[3], SDL_GetError());
  SDL_FreeSurface(image);
  return saved ? 0 : 1;
}
