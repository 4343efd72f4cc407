// The C interface: a thin layer over trackplay::Module. No exception crosses it; every handle is looked
// up among the open ones before it is used, so a foreign or closed one is refused, not followed.
#include <mutex>
#include <new>
#include <string>
#include <unordered_set>

#include "trackplay/Module.h"
#include "trackplay/trackplay.h"

// Turns C calls on opaque handles into calls on C++ objects and reports each outcome as a status.
// Opening wraps a Module and enters its address in a locked set; the calls on a module then pass
// through onModule, which checks the handle and the pointer arguments before guarded runs the work
// and translates exceptions. Reads take the same path by way of readFrames. Failures leave their
// message in a string of the calling thread, and strings given to the caller stay owned here, by
// the module or by the thread.
struct tp_module {
  explicit tp_module(trackplay::Module m) : module(std::move(m)) {}
  trackplay::Module module;
  std::string text;  // the last string handed out for this module
};

namespace {

using trackplay::Module;
using trackplay::ModuleError;

// The second macro layer is needed because # does not expand its operand: TP_VERSION_TEXT expands
// its arguments first and TP_TEXT then quotes the result. Version numbers 1, 2 and 3 give "1" "."
// "2" "." "3", which the compiler joins to "1.2.3".
#define TP_TEXT(x) #x
#define TP_VERSION_TEXT(major, minor, patch) TP_TEXT(major) "." TP_TEXT(minor) "." TP_TEXT(patch)

// One per thread, so a failure elsewhere cannot replace the message; it has to be fetched on the
// thread whose call failed.
thread_local std::string lastError;
thread_local std::string threadText;  // strings of the calls without a module

// The open handles. Locked, because separate modules may be used on separate threads at once.
class Handles {
 public:
  void add(const tp_module* m) {
    const std::lock_guard<std::mutex> lock(mutex);
    open.insert(m);
  }
  // Lookup and removal happen under one lock, and the result tells whether this call removed the
  // entry. When two calls remove the same entry, just one of them gets true.
  bool remove(const tp_module* m) {
    const std::lock_guard<std::mutex> lock(mutex);
    return open.erase(m) > 0;
  }
  // Compares the address alone and never reads through it, so a pointer to released memory can be
  // asked about. The lock ends with the lookup and does not cover the use of the module
  // afterwards.
  bool contains(const tp_module* m) const {
    const std::lock_guard<std::mutex> lock(mutex);
    return open.count(m) > 0;
  }

 private:
  mutable std::mutex mutex;
  std::unordered_set<const tp_module*> open;
};

// A local static is built at the first call, once even when threads race for it, so the set does
// not depend on the order in which globals are initialised.
Handles& handles() {
  static Handles all;
  return all;
}

tp_status failed(tp_status status, const std::string& why) {
  lastError = why;
  return status;
}

// Runs call, turning what it throws into a status and a message.
template <class Call>
tp_status guarded(Call call) {
  // The order of the handlers matters: ModuleError and bad_alloc both derive from std::exception
  // and would be reported as internal errors if that handler came first. The cast needs the
  // tp_status values to equal those of ModuleError::Code, for example 4 for PAST_END.
  try {
    call();
    return TP_OK;
  } catch (const ModuleError& e) {
    return failed(static_cast<tp_status>(e.code()), e.what());
  } catch (const std::bad_alloc&) {
    return failed(TP_ERROR_NO_MEMORY, "out of memory");
  } catch (const std::exception& e) {
    return failed(TP_ERROR_INTERNAL, e.what());
  } catch (...) {
    return failed(TP_ERROR_INTERNAL, "an unexpected failure");
  }
}

// Runs call on the module of an open handle, once every pointer argument it needs is there.
template <class Handle, class Call, class... Pointers>
tp_status onModule(Handle* m, Call call, Pointers*... outputs) {
  // The handle is checked before the outputs. Handle is deduced with its constness, so a const
  // tp_module hands call a const Module.
  if (!m || !handles().contains(m)) return failed(TP_ERROR_BAD_HANDLE, "not an open tp_module");
  // With no pointers passed the fold over || is false, so calls without outputs go straight on.
  if ((!outputs || ...)) return failed(TP_ERROR_NULL_ARGUMENT, "a null pointer argument");
  return guarded([&] { call(m->module); });
}

// Hands out text that lives in the module until its next call.
void handOut(tp_module* m, const char** out, const std::string& text) {
  // The argument is often a temporary, so the module keeps a copy. Assigning it can move or
  // overwrite the characters that an earlier pointer refers to.
  m->text = text;
  *out = m->text.c_str();
}

std::string joined(const std::vector<std::string>& keys) {
  std::string text;
  // The separator goes in front of each key once text holds something, so "a" and "b" become "a;b"
  // with none at either end.
  for (const std::string& key : keys) text += (text.empty() ? "" : ";") + key;
  return text;
}

// Reads into the buffers given (one interleaved, or left and right), setting *written even on failure.
template <class... Buffers>
tp_status readFrames(tp_module* m, size_t frames, size_t* written, Buffers*... buffers) {
  // Stays 0 when the handle or a buffer is refused or the read throws. A short read is no failure:
  // asking for 1000 frames with 300 left gives TP_OK and 300, then TP_OK and 0.
  size_t done = 0;
  const tp_status status = onModule(
      m, [&](Module& module) { done = module.read(buffers..., frames); }, buffers...);
  // The count is optional, which is why written is not among the pointers onModule checks.
  if (written) *written = done;
  return status;
}

}  // namespace

extern "C" {

long tp_version(void) { return TRACKPLAY_VERSION; }

const char* tp_version_string(void) {
  return TP_VERSION_TEXT(TRACKPLAY_VERSION_MAJOR, TRACKPLAY_VERSION_MINOR, TRACKPLAY_VERSION_PATCH);
}

// A successful call does not clear the message, so it means something only after a failing status.
const char* tp_error_message(void) { return lastError.c_str(); }

tp_status tp_probe_header(const void* data, size_t size, int64_t file_size, tp_header_verdict* verdict,
                          const char** family) {
  if (!verdict || !family) return failed(TP_ERROR_NULL_ARGUMENT, "a null pointer to write a result to");
  if (!data && size) return failed(TP_ERROR_NULL_ARGUMENT, "no bytes given, but a size");
  return guarded([&] {
    const Module::HeaderProbe probe = Module::probeHeader(data, size, file_size);
    *verdict = static_cast<tp_header_verdict>(probe.verdict);
    // The probe ends with this lambda, so the name is copied to the thread's string. tp_probe
    // writes to the same string, so either call replaces the other's result.
    threadText = probe.family;
    *family = threadText.c_str();
  });
}

tp_status tp_probe(const void* data, size_t size, const char** format) {
  if (!format) return failed(TP_ERROR_NULL_ARGUMENT, "a null pointer to write a result to");
  if (!data && size) return failed(TP_ERROR_NULL_ARGUMENT, "no bytes given, but a size");
  const tp_status status = guarded([&] { threadText = Module::probe(data, size); });
  *format = threadText.c_str();
  // Module::probe answers a damaged module with an empty name too, so damage is reported here as
  // not a module, whereas tp_open tells the two apart.
  if (status == TP_OK && threadText.empty())
    return failed(TP_ERROR_NOT_A_MODULE, "not a module format trackplay plays");
  return status;
}

tp_status tp_open(const void* data, size_t size, tp_module** module) {
  if (!module) return failed(TP_ERROR_NULL_ARGUMENT, "a null pointer to write the module to");
  *module = nullptr;
  if (!data && size) return failed(TP_ERROR_NULL_ARGUMENT, "no bytes given, but a size");
  // The caller's pointer is set last, once the handle is registered; after a failure it keeps the
  // null stored above.
  return guarded([&] {
    auto* opened = new tp_module(Module(data, size));
    handles().add(opened);
    *module = opened;
  });
}

tp_status tp_close(tp_module* module) {
  // Removal comes before the delete, so closing the same handle again finds no entry and is
  // refused instead of deleting twice.
  if (!module || !handles().remove(module)) return failed(TP_ERROR_BAD_HANDLE, "not an open tp_module");
  delete module;
  return TP_OK;
}

tp_status tp_set_rate(tp_module* m, int hz) {
  return onModule(m, [&](Module& module) { module.rateHz(hz); });
}
tp_status tp_get_rate(const tp_module* m, int* hz) {
  return onModule(
      m, [&](const Module& module) { *hz = module.rateHz(); }, hz);
}

tp_status tp_read_float(tp_module* m, float* interleaved, size_t frames, size_t* written) {
  return readFrames(m, frames, written, interleaved);
}
tp_status tp_read_int16(tp_module* m, int16_t* interleaved, size_t frames, size_t* written) {
  return readFrames(m, frames, written, interleaved);
}
tp_status tp_read_float_planar(tp_module* m, float* left, float* right, size_t frames, size_t* written) {
  return readFrames(m, frames, written, left, right);
}
tp_status tp_read_int16_planar(tp_module* m, int16_t* left, int16_t* right, size_t frames, size_t* written) {
  return readFrames(m, frames, written, left, right);
}

// Takes a non-const handle because the first request for a subsong runs the song through and then
// seeks back, which can take time; later ones use the stored pass. An endless song gives -1 with
// TP_OK.
tp_status tp_get_duration(tp_module* m, double* seconds) {
  return onModule(
      m, [&](Module& module) { *seconds = module.durationSeconds(); }, seconds);
}
tp_status tp_get_position(const tp_module* m, double* seconds) {
  return onModule(
      m, [&](const Module& module) { *seconds = module.positionSeconds(); }, seconds);
}
// The position reached is not returned. After a past-end status the module stands at the song's
// end, and tp_get_position tells where that is.
tp_status tp_seek(tp_module* m, double seconds) {
  return onModule(m, [&](Module& module) { module.seekSeconds(seconds); });
}
tp_status tp_seek_order(tp_module* m, int order, int row) {
  return onModule(m, [&](Module& module) { module.seekOrder(order, row); });
}
tp_status tp_get_order(const tp_module* m, int* order, int* row) {
  return onModule(
      m,
      [&](const Module& module) {
        *order = module.orderPosition();
        *row = module.row();
      },
      order, row);
}

tp_status tp_get_subsongs(const tp_module* m, int* count) {
  return onModule(
      m, [&](const Module& module) { *count = module.subsongs(); }, count);
}
// Selecting the subsong already selected also restarts it.
tp_status tp_select_subsong(tp_module* m, int index) {
  return onModule(m, [&](Module& module) { module.subsong(index); });
}
tp_status tp_get_subsong(const tp_module* m, int* index) {
  return onModule(
      m, [&](const Module& module) { *index = module.subsong(); }, index);
}
// Counts the passes after the first: 2 plays the song three times, -1 never ends.
tp_status tp_set_repeats(tp_module* m, int count) {
  return onModule(m, [&](Module& module) { module.repeats(count); });
}
tp_status tp_get_repeats(const tp_module* m, int* count) {
  return onModule(
      m, [&](const Module& module) { *count = module.repeats(); }, count);
}

tp_status tp_set_stereo_separation(tp_module* m, double separation) {
  return onModule(m, [&](Module& module) { module.stereoSeparation(separation); });
}
tp_status tp_get_stereo_separation(const tp_module* m, double* separation) {
  return onModule(
      m, [&](const Module& module) { *separation = module.stereoSeparation(); }, separation);
}
tp_status tp_set_gain(tp_module* m, double gain) {
  return onModule(m, [&](Module& module) { module.gain(gain); });
}
tp_status tp_get_gain(const tp_module* m, double* gain) {
  return onModule(
      m, [&](const Module& module) { *gain = module.gain(); }, gain);
}
// Discards the stored durations, so the next tp_get_duration runs the song again; the pitch factor
// leaves them alone.
tp_status tp_set_tempo_factor(tp_module* m, double factor) {
  return onModule(m, [&](Module& module) { module.tempoFactor(factor); });
}
tp_status tp_get_tempo_factor(const tp_module* m, double* factor) {
  return onModule(
      m, [&](const Module& module) { *factor = module.tempoFactor(); }, factor);
}
tp_status tp_set_pitch_factor(tp_module* m, double factor) {
  return onModule(m, [&](Module& module) { module.pitchFactor(factor); });
}
tp_status tp_get_pitch_factor(const tp_module* m, double* factor) {
  return onModule(
      m, [&](const Module& module) { *factor = module.pitchFactor(); }, factor);
}
tp_status tp_get_voices(const tp_module* m, int* voices) {
  return onModule(
      m, [&](const Module& module) { *voices = module.voices(); }, voices);
}
tp_status tp_set_mute(tp_module* m, int voice, int muted) {
  return onModule(m, [&](Module& module) { module.mute(voice, muted != 0); });
}
tp_status tp_get_mute(const tp_module* m, int voice, int* muted) {
  return onModule(
      m, [&](const Module& module) { *muted = module.muted(voice) ? 1 : 0; }, muted);
}

tp_status tp_get_ctl_keys(tp_module* m, const char** keys) {
  return onModule(
      m, [&](Module& module) { handOut(m, keys, joined(module.ctlKeys())); }, keys);
}
// The key is checked like an output because a std::string cannot be built from null. That
// conversion happens inside the guarded call, so running out of memory there becomes a status as
// well.
tp_status tp_get_ctl(tp_module* m, const char* key, const char** value) {
  return onModule(
      m, [&](Module& module) { handOut(m, value, module.ctl(key)); }, key, value);
}
tp_status tp_set_ctl(tp_module* m, const char* key, const char* value) {
  return onModule(
      m, [&](Module& module) { module.ctl(key, value); }, key, value);
}

tp_status tp_get_metadata_keys(tp_module* m, const char** keys) {
  return onModule(
      m, [&](Module& module) { handOut(m, keys, joined(module.metadataKeys())); }, keys);
}
tp_status tp_get_metadata(tp_module* m, const char* key, const char** value) {
  return onModule(
      m, [&](Module& module) { handOut(m, value, module.metadata(key)); }, key, value);
}
// Together they give the length of a row: tempo 125 is 50 ticks a second, so at speed 6 a row
// lasts 6 / 50 = 0.12 seconds, before any tempo factor.
tp_status tp_get_speed(const tp_module* m, int* speed, double* tempo) {
  return onModule(
      m,
      [&](const Module& module) {
        *speed = module.speed();
        *tempo = module.tempo();
      },
      speed, tempo);
}

}  // extern "C"
