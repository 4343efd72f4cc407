#include "game/Assets.h"

#include <stdexcept>

#include "camerino/Musica.h"
#include "trackplay/FileLoader.h"

namespace camerino {

const trackplay::platform::EmbeddedAsset Assets_musica(musicaData(), musicaSize());

const trackplay::platform::EmbeddedAsset& Assets::musica = Assets_musica;
std::shared_ptr<trackplay::CorePlayer> Assets::player;
trackplay::ByteStream Assets::stream;
bool Assets::trakisplaying = false;

namespace {

// A song that no replayer takes, or whose bytes end too soon, leaves the game silent rather than
// ending it: the music is a pleasure, not a reason to stop the player's game.
std::shared_ptr<trackplay::CorePlayer> loadSong(trackplay::ByteStream& bytes) {
  trackplay::FileLoader loader;
  try {
    return loader.load(bytes);
  } catch (const std::runtime_error&) {
    return nullptr;
  }
}

}  // namespace

void Assets::playSong(const trackplay::platform::EmbeddedAsset& song) {
  if (trakisplaying && player) player->stop();
  stream = song.stream();
  player = loadSong(stream);
  if (!player) {
    trakisplaying = false;
    return;
  }
  player->play();
  trakisplaying = true;
}

void Assets::stopSong() {
  if (player) player->stop();
  trakisplaying = false;
}

void Assets::reset() {
  stopSong();
  player.reset();
  stream = trackplay::ByteStream();
}

}  // namespace camerino
