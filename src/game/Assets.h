#pragma once

#include <memory>

#include "platform/app/EmbeddedAsset.h"
#include "trackplay/core/ByteStream.h"
#include "trackplay/core/CorePlayer.h"

namespace camerino {

// The song compiled into the game (assets/musica.score, made into a module by the build).
extern const trackplay::platform::EmbeddedAsset Assets_musica;

// The music service: plays the embedded song, one replayer at a time. Class-wide state only, since the
// game has exactly one background song.
class Assets {
 public:
  Assets() = delete;

  static const trackplay::platform::EmbeddedAsset& musica;

  // The replayer that plays the song now or played it last.
  static std::shared_ptr<trackplay::CorePlayer> player;
  // The copy of the song's bytes given to the last load.
  static trackplay::ByteStream stream;
  // Set when the service started the song, cleared when it stopped it; the song ending by itself
  // leaves it set.
  static bool trakisplaying;

  // Starts `song` from its beginning with a new detector, new mixers and a fresh copy of the bytes.
  static void playSong(const trackplay::platform::EmbeddedAsset& song);
  static void stopSong();

  // Stops and drops the replayer: before the audio system shuts down, and between tests.
  static void reset();
};

}  // namespace camerino
