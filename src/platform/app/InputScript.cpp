/*
 * Parses timed commands from text and picks out those that belong to a frame. parse() takes one
 * command a line, stops at the first bad one with its line number in the error, and sorts the rest
 * by frame. due() then selects by frame, and aim() turns a pointer command into a stage point.
 */
#include "platform/app/InputScript.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

namespace trackplay::platform {

namespace {

using Kind = ScriptCommand::Kind;

const std::map<std::string, Kind, std::less<>> WORDS = {
    {"tap", Kind::Tap},  {"press", Kind::Press},       {"release", Kind::Release},       {"move", Kind::Move},
    {"key", Kind::Key},  {"activate", Kind::Activate}, {"deactivate", Kind::Deactivate}, {"shot", Kind::Shot},
    {"quit", Kind::Quit}};

// Reads what follows the command word; returns an error text, empty if the line is fine.
std::string readArguments(std::istringstream& words, ScriptCommand& command) {
  std::vector<std::string> rest;
  for (std::string word; words >> word;) rest.push_back(word);
  const bool needsOne = command.kind == Kind::Key || command.kind == Kind::Shot;
  // The number of words decides the form: two are coordinates, one is a clip name. stod throws
  // when a word does not start with a number.
  if (command.isPointer() && rest.size() == 2) {
    try {
      command.point = Point{std::stod(rest[0]), std::stod(rest[1])};
      return "";
    } catch (const std::exception&) {
      return "expected a clip name or two coordinates";
    }
  }
  if (command.isPointer() || needsOne) {
    if (rest.size() != 1) return "expected one argument";
    command.argument = rest[0];
    return "";
  }
  return rest.empty() ? "" : "unexpected \"" + rest[0] + "\"";
}

}  // namespace

InputScript::Parsed InputScript::parse(std::string_view text) {
  Parsed parsed;
  std::istringstream lines{std::string(text)};
  int number = 0;
  for (std::string line; std::getline(lines, line);) {
    ++number;
    std::istringstream words(line);
    std::string at, word;
    // Reading a word fails on a blank line; when it succeeds, `at` has at least one character, so
    // at[0] exists.
    if (!(words >> at) || at[0] == '#') continue;
    ScriptCommand command;
    // Skipped lines are counted too, so the number matches the one an editor shows.
    command.line = number;
    // Commands read before the bad line stay in the returned script, so check the error before
    // using it.
    const auto fail = [&](const std::string& why) {
      parsed.error = "script line " + std::to_string(number) + ": " + why;
      return parsed;
    };
    if (at != "at" || !(words >> command.frame) || command.frame < 0)
      return fail("expected \"at FRAME ...\"");
    if (!(words >> word) || !WORDS.count(word)) return fail("unknown command \"" + word + "\"");
    command.kind = WORDS.find(word)->second;
    if (const std::string error = readArguments(words, command); !error.empty()) return fail(error);
    parsed.script.list.push_back(command);
  }
  // The sort must be stable: commands on the same frame keep their file order, which due() passes
  // on.
  std::stable_sort(parsed.script.list.begin(), parsed.script.list.end(),
                   [](const ScriptCommand& a, const ScriptCommand& b) { return a.frame < b.frame; });
  return parsed;
}

InputScript::Parsed InputScript::load(const std::string& path) {
  std::ifstream in(path);
  if (!in) return {{}, "cannot read script \"" + path + "\""};
  std::ostringstream text;
  text << in.rdbuf();
  return parse(text.str());
}

// Matches the exact frame, so a caller that skips a frame number misses its commands.
std::vector<ScriptCommand> InputScript::due(int frame) const {
  std::vector<ScriptCommand> now;
  std::copy_if(list.begin(), list.end(), std::back_inserter(now),
               [frame](const ScriptCommand& c) { return c.frame == frame; });
  return now;
}

// A clip is looked up at the time of the call, so the point follows a clip that has moved. The
// result is empty if the stage has no clip of that name.
std::optional<Point> InputScript::aim(const ScriptCommand& command, const Stage& stage) {
  if (command.point) return command.point;
  const Clip::Ptr clip = stage.findByName(command.argument);
  if (!clip) return std::nullopt;
  return clip->stageBounds().center();
}

}  // namespace trackplay::platform
