#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "trackplay/core/AudioOutput.h"
#include "trackplay/core/ByteStream.h"
#include "trackplay/core/CoreMixer.h"

namespace trackplay {

// Base of every replayer. A replayer is bound to one mixer for its whole life; it owns its song model
// and drives the mixer's voices one tick at a time through process().
class CorePlayer {
 public:
  static constexpr const char* ENCODING = "us-ascii";

  explicit CorePlayer(std::shared_ptr<CoreMixer> mixer);
  virtual ~CorePlayer();
  CorePlayer(const CorePlayer&) = delete;
  CorePlayer& operator=(const CorePlayer&) = delete;

  // Reads a module and returns the new version (0: not recognised). Raises EndOfDataError when a
  // loader reads past the end, and the ZIP and inflate errors for a bad archive.
  int load(ByteStream& stream);

  // Starts (or resumes after pause) on the given output, or on a new default one. Returns 0 if nothing
  // is loaded, else 1.
  int play(std::shared_ptr<AudioOutput> output = nullptr);
  void pause();
  void stop();

  // The WAV file of the mixer's capture.
  ByteStream waveform() const { return hardware->waveform(); }

  // Listeners told once each time the song has played out to its end.
  int addCompleteListener(std::function<void()> listener);
  void removeCompleteListener(int id);

  // Settings the replayers give meaning to.
  virtual void force(int value);
  virtual void ntsc(int) {}
  virtual void stereo(double) {}
  virtual void volume(double) {}
  virtual void toggle(int) {}

  // Hooks called by the mixer.
  virtual void process() {}
  virtual void fast() {}
  virtual void accurate() {}

  // What a host shows of the song: the order position, the number of positions, the row within the
  // pattern (-1 for formats without rows), and the samples and instruments the module holds. Formats
  // without such a thing keep the defaults, which hosts leave unshown.
  virtual int songPosition() const { return 0; }
  virtual int songLength() const { return 0; }
  virtual int songRow() const { return -1; }
  virtual int sampleCount() const { return 0; }
  virtual int instrumentCount() const { return 0; }

  bool isPlaying() const { return output != nullptr; }
  bool isPaused() const { return soundPos != 0; }

  int quality = 0;
  int record = 0;
  int playSong = 0;
  int lastSong = 0;
  int version = 0;
  std::string title;
  int channels = 0;
  int loopSong = 0;
  int speed = 0;
  int tempo = 0;
  std::shared_ptr<CoreMixer> hardware;
  Endian endian = Endian::Big;
  int tick = 0;
  double soundPos = 0;

 protected:
  virtual void loader(ByteStream&) {}
  virtual void setup() {}
  virtual void initialize();
  virtual void reset() {}

 private:
  void removeEvents();
  void completeHandler();

  std::shared_ptr<AudioOutput> output;
  std::vector<std::pair<int, std::function<void()>>> listeners;
  int nextListenerId = 1;
};

}  // namespace trackplay
