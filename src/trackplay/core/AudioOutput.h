#pragma once

#include <functional>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace trackplay {

constexpr int OUTPUT_RATE = 44100;
// A block shorter than this ends the sound.
constexpr int LAST_BLOCK_FRAMES = 2048;

// The standard allocator, except that growing a vector leaves the new values unset: they are written
// at once, so clearing them first would be wasted.
template <class T>
struct UninitializedAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = UninitializedAllocator<U>;
  };
  UninitializedAllocator() = default;
  template <class U>
  UninitializedAllocator(const UninitializedAllocator<U>&) {}
  template <class U>
  void construct(U* at) {
    ::new (static_cast<void*>(at)) U;
  }
  template <class U, class... Args>
  void construct(U* at, Args&&... args) {
    ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
  }
};

// A block of interleaved 32-bit float stereo frames (left first) that a producer appends to.
class AudioBlock {
 public:
  // Grows the block by n frames and returns where to write all their 2 * n values (they are not
  // cleared). Storage is kept between blocks, so once the block has reached its largest size
  // appending allocates nothing.
  float* appendFrames(int n) {
    const size_t at = samples.size();
    samples.resize(at + static_cast<size_t>(n) * 2);
    return samples.data() + at;
  }
  int frames() const { return static_cast<int>(samples.size() / 2); }
  const float* data() const { return samples.data(); }
  void clear() { samples.clear(); }
  void reserveFrames(int n) { samples.reserve(static_cast<size_t>(n) * 2); }

 private:
  std::vector<float, UninitializedAllocator<float>> samples;
};

using BlockProducer = std::function<void(AudioBlock&)>;

// A streaming output that pulls 44 100 Hz stereo blocks from a producer. A block of fewer than
// LAST_BLOCK_FRAMES frames is the last one; after it has been played the end is reported once.
class AudioOutput {
 public:
  virtual ~AudioOutput() = default;

  void attach(BlockProducer p) { producer = std::move(p); }
  void detach() { producer = nullptr; }
  void onEnd(std::function<void()> listener) { endListener = std::move(listener); }

  virtual void start(double startMs) = 0;
  // Stops at once; nothing more is requested and no end is reported.
  virtual void stop() = 0;
  virtual double positionMs() const = 0;

  // The output that play() uses when it is given none. The library's default is an OfflineOutput.
  using Factory = std::function<std::shared_ptr<AudioOutput>()>;
  static void setDefaultFactory(Factory factory);
  static std::shared_ptr<AudioOutput> makeDefault();

 protected:
  // Asks the producer for one block; returns false if nothing is attached.
  bool request(AudioBlock& block) {
    block.clear();
    if (!producer) return false;
    producer(block);
    return true;
  }
  void reportEnd() {
    if (endListener) {
      auto listener = endListener;  // the listener may replace or drop ours
      listener();
    }
  }

 private:
  BlockProducer producer;
  std::function<void()> endListener;
};

// Pulls blocks only when asked: for rendering to memory or files and for tests.
class OfflineOutput : public AudioOutput {
 public:
  void start(double startMs) override;
  void stop() override { running = false; }
  double positionMs() const override { return startPosition + framesDone * 1000.0 / OUTPUT_RATE; }

  bool isRunning() const { return running; }
  // Requests one block and returns it (empty if not running). A short block ends the output and
  // reports the end before this returns.
  const AudioBlock& pull();
  long long framesRendered() const { return framesDone; }

 private:
  AudioBlock block;
  bool running = false;
  double startPosition = 0;
  long long framesDone = 0;
};

}  // namespace trackplay
