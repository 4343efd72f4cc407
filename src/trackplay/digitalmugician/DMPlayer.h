#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "trackplay/core/AmigaPlayer.h"
#include "trackplay/digitalmugician/DMRecords.h"

namespace trackplay {

// Digital Mugician modules: four voices on the four Amiga channels, or seven, of which voices 3 to 6
// are mixed in software, tick by tick, into a buffer that channel 3 plays at a fixed period.
class DMPlayer : public AmigaPlayer {
 public:
  static constexpr int DIGITALMUG_V1 = 1;
  static constexpr int DIGITALMUG_V2 = 2;
  // The seven-voice player mixes 440 bytes a tick and plays them at period 163 (about 21.8 kHz at the
  // PAL clock); its ticks follow the buffer: 440 x 163 clocks, 20.22 ms, not the 20 ms of the others.
  static constexpr int MIX_BYTES = 440;
  // Paula clocks from the start of a seven-voice tick to the end of its software mix.
  static constexpr double MIX_CLOCKS = 44700;
  static constexpr int WAVE_BYTES = 128;

  explicit DMPlayer(std::shared_ptr<Amiga> mixer = nullptr);

  void process() override;
  int songPosition() const override { return trackPos / 4; }
  int songLength() const override { return song1 ? song1->length / 4 : 0; }

  // The period of a finetune offset plus a note, or 0 off the table.
  static int periodAt(int index);

  std::array<DMSong, 8> songs;
  std::vector<AmigaRow> patterns;
  std::vector<DMSample> samples;  // instruments 1 to I; slot 0 plays as slot 1
  std::array<DMVoice, 7> voices;
  int buffer1 = 0;
  int buffer2 = 0;
  const DMSong* song1 = nullptr;
  const DMSong* song2 = nullptr;
  int trackPos = 0;
  int patternPos = 0;
  int patternLen = 64;
  int patternEnd = 0;
  int stepEnd = 0;
  int numChannels = 4;
  std::array<int, 256> arpeggios{};
  std::array<int, 1024> averages{};
  std::array<int, 16384> volumes{};
  AmigaChannel mixChannel{3};
  int mixPeriod = 163;

 protected:
  void loader(ByteStream& stream) override;
  void initialize() override;

 private:
  void readSongs(ByteStream& stream, const std::array<uint32_t, 8>& positions);
  void readInstruments(ByteStream& stream, int count);
  void readPatterns(ByteStream& stream, int count);
  void readSampleHeaders(ByteStream& stream, int headers, int headerStart, int dataStart, int dataSize);
  void reserveMixBuffers();
  DMSample& instrument(int number);
  AmigaChannel& soundChannel(int v);
  const AmigaRow& rowAt(int index) const;
  AmigaStep trackEntry(const DMSong& song, int index) const;

  void readRow(int v);
  void startNote(int v, const AmigaRow& row);
  void restartSound(DMVoice& voice, AmigaChannel& chan);
  void rowEffect(DMVoice& voice);
  void patternLength(const DMVoice& voice);
  void setSpeed(const DMVoice& voice);
  void speedOnce(DMVoice& voice);
  void sound(int v);
  void volumeEnvelope(DMVoice& voice, AmigaChannel& channel);
  void notePeriod(DMVoice& voice);
  void portamento(DMVoice& voice, int base);
  void pitchModulation(DMVoice& voice);
  void mix();
  void mixVoice(DMVoice& voice);
  void advanceTick();
  void advanceMix(DMVoice& voice);
  void switchOn(AmigaChannel& chan) const;

  void waveEffect(DMSample& s);
  void copyWave(int from, int to);
  int waveByte(int wave, int position) const;
  bool fits(int offset, int count) const;

  // The chip memory and instruments as loaded: wave effects rewrite both while playing.
  std::vector<int> loadedMemory;
  std::vector<DMSample> loadedSamples;
  std::array<int, MIX_BYTES> mixSum{};
};

}  // namespace trackplay
