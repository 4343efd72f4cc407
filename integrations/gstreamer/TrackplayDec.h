#pragma once

// trackplaydec: a GStreamer element that plays a tracker module. Its sink pad takes the file's bytes
// (a module is read whole, so it collects them until the end of the stream), its source pad pushes the
// song as interleaved stereo, 32-bit float or 16-bit, at the rate downstream asks for (44 100 Hz when
// free). It tells the title, the format and the duration as tags, answers duration and position
// queries and seeks in time.

#include <gst/gst.h>

G_BEGIN_DECLS

#define TRACKPLAY_TYPE_DEC (trackplay_dec_get_type())
G_DECLARE_FINAL_TYPE(TrackplayDec, trackplay_dec, TRACKPLAY, DEC, GstElement)

G_END_DECLS
