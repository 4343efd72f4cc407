#include "trackplay/api/Catalogue.h"

#include <optional>

#include "trackplay/digitalmugician/DMPlayer.h"
#include "trackplay/fasttracker/F2Player.h"
#include "trackplay/soundfx/FXPlayer.h"
#include "trackplay/soundmon/BPPlayer.h"
#include "trackplay/trackers/HMPlayer.h"
#include "trackplay/trackers/MKPlayer.h"
#include "trackplay/trackers/ModLayout.h"
#include "trackplay/trackers/PTPlayer.h"
#include "trackplay/trackers/STPlayer.h"

namespace trackplay::api {

namespace {

template <class Slot>
const std::string& nameOf(const std::optional<Slot>& slot) {
  static const std::string none;
  return slot ? slot->name : none;
}
template <class Slot>
const std::string& nameOf(const Slot& slot) {
  return slot.name;
}

// The names of a sample table whose slot 0 the song cannot name (sample numbers count from 1).
template <class Slots>
std::vector<std::string> namesFromOne(const Slots& slots) {
  std::vector<std::string> names;
  for (size_t i = 1; i < slots.size(); ++i) names.push_back(nameOf(slots[i]));
  return names;
}

// The 15- and 31-sample MODs and SoundFX keep their patterns as cells, 64 rows of four a pattern.
template <class Player>
bool readCellModule(const CorePlayer& player, Catalogue& c) {
  const auto* p = dynamic_cast<const Player*>(&player);
  if (!p) return false;
  c.samples = namesFromOne(p->samples);
  c.patterns = static_cast<int>(p->patterns.size() / ModLayout::CELLS_PER_PATTERN);
  return true;
}

bool readXm(const CorePlayer& player, Catalogue& c) {
  const auto* p = dynamic_cast<const F2Player*>(&player);
  if (!p) return false;
  // Entry 0 is the silent instrument, which no cell can name.
  for (size_t i = 1; i < p->instruments.size(); ++i) {
    c.instruments.push_back(p->instruments[i].name);
    for (const F2Sample& s : p->instruments[i].samples) c.samples.push_back(s.name);
  }
  c.patterns = static_cast<int>(p->patterns.size());
  return true;
}

bool readSoundMon(const CorePlayer& player, Catalogue& c) {
  const auto* p = dynamic_cast<const BPPlayer*>(&player);
  if (!p) return false;
  c.samples = namesFromOne(p->samples);
  return true;
}

// Digital Mugician keeps eight songs, each with a title; the seven-voice version plays them in pairs
// (the even one with the odd one after it).
bool readMugician(const CorePlayer& player, Catalogue& c) {
  const auto* p = dynamic_cast<const DMPlayer*>(&player);
  if (!p) return false;
  c.songSlots.clear();
  c.songNames.clear();
  const int step = p->version == DMPlayer::DIGITALMUG_V2 ? 2 : 1;
  for (int slot = 0; slot <= p->lastSong; slot += step) {
    const DMSong& song = p->songs[static_cast<size_t>(slot)];
    if (song.length == 0 && slot > 0) continue;
    c.songSlots.push_back(slot);
    c.songNames.push_back(song.title);
  }
  c.patterns = static_cast<int>(p->patterns.size() / 64);
  return true;
}

}  // namespace

Catalogue Catalogue::of(const CorePlayer& player) {
  Catalogue c;
  readCellModule<PTPlayer>(player, c) || readCellModule<MKPlayer>(player, c) ||
      readCellModule<HMPlayer>(player, c) || readCellModule<STPlayer>(player, c) ||
      readCellModule<FXPlayer>(player, c) || readXm(player, c) || readSoundMon(player, c) ||
      readMugician(player, c);
  return c;
}

int speedOf(const CorePlayer& player) {
  const auto* xm = dynamic_cast<const F2Player*>(&player);
  return xm ? xm->speedInForce() : player.speed;
}

}  // namespace trackplay::api
