#include "TrackplayDec.h"

#include <gst/audio/audio.h>
#include <trackplay/Module.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "TypeFind.h"

GST_DEBUG_CATEGORY_STATIC(trackplay_dec_debug);
#define GST_CAT_DEFAULT trackplay_dec_debug

namespace {

using trackplay::Module;
using trackplay::ModuleError;

// The largest file taken: far above the largest modules, so that a stream taken for one by mistake
// cannot fill the memory.
constexpr std::size_t LARGEST_FILE = 64 * 1024 * 1024;
// Frames in one pushed buffer: about 46 ms at 44 100 Hz.
constexpr std::size_t BUFFER_FRAMES = 2048;

struct TagListUnref {
  void operator()(GstTagList* tags) const { gst_tag_list_unref(tags); }
};

// What queries ask, from any thread: read and written under the element's object lock.
struct Progress {
  bool open = false;
  GstClockTime duration = GST_CLOCK_TIME_NONE;
  GstClockTime position = 0;  // the end of the last buffer pushed
};

// What the element knows of its song. The sink pad's streaming thread collects the file and opens it;
// from then on the source pad's task plays it, and seeks change it with that pad's stream lock held.
struct Song {
  std::vector<std::uint8_t> file;
  std::unique_ptr<Module> module;
  std::unique_ptr<GstTagList, TagListUnref> tags;  // pushed once, after the first segment
  GstAudioInfo info{};
  bool negotiated = false;
  GstSegment segment{};
  bool segmentPending = true;
  guint32 segmentSeqnum = GST_SEQNUM_INVALID;
  bool discont = true;
  // Buffer times count frames from a base: the start, the place a seek reached or a change of rate.
  GstClockTime base = 0;
  guint64 framesSinceBase = 0;
  Progress progress;
};

GstClockTime clockTimeOf(double seconds) {
  return static_cast<GstClockTime>(std::llround(seconds * static_cast<double>(GST_SECOND)));
}

double secondsOf(GstClockTime time) { return static_cast<double>(time) / static_cast<double>(GST_SECOND); }

GstClockTime playedTime(const Song& song) {
  return song.base + gst_util_uint64_scale_int(song.framesSinceBase, GST_SECOND, song.module->rateHz());
}

// Module texts are the bytes the tracker stored in a fixed field: padded with spaces, ASCII as a rule,
// Latin-1 (the Amiga's character set) where they are not, now and then with control bytes in them.
std::string tagText(std::string text) {
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  const auto size = static_cast<gssize>(text.size());
  gchar* utf8 = g_utf8_validate(text.data(), size, nullptr)
                    ? g_strndup(text.data(), text.size())
                    : g_convert(text.data(), size, "UTF-8", "ISO-8859-1", nullptr, nullptr, nullptr);
  std::string result = utf8 ? g_strstrip(utf8) : "";
  g_free(utf8);
  return result;
}

GstTagList* describe(const Module& module, GstClockTime duration) {
  GstTagList* tags = gst_tag_list_new_empty();
  const std::string title = tagText(module.title());
  if (!title.empty()) gst_tag_list_add(tags, GST_TAG_MERGE_REPLACE, GST_TAG_TITLE, title.c_str(), nullptr);
  gst_tag_list_add(tags, GST_TAG_MERGE_REPLACE, GST_TAG_AUDIO_CODEC, module.format().c_str(), nullptr);
  if (GST_CLOCK_TIME_IS_VALID(duration))
    gst_tag_list_add(tags, GST_TAG_MERGE_REPLACE, GST_TAG_DURATION, duration, nullptr);
  return tags;
}

GstCaps* rawCaps() {
  GstCaps* caps = gst_caps_from_string("audio/x-raw, format=(string){ " GST_AUDIO_NE(F32) ", " GST_AUDIO_NE(
      S16) " }, layout=(string)interleaved, channels=(int)2");
  gst_caps_set_simple(caps, "rate", GST_TYPE_INT_RANGE, Module::MIN_RATE_HZ, Module::MAX_RATE_HZ, nullptr);
  return caps;
}

void pushWithSeqnum(GstPad* pad, GstEvent* event, guint32 seqnum) {
  if (seqnum != GST_SEQNUM_INVALID) gst_event_set_seqnum(event, seqnum);
  gst_pad_push_event(pad, event);
}

}  // namespace

struct _TrackplayDec {
  GstElement parent;
  GstPad* sinkpad;
  GstPad* srcpad;
  Song* song;
};

G_DEFINE_TYPE(TrackplayDec, trackplay_dec, GST_TYPE_ELEMENT)

namespace {

// --- Time: where the song stands, where a seek moves it, the rate it is mixed at.

void setPosition(TrackplayDec* self, GstClockTime position) {
  GST_OBJECT_LOCK(self);
  self->song->progress.position = position;
  GST_OBJECT_UNLOCK(self);
}

void moveTo(TrackplayDec* self, GstClockTime time) {
  Song& song = *self->song;
  double reached;
  try {
    reached = song.module->seekSeconds(secondsOf(time));
  } catch (const ModuleError&) {
    // Beyond the end (with its repeats): the module stands at its end and the next read ends the stream.
    reached = song.module->positionSeconds();
  }
  song.base = clockTimeOf(reached);
  song.framesSinceBase = 0;
  setPosition(self, song.base);
  GST_DEBUG_OBJECT(self, "moved to %" GST_TIME_FORMAT " for %" GST_TIME_FORMAT, GST_TIME_ARGS(song.base),
                   GST_TIME_ARGS(time));
}

void useRate(Song& song, int rate) {
  if (song.module->rateHz() == rate) return;
  song.base = playedTime(song);
  song.framesSinceBase = 0;
  song.module->rateHz(rate);  // keeps the position in seconds
}

// Takes the format downstream prefers among ours, at 44 100 Hz when the rate is left free.
bool negotiate(TrackplayDec* self) {
  GstCaps* ours = gst_pad_get_pad_template_caps(self->srcpad);
  GstCaps* caps = gst_pad_peer_query_caps(self->srcpad, ours);
  gst_caps_unref(ours);
  if (gst_caps_is_empty(caps)) {
    gst_caps_unref(caps);
    return false;
  }
  caps = gst_caps_make_writable(gst_caps_truncate(caps));
  GstStructure* preferred = gst_caps_get_structure(caps, 0);
  gst_structure_fixate_field_nearest_int(preferred, "rate", Module::DEFAULT_RATE_HZ);
  gst_structure_fixate_field_string(preferred, "format", GST_AUDIO_NE(F32));
  caps = gst_caps_fixate(caps);
  GstAudioInfo info;
  const bool taken = gst_audio_info_from_caps(&info, caps) && gst_pad_set_caps(self->srcpad, caps);
  GST_DEBUG_OBJECT(self, "negotiated %" GST_PTR_FORMAT ": %s", static_cast<void*>(caps),
                   taken ? "yes" : "no");
  gst_caps_unref(caps);
  if (!taken) return false;
  useRate(*self->song, GST_AUDIO_INFO_RATE(&info));
  self->song->info = info;
  self->song->negotiated = true;
  return true;
}

// --- Playing: the source pad's task.

// Up to a buffer's worth, and no further than the segment's stop (counted, as the times are, in frames
// from the base so that the stream ends on the frame nearest to it).
std::size_t framesToRead(const Song& song) {
  if (!GST_CLOCK_TIME_IS_VALID(song.segment.stop)) return BUFFER_FRAMES;
  if (song.segment.stop <= song.base) return 0;
  const guint64 last =
      gst_util_uint64_scale_int_round(song.segment.stop - song.base, song.module->rateHz(), GST_SECOND);
  const guint64 left = last > song.framesSinceBase ? last - song.framesSinceBase : 0;
  return left < BUFFER_FRAMES ? static_cast<std::size_t>(left) : BUFFER_FRAMES;
}

// The next frames of the song, timed; null at its end.
GstBuffer* readBuffer(TrackplayDec* self, std::size_t frames) {
  Song& song = *self->song;
  const std::size_t frameBytes = static_cast<std::size_t>(GST_AUDIO_INFO_BPF(&song.info));
  GstBuffer* buffer = gst_buffer_new_allocate(nullptr, frames * frameBytes, nullptr);
  GstMapInfo map;
  gst_buffer_map(buffer, &map, GST_MAP_WRITE);
  const std::size_t read = GST_AUDIO_INFO_FORMAT(&song.info) == GST_AUDIO_FORMAT_S16
                               ? song.module->read(reinterpret_cast<std::int16_t*>(map.data), frames)
                               : song.module->read(reinterpret_cast<float*>(map.data), frames);
  gst_buffer_unmap(buffer, &map);
  if (read == 0) {
    gst_buffer_unref(buffer);
    return nullptr;
  }
  gst_buffer_set_size(buffer, static_cast<gssize>(read * frameBytes));
  const GstClockTime start = playedTime(song);
  song.framesSinceBase += read;
  const GstClockTime end = playedTime(song);
  GST_BUFFER_PTS(buffer) = start;
  GST_BUFFER_DURATION(buffer) = end - start;
  if (song.discont) {
    GST_BUFFER_FLAG_SET(buffer, GST_BUFFER_FLAG_DISCONT);
    song.discont = false;
  }
  setPosition(self, end);
  return buffer;
}

void pushSegment(TrackplayDec* self) {
  Song& song = *self->song;
  pushWithSeqnum(self->srcpad, gst_event_new_segment(&song.segment), song.segmentSeqnum);
  song.segmentPending = false;
  if (song.tags) gst_pad_push_event(self->srcpad, gst_event_new_tag(song.tags.release()));
}

// The end of the song, or of the segment asked for: end of stream, or for a segment seek its done.
void finish(TrackplayDec* self) {
  Song& song = *self->song;
  gst_pad_pause_task(self->srcpad);
  if (song.segment.flags & GST_SEGMENT_FLAG_SEGMENT) {
    const gint64 end = static_cast<gint64>(playedTime(song));
    GstMessage* done = gst_message_new_segment_done(GST_OBJECT(self), GST_FORMAT_TIME, end);
    if (song.segmentSeqnum != GST_SEQNUM_INVALID) gst_message_set_seqnum(done, song.segmentSeqnum);
    gst_element_post_message(GST_ELEMENT(self), done);
    pushWithSeqnum(self->srcpad, gst_event_new_segment_done(GST_FORMAT_TIME, end), song.segmentSeqnum);
  } else {
    pushWithSeqnum(self->srcpad, gst_event_new_eos(), song.segmentSeqnum);
  }
}

void stopOn(TrackplayDec* self, GstFlowReturn flow) {
  GST_DEBUG_OBJECT(self, "pausing: %s", gst_flow_get_name(flow));
  if (flow == GST_FLOW_EOS) {
    finish(self);
    return;
  }
  gst_pad_pause_task(self->srcpad);
  if (flow == GST_FLOW_NOT_LINKED || flow < GST_FLOW_EOS) {
    GST_ELEMENT_FLOW_ERROR(self, flow);
    pushWithSeqnum(self->srcpad, gst_event_new_eos(), self->song->segmentSeqnum);
  }
}

void play(gpointer data) {
  auto* self = static_cast<TrackplayDec*>(data);
  Song& song = *self->song;
  if ((!song.negotiated || gst_pad_check_reconfigure(self->srcpad)) && !negotiate(self)) {
    stopOn(self, GST_PAD_IS_FLUSHING(self->srcpad) ? GST_FLOW_FLUSHING : GST_FLOW_NOT_NEGOTIATED);
    return;
  }
  if (song.segmentPending) pushSegment(self);
  const std::size_t frames = framesToRead(song);
  GstBuffer* buffer = frames > 0 ? readBuffer(self, frames) : nullptr;
  if (!buffer) {
    finish(self);
    return;
  }
  const GstClockTime start = GST_BUFFER_PTS(buffer);
  const GstFlowReturn flow = gst_pad_push(self->srcpad, buffer);
  // Downstream was linked anew after the format was agreed (decodebin exposes its pad only once the
  // caps are known): the buffer is read again in the format agreed next.
  if (flow == GST_FLOW_NOT_NEGOTIATED && gst_pad_needs_reconfigure(self->srcpad)) {
    moveTo(self, start);
    return;
  }
  if (flow != GST_FLOW_OK) stopOn(self, flow);
}

// Starts the task, with the source pad's stream lock held, unless the pad is being shut down: its
// deactivation marks it flushing and then waits for the stream lock before it stops the task, so a task
// started after that would outlive the song.
bool startPlaying(TrackplayDec* self) {
  GST_OBJECT_LOCK(self->srcpad);
  const bool flushing = GST_PAD_IS_FLUSHING(self->srcpad);
  GST_OBJECT_UNLOCK(self->srcpad);
  return !flushing && gst_pad_start_task(self->srcpad, play, self, nullptr);
}

// --- The sink pad: the file's bytes until the end of the stream, then the song opens.

bool isOpen(TrackplayDec* self) {
  GST_OBJECT_LOCK(self);
  const bool open = self->song->progress.open;
  GST_OBJECT_UNLOCK(self);
  return open;
}

void startStream(TrackplayDec* self) {
  GstEvent* started = gst_pad_get_sticky_event(self->srcpad, GST_EVENT_STREAM_START, 0);
  if (started) {
    gst_event_unref(started);
    return;
  }
  gchar* id = gst_pad_create_stream_id(self->srcpad, GST_ELEMENT(self), nullptr);
  gst_pad_push_event(self->srcpad, gst_event_new_stream_start(id));
  g_free(id);
}

gboolean openSong(TrackplayDec* self) {
  Song& song = *self->song;
  GST_PAD_STREAM_LOCK(self->srcpad);
  try {
    song.module = std::make_unique<Module>(song.file.data(), song.file.size());
  } catch (const ModuleError& error) {
    GST_PAD_STREAM_UNLOCK(self->srcpad);
    if (error.code() == ModuleError::NOT_A_MODULE) {
      GST_ELEMENT_ERROR(self, STREAM, WRONG_TYPE, ("%s", error.what()), (nullptr));
    } else {
      GST_ELEMENT_ERROR(self, STREAM, DECODE, ("%s", error.what()), (nullptr));
    }
    return FALSE;
  }
  std::vector<std::uint8_t>().swap(song.file);  // the module holds its own copy
  const double seconds = song.module->durationSeconds();
  const GstClockTime duration = seconds < 0 ? GST_CLOCK_TIME_NONE : clockTimeOf(seconds);
  song.tags.reset(describe(*song.module, duration));
  gst_segment_init(&song.segment, GST_FORMAT_TIME);
  song.segment.duration = duration;
  GST_OBJECT_LOCK(self);
  song.progress.open = true;
  song.progress.duration = duration;
  GST_OBJECT_UNLOCK(self);
  GST_INFO_OBJECT(self, "%s \"%s\", %" GST_TIME_FORMAT, song.module->format().c_str(),
                  song.module->title().c_str(), GST_TIME_ARGS(duration));
  startStream(self);
  const bool playing = startPlaying(self);
  GST_PAD_STREAM_UNLOCK(self->srcpad);
  if (!playing) return FALSE;
  gst_element_post_message(GST_ELEMENT(self), gst_message_new_duration_changed(GST_OBJECT(self)));
  return TRUE;
}

GstFlowReturn collect(GstPad*, GstObject* parent, GstBuffer* buffer) {
  auto* self = TRACKPLAY_DEC(parent);
  Song& song = *self->song;
  GstMapInfo map;
  if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) {
    gst_buffer_unref(buffer);
    GST_ELEMENT_ERROR(self, STREAM, FAILED, (nullptr), ("cannot read an incoming buffer"));
    return GST_FLOW_ERROR;
  }
  const bool fits = song.file.size() + map.size <= LARGEST_FILE;
  if (fits) song.file.insert(song.file.end(), map.data, map.data + map.size);
  gst_buffer_unmap(buffer, &map);
  gst_buffer_unref(buffer);
  if (!fits) {
    GST_ELEMENT_ERROR(self, STREAM, WRONG_TYPE,
                      ("The stream is larger than any module (%zu MiB)", LARGEST_FILE / (1024 * 1024)),
                      (nullptr));
    return GST_FLOW_ERROR;
  }
  return GST_FLOW_OK;
}

gboolean sinkEvent(GstPad* pad, GstObject* parent, GstEvent* event) {
  auto* self = TRACKPLAY_DEC(parent);
  switch (GST_EVENT_TYPE(event)) {
    case GST_EVENT_EOS:
      gst_event_unref(event);
      return openSong(self);
    case GST_EVENT_FLUSH_STOP:
      if (!isOpen(self)) self->song->file.clear();  // the bytes start again
      gst_event_unref(event);
      return TRUE;
    // The file's own caps, byte segment and flushes stay here: downstream sees a song, timed anew.
    // trackplay: tags from upstream are dropped, the module's own describe it.
    case GST_EVENT_CAPS:
    case GST_EVENT_SEGMENT:
    case GST_EVENT_FLUSH_START:
    case GST_EVENT_TAG:
      gst_event_unref(event);
      return TRUE;
    default:
      return gst_pad_event_default(pad, parent, event);
  }
}

// --- The source pad: seeks and queries.

gboolean seek(TrackplayDec* self, GstEvent* event) {
  gdouble rate;
  GstFormat format;
  GstSeekFlags flags;
  GstSeekType startType, stopType;
  gint64 start, stop;
  gst_event_parse_seek(event, &rate, &format, &flags, &startType, &start, &stopType, &stop);
  if (format != GST_FORMAT_TIME || rate <= 0.0 || !isOpen(self)) return FALSE;
  Song& song = *self->song;
  const guint32 seqnum = gst_event_get_seqnum(event);
  const bool flush = (flags & GST_SEEK_FLAG_FLUSH) != 0;
  if (flush) pushWithSeqnum(self->srcpad, gst_event_new_flush_start(), seqnum);
  gst_pad_pause_task(self->srcpad);
  GST_PAD_STREAM_LOCK(self->srcpad);
  GstSegment segment = song.segment;
  segment.position = playedTime(song);
  gboolean update;
  const bool valid =
      gst_segment_do_seek(&segment, rate, format, flags, startType, static_cast<guint64>(start), stopType,
                          static_cast<guint64>(stop), &update);
  if (valid) moveTo(self, segment.position);
  if (flush) pushWithSeqnum(self->srcpad, gst_event_new_flush_stop(TRUE), seqnum);
  if (valid) {
    song.segment = segment;
    song.segmentPending = true;
    song.segmentSeqnum = seqnum;
    song.discont = true;
  }
  const bool playing = startPlaying(self);
  GST_PAD_STREAM_UNLOCK(self->srcpad);
  return valid && playing;
}

gboolean srcEvent(GstPad* pad, GstObject* parent, GstEvent* event) {
  if (GST_EVENT_TYPE(event) != GST_EVENT_SEEK) return gst_pad_event_default(pad, parent, event);
  const gboolean done = seek(TRACKPLAY_DEC(parent), event);
  gst_event_unref(event);
  return done;
}

gboolean srcQuery(GstPad* pad, GstObject* parent, GstQuery* query) {
  auto* self = TRACKPLAY_DEC(parent);
  GstFormat format = GST_FORMAT_UNDEFINED;
  switch (GST_QUERY_TYPE(query)) {
    case GST_QUERY_DURATION:
      gst_query_parse_duration(query, &format, nullptr);
      break;
    case GST_QUERY_POSITION:
      gst_query_parse_position(query, &format, nullptr);
      break;
    case GST_QUERY_SEEKING:
      gst_query_parse_seeking(query, &format, nullptr, nullptr, nullptr);
      break;
    default:
      break;
  }
  if (format != GST_FORMAT_TIME) return gst_pad_query_default(pad, parent, query);

  GST_OBJECT_LOCK(self);
  const Progress song = self->song->progress;
  GST_OBJECT_UNLOCK(self);
  const bool known = GST_CLOCK_TIME_IS_VALID(song.duration);
  switch (GST_QUERY_TYPE(query)) {
    case GST_QUERY_DURATION:
      if (!known) return FALSE;
      gst_query_set_duration(query, format, static_cast<gint64>(song.duration));
      return TRUE;
    case GST_QUERY_POSITION:
      if (!song.open) return FALSE;
      gst_query_set_position(query, format, static_cast<gint64>(song.position));
      return TRUE;
    default:
      gst_query_set_seeking(query, format, song.open, 0, known ? static_cast<gint64>(song.duration) : -1);
      return TRUE;
  }
}

gboolean srcActivateMode(GstPad* pad, GstObject*, GstPadMode mode, gboolean active) {
  if (mode != GST_PAD_MODE_PUSH) return FALSE;
  return active || gst_pad_stop_task(pad);
}

// --- The element.

// A new song each time the element goes to PAUSED; queries that run meanwhile see the old one or the
// new, whole.
void renewSong(TrackplayDec* self) {
  Song* fresh = new Song();
  GST_OBJECT_LOCK(self);
  Song* old = self->song;
  self->song = fresh;
  GST_OBJECT_UNLOCK(self);
  delete old;
}

GstStateChangeReturn changeState(GstElement* element, GstStateChange transition) {
  auto* self = TRACKPLAY_DEC(element);
  if (transition == GST_STATE_CHANGE_READY_TO_PAUSED) renewSong(self);
  const GstStateChangeReturn result =
      GST_ELEMENT_CLASS(trackplay_dec_parent_class)->change_state(element, transition);
  if (transition == GST_STATE_CHANGE_PAUSED_TO_READY) renewSong(self);
  return result;
}

void finalize(GObject* object) {
  delete TRACKPLAY_DEC(object)->song;
  G_OBJECT_CLASS(trackplay_dec_parent_class)->finalize(object);
}

}  // namespace

static void trackplay_dec_class_init(TrackplayDecClass* klass) {
  GST_DEBUG_CATEGORY_INIT(trackplay_dec_debug, "trackplaydec", 0, "trackplay tracker module decoder");
  G_OBJECT_CLASS(klass)->finalize = finalize;
  GstElementClass* element = GST_ELEMENT_CLASS(klass);
  element->change_state = changeState;
  GstCaps* modules = gst_caps_new_empty_simple(trackplay_gst::MODULE_CAPS);
  gst_element_class_add_pad_template(element,
                                     gst_pad_template_new("sink", GST_PAD_SINK, GST_PAD_ALWAYS, modules));
  gst_caps_unref(modules);
  GstCaps* raw = rawCaps();
  gst_element_class_add_pad_template(element, gst_pad_template_new("src", GST_PAD_SRC, GST_PAD_ALWAYS, raw));
  gst_caps_unref(raw);
  gst_element_class_set_static_metadata(element, "Tracker module decoder", "Codec/Decoder/Audio",
                                        "Plays tracker modules: the Amiga MOD family, SoundFX, FastTracker "
                                        "II XM, Future Composer, BP SoundMon, "
                                        "SidMon 1 and 2, Digital Mugician, Delta Music 1 and 2",
                                        "trackplay developers <trackplay@example.org>");
}

static void trackplay_dec_init(TrackplayDec* self) {
  self->song = new Song();
  GstElementClass* klass = GST_ELEMENT_GET_CLASS(self);
  self->sinkpad = gst_pad_new_from_template(gst_element_class_get_pad_template(klass, "sink"), "sink");
  gst_pad_set_chain_function(self->sinkpad, collect);
  gst_pad_set_event_function(self->sinkpad, sinkEvent);
  gst_element_add_pad(GST_ELEMENT(self), self->sinkpad);
  self->srcpad = gst_pad_new_from_template(gst_element_class_get_pad_template(klass, "src"), "src");
  gst_pad_set_event_function(self->srcpad, srcEvent);
  gst_pad_set_query_function(self->srcpad, srcQuery);
  gst_pad_set_activatemode_function(self->srcpad, srcActivateMode);
  gst_element_add_pad(GST_ELEMENT(self), self->srcpad);
}
