// The GStreamer element trackplaydec and its type finder, loaded from the build tree into pipelines of
// this process: what it delivers against the engine's own renders, the trackers' timing of the songs,
// the tags, the queries, seeks, and files it must refuse without harm.
#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/base/gsttypefindhelper.h>
#include <gst/gst.h>
#include <gtest/gtest.h>
#include <trackplay/Module.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ZipBuilder.h"
#include "trackplay/api/TestSongs.h"

namespace {

using trackplay::Module;
using namespace trackplay::api_test;

// Longer than any of the songs here.
constexpr long long LONGEST_TEST_RENDER = 60LL * 44100;
// Long enough for any of these small songs on a loaded machine; a pipeline that takes longer hangs.
constexpr GstClockTime PATIENCE = 60 * GST_SECOND;

// The element from the build tree, through a registry of the tests' own, scanned in this process (a
// sanitized build's plug-in loads only into a sanitized program).
class GStreamer : public ::testing::Environment {
 public:
  void SetUp() override {
    setenv("GST_PLUGIN_PATH", TRACKPLAY_GST_PLUGIN_DIR, 1);
    setenv("GST_REGISTRY", TRACKPLAY_GST_REGISTRY, 1);
    setenv("GST_REGISTRY_FORK", "no", 1);
    gst_init(nullptr, nullptr);
  }
};
const auto* const gstreamer = ::testing::AddGlobalTestEnvironment(new GStreamer);

struct Output {
  std::vector<std::uint8_t> bytes;
  GstClockTime firstTime = GST_CLOCK_TIME_NONE;
  int rate = 0;
  std::string format;
  bool ended = false;  // EOS reached, not a failure
};

// appsrc (the module's bytes) ! trackplaydec ! RAW ! appsink, pulled as fast as the element goes.
class Pipeline {
 public:
  explicit Pipeline(const std::vector<std::uint8_t>& module,
                    const std::string& raw = "audio/x-raw,format=F32LE") {
    GError* error = nullptr;
    pipeline = gst_parse_launch(
        ("appsrc name=in caps=audio/x-trackplay ! trackplaydec ! " + raw + " ! appsink name=out sync=false")
            .c_str(),
        &error);
    EXPECT_EQ(error, nullptr) << error->message;
    GstElement* in = gst_bin_get_by_name(GST_BIN(pipeline), "in");
    sink = gst_bin_get_by_name(GST_BIN(pipeline), "out");
    if (!module.empty())
      gst_app_src_push_buffer(GST_APP_SRC(in), gst_buffer_new_memdup(module.data(), module.size()));
    gst_app_src_end_of_stream(GST_APP_SRC(in));
    gst_object_unref(in);
  }
  ~Pipeline() {
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(sink);
    gst_object_unref(pipeline);
  }
  Pipeline(const Pipeline&) = delete;
  Pipeline& operator=(const Pipeline&) = delete;

  bool reach(GstState state) {
    if (gst_element_set_state(pipeline, state) == GST_STATE_CHANGE_FAILURE) return false;
    return gst_element_get_state(pipeline, nullptr, nullptr, PATIENCE) == GST_STATE_CHANGE_SUCCESS;
  }
  bool seek(GstClockTime start, GstClockTime stop = GST_CLOCK_TIME_NONE,
            GstSeekFlags more = GST_SEEK_FLAG_NONE) {
    const auto flags = static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE | more);
    const bool done =
        gst_element_seek(pipeline, 1.0, GST_FORMAT_TIME, flags, GST_SEEK_TYPE_SET, static_cast<gint64>(start),
                         GST_CLOCK_TIME_IS_VALID(stop) ? GST_SEEK_TYPE_SET : GST_SEEK_TYPE_NONE,
                         GST_CLOCK_TIME_IS_VALID(stop) ? static_cast<gint64>(stop) : -1);
    return done && gst_element_get_state(pipeline, nullptr, nullptr, PATIENCE) == GST_STATE_CHANGE_SUCCESS;
  }
  // Everything to the end, or what came in the time given.
  Output pull(GstClockTime patience = PATIENCE) {
    Output out;
    while (GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), patience)) {
      GstBuffer* buffer = gst_sample_get_buffer(sample);
      if (!GST_CLOCK_TIME_IS_VALID(out.firstTime)) {
        out.firstTime = GST_BUFFER_PTS(buffer);
        const GstStructure* caps = gst_caps_get_structure(gst_sample_get_caps(sample), 0);
        gst_structure_get_int(caps, "rate", &out.rate);
        out.format = gst_structure_get_string(caps, "format");
      }
      GstMapInfo map;
      gst_buffer_map(buffer, &map, GST_MAP_READ);
      out.bytes.insert(out.bytes.end(), map.data, map.data + map.size);
      gst_buffer_unmap(buffer, &map);
      gst_sample_unref(sample);
    }
    out.ended = gst_app_sink_is_eos(GST_APP_SINK(sink));
    return out;
  }
  Output play() {
    EXPECT_TRUE(reach(GST_STATE_PLAYING));
    return pull();
  }
  // The first error the pipeline posted ("" for none), waiting for the end of the stream or an error.
  std::string firstError() {
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* message = gst_bus_timed_pop_filtered(
        bus, PATIENCE, static_cast<GstMessageType>(GST_MESSAGE_ERROR | GST_MESSAGE_EOS));
    gst_object_unref(bus);
    std::string text;
    if (message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
      GError* error = nullptr;
      gst_message_parse_error(message, &error, nullptr);
      text = error->message;
      g_error_free(error);
    } else if (!message) {
      text = "neither an error nor the end";
    }
    if (message) gst_message_unref(message);
    return text;
  }
  GstElement* element() { return pipeline; }

 private:
  GstElement* pipeline = nullptr;
  GstElement* sink = nullptr;
};

template <typename T>
std::vector<T> valuesOf(const std::vector<std::uint8_t>& bytes) {
  std::vector<T> values(bytes.size() / sizeof(T));
  std::memcpy(values.data(), bytes.data(), values.size() * sizeof(T));
  return values;
}

long long framesOf(const Output& out, int frameBytes) {
  return static_cast<long long>(out.bytes.size()) / frameBytes;
}

// What Module reads at a rate from the start, up to frames: the library's face, to which any rate
// other than the mixers' own is left.
std::vector<float> moduleRender(const std::vector<std::uint8_t>& bytes, int rate, long long frames) {
  Module module(bytes);
  module.rateHz(rate);
  std::vector<float> out(static_cast<std::size_t>(2 * frames));
  out.resize(2 * module.read(out.data(), static_cast<std::size_t>(frames)));
  return out;
}

struct Song {
  const char* name;
  std::vector<std::uint8_t> (*bytes)();
  long long frames;  // one pass at 44 100 Hz, as its tracker times it
};
const Song SONGS[] = {
    {"Mod", threePositionMod, MOD_FRAMES},
    {"Xm", twoOrderXm, XM_FRAMES},
    {"FutureComposer", futureComposer, -1},
};
class DecodedSong : public ::testing::TestWithParam<Song> {};

TEST_P(DecodedSong, FloatsAt44100HzAreTheEnginesOwnToTheSongsEnd) {
  const std::vector<std::uint8_t> bytes = GetParam().bytes();
  Pipeline pipeline(bytes);
  const Output out = pipeline.play();
  ASSERT_TRUE(out.ended);
  EXPECT_EQ(out.rate, 44100);
  EXPECT_EQ(out.firstTime, 0u);
  const std::vector<float> played = valuesOf<float>(out.bytes);
  const EngineRender engine = renderByEngine(bytes, LONGEST_TEST_RENDER);
  if (GetParam().frames > 0) {
    EXPECT_EQ(framesOf(out, 8), GetParam().frames);
  }
  ASSERT_EQ(played.size(), engine.floats.size());
  EXPECT_TRUE(played == engine.floats);
}

TEST_P(DecodedSong, SixteenBitValuesAreTheEnginesCapture) {
  const std::vector<std::uint8_t> bytes = GetParam().bytes();
  Pipeline pipeline(bytes, "audio/x-raw,format=S16LE,rate=44100");
  const Output out = pipeline.play();
  ASSERT_TRUE(out.ended);
  EXPECT_EQ(out.format, "S16LE");
  const std::vector<std::int16_t> played = valuesOf<std::int16_t>(out.bytes);
  const EngineRender engine = renderByEngine(bytes, LONGEST_TEST_RENDER);
  ASSERT_EQ(played.size(), engine.pcm.size());
  EXPECT_TRUE(played == engine.pcm);
}

TEST_P(DecodedSong, AtTheRateDownstreamAsksTheSongLastsAsLong) {
  const std::vector<std::uint8_t> bytes = GetParam().bytes();
  const double seconds = Module(bytes).durationSeconds();
  for (int rate : {48000, 22050, 96000}) {
    Pipeline pipeline(bytes, "audio/x-raw,format=F32LE,rate=" + std::to_string(rate));
    const Output out = pipeline.play();
    ASSERT_TRUE(out.ended) << rate;
    EXPECT_EQ(out.rate, rate);
    EXPECT_NEAR(static_cast<double>(framesOf(out, 8)), seconds * rate, 1.0) << rate;
    EXPECT_TRUE(valuesOf<float>(out.bytes) == moduleRender(bytes, rate, LONGEST_TEST_RENDER)) << rate;
  }
}

INSTANTIATE_TEST_SUITE_P(TrackplayDec, DecodedSong, ::testing::ValuesIn(SONGS),
                         [](const ::testing::TestParamInfo<Song>& info) {
                           return std::string(info.param.name);
                         });

// The tags as the module names itself and as its tracker times it: 3 positions x 64 rows x 6 ticks of
// 882 frames is 23.04 s.
TEST(TrackplayDecTags, TitleFormatAndDurationOfTheModule) {
  const std::vector<std::uint8_t> bytes = threePositionMod();
  Pipeline pipeline(bytes);
  ASSERT_TRUE(pipeline.reach(GST_STATE_PAUSED));
  GstElement* decoder = gst_bin_get_by_name(GST_BIN(pipeline.element()), "trackplaydec0");
  ASSERT_NE(decoder, nullptr);
  GstPad* pad = gst_element_get_static_pad(decoder, "src");
  GstEvent* tagEvent = gst_pad_get_sticky_event(pad, GST_EVENT_TAG, 0);
  ASSERT_NE(tagEvent, nullptr);
  GstTagList* tags = nullptr;
  gst_event_parse_tag(tagEvent, &tags);
  gchar* text = nullptr;
  ASSERT_TRUE(gst_tag_list_get_string(tags, GST_TAG_TITLE, &text));
  EXPECT_STREQ(text, "three positions");
  g_free(text);
  ASSERT_TRUE(gst_tag_list_get_string(tags, GST_TAG_AUDIO_CODEC, &text));
  EXPECT_EQ(std::string(text), Module::probe(bytes.data(), bytes.size()));
  g_free(text);
  guint64 duration = 0;
  ASSERT_TRUE(gst_tag_list_get_uint64(tags, GST_TAG_DURATION, &duration));
  EXPECT_EQ(duration, 23040 * GST_MSECOND);
  gst_event_unref(tagEvent);
  gst_object_unref(pad);
  gst_object_unref(decoder);
}

TEST(TrackplayDecQueries, DurationAndSeekingRangeInTime) {
  Pipeline pipeline(threePositionMod());
  ASSERT_TRUE(pipeline.reach(GST_STATE_PAUSED));
  gint64 duration = 0;
  ASSERT_TRUE(gst_element_query_duration(pipeline.element(), GST_FORMAT_TIME, &duration));
  EXPECT_EQ(duration, static_cast<gint64>(23040 * GST_MSECOND));
  GstQuery* query = gst_query_new_seeking(GST_FORMAT_TIME);
  ASSERT_TRUE(gst_element_query(pipeline.element(), query));
  gboolean seekable = FALSE;
  gint64 start = -1, end = -1;
  gst_query_parse_seeking(query, nullptr, &seekable, &start, &end);
  EXPECT_TRUE(seekable);
  EXPECT_EQ(start, 0);
  EXPECT_EQ(end, duration);
  gst_query_unref(query);
}

// --- Seeks: the frames after one are those a render from the start has there.

struct SeekCase {
  const char* name;
  std::vector<double> seconds;  // seeks in turn; the last one is checked
};
const SeekCase SEEKS[] = {
    {"IntoTheFirstPattern", {5.0}},
    {"IntoTheLastPattern", {17.3}},
    {"BackwardAfterAForwardOne", {20.0, 1.25}},
    {"BackToTheStart", {12.0, 0.0}},
};
class Seek : public ::testing::TestWithParam<SeekCase> {};

TEST_P(Seek, LandsWhereARenderFromTheStartIs) {
  const std::vector<std::uint8_t> bytes = threePositionMod();
  const EngineRender engine = renderByEngine(bytes, LONGEST_TEST_RENDER);
  Pipeline pipeline(bytes);
  ASSERT_TRUE(pipeline.reach(GST_STATE_PAUSED));
  for (double s : GetParam().seconds) ASSERT_TRUE(pipeline.seek(static_cast<GstClockTime>(s * GST_SECOND)));
  const double target = GetParam().seconds.back();
  gint64 position = -1;
  ASSERT_TRUE(gst_element_query_position(pipeline.element(), GST_FORMAT_TIME, &position));
  EXPECT_NEAR(static_cast<double>(position) / GST_SECOND, target, 1.0 / 44100);
  const Output out = pipeline.play();
  ASSERT_TRUE(out.ended);
  EXPECT_NEAR(static_cast<double>(out.firstTime) / GST_SECOND, target, 1.0 / 44100);
  const auto from = static_cast<std::size_t>(2 * std::llround(target * 44100));
  const std::vector<float> expected(engine.floats.begin() + static_cast<std::ptrdiff_t>(from),
                                    engine.floats.end());
  const std::vector<float> played = valuesOf<float>(out.bytes);
  ASSERT_EQ(played.size(), expected.size());
  EXPECT_TRUE(played == expected);
}

INSTANTIATE_TEST_SUITE_P(TrackplayDec, Seek, ::testing::ValuesIn(SEEKS),
                         [](const ::testing::TestParamInfo<SeekCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(TrackplayDecSeek, AStopEndsTheStreamThere) {
  Pipeline pipeline(threePositionMod());
  ASSERT_TRUE(pipeline.reach(GST_STATE_PAUSED));
  ASSERT_TRUE(pipeline.seek(2 * GST_SECOND, 4 * GST_SECOND));
  const Output out = pipeline.play();
  ASSERT_TRUE(out.ended);
  EXPECT_EQ(framesOf(out, 8), 2 * 44100);
}

// A segment seek ends without an end of stream: the application hears that the segment is done and
// may seek on (looping a stretch without a gap).
TEST(TrackplayDecSeek, ASegmentSeekEndsWithSegmentDone) {
  Pipeline pipeline(threePositionMod());
  ASSERT_TRUE(pipeline.reach(GST_STATE_PAUSED));
  ASSERT_TRUE(pipeline.seek(1 * GST_SECOND, 3 * GST_SECOND, GST_SEEK_FLAG_SEGMENT));
  ASSERT_TRUE(pipeline.reach(GST_STATE_PLAYING));
  GstBus* bus = gst_element_get_bus(pipeline.element());
  GstMessage* done = gst_bus_timed_pop_filtered(
      bus, PATIENCE,
      static_cast<GstMessageType>(GST_MESSAGE_SEGMENT_DONE | GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
  gst_object_unref(bus);
  ASSERT_NE(done, nullptr);
  ASSERT_EQ(GST_MESSAGE_TYPE(done), GST_MESSAGE_SEGMENT_DONE);
  GstFormat format;
  gint64 position = -1;
  gst_message_parse_segment_done(done, &format, &position);
  gst_message_unref(done);
  EXPECT_EQ(format, GST_FORMAT_TIME);
  EXPECT_EQ(position, static_cast<gint64>(3 * GST_SECOND));
  const Output out = pipeline.pull(0);  // every buffer was queued before the segment was done
  EXPECT_FALSE(out.ended);
  EXPECT_EQ(framesOf(out, 8), 2 * 44100);
}

TEST(TrackplayDecSeek, PastTheEndTheStreamEnds) {
  Pipeline pipeline(threePositionMod());
  ASSERT_TRUE(pipeline.reach(GST_STATE_PAUSED));
  ASSERT_TRUE(pipeline.seek(30 * GST_SECOND));
  const Output out = pipeline.play();
  EXPECT_TRUE(out.ended);
  EXPECT_TRUE(out.bytes.empty());
}

// --- What is not a module is refused with an error on the bus, nothing pushed.

struct BadInput {
  const char* name;
  std::vector<std::uint8_t> (*bytes)();
  const char* says;
};
const BadInput BAD_INPUTS[] = {
    {"Nothing", [] { return std::vector<std::uint8_t>(); }, "not a module"},
    {"Text",
     [] {
       const std::string text(3000, 'x');
       return std::vector<std::uint8_t>(text.begin(), text.end());
     },
     "not a module"},
    {"ModuleWithoutItsSamples",
     [] {
       std::vector<std::uint8_t> mod = threePositionMod();
       mod.resize(1084 + 512);  // the tag and part of the first pattern
       return mod;
     },
     "not a module"},
    {"ArchiveCutShort",
     [] {
       std::vector<std::uint8_t> zip =
           trackplay::testing::storedZip(trackplay::ByteStream(threePositionMod())).data;
       zip.resize(zip.size() / 2);
       return zip;
     },
     "damaged"},
};
class Refuses : public ::testing::TestWithParam<BadInput> {};

TEST_P(Refuses, WithAnErrorAndNoSound) {
  Pipeline pipeline(GetParam().bytes());
  const std::string error = pipeline.firstError();
  EXPECT_FALSE(error.empty());
  EXPECT_NE(error.find(GetParam().says), std::string::npos) << error;
  EXPECT_TRUE(pipeline.pull(0).bytes.empty());
}

INSTANTIATE_TEST_SUITE_P(TrackplayDec, Refuses, ::testing::ValuesIn(BAD_INPUTS),
                         [](const ::testing::TestParamInfo<BadInput>& info) {
                           return std::string(info.param.name);
                         });

// --- The type finder, among all the others GStreamer has.

struct TypeCase {
  const char* name;
  std::vector<std::uint8_t> (*bytes)();
  const char* caps;  // what the best type finder says
  bool asStream;     // also for the bytes without their length
};
std::vector<std::uint8_t> wave() {
  trackplay::ByteStream w({}, trackplay::Endian::Little);
  const int frames = 4000;
  w.writeString("RIFF");
  w.writeInt(36 + frames * 4);
  w.writeString("WAVEfmt ");
  for (int v : {16, 0x20001, 44100, 44100 * 4, 0x100004}) w.writeInt(static_cast<uint32_t>(v));
  w.writeString("data");
  w.writeInt(frames * 4);
  for (int i = 0; i < frames * 2; ++i) w.writeShort(i * 97 % 65536);
  return w.data;
}
const TypeCase TYPES[] = {
    {"Mod", threePositionMod, "audio/x-trackplay", true},
    {"Xm", twoOrderXm, "audio/x-trackplay", true},
    {"FutureComposer", futureComposer, "audio/x-trackplay", true},
    {"DigitalMugician", twoSongMugician, "audio/x-trackplay", true},
    {"ZippedMod",
     [] { return trackplay::testing::storedZip(trackplay::ByteStream(threePositionMod())).data; },
     "audio/x-trackplay", true},
    {"Wave", wave, "audio/x-wav", true},
    // Delta Music's tag begins the text; the song behind it does not open. (A stream of unknown length
    // cannot tell: its bytes so far may be the start of a module.)
    {"TextThatBeginsWithATag",
     [] {
       std::string text = "ALL ";
       while (text.size() < 3000) text += "the lines of a letter, one after another.\n";
       return std::vector<std::uint8_t>(text.begin(), text.end());
     },
     "text/plain", false},
};
class TypeFinder : public ::testing::TestWithParam<TypeCase> {};

// A file's bytes read by range, its length known, as filesrc gives them to typefind.
GstFlowReturn readRange(GstObject* owner, GstObject*, guint64 offset, guint length, GstBuffer** buffer) {
  const auto* bytes =
      static_cast<const std::vector<std::uint8_t>*>(g_object_get_data(G_OBJECT(owner), "bytes"));
  if (offset >= bytes->size()) return GST_FLOW_EOS;
  const auto available = static_cast<guint>(std::min<guint64>(length, bytes->size() - offset));
  *buffer = gst_buffer_new_memdup(bytes->data() + offset, available);
  return GST_FLOW_OK;
}

std::string typeOf(GstCaps* caps) {
  const std::string type = caps ? gst_structure_get_name(gst_caps_get_structure(caps, 0)) : "";
  if (caps) gst_caps_unref(caps);
  return type;
}

TEST_P(TypeFinder, NamesTheFilesType) {
  const std::vector<std::uint8_t> bytes = GetParam().bytes();
  GstElement* owner = gst_element_factory_make("fakesrc", nullptr);
  g_object_set_data(G_OBJECT(owner), "bytes", const_cast<std::vector<std::uint8_t>*>(&bytes));
  EXPECT_EQ(typeOf(gst_type_find_helper_get_range(GST_OBJECT(owner), nullptr, readRange, bytes.size(),
                                                  nullptr, nullptr)),
            GetParam().caps);
  gst_object_unref(owner);
  if (GetParam().asStream) {
    EXPECT_EQ(typeOf(gst_type_find_helper_for_data(nullptr, bytes.data(), bytes.size(), nullptr)),
              GetParam().caps);
  }
}

INSTANTIATE_TEST_SUITE_P(TrackplayDec, TypeFinder, ::testing::ValuesIn(TYPES),
                         [](const ::testing::TestParamInfo<TypeCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
