// FastTracker II's rules where its replayer plays otherwise than the effects' plain descriptions say,
// each shown by one small song. The songs are kept as files with TRACKPLAY_KEEP_MODULES=DIR, so that
// FastTracker II's own replayer can render them beside ours.

#include "F2Harness.h"
#include "KeptModule.h"

namespace trackplay::test {
namespace {

using trackplay::testing::keepModule;

constexpr int KEYOFF = F2Player::KEYOFF_NOTE;
constexpr int C0 = 1;
constexpr int E4 = 53;
constexpr int F4 = 54;
constexpr int G4 = 56;

F2Row N(int note, int instrument = 0, int volume = 0, int effect = 0, int param = 0) {
  return F2Row{note, instrument, volume, effect, param};
}
F2Row FX(int effect, int param, int volume = 0) { return F2Row{0, 0, volume, effect, param}; }

// The songs have two channels, as FastTracker II plays no fewer; the rules play on the first.
constexpr int CHANNELS = 2;

// A pattern with the given cells of the first channel at the given row numbers.
XmPattern rowsAt(std::vector<std::pair<int, F2Row>> rows, int length = 64) {
  std::vector<F2Row> cells(static_cast<size_t>(length * CHANNELS));
  for (const auto& [row, cell] : rows) cells[static_cast<size_t>(row * CHANNELS)] = cell;
  return rowsOf(cells, length);
}

// A looped square wave of 50 points a cycle, so that every note has a clear pitch.
XmSample square(int volume = 48) {
  XmSample sample;
  sample.length = 1000;
  sample.loopLen = 1000;
  sample.type = 1;
  sample.volume = volume;
  return sample;
}

// A looped ramp, to tell its sound from the square's.
XmSample ramp(int volume) {
  XmSample sample = square(volume);
  sample.points.resize(1000);
  for (size_t i = 0; i < 1000; ++i) sample.points[i] = static_cast<int>(i % 50) * 4 - 100;
  return sample;
}

XmInstrument instrumentOf(XmSample sample) {
  XmInstrument instrument;
  instrument.samples = {std::move(sample)};
  return instrument;
}

XmModule song(std::vector<XmPattern> patterns, std::vector<XmInstrument> instruments) {
  XmModule module;
  module.channels = CHANNELS;
  module.patterns = std::move(patterns);
  module.orders.clear();
  for (size_t i = 0; i < module.patterns.size(); ++i) module.orders.push_back(static_cast<int>(i));
  module.instruments = std::move(instruments);
  return module;
}

// Loads the song (keeping it as NAME) and plays it up to the start of the given row.
void playTo(SteppedPlayer& player, const XmModule& module, const char* name, int row) {
  keepModule(name, module.bytes());
  ASSERT_EQ(player.load(module), F2Player::FASTTRACKER_20);
  player.run(row * module.speed);
}

// Instrument 1 decays by its volume envelope and fades slowly after a key-off; instrument 2 is another
// sound, an octave up through its relative note, that never fades; instrument 3 has no samples.
XmModule portaInstrumentSong() {
  XmInstrument decaying = instrumentOf(square());
  decaying.volPoints = {{0, 64}, {40, 16}};
  decaying.volFlags = F2Player::ENVELOPE_ON;
  decaying.fadeout = 1500;
  XmSample other = ramp(20);
  other.relative = 12;
  return song({rowsAt({{0, N(C4, 1)},
                       {8, N(D4, 2, 0, 3, 0x04)},
                       {16, N(0, 3, 0, 3, 0)},
                       {24, N(E4, 2, 0, 3, 0x04)},
                       {32, N(KEYOFF)},
                       {40, N(F4)},
                       {48, N(G4, 1)}})},
              {decaying, instrumentOf(other), withoutSamples()});
}

// Delayed rows with and without notes and instrument numbers; instrument 2 sounds otherwise and
// softer, instrument 3 has no samples.
XmModule noteDelaySong() {
  return song({rowsAt({{0, N(C4, 1)},
                       {4, N(0, 2, 0, 14, 0xD2)},
                       {8, N(D4, 0, 0, 14, 0xD3)},
                       {12, N(E4, 1, 0, 14, 0xD9)},
                       {16, N(F4)},
                       {20, N(0, 1, 0x30, 14, 0xD2)},
                       {24, N(KEYOFF, 2, 0, 14, 0xD1)},
                       {28, N(G4, 3, 0, 14, 0xD2)},
                       {32, N(C4, 0, 0, 14, 0xD2)},
                       {36, N(C4, 1, 0, 14, 0xD0)},
                       {40, N(0, 0, 0x40, 14, 0xD2)},
                       {44, N(0, 0, 0, 14, 0xD4)}})},
              {instrumentOf(square()), instrumentOf(ramp(24)), withoutSamples()});
}

// C-7 slides up 1020 period units a tick for eight rows, C-0 slides down as much for 24.
XmModule periodLimitsSong(int linear) {
  std::vector<std::pair<int, F2Row>> rows = {{0, N(C4 + 36, 1, 0, 1, 0xFF)}, {8, N(C0, 1, 0, 2, 0xFF)}};
  for (int row = 1; row < 8; ++row) rows.push_back({row, FX(1, 0xFF)});
  for (int row = 9; row < 32; ++row) rows.push_back({row, FX(2, 0xFF)});
  XmModule module = song({rowsAt(rows, 32)}, {instrumentOf(square())});
  module.linear = linear;
  return module;
}

// The panning envelope swings right to its sustain point at frame 6, then back to the centre; the
// volume envelope keeps the voice sounding after a key-off. Key-offs: on the tick the sustain point
// is reached (row 1), after it has held (row 6), before it is reached (K03 on row 8) and one tick
// after (K01 on row 13).
XmModule panSustainSong() {
  XmInstrument swinging = instrumentOf(square(64));
  swinging.panPoints = {{0, 0}, {6, 64}, {12, 32}};
  swinging.panFlags = F2Player::ENVELOPE_ON | F2Player::ENVELOPE_SUSTAIN;
  swinging.panSustain = 1;
  swinging.volPoints = {{0, 64}, {1, 64}};
  swinging.volFlags = F2Player::ENVELOPE_ON;
  return song({rowsAt({{0, N(C4, 1)},
                       {1, N(KEYOFF)},
                       {4, N(C4, 1)},
                       {6, N(KEYOFF)},
                       {8, N(C4, 1, 0, 20, 3)},
                       {12, N(C4, 1)},
                       {13, FX(20, 1)}},
                      16)},
              {swinging});
}

// Sixteen notes, one a row of 4 ticks, each holding a panning envelope value (instruments 1 ... 4: 0,
// 16, 48, 64) over a sample panning (rows in fours: 0, 64, 200, 255).
XmModule panEnvelopeSong() {
  std::vector<XmInstrument> instruments;
  for (int value : {0, 16, 48, 64}) {
    XmInstrument held = instrumentOf(square(64));
    held.samples.clear();
    for (int panning : {0, 64, 200, 255}) {
      XmSample sample = square(64);
      sample.panning = panning;
      held.samples.push_back(sample);
    }
    held.noteSamples.fill(0);
    for (int i = 0; i < 4; ++i) held.noteSamples[static_cast<size_t>(C4 - 1 + i)] = i;
    held.panPoints = {{0, value}, {100, value}};
    held.panFlags = F2Player::ENVELOPE_ON;
    instruments.push_back(held);
  }
  std::vector<std::pair<int, F2Row>> rows;
  for (int i = 0; i < 16; ++i) rows.push_back({i, N(C4 + i % 4, 1 + i / 4)});
  XmModule module = song({rowsAt(rows, 16)}, instruments);
  module.speed = 4;
  return module;
}

// Tone portamentos that reach their target from either side, followed by a portamento away from it
// and a tone portamento without a note.
XmModule portaDirectionSong() {
  return song({rowsAt({{0, N(C4, 1)},
                       {2, N(D4, 0, 0, 3, 0x20)},
                       {4, FX(2, 0x10)},
                       {6, FX(3, 0x01)},
                       {8, N(D4, 1)},
                       {10, N(C4, 0, 0, 3, 0x20)},
                       {12, FX(1, 0x10)},
                       {14, FX(3, 0x01)}},
                      16)},
              {instrumentOf(square())});
}

// Notes that the samples' relative notes take below C-0 (instrument 1: one semitone down, 2: two)
// and above B-9 (instrument 3: two octaves up).
XmModule lowestNoteSong() {
  XmSample down1 = square();
  down1.relative = -1;
  XmSample down2 = ramp(32);
  down2.relative = -2;
  XmSample up = ramp(32);
  up.relative = 24;
  return song({rowsAt({{0, N(C0, 1)},
                       {4, N(C4, 1)},
                       {8, N(C0, 1)},
                       {12, N(C0 + 1, 1)},
                       {16, N(C4, 1)},
                       {20, N(C0, 2)},
                       {24, N(C4, 1)},
                       {28, N(96, 3)}},
                      32)},
              {instrumentOf(down1), instrumentOf(down2), instrumentOf(up)});
}

// 3xx beside an instrument number: the number names the instrument of the next note, while the
// playing one starts again (rows 8 and 16, the latter without samples and without a note) and slides
// to the target its own sample's relative note gives; its fade-out is what a key-off then runs.
TEST(F2Rules, PortamentoBesideAnInstrumentNumber) {
  SteppedPlayer p;
  playTo(p, portaInstrumentSong(), "xm-porta-instrument.xm", 8);
  p.run(1);
  EXPECT_EQ(p.voice().sample, &p.instruments[1].samples[0]);
  EXPECT_EQ(p.voice().volume, 48);
  EXPECT_EQ(p.voice().volEnvelope.value, 64);
  EXPECT_EQ(p.voice().portaPeriod, 4480);  // D-4, not the D-5 of instrument 2's sample
  p.run(5);
  EXPECT_EQ(p.voice().period, 4608 - 5 * 16);
  p.run(8 * 6);
  EXPECT_GT(p.channel().volume, 0);  // beside the instrument without samples it plays on
  EXPECT_EQ(p.voice().period, 4480);
  p.run(15 * 6 + 1);
  EXPECT_EQ(p.voice().fadeDelta, 3000);  // instrument 1's, after a key-off on row 32
  EXPECT_EQ(p.voice().fadeVolume, 65536 - 3000);
  p.run(8 * 6);
  EXPECT_EQ(p.voice().instrument, &p.instruments[2]);  // F-4 on row 40, after the fade-out ended
  EXPECT_EQ(p.channel().volume, 0);
}

// A delayed row takes its instrument number on its first tick, even when the delay never comes; the
// delayed note plays that instrument, and without a note the last note is played again with it.
TEST(F2Rules, NoteDelaysWithAndWithoutInstrumentNumbers) {
  SteppedPlayer p;
  playTo(p, noteDelaySong(), "xm-note-delay.xm", 4);
  p.run(3);
  const F2Sample* second = &p.instruments[2].samples[0];
  EXPECT_EQ(p.voice().sample, second);  // row 4: instrument 2 alone, at C-4
  EXPECT_EQ(p.voice().period, 4608);
  EXPECT_EQ(p.voice().volume, 24);
  p.run(4 * 6 + 1);
  EXPECT_EQ(p.voice().sample, second);  // row 8: D-4 alone, still instrument 2, at its volume
  EXPECT_EQ(p.voice().period, 4480);
  p.run(8 * 6 - 1);
  EXPECT_EQ(p.voice().sample, &p.instruments[1].samples[0]);  // row 16: F-4 takes row 12's number
  EXPECT_EQ(p.voice().volume, 24);
  p.run(8 * 6);
  EXPECT_EQ(p.voice().volume, 48);  // row 24: the key-off beside a number gives the volume back
  EXPECT_EQ(p.voice().fadeEnabled, 0);
}

// Runs ticks until count ticks other than a row's first have run: the slides of a row of 1xx or 2xx.
void slideTicks(SteppedPlayer& p, int count) {
  while (count > 0) {
    if (p.tick != 0) --count;
    p.run(1);
  }
}

// Slides up stop at period 1. Slides down of the 16-bit period stop at 31999 only where they land on
// 32000 ... 32767, and wrap past 65535; on the linear table the pitch of a period beyond the octave
// below C-0 (9216) wraps through all 32 shifts of the octave: it drops out of hearing, then comes back
// from the top.
TEST(F2Rules, PeriodsSlidingPastTheTopAndTheBottom) {
  for (int linear : {1, 0}) {
    SCOPED_TRACE(linear);
    SteppedPlayer p;
    playTo(p, periodLimitsSong(linear), linear ? "xm-period-limits-linear.xm" : "xm-period-limits-amiga.xm",
           0);
    p.run(4);
    EXPECT_EQ(p.voice().period, 1);
    p.run(8 * 6 - 4 + 1);  // C-0 on row 8
    const int c0 = linear ? 7680 : 27392;
    EXPECT_EQ(p.voice().period, c0);
    int slid = 0;
    if (linear) {
      slideTicks(p, 2);
      EXPECT_LT(p.channel().speed, 0.0001);  // 9720: eleven octaves below C-0
      slideTicks(p, 6);
      EXPECT_GT(p.channel().speed, 15);  // 15840: above B-9 (period 64, 11.4 points a frame)
      slid = 8;
    }
    slideTicks(p, (32000 - c0 + 1019) / 1020 - slid);
    EXPECT_EQ(p.voice().period, 31999);
    slideTicks(p, 33);
    EXPECT_EQ(p.voice().period, (31999 + 33 * 1020) & 0xFFFF);
  }
}

// The panning envelope swings the sample's panning as far as its nearer edge allows, rounding down, in
// 8 bits; as FastTracker II's replayer renders the song (the balance of each row measured).
TEST(F2Rules, PanningEnvelopeAroundTheVoicesPanning) {
  SteppedPlayer p;
  playTo(p, panEnvelopeSong(), "xm-pan-envelope.xm", 0);
  const int expected[16] = {0, 0, 144, 254, 0, 32, 172, 254, 0, 96, 228, 255, 0, 128, 0, 0};
  for (int row = 0; row < 16; ++row) {
    p.run(4);
    EXPECT_EQ(p.channel().panning, expected[row]) << "row " << row;
  }
  // Between the measured points: 32 less one or two over a panning of 100 swings by -100 / 32 and
  // -200 / 32 rounded down; one more, by +100 / 32 rounded down.
  EXPECT_EQ(F2Player::envelopePanning(100, 31), 96);
  EXPECT_EQ(F2Player::envelopePanning(100, 30), 93);
  EXPECT_EQ(F2Player::envelopePanning(100, 33), 103);
}

// The panning envelope's sustain holds for good once reached before a key-off (rows 4 and 12); a
// key-off on the tick it is reached (row 0) or before (row 8) lets it go on. At the sustain point's
// value, 64, the centred voice pans to the left edge.
TEST(F2Rules, PanningSustainReleasedOnlyOnTheKeyOffsTick) {
  SteppedPlayer p;
  playTo(p, panSustainSong(), "xm-pan-sustain.xm", 0);
  for (int note : {0, 4, 8, 12}) {
    SCOPED_TRACE(note);
    const bool held = note == 4 || note == 12;
    p.run(7);
    EXPECT_EQ(p.channel().panning, 0);  // frame 6, the sustain point
    p.run(10);
    EXPECT_EQ(p.voice().panEnvelope.value, held ? 64 : 32);
    p.run(7);
  }
}

// A tone portamento's direction is set by the note that names the target; reaching the target turns
// it to "down". After the target was reached from below (row 2), a slide down and a portamento without
// a note (row 6) snap back to it at once; after it was reached from above (row 10), a slide up and a
// portamento without a note (row 14) slide back to it.
TEST(F2Rules, TonePortamentoKeepsItsDirection) {
  SteppedPlayer p;
  playTo(p, portaDirectionSong(), "xm-porta-direction.xm", 6);
  EXPECT_EQ(p.voice().period, 4480 + 5 * 64);
  p.run(2);
  EXPECT_EQ(p.voice().period, 4480);
  playTo(p, portaDirectionSong(), "xm-porta-direction.xm", 14);
  EXPECT_EQ(p.voice().period, 4608 - 5 * 64);
  p.run(2);
  EXPECT_EQ(p.voice().period, 4608 - 5 * 64 + 4);
}

// C-0 with a relative note of -1 plays its sample at the period the voice had: on the first note 0,
// where it stands still (row 0), later the last note's (row 8). Further below (row 20) or above B-9
// (row 28) nothing starts.
TEST(F2Rules, NoteBelowTheLowestNote) {
  const auto triggered = [](SteppedPlayer& p) {
    return p.channel().mixCounter == Soundblaster::CROSSFADE_FRAMES;
  };
  SteppedPlayer p;
  playTo(p, lowestNoteSong(), "xm-lowest-note.xm", 0);
  p.run(1);
  EXPECT_EQ(p.channel().enabled, 1);
  EXPECT_EQ(p.channel().speed, 0);
  EXPECT_EQ(p.channel().volume, F2Player::VOLUMES[48]);
  int done = 1;
  for (const auto& [row, trigger] : {std::pair{8, true}, std::pair{20, false}, std::pair{28, false}}) {
    SCOPED_TRACE(row);
    p.run(row * 6 - done);
    p.channel().mixCounter = 0;
    p.run(1);
    done = row * 6 + 1;
    EXPECT_EQ(triggered(p), trigger);
    EXPECT_EQ(p.voice().period, 4608 + 64);  // B-3, the note before
    EXPECT_EQ(p.voice().sample, &p.instruments[1].samples[0]);
  }
}

// Every row of pattern p plays note 37 + 16p + row (a square of 10 points a cycle), so that a render
// tells which rows play in which order; the effects go to the rows and channels given.
using Placed = std::pair<int, std::pair<int, F2Row>>;  // row, channel, cell
XmModule tracer(const std::vector<std::vector<Placed>>& effects, std::vector<int> orders) {
  std::vector<XmPattern> patterns;
  for (size_t p = 0; p < effects.size(); ++p) {
    std::vector<F2Row> cells(16 * CHANNELS);
    for (int row = 0; row < 16; ++row)
      cells[static_cast<size_t>(row * CHANNELS)] = N(37 + 16 * static_cast<int>(p) + row, 1);
    for (const auto& [row, placed] : effects[p]) {
      F2Row& target = cells[static_cast<size_t>(row * CHANNELS + placed.first)];
      target.effect = placed.second.effect;
      target.param = placed.second.param;
    }
    patterns.push_back(rowsOf(cells, 16));
  }
  XmSample fine = square(48);
  fine.points.resize(1000);
  for (size_t i = 0; i < 1000; ++i) fine.points[i] = (i / 5) % 2 ? -64 : 64;
  XmModule module = song(patterns, {instrumentOf(fine)});
  module.orders = std::move(orders);
  return module;
}

Placed at(int row, int channel, int effect, int param) { return {row, {channel, FX(effect, param)}}; }

// Loops, breaks and jumps on rows with a pattern delay (EE1 in channel 1): a loop of rows 2 ... 4
// (order 0), a break to row 5 (order 0, row 8), a jump to order 2 (order 1, row 8) and a break to the
// last row (order 2, row 4).
XmModule delayedJumpsSong() {
  const int EXTENDED = F2Player::FX_EXTENDED_EFFECTS;
  return tracer({{at(2, 0, EXTENDED, 0x60), at(4, 0, EXTENDED, 0x62), at(4, 1, EXTENDED, 0xE1),
                  at(8, 0, F2Player::FX_PATTERN_BREAK, 0x05), at(8, 1, EXTENDED, 0xE1)},
                 {at(8, 0, F2Player::FX_POSITION_JUMP, 2), at(8, 1, EXTENDED, 0xE1)},
                 {at(4, 0, F2Player::FX_PATTERN_BREAK, 0x15), at(4, 1, EXTENDED, 0xE1)},
                 {}},
                {0, 1, 2, 3, 3});
}

// The tracker repeats a delayed row as rows of its own, and the row's jump takes effect at its first
// repetition, so the repetitions pass at the row the jump names and play goes on at the row after it:
// a loop to row 2 goes on at row 3, a break to row 5 at row 6, a jump to an order position at its row
// 1, and a break to the last row at the next order position.
TEST(F2Rules, JumpsOnADelayedRowGoOnAtTheRowAfterTheTarget) {
  SteppedPlayer p;
  playTo(p, delayedJumpsSong(), "xm-delayed-jumps.xm", 0);
  std::vector<std::string> rows;
  for (int i = 0; i < 28; ++i) {
    p.run(1);
    rows.push_back(std::to_string(p.order) + "." + std::to_string(p.position / CHANNELS));
    while (p.tick != 0) p.run(1);
  }
  const std::vector<std::string> expected = {
      "0.0", "0.1", "0.2", "0.3", "0.4", "0.3", "0.4", "0.3", "0.4", "0.5", "0.6", "0.7", "0.8", "1.6",
      "1.7", "1.8", "2.1", "2.2", "2.3", "2.4", "4.0", "4.1", "4.2", "4.3", "4.4", "4.5", "4.6", "4.7"};
  EXPECT_EQ(rows, expected);
}

}  // namespace
}  // namespace trackplay::test
