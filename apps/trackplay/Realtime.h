#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Options.h"
#include "Song.h"
#include "platform/audio/SdlAudioOutput.h"

namespace trackplay::cli {

// Real-time play through SDL's audio, with the keys of the terminal and a status line.
class RealtimePlayer {
 public:
  enum class Outcome { Ended, Next, Quit };

  RealtimePlayer();
  ~RealtimePlayer();
  RealtimePlayer(const RealtimePlayer&) = delete;
  RealtimePlayer& operator=(const RealtimePlayer&) = delete;

  // Starts SDL's audio and opens the device at rate frames per second; false with one line of reason.
  bool open(int rate, std::string& error);
  // Plays the song until it ends, the time cap, a key or a stop signal (which the caller reads).
  // number and count place the song in the list of FILEs for the status line.
  Outcome play(Song& song, const Options& options, int number, int count);

 private:
  class Terminal;
  class Session;
  std::unique_ptr<Terminal> terminal;
  std::shared_ptr<platform::SdlAudioOutput> output;
  std::vector<float> frames;  // what the song gives for one block of the output
  bool started = false;
};

}  // namespace trackplay::cli
