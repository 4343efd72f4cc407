#include "Instruments.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

namespace composer {
namespace {

constexpr double TAU = 2.0 * std::numbers::pi;

// The tonal voices repeat a whole cycle every so many bytes, so loops of whole cycles join without a
// click. At the note C-2 (period 428) a 32-byte cycle sounds a slightly flat middle C. Longer cycles are
// played at higher notes for the same pitch, which reads the sample faster: the steps of a replay without
// interpolation then sit higher above the tone and are heard less.
constexpr int CYCLE = 32;
constexpr int WIDE_CYCLE = 64;
constexpr int BASS_CYCLE = 128;

// Silence at the start of every sample: replayers of the format clear the first bytes of each sample.
constexpr int LEAD_IN = 4;

constexpr int C_2 = 12;
constexpr int C_3 = 24;
constexpr int A_3 = 33;

struct Sound {
  std::vector<double> wave;
  int loopStart = 0;
  int loopLength = 0;  // 0: played once
};

double byteRate(int note) { return PAL_CLOCK / PERIODS[note]; }

// A band-limited square or pulse of the given duty cycle at `phase` (in cycles), its harmonics above
// `brightness` rolled off so that the upper octaves stay sweet when the period table shifts them up.
double pulse(double phase, double duty, double brightness, int harmonics) {
  double value = 0.0;
  for (int h = 1; h <= harmonics; ++h) {
    const double rolloff = 1.0 / (1.0 + (h / brightness) * (h / brightness));
    value += rolloff * (2.0 / (std::numbers::pi * h)) * std::sin(std::numbers::pi * h * duty) *
             std::cos(TAU * h * (phase - duty / 2.0));
  }
  return value;
}

// Plucked bass: a sawtooth whose upper harmonics die away fast, settling on a round, steady tone that
// the last cycle loops.
Sound pluck() {
  constexpr int cycles = 40;
  constexpr int harmonics = 24;
  Sound sound;
  sound.loopStart = (cycles - 1) * BASS_CYCLE;
  sound.loopLength = BASS_CYCLE;
  for (int i = 0; i < cycles * BASS_CYCLE; ++i) {
    const double age = std::min(i, sound.loopStart) / static_cast<double>(BASS_CYCLE);
    const double darkening = 0.1 + 0.5 * (1.0 - std::exp(-age / 10.0));
    const double envelope = 0.4 + 0.6 * std::exp(-age / 8.0);
    double value = 0.0;
    for (int h = 1; h <= harmonics; ++h) {
      value += std::exp(-(h - 1) * darkening) / h * std::sin(TAU * h * i / BASS_CYCLE);
    }
    sound.wave.push_back(envelope * value);
  }
  return sound;
}

// Lead: a pulse wave whose width swings slowly through a long loop, which keeps held notes alive.
Sound pulseLead() {
  constexpr int attackCycles = 6;
  constexpr int loopCycles = 128;
  Sound sound;
  sound.loopStart = attackCycles * CYCLE;
  sound.loopLength = loopCycles * CYCLE;
  for (int i = 0; i < sound.loopStart + sound.loopLength; ++i) {
    const double cycle = static_cast<double>(i) / CYCLE;
    const double swing = std::max(0.0, cycle - attackCycles) / loopCycles;
    const double duty = 0.3 + 0.1 * std::sin(TAU * swing);
    const double attack = std::min(1.0, cycle / 1.5);
    const double bloom = 1.0 - 0.15 * std::min(1.0, cycle / attackCycles);
    sound.wave.push_back(attack * bloom * pulse(cycle, duty, 9.0, CYCLE / 2 - 1));
  }
  return sound;
}

// Soft pad: three slightly detuned mellow tones. Each completes a whole number of cycles in the loop,
// so the slow chorus they beat into joins seamlessly.
Sound pad() {
  constexpr int attackBytes = 32 * WIDE_CYCLE;
  constexpr int loopCycles = 128;
  constexpr std::array<int, 3> detune = {-1, 0, 1};
  constexpr std::array<double, 3> phases = {0.0, 0.31, 0.67};
  constexpr std::array<double, 3> harmonics = {1.0, 0.25, 0.08};
  Sound sound;
  sound.loopStart = attackBytes;
  sound.loopLength = loopCycles * WIDE_CYCLE;
  const int loopBytes = sound.loopLength;
  for (int i = 0; i < sound.loopStart + sound.loopLength; ++i) {
    const double rise = std::min(1.0, static_cast<double>(i) / attackBytes);
    const double envelope = rise * rise * (3.0 - 2.0 * rise);
    double value = 0.0;
    for (std::size_t d = 0; d < detune.size(); ++d) {
      const double cycles = static_cast<double>(loopCycles + detune[d]) * i / loopBytes;
      for (std::size_t h = 0; h < harmonics.size(); ++h) {
        value += harmonics[h] * std::sin(TAU * ((h + 1) * cycles + phases[d]));
      }
    }
    sound.wave.push_back(envelope * value);
  }
  return sound;
}

// Chip: a bright square that drops quickly to a gentle sustain, made for fast chord arpeggios.
Sound chip() {
  constexpr int cycles = 24;
  Sound sound;
  sound.loopStart = (cycles - 1) * WIDE_CYCLE;
  sound.loopLength = WIDE_CYCLE;
  for (int i = 0; i < cycles * WIDE_CYCLE; ++i) {
    const double age = std::min(i, sound.loopStart) / static_cast<double>(WIDE_CYCLE);
    const double envelope = 0.45 + 0.55 * std::exp(-age / 5.0);
    sound.wave.push_back(envelope * pulse(static_cast<double>(i) / WIDE_CYCLE, 0.5, 7.0, WIDE_CYCLE / 2 - 1));
  }
  return sound;
}

// Bell: the inharmonic partials of a small glockenspiel bar, the higher ones fading first.
Sound bell() {
  constexpr int cycles = 400;
  constexpr std::array<double, 4> ratios = {1.0, 2.76, 5.40, 8.93};
  constexpr std::array<double, 4> levels = {1.0, 0.45, 0.25, 0.1};
  constexpr std::array<double, 4> decays = {150.0, 60.0, 25.0, 10.0};  // in cycles of the fundamental
  Sound sound;
  for (int i = 0; i < cycles * CYCLE; ++i) {
    const double cycle = static_cast<double>(i) / CYCLE;
    const double tail = std::min(1.0, (cycles - cycle) / 40.0);
    double value = 0.0;
    for (std::size_t p = 0; p < ratios.size(); ++p) {
      value += levels[p] * std::exp(-cycle / decays[p]) * std::sin(TAU * ratios[p] * cycle);
    }
    sound.wave.push_back(tail * value);
  }
  return sound;
}

// Noise for the drums: a fixed seed and the engine's own output (not a distribution, whose results
// vary between standard libraries), so every build makes the same bytes.
class Noise {
 public:
  double next() { return static_cast<double>(engine()) / std::minstd_rand::max() * 2.0 - 1.0; }

 private:
  std::minstd_rand engine{20261223};
};

// Kick: a sine that falls quickly from a thump to a low boom.
Sound kick() {
  const double rate = byteRate(homeNote(Voice::Kick));
  const int length = static_cast<int>(0.32 * rate);
  Sound sound;
  Noise noise;
  double phase = 0.0;
  for (int i = 0; i < length; ++i) {
    const double t = i / rate;
    phase += (48.0 + 120.0 * std::exp(-t / 0.035)) / rate;
    const double click = t < 0.002 ? 0.3 * noise.next() : 0.0;
    const double tail = std::min(1.0, (length - i) / (0.03 * rate));
    sound.wave.push_back(tail * (std::exp(-t / 0.12) * std::sin(TAU * phase) + click));
  }
  return sound;
}

// Snare: a short tone for the drum head under a burst of softened noise for the wires.
Sound snare() {
  const double rate = byteRate(homeNote(Voice::Snare));
  const int length = static_cast<int>(0.22 * rate);
  Sound sound;
  Noise noise;
  double wires = 0.0;
  for (int i = 0; i < length; ++i) {
    const double t = i / rate;
    wires += 0.6 * (noise.next() - wires);
    const double head = 0.6 * std::exp(-t / 0.04) * std::sin(TAU * 185.0 * t);
    const double tail = std::min(1.0, (length - i) / (0.02 * rate));
    sound.wave.push_back(tail * (head + std::exp(-t / 0.06) * wires));
  }
  return sound;
}

// Hi-hat: the noise's highest frequencies only, in a very short burst.
Sound hat() {
  const double rate = byteRate(homeNote(Voice::Hat));
  const int length = static_cast<int>(0.07 * rate);
  Sound sound;
  Noise noise;
  double previous = 0.0;
  for (int i = 0; i < length; ++i) {
    const double t = i / rate;
    const double sizzle = noise.next();
    const double tail = std::min(1.0, (length - i) / (0.01 * rate));
    sound.wave.push_back(tail * std::exp(-t / 0.018) * (sizzle - previous));
    previous = sizzle;
  }
  return sound;
}

Sound render(Voice voice) {
  switch (voice) {
    case Voice::Pluck:
      return pluck();
    case Voice::Pulse:
      return pulseLead();
    case Voice::Pad:
      return pad();
    case Voice::Chip:
      return chip();
    case Voice::Bell:
      return bell();
    case Voice::Kick:
      return kick();
    case Voice::Snare:
      return snare();
    case Voice::Hat:
      return hat();
  }
  return {};
}

// Scales the sound to the full 8-bit range behind the silent lead-in, padded to whole words.
std::vector<std::int8_t> toBytes(const std::vector<double>& wave) {
  double peak = 0.0;
  for (double value : wave) peak = std::max(peak, std::abs(value));
  const double scale = peak > 0.0 ? 127.0 / peak : 0.0;
  std::vector<std::int8_t> bytes(LEAD_IN, 0);
  for (double value : wave) {
    bytes.push_back(static_cast<std::int8_t>(std::clamp(std::lround(value * scale), -128L, 127L)));
  }
  if (bytes.size() % 2 != 0) bytes.push_back(0);
  return bytes;
}

struct VoiceName {
  std::string_view name;
  Voice voice;
};

constexpr std::array<VoiceName, 8> VOICE_NAMES = {{{"pluck", Voice::Pluck},
                                                   {"pulse", Voice::Pulse},
                                                   {"pad", Voice::Pad},
                                                   {"chip", Voice::Chip},
                                                   {"bell", Voice::Bell},
                                                   {"kick", Voice::Kick},
                                                   {"snare", Voice::Snare},
                                                   {"hat", Voice::Hat}}};

}  // namespace

std::optional<Voice> voiceNamed(std::string_view name) {
  for (const VoiceName& entry : VOICE_NAMES) {
    if (entry.name == name) return entry.voice;
  }
  return std::nullopt;
}

int homeNote(Voice voice) {
  switch (voice) {
    case Voice::Kick:
      return C_3;
    case Voice::Snare:
      return A_3;
    case Voice::Hat:
      return A_3;
    default:
      return C_2;
  }
}

ModSample synthesise(Voice voice, const std::string& name, int volume) {
  const Sound sound = render(voice);
  ModSample sample;
  sample.name = name;
  sample.data = toBytes(sound.wave);
  sample.volume = volume;
  if (sound.loopLength > 0) {
    sample.loopStart = LEAD_IN + sound.loopStart;
    sample.loopLength = sound.loopLength;
  }
  return sample;
}

}  // namespace composer
