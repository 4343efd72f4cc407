/* trackplay's C interface (C99): play a tracker module inside a program.
 *
 * Open a module from the bytes of its file, set the output rate, read stereo frames into buffers of
 * your own, seek, ask the duration, the position and the metadata. A module is an opaque tp_module
 * handle; every call returns a tp_status (TP_OK = 0), and after any other status tp_error_message()
 * says why in one line. A null, foreign or closed handle is TP_ERROR_BAD_HANDLE, never a crash.
 *
 * Times are seconds of output; frames are stereo frames at the module's rate. One module is used by
 * one thread at a time; separate modules may play on separate threads at once. Strings handed out
 * (const char**) stay valid until the next call with the same module (or, for calls without one,
 * the next such call on the same thread).
 *
 * Build with: cc prog.c $(pkg-config --cflags --libs trackplay)
 */
#ifndef TRACKPLAY_H
#define TRACKPLAY_H

#include <stddef.h>
#include <stdint.h>

#define TRACKPLAY_VERSION_MAJOR 0
#define TRACKPLAY_VERSION_MINOR 1
#define TRACKPLAY_VERSION_PATCH 0
/* The version this header belongs to as one number: major * 10000 + minor * 100 + patch. */
#define TRACKPLAY_VERSION \
  (TRACKPLAY_VERSION_MAJOR * 10000L + TRACKPLAY_VERSION_MINOR * 100L + TRACKPLAY_VERSION_PATCH)

#define TP_MIN_RATE_HZ 8000
#define TP_MAX_RATE_HZ 384000
#define TP_DEFAULT_RATE_HZ 44100
#define TP_MIN_FACTOR 0.25
#define TP_MAX_FACTOR 4.0
#define TP_REPEAT_FOREVER (-1)
/* tp_probe_header reads at most this many bytes from the start of a file. */
#define TP_PROBE_HEADER_BYTES 3072

#ifdef __cplusplus
extern "C" {
#endif

typedef struct tp_module tp_module;

typedef enum tp_status {
  TP_OK = 0,
  TP_ERROR_NOT_A_MODULE = 1,   /* no format trackplay plays takes the bytes */
  TP_ERROR_DAMAGED = 2,        /* a module cut short, or a damaged ZIP archive */
  TP_ERROR_OUT_OF_RANGE = 3,   /* a number outside its documented range, or not a number */
  TP_ERROR_PAST_END = 4,       /* a seek beyond the song's end: the module stands at its end */
  TP_ERROR_UNKNOWN_KEY = 5,    /* a metadata or ctl key the module does not have */
  TP_ERROR_NOT_APPLICABLE = 6, /* a seek or setting the module's format has no use for */
  TP_ERROR_BAD_HANDLE = 7,     /* a null, foreign or closed tp_module */
  TP_ERROR_NULL_ARGUMENT = 8,  /* a null pointer where the call needs one */
  TP_ERROR_NO_MEMORY = 9,
  TP_ERROR_INTERNAL = 10 /* a fault of trackplay's own; the message says what */
} tp_status;

typedef enum tp_header_verdict {
  TP_HEADER_NOT_MODULE = 0, /* no format takes a file of this size with these bytes */
  TP_HEADER_LIKELY = 1,     /* a format's tag stands where that format keeps it (family names it) */
  TP_HEADER_POSSIBLE = 2,   /* no tag, but a tagless format or a ZIP archive may hold a module */
  TP_HEADER_NEED_MORE = 3   /* the tags lie beyond the bytes given */
} tp_header_verdict;

/* TRACKPLAY_VERSION of the library in use, and the same as text ("0.1.0"). */
long tp_version(void);
const char* tp_version_string(void);
/* Why the last call on this thread that did not return TP_OK failed; "" before any such call. */
const char* tp_error_message(void);

/* Looks at the first size bytes of a file of file_size bytes (-1: size is the whole file) without
 * reading the song; *family names the format with TP_HEADER_LIKELY, else "". */
tp_status tp_probe_header(const void* data, size_t size, int64_t file_size, tp_header_verdict* verdict,
                          const char** family);
/* The format a whole module's bytes hold, as tp_get_metadata(m, "format") names it after opening;
 * TP_ERROR_NOT_A_MODULE when none takes them. Reads the song, prepares nothing for playing. */
tp_status tp_probe(const void* data, size_t size, const char** format);

/* Opens a module from the bytes of its file, plain or zipped (the bytes are copied): *module is the
 * new handle, or NULL after a failure. It stands at its start, 44 100 Hz, subsong 0, no repeats. */
tp_status tp_open(const void* data, size_t size, tp_module** module);
/* Closes the module; the handle is then foreign. */
tp_status tp_close(tp_module* module);

/* The output rate, TP_MIN_RATE_HZ ... TP_MAX_RATE_HZ. The song is mixed at that rate and lasts as
 * long at every rate; changing it keeps the position in seconds. */
tp_status tp_set_rate(tp_module* module, int hz);
tp_status tp_get_rate(const tp_module* module, int* hz);

/* Write up to frames stereo frames and set *written (may be NULL) to how many were written: fewer
 * only at the song's end, and 0 from then on until a seek. Interleaved (left, right, ...) or planar;
 * float values lie in -1 ... 1, int16 ones are those values times 32768 (below 0) or 32767, truncated
 * toward zero. Reading allocates no memory. */
tp_status tp_read_float(tp_module* module, float* interleaved, size_t frames, size_t* written);
tp_status tp_read_int16(tp_module* module, int16_t* interleaved, size_t frames, size_t* written);
tp_status tp_read_float_planar(tp_module* module, float* left, float* right, size_t frames, size_t* written);
tp_status tp_read_int16_planar(tp_module* module, int16_t* left, int16_t* right, size_t frames,
                               size_t* written);

/* One pass of the selected subsong with the settings in force (no repeats), in seconds; -1 when it
 * does not end within an hour. Found by running the song without mixing, once; the position is kept. */
tp_status tp_get_duration(tp_module* module, double* seconds);
/* Seconds of output from the song's start to the next frame read. */
tp_status tp_get_position(const tp_module* module, double* seconds);
/* Moves so that the next frames read are those a render from the start gives from seconds on,
 * backwards or forwards. Past the end: TP_ERROR_PAST_END, the module left at its end. */
tp_status tp_seek(tp_module* module, double seconds);
/* Moves to where order position order first reaches row in a pass (row 0 for formats without rows). */
tp_status tp_seek_order(tp_module* module, int order, int row);
/* Where the next frame read stands: the order position and the row (-1 for formats without rows). */
tp_status tp_get_order(const tp_module* module, int* order, int* row);

tp_status tp_get_subsongs(const tp_module* module, int* count);
/* Selects subsong 0 ... count - 1 and moves to its start. */
tp_status tp_select_subsong(tp_module* module, int index);
tp_status tp_get_subsong(const tp_module* module, int* index);
/* How often the song plays on after its end: 0 one pass, n that many more, TP_REPEAT_FOREVER. */
tp_status tp_set_repeats(tp_module* module, int count);
tp_status tp_get_repeats(const tp_module* module, int* count);

/* Stereo separation 0 (mono) ... 1 (the default), master gain 0 ... 1 (the default: 1). */
tp_status tp_set_stereo_separation(tp_module* module, double separation);
tp_status tp_get_stereo_separation(const tp_module* module, double* separation);
tp_status tp_set_gain(tp_module* module, double gain);
tp_status tp_get_gain(const tp_module* module, double* gain);
/* Ticks last 1 / factor as long; every voice plays factor times as fast. TP_MIN_FACTOR ... TP_MAX_FACTOR. */
tp_status tp_set_tempo_factor(tp_module* module, double factor);
tp_status tp_get_tempo_factor(const tp_module* module, double* factor);
tp_status tp_set_pitch_factor(tp_module* module, double factor);
tp_status tp_get_pitch_factor(const tp_module* module, double* factor);
/* Voices 0 ... tp_get_voices - 1; muted non-zero silences the voice. */
tp_status tp_get_voices(const tp_module* module, int* voices);
tp_status tp_set_mute(tp_module* module, int voice, int muted);
tp_status tp_get_mute(const tp_module* module, int voice, int* muted);

/* Settings only some formats have, by key ("interpolation", "variant", "block_frames", "amiga.model",
 * "amiga.led_filter", "amiga.ntsc": see trackplay/Module.h). *keys lists this module's, ';' between. */
tp_status tp_get_ctl_keys(tp_module* module, const char** keys);
tp_status tp_get_ctl(tp_module* module, const char* key, const char** value);
tp_status tp_set_ctl(tp_module* module, const char* key, const char* value);

/* Text metadata by key: "format", "title", "message", "voices", "orders", "patterns", "samples",
 * "instruments", "subsongs", "sample_names", "instrument_names", "subsong_names" (one a line).
 * *keys lists them, ';' between. */
tp_status tp_get_metadata_keys(tp_module* module, const char** keys);
tp_status tp_get_metadata(tp_module* module, const char* key, const char** value);
/* The speed in force (ticks per row) and the tempo (2.5 times the ticks per second). */
tp_status tp_get_speed(const tp_module* module, int* speed, double* tempo);

#ifdef __cplusplus
}
#endif

#endif /* TRACKPLAY_H */
