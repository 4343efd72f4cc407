#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "trackplay/core/Sample.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace trackplay {

// One stereo frame held as a pair for the output loops, which do the same to both channels of every
// frame: in one vector register where the target has them (SSE2), as two doubles elsewhere. Both forms
// give the same results bit for bit.
class StereoFrame {
 public:
#if defined(__SSE2__)
  static StereoFrame load(const Sample& s) { return StereoFrame(_mm_loadu_pd(&s.l)); }
  void store(Sample& s) const { _mm_storeu_pd(&s.l, v); }
  StereoFrame operator+(StereoFrame o) const { return StereoFrame(_mm_add_pd(v, o.v)); }
  // Into -1 ... 1 (a NaN becomes -1).
  StereoFrame clamped() const {
    return StereoFrame(_mm_min_pd(_mm_max_pd(v, _mm_set1_pd(-1.0)), _mm_set1_pd(1.0)));
  }
  // As two floats, left first.
  void storeFloats(float* to) const { _mm_storel_pi(reinterpret_cast<__m64*>(to), _mm_cvtpd_ps(v)); }
  // As two little-endian 16-bit values, left first: truncated toward zero, negative values scaled by
  // 32768 and positive ones by 32767. The frame must lie in -1 ... 1. (SSE2 targets are little-endian.)
  void storePcm(uint8_t* to) const {
    const __m128i whole = pcmWhole();
    const int32_t pair = _mm_cvtsi128_si32(_mm_packs_epi32(whole, whole));
    std::memcpy(to, &pair, sizeof pair);
  }
  // Two frames at once, first then second, as storeFloats and storePcm write them.
  static void storeFloats(StereoFrame first, StereoFrame second, float* to) {
    _mm_storeu_ps(to, _mm_movelh_ps(_mm_cvtpd_ps(first.v), _mm_cvtpd_ps(second.v)));
  }
  static void storePcm(StereoFrame first, StereoFrame second, uint8_t* to) {
    const __m128i whole = _mm_unpacklo_epi64(first.pcmWhole(), second.pcmWhole());
    _mm_storel_epi64(reinterpret_cast<__m128i*>(to), _mm_packs_epi32(whole, whole));
  }

 private:
  explicit StereoFrame(__m128d value) : v(value) {}
  // The two 16-bit values as 32-bit integers in the low half: 32767 + 1 is the negative scale.
  __m128i pcmWhole() const {
    const __m128d negative = _mm_and_pd(_mm_cmplt_pd(v, _mm_setzero_pd()), _mm_set1_pd(1.0));
    return _mm_cvttpd_epi32(_mm_mul_pd(v, _mm_add_pd(negative, _mm_set1_pd(32767.0))));
  }
  __m128d v;
#else
  static StereoFrame load(const Sample& s) { return StereoFrame(s.l, s.r); }
  void store(Sample& s) const {
    s.l = l;
    s.r = r;
  }
  StereoFrame operator+(StereoFrame o) const { return StereoFrame(l + o.l, r + o.r); }
  StereoFrame clamped() const { return StereoFrame(clamp(l), clamp(r)); }
  void storeFloats(float* to) const {
    to[0] = static_cast<float>(l);
    to[1] = static_cast<float>(r);
  }
  void storePcm(uint8_t* to) const {
    const auto left = static_cast<uint16_t>(pcm(l));
    const auto right = static_cast<uint16_t>(pcm(r));
    to[0] = static_cast<uint8_t>(left);
    to[1] = static_cast<uint8_t>(left >> 8);
    to[2] = static_cast<uint8_t>(right);
    to[3] = static_cast<uint8_t>(right >> 8);
  }
  static void storeFloats(StereoFrame first, StereoFrame second, float* to) {
    first.storeFloats(to);
    second.storeFloats(to + 2);
  }
  static void storePcm(StereoFrame first, StereoFrame second, uint8_t* to) {
    first.storePcm(to);
    second.storePcm(to + 4);
  }

 private:
  StereoFrame(double left, double right) : l(left), r(right) {}
  // The operand order of the vector min and max, so both forms agree on NaN too.
  static double clamp(double x) {
    x = x > -1.0 ? x : -1.0;
    return x < 1.0 ? x : 1.0;
  }
  static int16_t pcm(double x) {
    return static_cast<int16_t>(static_cast<int32_t>(x * (x < 0 ? 32768.0 : 32767.0)));
  }
  double l;
  double r;
#endif
};

static_assert(offsetof(Sample, r) == sizeof(double), "a Sample is two adjacent doubles");

}  // namespace trackplay
