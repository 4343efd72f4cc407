// Volume column, effects, envelopes and automatic vibrato, each shown by a few rows of a one-channel
// song (instrument 1: one sample of volume 48, panning 128) and the state after a number of ticks.

#include <cmath>
#include <functional>

#include "F2Harness.h"

namespace trackplay::test {
namespace {

// The instrument defaults to 1, so a note that must leave the instrument alone has to pass 0
// explicitly, as N(D4, 0) does. The portamento, key-off and envelope cases depend on that
// difference.
F2Row N(int note, int instrument = 1, int volume = 0, int effect = 0, int param = 0) {
  return F2Row{note, instrument, volume, effect, param};
}
// The volume column comes last here but before the effect in F2Row, so that most rows can leave it
// out. FX(27, 0x04, 0x30) would therefore give the row {0, 0, 0x30, 27, 0x04}.
F2Row FX(int effect, int param, int volume = 0) { return F2Row{0, 0, volume, effect, param}; }
F2Row VOL(int volume) { return F2Row{0, 0, volume, 0, 0}; }
// An extended effect packs its command into the high four bits and its argument into the low four:
// E(2, 3) gives the parameter 0x23. Both must stay within 0 to 15 or they run into each other.
F2Row E(int command, int argument) { return FX(F2Player::FX_EXTENDED_EFFECTS, command << 4 | argument); }

// The output volume is looked up by a whole volume, so expected values must be rounded the way the
// player does before they come here. The cast turns a negative volume into a huge index, so cases
// that drive the voice below 0 compare the output with a plain 0 instead.
double gain(int volume) { return F2Player::VOLUMES[static_cast<size_t>(volume)]; }

// Linear periods have 64 units to a semitone and 768 to an octave. 548077568 is 8363 * 65536, so
// period 4608 means 8363 Hz, and the step is floor(12428.06) / 65536 sample points per output
// frame. Rounding down to a whole multiple of 1/65536 before the last division is what lets the
// tests compare steps for exact equality.
double linearStep(int period) {
  return std::floor(548077568.0 * std::exp2((4608 - period) / 768.0) / 44100.0) / 65536.0;
}

// A case plays its rows for the given number of ticks and then hands the player to check, which
// may run further ticks itself. Rows last six ticks unless shape changes the speed, so tick counts
// read as follows: 1 is the first tick of row 0, 7 the first tick of row 1, 13 that of row 2.
struct VoiceCase {
  const char* name;
  std::vector<F2Row> rows;
  int ticks;
  std::function<void(SteppedPlayer&)> check;
  std::function<void(XmModule&)> shape = nullptr;
};

// Each case gets a new module and player, so no effect memory leaks from one to the next. A failed
// load leaves this function through ASSERT_NE and drops the remaining cases of the list, though
// the calling test continues after it.
void runCases(const std::vector<VoiceCase>& cases) {
  for (const VoiceCase& c : cases) {
    SCOPED_TRACE(c.name);
    XmModule module;
    module.patterns = {rowsOf(c.rows)};
    // The change has to come after the patterns are in place and before the load, since the player
    // takes its song from the finished module. Cases without a shape hold an empty function, and
    // calling that would throw.
    if (c.shape) c.shape(module);
    SteppedPlayer player;
    ASSERT_NE(player.load(module), 0);
    // A count of 0 is allowed and leaves the player ahead of its first tick, for checks that look
    // at every tick from the start.
    player.run(c.ticks);
    c.check(player);
  }
}

void amigaTable(XmModule& m) { m.linear = 0; }

// Slides written without the word once skip the first tick of a row, so six ticks hold five steps:
// 0x62 goes from 48 to 48 - 5 * 2 = 38, and 0xD2 from panning 128 to 118. The fine slides 0x83 and
// 0x93 move a single time whatever the length of the row. A set volume is the column's value less
// 0x10, which makes 0x50 volume 64.
TEST(F2Voice, VolumeColumn) {
  runCases({
      {"a note starts at its period with the sample's volume and panning",
       {N(C4)},
       1,
       [](SteppedPlayer& p) {
         // C-4 is note 48 counted from 0, and 7680 - 48 * 64 = 4608. The cases below state their
         // periods relative to this one.
         EXPECT_EQ(p.voice().period, 4608);
         EXPECT_EQ(p.channel().speed, 12428 / 65536.0);
         EXPECT_EQ(p.channel().volume, gain(48));
         EXPECT_EQ(p.channel().panning, 128);
         EXPECT_EQ(p.channel().enabled, 1);
       }},
      {"0x50 sets 64",
       {N(C4, 1, 0x50)},
       1,
       [](SteppedPlayer& p) { EXPECT_EQ(p.channel().volume, gain(64)); }},
      {"0x51 does nothing", {N(C4, 1, 0x51)}, 1, [](SteppedPlayer& p) { EXPECT_EQ(p.voice().volume, 48); }},
      {"0x62 slides down on the other ticks",
       {N(C4, 1, 0x62)},
       6,
       [](SteppedPlayer& p) { EXPECT_EQ(p.voice().volume, 38); }},
      {"0x7F slides up to 64 at most",
       {N(C4, 1, 0x7F)},
       6,
       [](SteppedPlayer& p) { EXPECT_EQ(p.voice().volume, 64); }},
      {"0x83 slides down once",
       {N(C4, 1, 0x83)},
       6,
       [](SteppedPlayer& p) { EXPECT_EQ(p.voice().volume, 45); }},
      {"0x93 slides up once", {N(C4, 1, 0x93)}, 6, [](SteppedPlayer& p) { EXPECT_EQ(p.voice().volume, 51); }},
      {"0xC4 sets panning 64",
       {N(C4, 1, 0xC4)},
       1,
       [](SteppedPlayer& p) { EXPECT_EQ(p.channel().panning, 64); }},
      {"0xD2 slides left",
       {N(C4, 1, 0xD2)},
       6,
       [](SteppedPlayer& p) { EXPECT_EQ(p.channel().panning, 118); }},
      {"0xE2 slides right",
       {N(C4, 1, 0xE2)},
       6,
       [](SteppedPlayer& p) { EXPECT_EQ(p.channel().panning, 138); }},
      {"0xA4 sets the speed and 0xB8 the depth of a vibrato",
       {N(C4, 1, 0xA4), VOL(0xB8)},
       9,
       [](SteppedPlayer& p) {
         // The column's 8 is stored four times as large. The vibrato moves on the second and third
         // ticks of row 1: the first of them reads the sine at position 0, the next at position 4
         // of 64, where it is 97. That gives 97 * 32 / 128, rounded down to 24 period units.
         EXPECT_EQ(p.voice().vibratoDepth, 32);
         EXPECT_EQ(p.voice().vibDelta, (97 * 32) >> 7);
         EXPECT_EQ(p.channel().speed, linearStep(4608 + 24));
       }},
      {"0xF1 slides towards the note without restarting it",
       {N(C4), N(D4, 0, 0xF1)},
       8,
       [](SteppedPlayer& p) {
         // Tick 8 is the second of row 1 and the first that slides. A column value of 1 counts as
         // speed 16, and each unit of speed moves the period by 4, so one tick covers 64 of the
         // 128 units between C-4 and D-4.
         EXPECT_EQ(p.voice().period, 4544);
         // The voice still holds the index of C-4, which shows that the new note only became a
         // target and was not triggered.
         EXPECT_EQ(p.voice().note, 48);
         p.run(1);
         EXPECT_EQ(p.voice().period, 4480);
         EXPECT_EQ(p.voice().portaPeriod, 4480);  // the target stays
       }},
  });
}

TEST(F2Voice, PitchEffects) {
  runCases({
      {"arpeggio plays +y, +x, the note",
       {N(C4, 1, 0, 0, 0x47)},
       2,
       [](SteppedPlayer& p) {
         // The ticks of a row are counted down, and the remainder by 3 picks the note: 5 gives y,
         // 4 gives x, 3 the note itself. A higher note has a smaller period, so the offsets are
         // negative, 64 for each semitone.
         EXPECT_EQ(p.voice().arpDelta, -64 * 7);
         EXPECT_EQ(p.channel().speed, linearStep(4608 - 448));
         p.run(1);
         EXPECT_EQ(p.voice().arpDelta, -64 * 4);
         p.run(1);
         EXPECT_EQ(p.voice().arpDelta, 0);
       }},
      {"an Amiga arpeggio moves by table periods",
       {N(C4, 1, 0, 0, 0x0C)},
       2,
       [](SteppedPlayer& p) { EXPECT_EQ(p.voice().arpDelta, 856 - 1712); },
       amigaTable},
      {"104 slides up 16 per tick, 100 goes on with it",
       {N(C4, 1, 0, 1, 0x04), FX(1, 0)},
       8,
       [](SteppedPlayer& p) { EXPECT_EQ(p.voice().period, 4608 - 6 * 16); }},
      {"1FF slides 1020 per tick",
       {N(C4, 1, 0, 1, 0xFF)},
       2,
       [](SteppedPlayer& p) { EXPECT_EQ(p.voice().period, 4608 - 1020); }},
      {"2FF slides 1020 per tick; landing on 32000 ... 32767 it stops at 31999, from where it slides on and "
       "wraps past 65535",
       {N(C4, 1, 0, 2, 0xFF), FX(2, 0), FX(2, 0), FX(2, 0), FX(2, 0), FX(2, 0), FX(2, 0), FX(2, 0), FX(2, 0),
        FX(2, 0), FX(2, 0), FX(2, 0), FX(2, 0)},
       6 * 5 + 3,
       [](SteppedPlayer& p) {
         // By tick 33 there were five slides in each of five rows and two in the sixth: 27 * 1020
         // + 4608 = 32148, which falls in the range that is pulled back to 31999.
         EXPECT_EQ(p.voice().period, 4608 + 27 * 1020 - 149);  // 32148 held at 31999
         p.run(6 * 7 - 3);
         // The remaining 39 ticks finish the twelfth row and bring 60 - 27 = 33 more slides. The
         // first leads from 31999 to 33019, past the range that is held, so nothing stops the
         // period until it leaves 16 bits: 65659 becomes 123.
         EXPECT_EQ(p.voice().period, (31999 + 33 * 1020) & 0xFFFF);
       }},
      {"1FF stops at period 1",
       {N(C4, 1, 0, 1, 0xFF), FX(1, 0)},
       12,
       [](SteppedPlayer& p) { EXPECT_EQ(p.voice().period, 1); }},
      {"310 reaches the new note after two ticks",
       {N(C4), N(D4, 0, 0, 3, 0x10)},
       8,
       [](SteppedPlayer& p) {
         EXPECT_EQ(p.voice().period, 4544);
         p.run(1);
         EXPECT_EQ(p.voice().period, 4480);
       }},
      {"37F under 0xF3 keeps the volume column's speed",
       {N(C4), N(D4, 0, 0xF3, 3, 0x7F)},
       7,
       [](SteppedPlayer& p) { EXPECT_EQ(p.voice().portaSpeed, 48); }},
      {"glissando rounds the slide to semitones",
       {N(C4, 1, 0, 14, 0x31), N(D4, 0, 0, 3, 0x08)},
       8,
       [](SteppedPlayer& p) {
         // Parameter 8 moves 32 units per tick, half a semitone. The first slide arrives at 4576,
         // exactly between two semitones, and is heard as the lower note, 4608. That the next one
         // gives 4544 means the unrounded position is kept apart from the rounded period; sliding
         // on from 4608 would round back to it for ever.
         EXPECT_EQ(p.voice().period, 4608);
         p.run(1);
         EXPECT_EQ(p.voice().period, 4544);
       }},
      {"448 vibrates by the sine",
       {N(C4, 1, 0, 4, 0x48)},
       3,
       [](SteppedPlayer& p) { EXPECT_EQ(p.voice().vibDelta, (97 * 32) >> 7); }},
      {"a row without vibrato clears its offset",
       {N(C4, 1, 0, 4, 0x48), F2Row{}},
       7,
       [](SteppedPlayer& p) {
         // The offset is dropped on the first tick of the next row, and the output step has to
         // follow in that same tick, or the note would stay detuned after the vibrato ended.
         EXPECT_EQ(p.voice().vibDelta, 0);
         EXPECT_EQ(p.channel().speed, linearStep(4608));
       }},
      {"E42 vibrates by a square",
       {N(C4, 1, 0, 14, 0x42), FX(4, 0x48)},
       8,
       [](SteppedPlayer& p) { EXPECT_EQ(p.voice().vibDelta, (255 * 32) >> 7); }},
      {"E12 and E23 move once",
       {N(C4, 1, 0, 14, 0x12), E(2, 3)},
       7,
       [](SteppedPlayer& p) { EXPECT_EQ(p.voice().period, 4608 - 8 + 12); }},
      {"X12 and X23 move once by single units",
       {N(C4, 1, 0, 33, 0x12), FX(33, 0x23)},
       7,
       [](SteppedPlayer& p) { EXPECT_EQ(p.voice().period, 4608 - 2 + 3); }},
      {"E5C sets the finetune of the note",
       {N(C4, 1, 0, 14, 0x5C)},
       1,
       [](SteppedPlayer& p) { EXPECT_EQ(p.voice().period, 4608 - 32); }},
      {"the Amiga table plays C-4 at 1712",
       {N(C4)},
       1,
       [](SteppedPlayer& p) {
         // Amiga periods have another scale and halve with each octave, yet C-4 has to come out at
         // the same step as under the linear table.
         EXPECT_EQ(p.voice().period, 1712);
         EXPECT_EQ(p.channel().speed, 12428 / 65536.0);
       },
       amigaTable},
  });
}

TEST(F2Voice, VolumeEffects) {
  runCases({
      {"an instrument number alone brings back the sample's volume and panning",
       {N(C4, 1, 0xC4, 12, 0x00), F2Row{0, 1, 0, 0, 0}},
       7,
       [](SteppedPlayer& p) {
         // Row 0 set the volume to 0 and the panning to 64, so both values must come from the
         // sample again.
         EXPECT_EQ(p.voice().volume, 48);
         EXPECT_EQ(p.channel().panning, 128);
         EXPECT_EQ(p.channel().enabled, 1) << "the sound goes on, not restarted";
       }},
      {"A02 slides down 2 per tick",
       {N(C4, 1, 0, 10, 0x02)},
       4,
       [](SteppedPlayer& p) { EXPECT_EQ(p.voice().volume, 42); }},
      {"A0F goes below 0 while the output stays silent",
       {N(C4, 1, 0, 10, 0x0F)},
       6,
       [](SteppedPlayer& p) {
         // Five slides of 15 take the volume from 48 to -27. The voice keeps this number and just
         // the output is limited, so a later slide up has to climb back through the negative range
         // before anything is heard.
         EXPECT_EQ(p.voice().volume, 48 - 75);
         EXPECT_EQ(p.channel().volume, 0);
       }},
      {"A10 goes beyond 64 and takes as long to come back",
       {N(C4, 1, 0x50, 10, 0x10), FX(10, 0x01)},
       12,
       [](SteppedPlayer& p) {
         // Row 0 rises from 64 to 69 and row 1 takes five steps down again. If the voice's volume
         // were limited at 64, the result would be 59.
         EXPECT_EQ(p.voice().volume, 64);
         EXPECT_EQ(p.channel().volume, gain(64));
       }},
      {"C20 sets 32, C50 is not clamped",
       {N(C4, 1, 0, 12, 0x20), FX(12, 0x50)},
       7,
       [](SteppedPlayer& p) {
         EXPECT_EQ(p.voice().volume, 80);
         EXPECT_EQ(p.channel().volume, gain(64));
       }},
      {"EA4 and EB2 slide once",
       {N(C4, 1, 0, 14, 0xA4), E(11, 2)},
       7,
       [](SteppedPlayer& p) { EXPECT_EQ(p.voice().volume, 50); }},
      {"EC3 cuts on tick 3",
       {N(C4, 1, 0, 14, 0xC3)},
       3,
       [](SteppedPlayer& p) {
         // Ticks are numbered from 0 within the row, so after three of them, 0 to 2, the cut on
         // tick 3 is still to come. The same holds for E93 and ED3 below.
         EXPECT_EQ(p.channel().volume, gain(48));
         p.run(1);
         EXPECT_EQ(p.channel().volume, 0);
       }},
      {"EC0 does nothing",
       {N(C4, 1, 0, 14, 0xC0)},
       6,
       [](SteppedPlayer& p) { EXPECT_EQ(p.voice().volume, 48); }},
      {"744 moves the volume by the sine",
       {N(C4, 1, 0, 7, 0x44)},
       3,
       [](SteppedPlayer& p) {
         // The tremolo uses the vibrato's sine but shifts by 6, not 7: 97 * 4 / 64 rounds down to
         // 6, added to the volume of 48 for the output while the voice's own volume stays as it
         // was.
         EXPECT_EQ(p.voice().volDelta, (97 * 4) >> 6);
         EXPECT_EQ(p.channel().volume, gain(48 + 6));
       }},
      {"E72 makes the tremolo a square",
       {N(C4, 1, 0, 14, 0x72), FX(7, 0x44)},
       8,
       [](SteppedPlayer& p) { EXPECT_EQ(p.voice().volDelta, (255 * 4) >> 6); }},
      {"T12 sounds 2 ticks and is silent for 3",
       {N(C4, 1, 0, 29, 0x12)},
       3,
       [](SteppedPlayer& p) {
         // The row's first tick does not count for the tremor. Ticks 1 and 2 sound, for x + 1 = 2,
         // then ticks 3 to 5 are silent, for y + 1 = 3. The silence lies in the output alone,
         // which is why the voice must still report 48.
         EXPECT_EQ(p.channel().volume, gain(48));
         for (int tick = 3; tick <= 5; ++tick) {
           p.run(1);
           EXPECT_EQ(p.channel().volume, 0) << "tick " << tick;
           EXPECT_EQ(p.voice().volume, 48) << "tick " << tick;
         }
       }},
      {"G20 halves the loudness",
       {N(C4, 1, 0, 16, 0x20)},
       1,
       [](SteppedPlayer& p) { EXPECT_EQ(p.channel().volume, gain(24)); }},
      {"H02 slides the global volume down",
       {N(C4, 1, 0, 17, 0x02)},
       6,
       [](SteppedPlayer& p) {
         // Five slides of 2 leave 54 of 64. The product is rounded down before the table is read:
         // 48 * 54 / 64 = 40.5 becomes volume 40.
         EXPECT_EQ(p.globalVolume(), 54);
         EXPECT_EQ(p.channel().volume, gain((48 * 54) >> 6));
       }},
      {"K03 without a volume envelope is silent from tick 3",
       {N(C4, 1, 0, 20, 0x03)},
       3,
       [](SteppedPlayer& p) {
         EXPECT_EQ(p.channel().volume, gain(48));
         p.run(1);
         EXPECT_EQ(p.channel().volume, 0);
         EXPECT_EQ(p.voice().volume, 0);
       }},
      {"a key-off note without envelope silences the voice; a later volume sounds again",
       {N(C4), F2Row{F2Player::KEYOFF_NOTE}, VOL(0x30)},
       7,
       [](SteppedPlayer& p) {
         // Without an envelope to release, the key-off acts by setting the volume itself to 0.
         // Nothing else is switched off, so the volume column of the next row can bring the voice
         // back at 0x30 - 0x10 = 32.
         EXPECT_EQ(p.channel().volume, 0);
         EXPECT_EQ(p.voice().volume, 0);
         p.run(6);
         EXPECT_EQ(p.channel().volume, gain(32));
       }},
  });
}

// A retrigger is recognised by the channel's crossfade counter jumping to its full length. Where
// Rxy also changes the volume, the change is applied anew at each retrigger with whole numbers, so
// R61 takes 48 to 32, 21 and 14, which is not the same as multiplying once by 8/27.
TEST(F2Voice, PanningAndSampleEffects) {
  runCases({
      {"8C0 pans to 192",
       {N(C4, 1, 0, 8, 0xC0)},
       1,
       [](SteppedPlayer& p) { EXPECT_EQ(p.channel().panning, 192); }},
      {"P20 slides right",
       {N(C4, 1, 0, 25, 0x20)},
       6,
       [](SteppedPlayer& p) { EXPECT_EQ(p.channel().panning, 138); }},
      {"902 starts at point 512",
       {N(C4, 1, 0, 9, 0x02)},
       1,
       [](SteppedPlayer& p) { EXPECT_EQ(p.channel().pointer, 512); }},
      {"9FF beyond the sample's end stops the voice",
       {N(C4, 1, 0, 9, 0xFF)},
       1,
       [](SteppedPlayer& p) { EXPECT_EQ(p.channel().enabled, 0); }},
      {"E93 retriggers on tick 3",
       {N(C4, 1, 0, 14, 0x93)},
       3,
       [](SteppedPlayer& p) {
         // The counter of the note's own start has run out by now, so a full counter one tick
         // later can only come from the retrigger.
         EXPECT_EQ(p.channel().mixCounter, 0);
         p.run(1);
         EXPECT_EQ(p.channel().mixCounter, Soundblaster::CROSSFADE_FRAMES);
       }},
      {"E90 retriggers on the first tick only",
       {N(C4), E(9, 0)},
       7,
       [](SteppedPlayer& p) {
         EXPECT_EQ(p.channel().mixCounter, Soundblaster::CROSSFADE_FRAMES);
         // The retrigger just checked has filled the counter; clearing it by hand makes one in the
         // five ticks left visible.
         p.channel().mixCounter = 0;
         p.run(5);
         EXPECT_EQ(p.channel().mixCounter, 0);
       }},
      {"R00 on a fresh voice retriggers on every tick after the first",
       {N(C4, 1, 0, 27, 0x00)},
       2,
       [](SteppedPlayer& p) { EXPECT_EQ(p.channel().mixCounter, Soundblaster::CROSSFADE_FRAMES); }},
      {"R21 lowers the volume by 2 at each retrigger, the first tick's too",
       {N(C4, 1, 0, 27, 0x21)},
       6,
       [](SteppedPlayer& p) { EXPECT_EQ(p.voice().volume, 48 - 2 * 6); }},
      {"R61 takes two thirds at each retrigger",
       {N(C4, 1, 0, 27, 0x61)},
       3,
       [](SteppedPlayer& p) { EXPECT_EQ(p.voice().volume, 48 * 2 / 3 * 2 / 3 * 2 / 3); }},
      {"RF1 doubles up to 64",
       {N(C4, 1, 0x40), FX(27, 0xF1)},
       8,
       [](SteppedPlayer& p) { EXPECT_EQ(p.voice().volume, 64); }},
      {"R81 restores the sample's volume",
       {N(C4, 1, 0x20), FX(27, 0x81)},
       8,
       [](SteppedPlayer& p) { EXPECT_EQ(p.voice().volume, 48); }},
      {"ED3 holds the note until tick 3",
       {N(C4, 1, 0, 14, 0xD3)},
       3,
       [](SteppedPlayer& p) {
         EXPECT_EQ(p.channel().enabled, 0);
         p.run(1);
         EXPECT_EQ(p.channel().enabled, 1);
         EXPECT_EQ(p.channel().volume, gain(48));
       }},
      {"a note whose sample number the instrument lacks is silent",
       {N(C4)},
       1,
       [](SteppedPlayer& p) { EXPECT_EQ(p.channel().enabled, 0); },
       [](XmModule& m) { m.instruments[0].noteSamples[C4 - 1] = 5; }},
      {"a note of an instrument without samples silences the voice",
       {N(C4), N(C4, 2)},
       7,
       [](SteppedPlayer& p) {
         EXPECT_EQ(p.voice().volume, 0);
         EXPECT_EQ(p.channel().volume, 0);
       },
       [](XmModule& m) { m.instruments.push_back(withoutSamples()); }},
  });
}

// The slope is held in 1/256 units: 64 * 256 / 10 gives 1638 per tick, so five ticks after the
// start the value is (16384 - 8190) >> 8 = 32. Without the ENVELOPE_ON flag the points would have
// no effect on the volume.
void fallingEnvelope(XmModule& m) {
  m.instruments[0].volPoints = {{0, 64}, {10, 0}};
  m.instruments[0].volFlags = F2Player::ENVELOPE_ON;
}

TEST(F2Voice, Envelopes) {
  runCases({
      {"(0, 64), (10, 0) falls over 10 ticks and stops at 0",
       {N(C4)},
       1,
       [](SteppedPlayer& p) {
         // The first tick plays the value at frame 0, so the envelope has moved n steps after n +
         // 1 ticks. The counts in this test and the key-off tests rest on this.
         EXPECT_EQ(p.channel().volume, gain(48));
         p.run(5);
         EXPECT_EQ(p.voice().volEnvelope.value, 32);
         EXPECT_EQ(p.channel().volume, gain(24));
         p.run(5);
         EXPECT_EQ(p.voice().volEnvelope.value, 0);
         EXPECT_EQ(p.voice().volEnvelope.stopped, 1);
       },
       fallingEnvelope},
      {"a sustain point holds until a key-off",
       {N(C4), F2Row{}, F2Row{F2Player::KEYOFF_NOTE}},
       12,
       [](SteppedPlayer& p) {
         // The envelope reaches its sustain point on tick 5 and is still there at tick 12. The
         // key-off falls on tick 13, and of the two ticks run next one moves the value, by 32 / 4
         // = 8.
         EXPECT_EQ(p.voice().volEnvelope.value, 32);
         p.run(2);
         EXPECT_EQ(p.voice().volEnvelope.value, 24);
       },
       [](XmModule& m) {
         m.instruments[0].volPoints = {{0, 64}, {4, 32}, {8, 0}};
         m.instruments[0].volSustain = 1;
         m.instruments[0].volFlags = F2Player::ENVELOPE_ON | F2Player::ENVELOPE_SUSTAIN;
       }},
      {"a loop over points 0 to 2 repeats",
       {N(C4)},
       0,
       [](SteppedPlayer& p) {
         // The tick that reaches the loop's end already counts as the loop's start. The cycle is
         // therefore four ticks long, and 0 appears once at the turn instead of twice.
         for (int expected : {0, 32, 64, 32, 0, 32, 64, 32, 0}) {
           p.run(1);
           EXPECT_EQ(p.voice().volEnvelope.value, expected);
         }
       },
       [](XmModule& m) {
         m.instruments[0].volPoints = {{0, 0}, {2, 64}, {4, 0}};
         m.instruments[0].volLoopEnd = 2;
         m.instruments[0].volFlags = F2Player::ENVELOPE_ON | F2Player::ENVELOPE_LOOP;
       }},
      {"a key-off fades out by the instrument's fade-out and stops the envelopes",
       {N(C4), F2Row{F2Player::KEYOFF_NOTE}},
       7,
       [](SteppedPlayer& p) {
         // A tick takes twice the instrument's fade-out, here 4096, and the key-off's own tick is
         // the first to do so. That leaves 61440, and 48 * 61440 / 65536 is volume 45. Sixteen
         // steps use up the whole 65536, which the next sixteen ticks cover.
         EXPECT_EQ(p.voice().fadeVolume, 65536 - 4096);
         EXPECT_EQ(p.channel().volume, gain((48 * (65536 - 4096)) >> 16));
         p.run(16);
         EXPECT_EQ(p.channel().volume, 0);
         EXPECT_EQ(p.voice().fadeEnabled, 0);
         EXPECT_EQ(p.voice().panEnvelope.stopped, 1);
       },
       [](XmModule& m) {
         // One point holds the envelope at 64, so the fade is the sole thing that changes the
         // volume. The envelope must be on all the same, because without one a key-off cuts the
         // note at once.
         m.instruments[0].volPoints = {{0, 64}};
         m.instruments[0].volFlags = F2Player::ENVELOPE_ON;
         m.instruments[0].fadeout = 2048;
       }},
      {"L05 continues from the first point's value at frame 5",
       {N(C4), FX(21, 5)},
       7,
       [](SteppedPlayer& p) {
         // The position jumps to frame 5 but the value does not: it is the first point's 64 less
         // one step, 14746 >> 8 = 57, where the line between the points would give 32.
         EXPECT_EQ(p.voice().volEnvelope.value, (64 * 256 - 1638) >> 8);
         EXPECT_EQ(p.voice().volEnvelope.frame, 6);
       },
       fallingEnvelope},
      {"at its top the panning envelope swings a panning of 64 to the centre",
       {N(C4)},
       5,
       [](SteppedPlayer& p) { EXPECT_EQ(p.channel().panning, 128); },
       [](XmModule& m) {
         // The envelope's swing is limited by the distance to the nearer edge. At the top value it
         // is 32 above its middle, so the panning becomes 64 + 32 * (128 - 64) / 32 = 128.
         m.instruments[0].samples[0].panning = 64;
         m.instruments[0].panPoints = {{0, 0}, {4, 64}};
         m.instruments[0].panFlags = F2Player::ENVELOPE_ON;
       }},
      {"square automatic vibrato of depth 8",
       {N(C4)},
       1,
       [](SteppedPlayer& p) {
         // Depth 8 moves the period by 8 units either way, starting on the upper side. A speed of
         // 64 is enough to turn the square over between the first and the second tick.
         EXPECT_EQ(p.channel().speed, linearStep(4608 - 8));
         p.run(1);
         EXPECT_EQ(p.channel().speed, linearStep(4608 + 8));
       },
       [](XmModule& m) {
         m.instruments[0].vibratoType = 1;
         m.instruments[0].vibratoDepth = 8;
         m.instruments[0].vibratoSpeed = 64;
       }},
  });
}

// Definitions that a well-formed file never has must play without reading outside the points.
TEST(F2Voice, BrokenEnvelopesStayInsideTheirPoints) {
  // Each entry spoils one thing in an otherwise valid looped envelope: a point count of 0, one far
  // above the points there are, frames that run backwards, and a loop whose start lies beyond its
  // end and beyond the points.
  const std::vector<std::function<void(XmModule&)>> broken = {
      [](XmModule& m) { m.instruments[0].volTotal = 0; },
      [](XmModule& m) { m.instruments[0].volTotal = 200; },
      [](XmModule& m) {
        m.instruments[0].volPoints = {{0, 64}, {10, 0}, {3, 64}, {1, 0}};
      },
      [](XmModule& m) {
        m.instruments[0].volLoopStart = 250;
        m.instruments[0].volLoopEnd = 1;
      },
  };
  for (const auto& shape : broken) {
    // Four hundred ticks are long enough to pass the ten-frame loop many times. LFF also asks for
    // a frame far behind the last point, and the retrigger follows it.
    runCases({{"broken",
               {N(C4), FX(21, 0xFF), E(9, 1)},
               400,
               [](SteppedPlayer& p) {
                 const F2Envelope& state = p.voice().volEnvelope;
                 // There is no right value for such an envelope, so just ranges are checked. An XM
                 // envelope has room for 12 points, which bounds the position.
                 EXPECT_GE(state.position, 0);
                 EXPECT_LT(state.position, 12);
                 EXPECT_GE(p.channel().volume, 0);
                 EXPECT_LE(p.channel().volume, 0.5);
               },
               [&shape](XmModule& m) {
                 // The valid envelope is set first, because shape replaces parts of it; the other
                 // way round the damage would be overwritten. Holding shape by reference is fine,
                 // as runCases finishes within the same turn of the loop.
                 m.instruments[0].volPoints = {{0, 64}, {10, 0}};
                 m.instruments[0].volFlags = F2Player::ENVELOPE_ON | F2Player::ENVELOPE_LOOP;
                 shape(m);
               }}});
  }
}

// The rules in which FastTracker II plays otherwise than its effects' plain descriptions say.
TEST(F2Voice, FastTrackerArpeggioAndTremolo) {
  // A row of 19 ticks counts down from 18, which is what takes the arpeggio past the end of its
  // own 16 entries.
  const auto speed19 = [](XmModule& m) { m.speed = 19; };
  runCases({
      {"above 16 ticks the arpeggio reads on into the vibrato table: mostly the second note",
       {N(C4, 1, 0, 0, 0x37)},
       1,
       [](SteppedPlayer& p) {
         // Ticks counted down 18, 17, ... 1: table entries 49, 24, 0, then 0, 2, 1, 0, 2, 1, ...
         const int expected[] = {-64 * 7, -64 * 7, 0, 0, -64 * 7, -64 * 3, 0, -64 * 7, -64 * 3};
         // An entry of 0 leaves the note, 1 adds x, and any other value adds y. That is why the
         // stray 49 and 24 both give the second note, seven semitones up.
         for (int delta : expected) {
           p.run(1);
           EXPECT_EQ(p.voice().arpDelta, delta);
         }
       },
       speed19},
      {"an arpeggio note stops at C-8 without finetune",
       {N(C4, 1, 0, 0, 0x0C)},
       2,
       [](SteppedPlayer& p) { EXPECT_EQ(p.voice().arpDelta, (120 - 96) * 64 - (120 - 88) * 64); },
       [](XmModule& m) { m.instruments[0].samples[0].relative = 40; }},
      {"the tremolo's ramp down turns over with the vibrato's position",
       {N(C4, 1, 0, 14, 0x71), FX(4, 0x80), FX(7, 0x88)},
       6 * 2 + 3,
       [](SteppedPlayer& p) {
         // Tremolo position 8 (of 64), vibrato position 40: 255 - 8 * 8 instead of 8 * 8.
         EXPECT_EQ(p.voice().volDelta, ((255 - 8 * 8) * 8) >> 6);
       }},
  });
}

// The key-off sits on row 1, so it takes effect on tick 7 and a run of 8 ticks contains two fade
// steps. With a fade-out of 1024 these are 2048 each and leave 61440 of 65536.
TEST(F2Voice, FastTrackerKeyOffs) {
  const auto fadeout = [](XmModule& m) { m.instruments[0].fadeout = 1024; };
  // The sustain point at frame 4 is reached before row 1 begins, so the envelope is being held at
  // 32 when the key-off arrives. One tick of movement afterwards gives 24.
  const auto sustained = [](XmModule& m) {
    m.instruments[0].volPoints = {{0, 64}, {4, 32}, {8, 0}};
    m.instruments[0].volSustain = 1;
    m.instruments[0].volFlags = F2Player::ENVELOPE_ON | F2Player::ENVELOPE_SUSTAIN;
    m.instruments[0].fadeout = 1024;
  };
  const int KEYOFF = F2Player::KEYOFF_NOTE;
  runCases({
      {"without a volume envelope the key-off cuts, for the rows after it too, and the sample plays on",
       {N(C4), F2Row{KEYOFF}, F2Row{}},
       13,
       [](SteppedPlayer& p) {
         // The channel is silent but still enabled, and its sample position moves on.
         EXPECT_EQ(p.channel().volume, 0);
         EXPECT_EQ(p.channel().enabled, 1);
       }},
      {"a volume beside it sounds, and fades out",
       {N(C4), F2Row{KEYOFF, 0, 0x40}},
       8,
       [](SteppedPlayer& p) {
         EXPECT_EQ(p.voice().volume, 48);
         EXPECT_EQ(p.voice().fadeVolume, 65536 - 2 * 2048);
         EXPECT_EQ(p.channel().volume, gain((48 * (65536 - 2 * 2048)) >> 16));
       },
       fadeout},
      {"a finished fade-out keeps the voice silent, through volumes and notes, until an instrument number",
       {N(C4), F2Row{KEYOFF}, VOL(0x40), N(D4, 0), F2Row{0, 1}},
       24,
       [](SteppedPlayer& p) {
         // The fade takes 16384 per tick and is over after four ticks, within row 1. Rows 2 and 3
         // then try a volume and a note without an instrument number, and neither may be heard;
         // the instrument number of row 4 comes on tick 25.
         EXPECT_EQ(p.channel().volume, 0);
         p.run(1);
         EXPECT_EQ(p.channel().volume, gain(48));
       },
       [](XmModule& m) { m.instruments[0].fadeout = 8192; }},
      {"with a volume envelope it releases the sustain and fades",
       {N(C4), F2Row{KEYOFF}},
       8,
       [](SteppedPlayer& p) {
         EXPECT_EQ(p.voice().volume, 48);
         EXPECT_EQ(p.voice().volEnvelope.value, 24);
         EXPECT_EQ(p.voice().fadeVolume, 65536 - 2 * 2048);
       },
       sustained},
      {"a note beside K00 is not played",
       {N(C4), N(D4, 0, 0, 20, 0)},
       7,
       [](SteppedPlayer& p) {
         // The voice keeps the period of C-4 although the row carries D-4, because K00 turns the
         // whole row into a key-off.
         EXPECT_EQ(p.voice().period, 4608);
         EXPECT_EQ(p.voice().keyoff, 1);
       },
       sustained},
      {"an instrument number beside a key-off gives back the volume and keeps fading",
       {N(C4), F2Row{KEYOFF, 1}},
       8,
       [](SteppedPlayer& p) {
         EXPECT_EQ(p.voice().volume, 48);
         EXPECT_EQ(p.voice().fadeEnabled, 1);
         EXPECT_EQ(p.voice().fadeVolume, 65536 - 2 * 2048);
       },
       fadeout},
      {"an instrument number alone after a key-off takes the release back",
       {N(C4), F2Row{KEYOFF}, F2Row{0, 1}},
       13,
       [](SteppedPlayer& p) {
         EXPECT_EQ(p.voice().keyoff, 0);
         EXPECT_EQ(p.voice().fadeEnabled, 0);
         EXPECT_EQ(p.voice().fadeVolume, 65536);
         EXPECT_EQ(p.channel().volume, gain(48));
       },
       sustained},
      {"Lxx sets the panning envelope's position when the volume envelope has its sustain flag",
       {N(C4), FX(21, 8)},
       7,
       [](SteppedPlayer& p) { EXPECT_EQ(p.voice().panEnvelope.value, 64); },
       [](XmModule& m) {
         // The volume envelope is flat, so moving its position changes nothing audible. The case
         // is about the sustain flag, which decides whether the panning envelope jumps to frame 8
         // too.
         m.instruments[0].volPoints = {{0, 64}, {16, 64}};
         m.instruments[0].volFlags = F2Player::ENVELOPE_ON | F2Player::ENVELOPE_SUSTAIN;
         m.instruments[0].volSustain = 1;
         m.instruments[0].panPoints = {{0, 0}, {8, 64}, {16, 64}};
         m.instruments[0].panFlags = F2Player::ENVELOPE_ON;
       }},
      {"and not otherwise",
       {N(C4), FX(21, 8)},
       7,
       [](SteppedPlayer& p) { EXPECT_EQ(p.voice().panEnvelope.value, 6 * 8); },
       [](XmModule& m) {
         // Without the flag the panning envelope just runs on. On tick 7 it is at frame 6, and at
         // 8 units per frame its value is 48.
         m.instruments[0].volPoints = {{0, 64}, {16, 64}};
         m.instruments[0].volFlags = F2Player::ENVELOPE_ON;
         m.instruments[0].panPoints = {{0, 0}, {8, 64}, {16, 64}};
         m.instruments[0].panFlags = F2Player::ENVELOPE_ON;
       }},
      {"a panning envelope held at its sustain before the key-off holds for good",
       {N(C4), F2Row{}, F2Row{KEYOFF}},
       20,
       [](SteppedPlayer& p) { EXPECT_EQ(p.voice().panEnvelope.value, 64); },
       [](XmModule& m) {
         // The panning envelope is held from tick 5, long before the key-off on tick 13. Had it
         // been released, it would be at 0 by tick 20, since the last point is four frames away.
         m.instruments[0].panPoints = {{0, 0}, {4, 64}, {8, 0}};
         m.instruments[0].panSustain = 1;
         m.instruments[0].panFlags = F2Player::ENVELOPE_ON | F2Player::ENVELOPE_SUSTAIN;
       }},
      {"one that the key-off finds before its sustain runs through it",
       {N(C4), F2Row{KEYOFF}},
       14,
       [](SteppedPlayer& p) { EXPECT_EQ(p.voice().panEnvelope.value, 0); },
       [](XmModule& m) {
         // Here the key-off comes at frame 6, ahead of the sustain point at frame 10. The envelope
         // passes that point on tick 11 and ends two ticks later.
         m.instruments[0].panPoints = {{0, 0}, {10, 64}, {12, 0}};
         m.instruments[0].panSustain = 1;
         m.instruments[0].panFlags = F2Player::ENVELOPE_ON | F2Player::ENVELOPE_SUSTAIN;
       }},
  });
}

TEST(F2Voice, FastTrackerNoteDelays) {
  const auto falling = [](XmModule& m) {
    m.instruments[0].volPoints = {{0, 64}, {10, 0}};
    m.instruments[0].volFlags = F2Player::ENVELOPE_ON;
  };
  const int KEYOFF = F2Player::KEYOFF_NOTE;
  runCases({
      {"ED0 is no delay",
       {N(C4, 1, 0, 14, 0xD0)},
       1,
       [](SteppedPlayer& p) { EXPECT_EQ(p.channel().enabled, 1); }},
      {"a delay at the speed or beyond it plays nothing",
       {N(C4, 1, 0, 14, 0xD6), N(D4, 0, 0, 14, 0xDF)},
       12,
       [](SteppedPlayer& p) { EXPECT_EQ(p.channel().enabled, 0); }},
      {"the delayed row's volume column waits for the note, and only a volume is taken, after its slide",
       {N(C4, 1, 0x20, 14, 0xD2), N(D4, 1, 0x84, 14, 0xD2)},
       2,
       [](SteppedPlayer& p) {
         // Tick 2 of the row is the third to run, so after two ticks no volume has been taken yet.
         EXPECT_EQ(p.voice().volume, 0);
         p.run(1);
         EXPECT_EQ(p.voice().volume, 16);
         p.run(6);
         // The instrument number gives back 48. The fine slide 0x84 beside the delay leaves no
         // trace; otherwise the volume would be 44.
         EXPECT_EQ(p.voice().volume, 48);
       }},
      {"a delay without a note plays the last note again, from its start and at its period",
       {N(C4, 1, 0, 1, 0x10), F2Row{0, 0, 0, 14, 0xD2}},
       8,
       [](SteppedPlayer& p) {
         // Clearing the counter before the delayed tick makes the replay visible. Row 0 slid the
         // period down to 4608 - 5 * 64 = 4288, so finding 4608 afterwards shows that the note is
         // played again at its own pitch.
         p.channel().mixCounter = 0;
         p.run(1);
         EXPECT_EQ(p.channel().mixCounter, Soundblaster::CROSSFADE_FRAMES);
         EXPECT_EQ(p.voice().period, 4608);
       }},
      {"a delayed note without instrument number starts the envelopes again",
       {N(C4), F2Row{}, N(C4, 0, 0, 14, 0xD1)},
       14,
       [](SteppedPlayer& p) { EXPECT_EQ(p.voice().volEnvelope.value, 64); },
       falling},
      {"a delayed key-off cuts without fading, and starts the envelopes again",
       {N(C4), F2Row{KEYOFF, 0, 0, 14, 0xD1}, VOL(0x50)},
       14,
       [](SteppedPlayer& p) {
         // The envelope was at its end, 0, before the delay restarted it. Full loudness at volume
         // 64 therefore needs both: an envelope begun again and no fade under way.
         EXPECT_EQ(p.voice().fadeEnabled, 0);
         EXPECT_EQ(p.channel().volume, gain(64));
       },
       [](XmModule& m) { m.instruments[0].fadeout = 4000; }},
      {"beside a delayed key-off the panning is lost; beside a delayed note it is taken",
       {N(C4), F2Row{KEYOFF, 0, 0xC2, 14, 0xD1}, N(C4, 0, 0xC4, 14, 0xD1)},
       8,
       [](SteppedPlayer& p) {
         // 0xC2 would have set panning 32. The check comes on the tick of the delayed key-off, and
         // six ticks later on that of the delayed note.
         EXPECT_EQ(p.voice().panning, 128);
         p.run(6);
         EXPECT_EQ(p.voice().panning, 64);
       }},
      {"a portamento beside a delay keeps its old target and direction",
       {N(C4), N(D4, 0, 0, 3, 0x01), F2Row{C4 + 12, 0, 0xF5, 14, 0xD1}, FX(3, 0)},
       13,
       [](SteppedPlayer& p) {
         EXPECT_EQ(p.voice().portaPeriod, 4608 - 128);
         // The delayed note itself; then the volume column's slide goes on upwards, so the delayed
         // note, above the target, is at it at once.
         p.run(1);
         EXPECT_EQ(p.voice().period, 4608 - 768);
         p.run(1);
         EXPECT_EQ(p.voice().period, 4608 - 128);
       }},
      {"each repetition of a pattern delay plays the delayed note again",
       {F2Row{C4, 1, 0, 14, 0xD2}, FX(14, 0xE2)},
       2,
       [](SteppedPlayer& p) {
         p.run(1);
         EXPECT_EQ(p.channel().enabled, 1);
         // With two channels the two entries of the list are one row side by side: the delayed
         // note, and EE2 that repeats the row. Disabling the channel by hand means that it can
         // only be on again, six ticks later, if the repetition triggered the note itself.
         p.channel().enabled = 0;
         p.run(6);
         EXPECT_EQ(p.channel().enabled, 1);
       },
       [](XmModule& m) { m.channels = 2; }},
  });
}

TEST(F2Voice, FastTrackerRetriggersAndTremor) {
  // This holds only when the test clears the counter ahead of each tick; otherwise a crossfade
  // left from an earlier trigger could be taken for a new one.
  const auto triggered = [](SteppedPlayer& p) {
    return p.channel().mixCounter == Soundblaster::CROSSFADE_FRAMES;
  };
  runCases({
      {"Rxy counts across rows: R04 on two rows retriggers every fourth tick",
       {N(C4), FX(27, 0x04), FX(27, 0x04)},
       6,
       [&](SteppedPlayer& p) {
         // Ticks are numbered from 0 here, so row 1 starts at 6. The fourth tick of each count is
         // 9, 13 and 17; a count begun anew in row 2 would give 15 instead of 13.
         std::vector<int> at;
         for (int tick = 6; tick < 18; ++tick) {
           p.channel().mixCounter = 0;
           p.run(1);
           if (triggered(p)) at.push_back(tick);
         }
         EXPECT_EQ(at, (std::vector<int>{9, 13, 17}));
       }},
      {"a volume set beside it keeps its first tick out of the count and is set again",
       {N(C4), F2Row{0, 0, 0x30, 27, 0x12}},
       8,
       [](SteppedPlayer& p) {
         // Tick 6 is not counted, so the interval of 2 is complete on tick 8, the next one to run.
         EXPECT_EQ(p.voice().volume, 32);
         p.run(1);
         EXPECT_EQ(p.voice().volume, 32);  // R1 lowered it, the column set it again
       }},
      {"an instrument number beside it starts the count again, a note alone does not",
       {N(C4, 1, 0, 27, 0x04), F2Row{0, 1, 0, 27, 0x04}, F2Row{C4, 0, 0x10, 27, 0x04}},
       7,
       [&](SteppedPlayer& p) {
         // Counted on from the first row, ticks 7 and 11 would retrigger; from the instrument number
         // on, ticks 9, 13 and, through the note with a volume of 0, 17.
         std::vector<int> at;
         for (int tick = 7; tick < 18; ++tick) {
           p.channel().mixCounter = 0;
           p.run(1);
           // On tick 12 the note of row 2 triggers by itself, and that says nothing about the
           // count, so it is left out.
           if (triggered(p) && tick != 12) at.push_back(tick);
         }
         EXPECT_EQ(at, (std::vector<int>{9, 13, 17}));
       }},
      {"a key-off and instrument number beside it keep fading",
       {N(C4), F2Row{F2Player::KEYOFF_NOTE, 1, 0, 27, 0x01}},
       9,
       [](SteppedPlayer& p) {
         // The retrigger happens on every tick of the row, yet three ticks still take three full
         // fade steps of 2000.
         EXPECT_EQ(p.voice().fadeEnabled, 1);
         EXPECT_EQ(p.voice().fadeVolume, 65536 - 3 * 2000);
       },
       [](XmModule& m) { m.instruments[0].fadeout = 1000; }},
      {"tremor sounds x + 1 ticks, is silent y + 1, and T00 takes the last parameter",
       {N(C4, 1, 0, 29, 0x11), FX(29, 0)},
       6,
       [](SteppedPlayer& p) {
         // Row 0 ran ticks 1 ... 5: on, on, off, off, on; the count goes on over the row.
         std::vector<int> sounding;
         // Tick 6 opens row 1 and leaves the phase as it is, which makes the sounding phase begun
         // on tick 5 last three ticks instead of two.
         for (int tick = 0; tick < 6; ++tick) {
           p.run(1);
           sounding.push_back(p.channel().volume > 0);
         }
         EXPECT_EQ(sounding, (std::vector<int>{1, 1, 0, 0, 1, 1}));
       }},
      {"an instrument number starts the tremor's count again, with the sounding phase",
       {N(C4, 1, 0, 29, 0x22), F2Row{0, 1, 0, 29, 0x22}},
       7,
       [](SteppedPlayer& p) {
         // Row 0 ended inside a silent phase. Reset by the instrument number, the tremor then
         // sounds for ticks 7 to 9, x + 1 = 3, and falls silent on tick 10.
         EXPECT_EQ(p.voice().tremorSilent, 0);
         p.run(3);
         EXPECT_EQ(p.voice().tremorSilent, 0);
         p.run(1);
         EXPECT_EQ(p.voice().tremorSilent, 1);
       }},
      {"a silent tremor phase lasts into the next row, until a volume is set",
       {N(C4, 1, 0, 29, 0x01), F2Row{}, VOL(0x40)},
       7,
       [](SteppedPlayer& p) {
         // With x = 0 and y = 1 one tick sounds and two are silent, so row 0 ends on a silent one.
         // The empty row after it has no tremor to end the silence.
         EXPECT_EQ(p.channel().volume, 0);
         p.run(6);
         EXPECT_EQ(p.channel().volume, gain(48));
       }},
  });
}

TEST(F2Voice, FastTrackerPortamentoAndOffsets) {
  runCases({
      {"the target stays: a later portamento without a note goes back to it, at once from below",
       {N(C4), N(D4, 0, 0, 3, 0xFF), N(C4), F2Row{0, 1, 0, 3, 0x01}},
       19,
       [](SteppedPlayer& p) {
         EXPECT_EQ(p.voice().portaPeriod, 4480);
         EXPECT_EQ(p.voice().period, 4608);
         // A step of 301 is 4 units, while the target is 128 away. Arriving after a single tick
         // shows that the period jumps to the target here instead of sliding.
         p.run(1);
         EXPECT_EQ(p.voice().period, 4480);
       }},
      {"a portamento beside an instrument number keeps the sound and starts its envelope again",
       {N(C4), N(D4, 2, 0, 3, 0x01)},
       7,
       [](SteppedPlayer& p) {
         // The player's list is indexed by instrument number, whereas the module's starts with
         // instrument 1 at index 0. Entry 1 is therefore the first instrument, whose sample goes
         // on although the row names instrument 2.
         EXPECT_EQ(p.voice().sample, &p.instruments[1].samples[0]);
         EXPECT_EQ(p.voice().playing, &p.instruments[1]);
         EXPECT_EQ(p.voice().volEnvelope.value, 64);
         EXPECT_EQ(p.voice().volume, 48);  // the playing sample's, not instrument 2's
         EXPECT_EQ(p.voice().portaPeriod, 4480);
       },
       [](XmModule& m) {
         m.instruments[0].volPoints = {{0, 64}, {10, 0}};
         m.instruments[0].volFlags = F2Player::ENVELOPE_ON;
         // The copy is taken after the envelope has been set, so both instruments share it and
         // differ in the sample's volume alone, 48 against 20. This tells which of them the volume
         // came from.
         m.instruments.push_back(m.instruments[0]);
         m.instruments[1].samples[0].volume = 20;
       }},
      {"the offset's memory is the last parameter given with a note",
       {N(C4, 1, 0, 9, 0x02), N(C4, 1, 0, 9, 0)},
       7,
       [](SteppedPlayer& p) { EXPECT_EQ(p.channel().pointer, 512); },
       [](XmModule& m) { m.instruments[0].samples[0].length = 2000; }},
      {"beside a portamento the offset is neither taken nor remembered",
       {N(C4), N(D4, 0, 0, 3, 0x01), FX(9, 0x03), N(C4, 1, 0, 9, 0)},
       18,
       [](SteppedPlayer& p) { EXPECT_EQ(p.channel().pointer, 0); },
       [](XmModule& m) { m.instruments[0].samples[0].length = 2000; }},
      {"beyond the sample's end it stops the voice, and a portamento does not start it again",
       {N(C4), N(D4, 1, 0, 9, 0x10), N(C4, 0, 0, 3, 0x10)},
       13,
       [](SteppedPlayer& p) { EXPECT_EQ(p.channel().enabled, 0); }},
  });
}

}  // namespace
}  // namespace trackplay::test
