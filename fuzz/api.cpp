// Arbitrary bytes opened through the C interface, then a sequence of calls chosen by the input's last
// bytes: reads of every form, seeks, rate, subsong and repeat changes, settings. Every call must answer
// with a status; none may crash, hang or read outside memory.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "trackplay/trackplay.h"

namespace {

// The input read backwards, a byte at a time, for the choices: the module's own bytes come first in
// the input, so real modules make good seeds as they are. Zeros once it runs out.
class Tape {
 public:
  Tape(const uint8_t* data, size_t size) : data(data), left(size) {}
  bool more() const { return left > 0; }
  unsigned byte() { return left ? data[--left] : 0; }
  unsigned word() { return byte() << 8 | byte(); }
  // Mostly sensible values, now and then one outside the range the call documents.
  double fraction() { return byte() / 200.0; }

 private:
  const uint8_t* data;
  size_t left;
};

constexpr int STEPS = 16;
constexpr size_t MOST_FRAMES = 4096;

const char* const KEYS[] = {"interpolation",    "variant",    "block_frames", "amiga.model",
                            "amiga.led_filter", "amiga.ntsc", "no.such.key"};
const char* const VALUES[] = {"0", "1", "2", "3", "a500", "a1200", "auto", "on", "off", "4096", "", "-1"};

void step(tp_module* m, Tape& tape) {
  float left[2 * MOST_FRAMES];
  int16_t pcm[2 * MOST_FRAMES];
  size_t written = 0;
  const size_t frames = tape.word() % (MOST_FRAMES + 1);
  switch (tape.byte() % 12) {
    case 0:
      tp_read_float(m, left, frames, &written);
      break;
    case 1:
      tp_read_int16(m, pcm, frames, &written);
      break;
    case 2:
      tp_read_float_planar(m, left, left + MOST_FRAMES, frames / 2, &written);
      break;
    case 3:
      tp_read_int16_planar(m, pcm, pcm + MOST_FRAMES, frames / 2, &written);
      break;
    case 4: {
      // Up to 25 seconds in (bytes of 254 and 255 ask for times no seek takes).
      const unsigned at = tape.byte();
      tp_seek(m, at == 255 ? NAN : at == 254 ? -1.0 : at * 0.1);
      break;
    }
    case 5:
      tp_set_rate(m, static_cast<int>(tape.word() % 50000) * 2);
      break;
    case 6:
      tp_select_subsong(m, static_cast<int>(tape.byte() % 5) - 1);
      break;
    case 7:
      tp_set_repeats(m, static_cast<int>(tape.byte() % 5) - 2);
      break;
    case 8:
      tp_set_tempo_factor(m, tape.fraction() * 4);
      tp_set_pitch_factor(m, tape.fraction() * 4);
      break;
    case 9:
      tp_set_stereo_separation(m, tape.fraction());
      tp_set_gain(m, tape.fraction());
      tp_set_mute(m, static_cast<int>(tape.byte() % 10) - 1, static_cast<int>(tape.byte() & 1));
      break;
    case 10:
      tp_set_ctl(m, KEYS[tape.byte() % (sizeof KEYS / sizeof *KEYS)],
                 VALUES[tape.byte() % (sizeof VALUES / sizeof *VALUES)]);
      break;
    case 11: {
      tp_seek_order(m, static_cast<int>(tape.byte()), static_cast<int>(tape.byte() % 80));
      int order = 0, row = 0, speed = 0;
      double tempo = 0, position = 0;
      const char* text = nullptr;
      tp_get_order(m, &order, &row);
      tp_get_speed(m, &speed, &tempo);
      tp_get_position(m, &position);
      tp_get_metadata(m, "message", &text);
      break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tp_module* module = nullptr;
  if (tp_open(data, size, &module) != TP_OK) return 0;
  Tape tape(data, size);
  for (int i = 0; i < STEPS && tape.more(); ++i) step(module, tape);
  tp_close(module);
  return 0;
}
