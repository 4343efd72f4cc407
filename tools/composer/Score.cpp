/*
 * Reads the text of a score line by line into a Score, gathering errors with their line numbers
 * instead of stopping at the first. Parser::run splits each line into words and passes it to
 * statement, which picks a handler by keyword or, inside a phrase or pattern block, by the kind of
 * block. Names are looked up among what has been read so far, so instruments come before the
 * phrases that use them, phrases before patterns, and patterns before the order. At the end finish
 * makes the checks that need the whole text, and run sorts the errors by line.
 */
#include "Score.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>
#include <set>

namespace composer {
namespace {

constexpr int TITLE_SIZE = 20;
// Two characters per semitone, so half the position of a name is its distance from C: "F#" is at
// 12, 6 semitones up.
constexpr std::string_view NOTE_LETTERS = "C-C#D-D#E-F-F#G-G#A-A#B-";

struct Line {
  int number = 0;
  std::vector<std::string> words;
};

// Splits a line into words. A word starting with '#' begins a comment (so "C#2" stays a note), and a
// word starting with '"' runs to the closing quote.
std::vector<std::string> splitWords(std::string_view text) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == ' ' || text[i] == '\t' || text[i] == '\r') {
      ++i;
      continue;
    }
    if (text[i] == '#') break;
    std::size_t end = i + 1;
    if (text[i] == '"') {
      // Both quotes stay in the word, which lets title see whether the text was quoted and closed.
      // Without a closing quote the word takes the rest of the line.
      end = text.find('"', i + 1);
      end = end == std::string_view::npos ? text.size() : end + 1;
    } else {
      while (end < text.size() && text[end] != ' ' && text[end] != '\t' && text[end] != '\r') ++end;
    }
    words.emplace_back(text.substr(i, end - i));
    i = end;
  }
  return words;
}

// The whole text must be a number from low to high. from_chars takes no leading '+' or space and
// reports overflow as an error; comparing end refuses leftovers, as in "12x".
std::optional<int> parseNumber(std::string_view text, int low, int high, int base = 10) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < low ||
      value > high) {
    return std::nullopt;
  }
  return value;
}

// "C-1" is note 0 and "B-3" note 35; sharps are written "C#2".
std::optional<int> parseNote(std::string_view text) {
  if (text.size() != 3) return std::nullopt;
  const std::size_t letter = NOTE_LETTERS.find(text.substr(0, 2));
  const auto octave = parseNumber(text.substr(2), 1, 3);
  // An odd position is a match across two names, such as "-C" at 1, and not a note.
  if (letter == std::string_view::npos || letter % 2 != 0 || !octave) return std::nullopt;
  // "A-2" is found at 18, so it becomes (2 - 1) * 12 + 9 = 21.
  return (*octave - 1) * 12 + static_cast<int>(letter / 2);
}

// arpXY (semitones above the note, hex), vibSD (speed and depth, hex), volNN (0 to 64), fadeN (hex).
std::optional<Effect> parseEffect(std::string_view text) {
  const auto hexAfter = [&](std::string_view prefix, int digits) -> std::optional<int> {
    // The exact length makes every digit compulsory: "arp47" gives 0x47, while "arp4" is no
    // effect. The lower limit of 1 refuses "arp00", which would be written as a cell without an
    // effect.
    if (!text.starts_with(prefix) || text.size() != prefix.size() + digits) return std::nullopt;
    return parseNumber(text.substr(prefix.size()), 1, 255, 16);
  };
  if (const auto chord = hexAfter("arp", 2)) return Effect{0x0, *chord, true, true};
  if (const auto vibrato = hexAfter("vib", 2)) return Effect{0x4, *vibrato, true, true};
  if (const auto fade = hexAfter("fade", 1)) return Effect{0xA, *fade, true, true};
  // Unlike the effects above, a volume is not held: the composer writes it on the first row of the
  // step only, and the others on each of its rows.
  if (text.starts_with("vol")) {
    if (const auto volume = parseNumber(text.substr(3), 0, 64)) return Effect{0xC, *volume, false, true};
  }
  return std::nullopt;
}

// Names of channels, instruments, phrases and patterns: letters, digits and '_', not starting with a digit,
// so that they never read as notes, lengths, effects or repeat counts.
bool isName(std::string_view text) {
  // The cast is needed because the character functions are undefined for negative values, which
  // bytes from 0x80 up are where char is signed.
  const auto letter = [](char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; };
  const auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
  return !text.empty() && letter(text[0]) &&
         std::all_of(text.begin(), text.end(), [&](char c) { return letter(c) || digit(c); });
}

// Gives the position of the first item with that name. An index, unlike a pointer, stays right
// while the vector grows.
template <typename Named>
std::optional<int> indexNamed(const std::vector<Named>& items, std::string_view name) {
  const auto found =
      std::find_if(items.begin(), items.end(), [&](const Named& item) { return item.name == name; });
  if (found == items.end()) return std::nullopt;
  return static_cast<int>(found - items.begin());
}

// A name followed by an optional repeat count: "verse*2".
struct Repeated {
  std::string name;
  int times = 1;
  bool valid = true;
};

// Splits at the first '*'. A bad count, as in "verse*0" or "verse*", comes back as 1 with valid
// unset, so callers must test valid before using times.
Repeated parseRepeated(const std::string& word) {
  const std::size_t star = word.find('*');
  if (star == std::string::npos) return {word, 1, true};
  const auto times = parseNumber(std::string_view(word).substr(star + 1), 1, MAX_ORDER);
  return {word.substr(0, star), times.value_or(1), times.has_value()};
}

class Parser {
 public:
  ParsedScore run(std::string_view text) {
    int number = 0;
    for (std::size_t start = 0; start < text.size(); ++number) {
      // The last line may lack a newline: find then returns npos, which min turns into the end of
      // the text.
      const std::size_t end = std::min(text.find('\n', start), text.size());
      const Line line{number + 1, splitWords(text.substr(start, end - start))};
      if (!line.words.empty()) statement(line);
      start = end + 1;
    }
    // By now number is the count of lines, which is 0 for an empty text; errors still need a line
    // to point at.
    finish(std::max(number, 1));
    // Errors about a block or the order are found later than the line they name, so the list is
    // not yet in line order. The stable sort keeps errors of one line as they were found.
    std::stable_sort(errors.begin(), errors.end(),
                     [](const ScoreError& a, const ScoreError& b) { return a.line < b.line; });
    return {std::move(score), std::move(errors)};
  }

 private:
  enum class Block { None, Phrase, Pattern };

  void error(int line, std::string message) { errors.push_back({line, std::move(message)}); }

  // Lets the functions that return an optional report an error and give up in one return
  // statement.
  std::nullopt_t fail(int line, std::string message) {
    error(line, std::move(message));
    return std::nullopt;
  }

  static bool isStatement(const std::string& keyword) {
    static const std::set<std::string> keywords = {"title",  "speed",   "channels", "instrument",
                                                   "phrase", "pattern", "order",    "end"};
    return keywords.contains(keyword);
  }

  void statement(const Line& line) {
    const std::string& keyword = line.words[0];
    // The first word decides whether a line belongs to the open block. Channel and instrument
    // names can start such lines, which is why they may not be statement keywords.
    if (block != Block::None && !isStatement(keyword)) {
      return block == Block::Phrase ? phraseLine(line) : patternLine(line);
    }
    // Handled ahead of the check for a forgotten 'end', since this is the one statement that may
    // properly meet an open block.
    if (keyword == "end") return endBlock(line);
    // A statement inside a block means its 'end' was forgotten: close it and read on.
    if (block != Block::None) {
      error(blockLine, "this block has no 'end'");
      closeBlock();
    }
    if (keyword == "title") return title(line);
    if (keyword == "speed") return speed(line);
    if (keyword == "channels") return channels(line);
    if (keyword == "instrument") return instrument(line);
    if (keyword == "phrase") return beginPhrase(line);
    if (keyword == "pattern") return beginPattern(line);
    if (keyword == "order") return order(line);
    error(line.number, "unknown statement '" + keyword + "'");
  }

  // The limits count the keyword too, so a title line has 2 words.
  bool expectWords(const Line& line, std::size_t low, std::size_t high, const std::string& usage) {
    if (line.words.size() >= low && line.words.size() <= high) return true;
    error(line.number, "usage: " + usage);
    return false;
  }

  void title(const Line& line) {
    if (!expectWords(line, 2, 2, "title \"TEXT\"")) return;
    const std::string& word = line.words[1];
    // A lone quote is the first and the last character at once, so only the length test catches
    // it.
    if (word.size() < 2 || word.front() != '"' || word.back() != '"') {
      return error(line.number, "the title goes in double quotes");
    }
    score.title = word.substr(1, word.size() - 2);
    if (score.title.size() > TITLE_SIZE) error(line.number, "the title has more than 20 characters");
  }

  void speed(const Line& line) {
    if (!expectWords(line, 2, 2, "speed TICKS")) return;
    // The format sets the upper limit: the same command with 32 or more changes the tempo instead.
    const auto ticks = parseNumber(line.words[1], 1, 31);
    if (!ticks) return error(line.number, "speed is the number of ticks a row lasts, 1 to 31");
    score.speed = *ticks;
  }

  void channels(const Line& line) {
    if (!expectWords(line, 1 + CHANNELS, 1 + CHANNELS, "channels NAME NAME NAME NAME")) return;
    const std::set<std::string> distinct(line.words.begin() + 1, line.words.end());
    if (distinct.size() != CHANNELS) return error(line.number, "the four channels need different names");
    if (std::any_of(distinct.begin(), distinct.end(), isStatement) ||
        !std::all_of(distinct.begin(), distinct.end(), isName)) {
      return error(line.number, "channel names are words of letters, digits and '_', and not statements");
    }
    std::copy(line.words.begin() + 1, line.words.end(), score.channels.begin());
    // Set only after the checks have passed, so a faulty line leaves the channels undeclared for
    // the patterns that follow.
    channelsDeclared = true;
  }

  void instrument(const Line& line) {
    const std::string usage = "instrument NAME VOICE volume 0-64 [note NOTE]";
    if (!expectWords(line, 5, 7, usage)) return;
    const std::string& name = line.words[1];
    if (!isName(name) || indexNamed(score.instruments, name) || parseNote(name) || isStatement(name)) {
      return error(line.number, "instrument '" + name + "' is not a new name (or is a note or a statement)");
    }
    if (score.instruments.size() == MAX_SAMPLES) {
      return error(line.number, "a module holds at most 31 instruments");
    }
    const auto voice = voiceNamed(line.words[2]);
    if (!voice) {
      return error(line.number,
                   "unknown voice '" + line.words[2] + "' (pluck, pulse, pad, chip, bell, kick, snare, hat)");
    }
    const auto volume = line.words[3] == "volume" ? parseNumber(line.words[4], 0, 64) : std::nullopt;
    if (!volume) return error(line.number, "usage: " + usage);
    // The note is the one played when a phrase names the instrument instead of a pitch: the
    // voice's home note unless the line gives another.
    Instrument made{name, *voice, *volume, homeNote(*voice)};
    // Six words are an error as well: 'note' would lack its value.
    if (line.words.size() > 5) {
      const auto note =
          line.words.size() == 7 && line.words[5] == "note" ? parseNote(line.words[6]) : std::nullopt;
      if (!note) return error(line.number, "usage: " + usage);
      made.note = *note;
    }
    score.instruments.push_back(made);
  }

  void beginPhrase(const Line& line) {
    // The block opens before the line is checked, so that after a faulty heading the lines below
    // are still read as phrase lines and not reported as unknown statements.
    block = Block::Phrase;
    blockLine = line.number;
    phrase = Phrase{};
    // An instrument chosen in one phrase does not carry over to the next.
    phraseInstrument.reset();
    if (!expectWords(line, 2, 3, "phrase NAME [INSTRUMENT]")) return;
    phrase.name = line.words[1];
    if (!isName(phrase.name) || indexNamed(score.phrases, phrase.name)) {
      error(line.number, "phrase '" + phrase.name + "' is not a new name");
    }
    if (line.words.size() == 3) phraseInstrument = instrumentNamed(line.number, line.words[2]);
  }

  std::optional<int> instrumentNamed(int line, const std::string& name) {
    const auto found = indexNamed(score.instruments, name);
    if (!found) {
      error(line, "instrument '" + name + "' is not declared (declare instruments before their phrases)");
    }
    return found;
  }

  void phraseLine(const Line& line) {
    for (const std::string& word : line.words) {
      // A bar line adds no rows and only checks the count so far: it fits after 32 rows but not
      // after 20. Steps that failed to parse are not counted, so one bad step can also bring an
      // error here.
      if (word == "|") {
        if (phrase.rows % BAR_ROWS != 0) {
          error(line.number,
                "bar line after " + std::to_string(phrase.rows) + " rows; bars are 16 rows long");
        }
      } else if (word.starts_with("@")) {
        // The new instrument holds for the notes after it, on later lines too, until the next '@'
        // or the end of the phrase.
        phraseInstrument = instrumentNamed(line.number, word.substr(1));
      } else if (const auto step = parseStep(line.number, word)) {
        phrase.steps.push_back(*step);
        phrase.rows += step->rows;
      }
    }
  }

  // NOTE, INSTRUMENT, '.' (hold) or '^' (silence), then ":ROWS" and "+EFFECT" in any order.
  std::optional<Step> parseStep(int line, const std::string& word) {
    const std::size_t headEnd = std::min(word.find_first_of(":+"), word.size());
    const std::string head = word.substr(0, headEnd);
    std::optional<Step> step = parseHead(line, head);
    if (!step) return std::nullopt;
    std::string_view rest = std::string_view(word).substr(headEnd);
    bool rowsGiven = false;
    // Each round takes one mark and the text up to the next. "C#2:8+vib42" has the head "C#2",
    // then ':' with "8" and '+' with "vib42". The search starts at 1 to step over the mark itself.
    while (!rest.empty()) {
      const char mark = rest[0];
      const std::size_t end = std::min(rest.find_first_of(":+", 1), rest.size());
      const std::string_view part = rest.substr(1, end - 1);
      rest.remove_prefix(end);
      if (mark == ':') {
        // A second length is turned into a failed parse, so it shares the error below with lengths
        // out of range.
        const auto rows = rowsGiven ? std::nullopt : parseNumber(part, 1, ROWS);
        if (!rows) return fail(line, "'" + word + "': a length is written once, :1 to :64");
        step->rows = *rows;
        rowsGiven = true;
        continue;
      }
      const auto effect = step->effect.present ? std::nullopt : parseEffect(part);
      if (!effect) {
        return fail(line, "'" + word + "': one effect per step: arpXY, vibSD, fadeN (hex) or vol0 to vol64");
      }
      // A silence is itself written as a volume command of 0 on its first row, and a cell holds
      // just one effect.
      if (step->kind == StepKind::Silence) return fail(line, "'" + word + "': a silence takes no effect");
      step->effect = *effect;
    }
    return step;
  }

  std::optional<Step> parseHead(int line, const std::string& head) {
    Step step;
    // A hold is the Step left as constructed, with no note or instrument set.
    if (head == ".") return step;
    if (head == "^") {
      step.kind = StepKind::Silence;
      return step;
    }
    step.kind = StepKind::Note;
    if (const auto note = parseNote(head)) {
      if (!phraseInstrument) {
        return fail(line,
                    "note '" + head + "' has no instrument (name one after 'phrase' or with @INSTRUMENT)");
      }
      step.note = *note;
      step.instrument = *phraseInstrument;
      return step;
    }
    // A named instrument brings its own note and needs no phrase instrument. It leaves
    // phraseInstrument alone, so pitches written after it still use the earlier one.
    if (const auto named = indexNamed(score.instruments, head)) {
      step.note = score.instruments[*named].note;
      step.instrument = *named;
      return step;
    }
    return fail(line, "'" + head + "' is neither a note (C-1 to B-3), an instrument, '.' nor '^'");
  }

  void beginPattern(const Line& line) {
    block = Block::Pattern;
    blockLine = line.number;
    pattern = Pattern{};
    if (!expectWords(line, 2, 2, "pattern NAME")) return;
    pattern.name = line.words[1];
    if (!isName(pattern.name) || indexNamed(score.patterns, pattern.name)) {
      error(line.number, "pattern '" + pattern.name + "' is not a new name");
    }
    if (!channelsDeclared) error(line.number, "declare the channels before the patterns");
  }

  // A channel the pattern does not mention stays empty without an error, but one that is mentioned
  // must fill exactly 64 rows: two repeats of a 32-row phrase do.
  void patternLine(const Line& line) {
    const auto found = std::find(score.channels.begin(), score.channels.end(), line.words[0]);
    if (!channelsDeclared || found == score.channels.end()) {
      return error(line.number, "'" + line.words[0] + "' is not one of the channels");
    }
    auto& phrases = pattern.phrases[found - score.channels.begin()];
    // An empty list serves as the sign that the channel has not been given yet.
    if (!phrases.empty()) return error(line.number, "channel '" + line.words[0] + "' is given twice");
    int rows = 0;
    for (auto word = line.words.begin() + 1; word != line.words.end(); ++word) {
      const Repeated ref = parseRepeated(*word);
      const auto index = indexNamed(score.phrases, ref.name);
      if (!ref.valid || !index) {
        return error(line.number, "'" + *word + "' is not a phrase defined above (PHRASE or PHRASE*TIMES)");
      }
      // Repeats are written out here, so the composer sees plain lists of phrases.
      for (int i = 0; i < ref.times; ++i) phrases.push_back(*index);
      rows += ref.times * score.phrases[*index].rows;
    }
    if (rows != ROWS) {
      error(line.number,
            "channel '" + line.words[0] + "' has " + std::to_string(rows) + " rows; a pattern has 64");
    }
  }

  void endBlock(const Line& line) {
    if (block == Block::None) return error(line.number, "'end' without 'phrase' or 'pattern'");
    // The result is ignored on purpose: extra words are reported, but the block still closes, or
    // the next lines would be read as part of it.
    expectWords(line, 1, 1, "end");
    closeBlock();
  }

  void closeBlock() {
    // Blocks with errors are stored too, so that later references to their names still resolve.
    // The moved-from members are set anew when the next block begins.
    if (block == Block::Phrase) score.phrases.push_back(std::move(phrase));
    if (block == Block::Pattern) score.patterns.push_back(std::move(pattern));
    block = Block::None;
  }

  void order(const Line& line) {
    // Line numbers start at 1, so 0 means that no order has been read. It is set before the
    // checks, and a faulty order is therefore not reported as missing too.
    if (orderLine != 0) return error(line.number, "the order is given twice");
    orderLine = line.number;
    for (auto word = line.words.begin() + 1; word != line.words.end(); ++word) {
      const Repeated ref = parseRepeated(*word);
      const auto index = indexNamed(score.patterns, ref.name);
      if (!ref.valid || !index) {
        return error(line.number,
                     "'" + *word + "' is not a pattern defined above (PATTERN or PATTERN*TIMES)");
      }
      score.order.insert(score.order.end(), ref.times, *index);
    }
    if (score.order.empty() || score.order.size() > MAX_ORDER) {
      return error(line.number, "the order plays 1 to 128 patterns");
    }
    // Repeats take places in the order but no further patterns: "verse*100 chorus" uses 101
    // positions and 2 patterns.
    if (std::set<int>(score.order.begin(), score.order.end()).size() > MAX_PATTERNS) {
      error(line.number, "the order plays more than 64 different patterns");
    }
  }

  void finish(int lastLine) {
    if (block != Block::None) error(blockLine, "this block has no 'end'");
    if (orderLine == 0) return error(lastLine, "the score has no 'order' line");
    // At speed 6, the default, the composer writes no speed command and needs no room. The order
    // can be empty after a faulty line, so that is tested before its first entry is read.
    if (score.speed != 6 && !score.order.empty() && !firstRowHasRoom(score.patterns[score.order[0]])) {
      error(orderLine, "the first row needs a channel without an effect to set the speed in");
    }
  }

  // Must agree with where the composer's placeSpeed finds a free cell. Only the first step of a
  // channel reaches row 0, and phrases without steps are passed over because they take no rows. A
  // silence counts as an effect, and a channel with no steps at all has room.
  bool firstRowHasRoom(const Pattern& first) const {
    return std::any_of(first.phrases.begin(), first.phrases.end(), [&](const std::vector<int>& phrases) {
      for (int index : phrases) {
        const std::vector<Step>& steps = score.phrases[index].steps;
        if (!steps.empty()) return !steps.front().effect.present && steps.front().kind != StepKind::Silence;
      }
      return true;
    });
  }

  Score score;
  std::vector<ScoreError> errors;
  Block block = Block::None;
  // The line that opened the current block, where a missing 'end' is reported.
  int blockLine = 0;
  int orderLine = 0;
  bool channelsDeclared = false;
  Phrase phrase;
  // Empty until a phrase heading or '@' names a declared instrument; a pitch read while it is
  // empty is an error.
  std::optional<int> phraseInstrument;
  Pattern pattern;
};

}  // namespace

// run moves the score and the errors out, so a Parser serves one text and each call makes its own.
ParsedScore parseScore(std::string_view text) { return Parser().run(text); }

}  // namespace composer
