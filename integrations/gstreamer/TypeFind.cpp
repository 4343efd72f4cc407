#include "TypeFind.h"

#include <trackplay/Module.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace trackplay_gst {
namespace {

using trackplay::Module;

// A file without a tag where we look for one (15-sample MODs, SidMon 1, a zipped module) is told only
// by reading its song; files larger than any such module are left to other type finders unread. Tagged
// files up to this size are read too, to be sure.
constexpr guint64 LARGEST_UNTAGGED_FILE = 4 * 1024 * 1024;
// A ZIP archive's local file header.
constexpr guint8 ZIP_SIGNATURE[] = {'P', 'K', 3, 4};
// Below this even a tagged format has no room for its tag.
constexpr std::size_t SMALLEST_HEADER = 4;

// The names module files go by. A type finder sees bytes only; GStreamer lists these with it and tries
// it first on files so named. "sid" is left to the C64 SID music it usually means.
constexpr const char* EXTENSIONS =
    "mod,nst,stk,ust,sfx,xm,fc,fc13,fc14,smod,bp,bp3,sndmon,sid1,sid2,smn,dmu,dmu2,mug,mug2,dm,dm1,dm2";

// The first bytes of the stream, as many as the probe looks at and the stream holds (null when it
// holds too few to tell anything): with the length unknown, that many halved until the stream has them.
const guint8* peekHeader(GstTypeFind* find, guint64 length, std::size_t& size) {
  size = Module::PROBE_HEADER_BYTES;
  if (length > 0 && length < size) size = static_cast<std::size_t>(length);
  const guint8* data = nullptr;
  while (size >= SMALLEST_HEADER && !(data = gst_type_find_peek(find, 0, static_cast<guint>(size))))
    size /= 2;
  return data;
}

// How much of the file there is to read: all of it when its length is known; else (a stream, or bytes
// handed over without a length) as much as can be peeked now, which GStreamer asks again as more comes.
// 0 for a file larger than any tagless module.
guint64 readableLength(GstTypeFind* find, guint64 length) {
  if (length > 0) return length <= LARGEST_UNTAGGED_FILE ? length : 0;
  guint64 readable = 0, beyond = LARGEST_UNTAGGED_FILE + 1;
  while (beyond - readable > 1) {
    const guint64 middle = readable + (beyond - readable) / 2;
    if (gst_type_find_peek(find, 0, static_cast<guint>(middle)))
      readable = middle;
    else
      beyond = middle;
  }
  return readable;
}

bool opens(const guint8* data, guint64 size) {
  return data && !Module::probe(data, static_cast<std::size_t>(size)).empty();
}

// How sure the song makes us of a file whose first bytes cannot tell (0: not a module). A ZIP archive
// whose first entry opens holds a module for certain (and must outbid the finder of ZIP archives);
// trackplay: a tagless song is very likely one, but the 15-sample layout's loader accepts much, so a
// type finder that recognises a tag of its own still wins.
guint untaggedProbability(GstTypeFind* find, guint64 length) {
  const guint64 size = readableLength(find, length);
  const guint8* data = size > 0 ? gst_type_find_peek(find, 0, static_cast<guint>(size)) : nullptr;
  if (!opens(data, size)) return 0;
  const bool zipped =
      size >= sizeof ZIP_SIGNATURE && std::memcmp(data, ZIP_SIGNATURE, sizeof ZIP_SIGNATURE) == 0;
  return zipped ? GST_TYPE_FIND_MAXIMUM : GST_TYPE_FIND_LIKELY;
}

// A tag is certain once the song behind it opens (some are four letters that text may begin with, such
// as Delta Music's "ALL "); a file too large to read whole is taken on its tag, and a stream of unknown
// length whose bytes so far do not open yet as likely.
guint taggedProbability(GstTypeFind* find, guint64 length) {
  if (length > LARGEST_UNTAGGED_FILE) return GST_TYPE_FIND_MAXIMUM;
  const guint64 size = readableLength(find, length);
  if (opens(size > 0 ? gst_type_find_peek(find, 0, static_cast<guint>(size)) : nullptr, size))
    return GST_TYPE_FIND_MAXIMUM;
  return length == 0 ? GST_TYPE_FIND_LIKELY : 0;
}

void suggest(GstTypeFind* find, guint probability) {
  if (probability > 0) gst_type_find_suggest_empty_simple(find, probability, MODULE_CAPS);
}

void findModule(GstTypeFind* find, gpointer) {
  const guint64 length = gst_type_find_get_length(find);  // 0: not known (a stream)
  std::size_t size = 0;
  const guint8* header = peekHeader(find, length, size);
  if (!header) return;
  const Module::HeaderProbe probe =
      Module::probeHeader(header, size, length > 0 ? static_cast<long long>(length) : -1);
  switch (probe.verdict) {
    case Module::HeaderVerdict::LIKELY:
      suggest(find, taggedProbability(find, length));
      break;
    case Module::HeaderVerdict::POSSIBLE:
    case Module::HeaderVerdict::NEED_MORE:
      suggest(find, untaggedProbability(find, length));
      break;
    case Module::HeaderVerdict::NOT_MODULE:
      break;
  }
}

}  // namespace

gboolean registerTypeFinder(GstPlugin* plugin) {
  GstCaps* caps = gst_caps_new_empty_simple(MODULE_CAPS);
  // Above the stock finders (their tracker-module one among them) so that a MOD or XM that both
  // recognise comes to trackplaydec.
  const gboolean registered = gst_type_find_register(plugin, "trackplay", GST_RANK_PRIMARY + 1, findModule,
                                                     EXTENSIONS, caps, nullptr, nullptr);
  gst_caps_unref(caps);
  return registered;
}

}  // namespace trackplay_gst
