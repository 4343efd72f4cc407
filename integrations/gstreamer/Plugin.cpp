// The plug-in GStreamer loads: the element trackplaydec and the type finder that sends module files
// to it.
#include <gst/gst.h>

#include "TrackplayDec.h"
#include "TypeFind.h"

namespace {

gboolean registerFeatures(GstPlugin* plugin) {
  return gst_element_register(plugin, "trackplaydec", GST_RANK_PRIMARY, TRACKPLAY_TYPE_DEC) &&
         trackplay_gst::registerTypeFinder(plugin);
}

}  // namespace

GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, trackplay,
                  "Tracker modules (Amiga MOD family, SoundFX, XM, Future Composer, SoundMon, SidMon, "
                  "Digital Mugician, Delta Music) played by trackplay",
                  registerFeatures, TRACKPLAY_VERSION, "MIT/X11", PACKAGE, "https://example.org/")
