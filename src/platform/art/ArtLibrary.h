#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/clip/Clip.h"
#include "platform/clip/Symbol.h"

namespace trackplay::platform {

// The authored art: symbols (clip definitions) read from a JSON description whose drawings are SVG files
// beside it. The format is described in art/FORMAT.md.
class ArtLibrary {
 public:
  struct Loaded;

  // Reads a library file; drawings are found relative to its folder.
  static Loaded load(const std::string& path);
  // Reads a library from JSON text; drawings are found relative to `folder`.
  static Loaded parse(std::string_view json, const std::string& folder);

  // A new clip of the named symbol, or null if the library has none of that name.
  Clip::Ptr create(std::string_view name) const;
  std::shared_ptr<const Symbol> symbol(std::string_view name) const;
  bool has(std::string_view name) const { return symbols.find(name) != symbols.end(); }

 private:
  std::map<std::string, std::shared_ptr<const Symbol>, std::less<>> symbols;

  friend class ArtLibraryReader;
};

struct ArtLibrary::Loaded {
  std::shared_ptr<const ArtLibrary> library;  // null when the file could not be used
  std::string error;                          // what was wrong, naming the symbol and child
};

// Reads the drawn size of an SVG document from its root element (width and height, else the view box).
// Returns false if the text has neither.
bool svgSize(std::string_view svg, double& width, double& height);

}  // namespace trackplay::platform
