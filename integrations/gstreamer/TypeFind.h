#pragma once

#include <gst/gst.h>

namespace trackplay_gst {

// What the type finder names a module file, and what trackplaydec takes.
inline constexpr const char* MODULE_CAPS = "audio/x-trackplay";

// Registers the type finder "trackplay" with the plug-in.
gboolean registerTypeFinder(GstPlugin* plugin);

}  // namespace trackplay_gst
