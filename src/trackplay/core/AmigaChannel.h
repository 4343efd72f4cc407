#pragma once

namespace trackplay {

// One of the four DMA sound voices. The replayer (re)starts a sample by writing enabled 0, the sample's
// pointer and length, enabled 1, then the loop's pointer and length, which the DMA picks up at the end
// of the current block.
struct AmigaChannel {
  explicit AmigaChannel(int index) : panning((index + 1) & 2 ? 1.0 : -1.0), level(panning) {}

  int enabled() const { return audena; }
  void enabled(int value) {
    if (value == audena) return;
    audena = value;
    audloc = pointer;
    audcnt = pointer + length;
    timer = 1.0;
    if (value) delay += 2;
  }
  void period(int value) { audper = value < 1 || value > 65535 ? 65535 : value; }
  void volume(int value) { audvol = value < 0 ? 0 : value > 64 ? 64 : value; }
  void resetData() { ldata = rdata = 0.0; }

  void initialize() {
    audena = audcnt = audloc = audvol = delay = pointer = length = 0;
    audper = 50;
    timer = ldata = rdata = 0.0;
    heldL = heldR = 0.0;
    wait = 0;
  }

  AmigaChannel* next = nullptr;
  int mute = 0;
  double panning;
  int delay = 0;
  int pointer = 0;
  int length = 0;
  int audena = 0;
  int audcnt = 0;
  int audloc = 0;
  int audper = 0;
  int audvol = 0;
  double timer = 0;
  double level;
  double ldata = 0;
  double rdata = 0;
  // The output the mixer last accounted for this voice; it differs from ldata/rdata only until the
  // mixer next sees the voice.
  double heldL = 0;
  double heldR = 0;
  // The delay in output frames: the mixer takes over what the replayer writes to delay (frames at
  // OUTPUT_RATE) when it next sees the voice, and counts it down here.
  int wait = 0;
};

}  // namespace trackplay
