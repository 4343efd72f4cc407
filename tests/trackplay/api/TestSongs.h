#pragma once

// Small modules of several formats for the tests of trackplay::Module, with the timing their trackers
// give them, and renders of them through the engine's own capture to compare against.
#include <cstdint>
#include <memory>
#include <vector>

#include "DMBuilder.h"
#include "ModuleBuilder.h"
#include "trackplay/FileLoader.h"
#include "trackplay/fasttracker/XmBuilder.h"
#include "trackplay/futurecomposer/FcBuilder.h"

namespace trackplay::api_test {

// Frames of a tick at the default tempo 125 at 44 100 Hz: 2.5 * 44100 / 125.
constexpr long long TICK = 882;

// A 31-sample MOD of three order positions, notes on every voice, a looped and a one-shot sample:
// 3 positions x 64 rows x 6 ticks at tempo 125, and then it ends.
inline std::vector<uint8_t> threePositionMod() {
  testing::ModuleBuilder b(3);
  b.title("three positions").length(3).position(0, 0).position(1, 1).position(2, 2);
  b.sample(1, testing::ModSample{.words = 400, .loopStart = 100, .loopLength = 300, .name = "loop"});
  b.sample(2, testing::ModSample{.words = 200, .name = "hit"});
  for (int p = 0; p < 3; ++p)
    for (int row = 0; row < 64; row += 4) {
      b.cell(p, row, row / 4 % 4, 428 - 2 * row - 40 * p, 1 + row / 4 % 2);
      b.cell(p, row + 2, 3 - row / 4 % 4, 214 + row, 2, 0xC, 40);
    }
  return b.build().data;
}
constexpr long long MOD_FRAMES = 3 * 64 * 6 * TICK;

// An XM of two orders on four channels, speed 3 at tempo 150 (735 frames a tick), 32 rows a pattern,
// with volume and panning slides for the interpolating path's ramps.
inline std::vector<uint8_t> twoOrderXm() {
  test::XmModule m;
  m.name = "two orders";
  m.channels = 4;
  m.speed = 3;
  m.tempo = 150;
  m.orders = {0, 1};
  test::XmInstrument instrument;
  instrument.samples[0].loopStart = 100;
  instrument.samples[0].loopLen = 900;
  instrument.samples[0].type = 1;
  m.instruments = {instrument};
  m.patterns.clear();
  for (int p = 0; p < 2; ++p) {
    std::vector<F2Row> cells(32 * 4);
    for (int row = 0; row < 32; row += 2) {
      F2Row& c = cells[static_cast<size_t>(row * 4 + row / 2 % 4)];
      c.note = test::C4 + row / 2 + 5 * p;
      c.instrument = 1;
      cells[static_cast<size_t>(row * 4 + 3)].effect = 0x0A;  // volume slide
      cells[static_cast<size_t>(row * 4 + 3)].param = 0x20;
      cells[static_cast<size_t>((row + 1) * 4)].effect = 0x08;  // panning
      cells[static_cast<size_t>((row + 1) * 4)].param = row * 8;
    }
    m.patterns.push_back(test::rowsOf(cells, 32));
  }
  return m.bytes();
}
constexpr long long XM_TICK = 735;
constexpr long long XM_FRAMES = 2 * 32 * 3 * XM_TICK;

// A Future Composer 1.4 song: two sequence entries at speed 2, notes with a volume envelope.
inline std::vector<uint8_t> futureComposer() {
  test::FcModule m;
  m.entries = {test::FcEntry{.speed = 2}, test::FcEntry{.transpose = {5, 5, 5, 5}}};
  m.patterns = {
      {test::FcRow{24, 0}, test::FcRow{0, 0}, test::FcRow{31, 0}, test::FcRow{0, 0}, test::FcRow{27, 0}}};
  m.frequencies = {{0x00}};
  m.volumes = {{1, 0, 0, 0, 0, 64, 48, 32, 16}};
  return m.stream().data;
}

// A Digital Mugician module with two titled songs (the others empty).
inline std::vector<uint8_t> twoSongMugician() {
  using Position = std::array<std::pair<int, int>, 4>;
  testing::DMBuilder b(testing::DMBuilder::V1, 1);
  b.song(0, 0x33, {Position{{{0, 0}, {0, 0}, {0, 0}, {0, 0}}}}, 0, "first song");
  b.song(1, 0x44, {Position{{{0, 3}, {0, 3}, {0, 3}, {0, 3}}}, Position{{{0, 5}, {0, 0}, {0, 0}, {0, 0}}}}, 0,
         "second song");
  b.wave(testing::waveOf([](int k) { return k < 64 ? 100 : -100; }));
  b.instrument({.wave = 0, .volume = 0, .volumeSpeed = 1});
  for (int row = 0; row < 64; row += 8) b.cell(0, row, {.note = 24 + row / 8, .instrument = 1});
  return b.build().data;
}

// The module rendered by the engine on its own, from the start, as the capture's 16-bit values and as
// the output's floats, up to frames (or the song's end); quality -1 keeps the replayer's own.
struct EngineRender {
  std::vector<int16_t> pcm;
  std::vector<float> floats;
};
inline EngineRender renderByEngine(const std::vector<uint8_t>& bytes, long long frames, int quality = -1,
                                   int playSong = 0) {
  ByteStream stream(bytes);
  FileLoader loader;
  auto player = loader.load(stream);
  EngineRender out;
  if (!player) return out;
  if (quality >= 0) player->quality = quality;
  player->playSong = playSong;
  player->record = 1;
  auto output = std::make_shared<OfflineOutput>();
  player->play(output);
  while (output->isRunning() && static_cast<long long>(out.floats.size()) < 2 * frames) {
    const AudioBlock& block = output->pull();
    out.floats.insert(out.floats.end(), block.data(), block.data() + 2 * block.frames());
  }
  const std::vector<uint8_t>& wave = player->hardware->wave.data;
  for (size_t i = 0; i + 1 < wave.size(); i += 2)
    out.pcm.push_back(static_cast<int16_t>(wave[i] | wave[i + 1] << 8));
  out.floats.resize(std::min(out.floats.size(), static_cast<size_t>(2 * frames)));
  out.pcm.resize(out.floats.size());
  return out;
}

}  // namespace trackplay::api_test
