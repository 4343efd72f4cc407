/*
 * Turns a JSON art library into shared, constant symbols and makes clips from them. load() reads
 * the text and passes it to parse() with the file's folder, and a reader then builds the symbols
 * depth first, checking keys, frame ranges, colours and drawing sizes on the way. Symbols and
 * drawings are made once and shared by the placements that name them. The first mistake abandons
 * the whole library, so a caller gets either a complete one or null with an error text.
 */
#include "platform/art/ArtLibrary.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>

namespace trackplay::platform {

using nlohmann::json;

namespace {

// Raised inside the reader only; load() and parse() turn it into Loaded::error.
struct FormatError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// An unreadable file gives empty text, which an empty file gives as well; only `ok` tells them
// apart.
std::string readText(const std::string& path, bool& ok) {
  std::ifstream in(path, std::ios::binary);
  ok = static_cast<bool>(in);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// "12", "12px" and "12.5" are lengths in stage units; percentages and other units are not.
bool parseLength(const std::string& text, double& out) {
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  const std::string unit = end ? std::string(end) : std::string();
  // What strtod leaves over is the unit: "12px" leaves "px" and passes, "50%" leaves "%" and
  // fails. On failure `out` keeps its old value.
  if (end == text.c_str() || !(unit.empty() || unit == "px") || value <= 0) return false;
  out = value;
  return true;
}

std::string attribute(const std::string& tag, const std::string& name) {
  // The whitespace demanded before the name keeps "width" from matching inside "stroke-width". A
  // missing attribute gives empty text, which parseLength() refuses.
  const std::regex pattern("\\s" + name + "\\s*=\\s*[\"']([^\"']*)[\"']");
  std::smatch match;
  return std::regex_search(tag, match, pattern) ? match[1].str() : std::string();
}

Color parseColor(const json& value, const std::string& where) {
  const std::string text = value.get<std::string>();
  if (text.size() != 7 || text[0] != '#' ||
      text.find_first_not_of("0123456789abcdefABCDEF", 1) != std::string::npos) {
    throw FormatError(where + ": colour must look like \"#rrggbb\", not \"" + text + "\"");
  }
  // The checks above leave exactly six hex digits, so stoul cannot throw here: "#ff8000" becomes
  // 0xFF8000.
  return static_cast<Color>(std::stoul(text.substr(1), nullptr, 16));
}

const std::set<std::string> PROPERTY_KEYS = {"x",        "y",     "scaleX",  "scaleY", "scale",
                                             "rotation", "alpha", "visible", "tint"};
const std::set<std::string> CHILD_KEYS = {"symbol", "drawing", "name", "frames", "tween"};
const std::set<std::string> SYMBOL_KEYS = {"frames", "children", "actions"};

// Refusing unknown keys reports a misspelt property instead of silently ignoring it. `also` lets a
// child accept two key sets at once.
void checkKeys(const json& object, const std::set<std::string>& allowed, const std::set<std::string>& also,
               const std::string& where) {
  if (!object.is_object()) throw FormatError(where + ": expected an object");
  for (const auto& [key, value] : object.items()) {
    if (!allowed.count(key) && !also.count(key)) throw FormatError(where + ": unknown key \"" + key + "\"");
  }
}

// `p` arrives holding the fallback values, and only the keys present in the object replace them.
ClipProperties readProperties(const json& object, ClipProperties p, const std::string& where) {
  const auto number = [&](const char* key, double& field) {
    if (object.contains(key)) field = object.at(key).get<double>();
  };
  // Read before scaleX and scaleY so that either can override it: "scale" 2 with "scaleX" 3 gives
  // 3 across and 2 down.
  if (object.contains("scale")) p.scaleX = p.scaleY = object.at("scale").get<double>();
  number("x", p.x);
  number("y", p.y);
  number("scaleX", p.scaleX);
  number("scaleY", p.scaleY);
  number("rotation", p.rotation);
  number("alpha", p.alpha);
  if (object.contains("visible")) p.visible = object.at("visible").get<bool>();
  if (object.contains("tint")) p.tint = parseColor(object.at("tint"), where);
  return p;
}

FrameAction readAction(const json& value, const std::string& where) {
  if (value.is_string()) {
    const std::string word = value.get<std::string>();
    if (word == "stop") return {FrameAction::Kind::Stop, 0};
    if (word == "play") return {FrameAction::Kind::Play, 0};
    throw FormatError(where + ": unknown action \"" + word + "\"");
  }
  // With exactly one entry, begin() is the whole action; an object with two would leave their
  // order unclear.
  if (value.is_object() && value.size() == 1) {
    const auto only = value.begin();
    if (only.key() == "gotoAndPlay") return {FrameAction::Kind::GotoAndPlay, only.value().get<int>()};
    if (only.key() == "gotoAndStop") return {FrameAction::Kind::GotoAndStop, only.value().get<int>()};
  }
  throw FormatError(where +
                    ": an action is \"stop\", \"play\", {\"gotoAndPlay\": N} or {\"gotoAndStop\": N}");
}

}  // namespace

bool svgSize(std::string_view svg, double& width, double& height) {
  const std::string text(svg);
  const size_t open = text.find("<svg");
  if (open == std::string::npos) return false;
  const size_t close = text.find('>', open);
  const std::string tag = text.substr(open, close == std::string::npos ? std::string::npos : close - open);
  // Both lengths must be usable; otherwise the viewBox decides and overwrites a width already
  // stored here. A width of "100%" with the viewBox "0 0 640 480" gives 640 by 480.
  if (parseLength(attribute(tag, "width"), width) && parseLength(attribute(tag, "height"), height))
    return true;
  std::istringstream box(attribute(tag, "viewBox"));
  double minX, minY;
  return static_cast<bool>(box >> minX >> minY >> width >> height) && width > 0 && height > 0;
}

// Builds symbols on first use so that a symbol may name ones defined after it, and refuses a symbol
// that contains itself (its clips would be made without end).
class ArtLibraryReader {
 public:
  // Keeps a pointer into the document, which must therefore outlive the reader.
  ArtLibraryReader(const json& document, std::string folder) : folder(std::move(folder)) {
    checkKeys(document, {"symbols"}, {}, "library");
    if (!document.contains("symbols")) throw FormatError("library: no \"symbols\"");
    definitions = &document.at("symbols");
    if (!definitions->is_object()) throw FormatError("library: \"symbols\" must be an object");
  }

  std::shared_ptr<ArtLibrary> read() {
    auto library = std::make_shared<ArtLibrary>();
    // A symbol already built as another's child comes back from the cache, so the order of the
    // definitions does not matter.
    for (const auto& [name, definition] : definitions->items()) library->symbols[name] = build(name);
    return library;
  }

 private:
  // Builds a symbol and, through readChild(), the symbols it places, before storing it as
  // finished.
  std::shared_ptr<const Symbol> build(const std::string& name) {
    if (const auto done = built.find(name); done != built.end()) return done->second;
    if (!definitions->contains(name)) throw FormatError("unknown symbol \"" + name + "\"");
    // The name stays in `building` while its children are built. If A places B and B places A, the
    // second insert of A fails here instead of recursing forever.
    if (!building.insert(name).second) throw FormatError("symbol \"" + name + "\" contains itself");
    const std::string where = "symbol \"" + name + "\"";
    const json& definition = definitions->at(name);
    checkKeys(definition, SYMBOL_KEYS, {}, where);

    auto symbol = std::make_shared<Symbol>();
    symbol->name = name;
    if (definition.contains("actions")) readActions(definition.at("actions"), *symbol, where);
    if (definition.contains("children")) {
      int index = 0;
      for (const json& child : definition.at("children")) {
        // Children keep their order in the file; the index counts from 1 and serves only the error
        // texts.
        symbol->children.push_back(readChild(child, where + ", child " + std::to_string(++index)));
      }
    }
    // Actions and children must be read by now, since impliedFrames() looks at both.
    symbol->frames =
        definition.contains("frames") ? definition.at("frames").get<int>() : impliedFrames(*symbol);
    if (symbol->frames < 1) throw FormatError(where + ": \"frames\" must be at least 1");
    // Cuts ranges to the symbol's length, which also gives an open-ended child a real last frame.
    for (Placement& p : symbol->children) p.lastFrame = std::min(p.lastFrame, symbol->frames);

    building.erase(name);
    built[name] = symbol;
    return symbol;
  }

  // Without a frame count, a symbol is as long as the last frame its children or actions mention.
  static int impliedFrames(const Symbol& symbol) {
    int frames = 1;
    for (const Placement& p : symbol.children) {
      // INT_MAX marks a child without an end, so only its first frame counts. A child on 1 to 20,
      // an open one from 25 and an action on 30 give 30 frames; a symbol with neither children nor
      // actions has 1.
      frames = std::max(frames, p.lastFrame == INT_MAX ? p.firstFrame : p.lastFrame);
    }
    if (!symbol.actions.empty()) frames = std::max(frames, symbol.actions.rbegin()->first);
    return frames;
  }

  void readActions(const json& actions, Symbol& symbol, const std::string& where) {
    if (!actions.is_object()) throw FormatError(where + ": \"actions\" must be an object of frame numbers");
    for (const auto& [key, value] : actions.items()) {
      char* end = nullptr;
      const long frame = std::strtol(key.c_str(), &end, 10);
      // The key must be a number to its end: "12a" stops at the a, and an empty key reads as 0 and
      // fails the lower bound.
      if (*end != '\0' || frame < 1) throw FormatError(where + ": \"" + key + "\" is not a frame number");
      const std::string at = where + ", frame " + key;
      // Keys that read as the same number, such as "5" and "05", add to one list.
      auto& list = symbol.actions[static_cast<int>(frame)];
      if (value.is_array()) {
        for (const json& action : value) list.push_back(readAction(action, at));
      } else {
        list.push_back(readAction(value, at));
      }
    }
  }

  Placement readChild(const json& child, const std::string& where) {
    checkKeys(child, CHILD_KEYS, PROPERTY_KEYS, where);
    Placement p;
    if (child.contains("name")) p.name = child.at("name").get<std::string>();
    const bool isSymbol = child.contains("symbol");
    // The two are equal when both keys are given or neither is, so one test refuses both cases.
    if (isSymbol == child.contains("drawing"))
      throw FormatError(where + ": give either \"symbol\" or \"drawing\"");
    if (isSymbol) {
      p.symbol = build(child.at("symbol").get<std::string>());
    } else {
      p.drawing = drawing(child.at("drawing").get<std::string>(), where);
    }
    if (child.contains("frames")) readRange(child.at("frames"), p, where);
    p.start = readProperties(child, {}, where);
    if (child.contains("tween")) {
      checkKeys(child.at("tween"), PROPERTY_KEYS, {}, where + ", tween");
      // The tween starts from the child's own properties and needs to name only what changes: x 10
      // and alpha 0.5 with a tween of x 50 end at x 50, alpha still 0.5.
      p.end = readProperties(child.at("tween"), p.start, where);
    }
    return p;
  }

  // A single number puts the child on that frame alone; a pair includes both of its ends.
  static void readRange(const json& frames, Placement& p, const std::string& where) {
    if (frames.is_number_integer()) {
      p.firstFrame = p.lastFrame = frames.get<int>();
    } else if (frames.is_array() && frames.size() == 2) {
      p.firstFrame = frames[0].get<int>();
      p.lastFrame = frames[1].get<int>();
    } else {
      throw FormatError(where + ": \"frames\" is a frame number or [first, last]");
    }
    if (p.firstFrame < 1 || p.lastFrame < p.firstFrame) throw FormatError(where + ": bad frame range");
  }

  // Each SVG file is read once, however many children show it.
  std::shared_ptr<const Drawing> drawing(const std::string& file, const std::string& where) {
    if (const auto known = drawings.find(file); known != drawings.end()) return known->second;
    const std::string path = folder.empty() ? file : folder + "/" + file;
    bool ok = false;
    const std::string svg = readText(path, ok);
    auto made = std::make_shared<Drawing>();
    made->file = path;
    // Throwing before the store below means that only drawings with a known size enter the cache.
    if (!ok) throw FormatError(where + ": cannot read drawing \"" + path + "\"");
    if (!svgSize(svg, made->width, made->height)) {
      throw FormatError(where + ": drawing \"" + path + "\" gives no width and height or viewBox");
    }
    // Only the path and size are kept, not the SVG text. The key is the name as the library writes
    // it, without the folder.
    drawings[file] = made;
    return made;
  }

  std::string folder;
  const json* definitions = nullptr;
  std::map<std::string, std::shared_ptr<const Symbol>> built;
  // The chain of symbols under construction, from the outermost to the current one.
  std::set<std::string> building;
  std::map<std::string, std::shared_ptr<const Drawing>> drawings;
};

ArtLibrary::Loaded ArtLibrary::load(const std::string& path) {
  bool ok = false;
  const std::string text = readText(path, ok);
  if (!ok) return {nullptr, "cannot read art library \"" + path + "\""};
  // Drawings are found relative to the library: "art/library.json" gives the folder "art". Without
  // a slash the folder is empty and their names are used as written.
  const size_t slash = path.find_last_of('/');
  return parse(text, slash == std::string::npos ? std::string() : path.substr(0, slash));
}

ArtLibrary::Loaded ArtLibrary::parse(std::string_view text, const std::string& folder) {
  try {
    const json document = json::parse(text, nullptr, true, true);  // comments allowed: it is hand-edited
    return {ArtLibraryReader(document, folder).read(), ""};
  } catch (const FormatError& e) {
    // Mistakes in the library's rules arrive here; bad JSON syntax and values of the wrong type
    // arrive in the handler below.
    return {nullptr, e.what()};
  } catch (const json::exception& e) {
    return {nullptr, e.what()};
  }
}

// Each call makes a new clip on the shared symbol. An unknown name gives null, so test the result
// before using it.
Clip::Ptr ArtLibrary::create(std::string_view name) const {
  const auto definition = symbol(name);
  if (!definition) return nullptr;
  auto clip = std::make_shared<Clip>(definition);
  return clip;
}

std::shared_ptr<const Symbol> ArtLibrary::symbol(std::string_view name) const {
  const auto found = symbols.find(name);
  return found == symbols.end() ? nullptr : found->second;
}

}  // namespace trackplay::platform
