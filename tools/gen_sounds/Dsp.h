// Signal buffers and the few filters the sound generator is made of.
#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

#include "DetMath.h"

namespace gensounds {

// Every generated file uses this sample rate.
constexpr int kSampleRate = 22050;
constexpr double kRate = kSampleRate;

inline std::size_t Samples(double seconds) { return static_cast<std::size_t>(seconds * kRate + 0.5); }

using TMono = std::vector<double>;

struct TStereo {
  TMono L;
  TMono R;
  explicit TStereo(std::size_t n = 0) : L(n, 0.0), R(n, 0.0) {}
  std::size_t Size() const { return L.size(); }
};

// Adds gain * src into dst from sample `start` on, wrapping around the end of
// dst: a sound placed near the end of a loop continues at its start.
inline void AddLooped(TMono& dst, std::size_t start, const TMono& src, double gain) {
  const std::size_t n = dst.size();
  if (n == 0) return;
  std::size_t at = start % n;
  for (double s : src) {
    dst[at] += gain * s;
    if (++at == n) at = 0;
  }
}

// Adds a mono sound into a looped stereo buffer with an equal-power pan
// position in [-1 (left), 1 (right)].
inline void AddLoopedPanned(TStereo& dst, std::size_t start, const TMono& src, double gain, double pan) {
  const double angle = (Clamp(pan, -1.0, 1.0) + 1.0) * 0.25 * kPi;
  AddLooped(dst.L, start, src, gain * Cosine(angle));
  AddLooped(dst.R, start, src, gain * Sine(angle));
}

// First-order low-pass.
class TOnePole {
 public:
  explicit TOnePole(double cutoffHz = 1000.0) { SetCutoff(cutoffHz); }
  void SetCutoff(double cutoffHz) { A = 1.0 - Exp(-kTwoPi * cutoffHz / kRate); }
  double Low(double x) {
    Y += A * (x - Y);
    return Y;
  }
  double High(double x) { return x - Low(x); }

 private:
  double A = 0.0;
  double Y = 0.0;
};

// State-variable filter (trapezoidal integration), stable for any cutoff
// below the Nyquist frequency, even when the cutoff moves every sample.
class TSvf {
 public:
  TSvf(double cutoffHz = 1000.0, double q = 0.707) { Set(cutoffHz, q); }

  void Set(double cutoffHz, double q) {
    const double g = Tangent(kPi * Clamp(cutoffHz, 10.0, 0.45 * kRate) / kRate);
    K = 1.0 / q;
    A1 = 1.0 / (1.0 + g * (g + K));
    A2 = g * A1;
    A3 = g * A2;
  }

  // Runs one sample; Low, Band and High then hold the three outputs.
  void Tick(double x) {
    const double v3 = x - Ic2;
    const double v1 = A1 * Ic1 + A2 * v3;
    const double v2 = Ic2 + A2 * Ic1 + A3 * v3;
    Ic1 = 2.0 * v1 - Ic1;
    Ic2 = 2.0 * v2 - Ic2;
    Low = v2;
    Band = v1;
    High = x - K * v1 - v2;
  }

  double Low = 0.0;
  double Band = 0.0;
  double High = 0.0;

 private:
  double K = 1.0, A1 = 0.0, A2 = 0.0, A3 = 0.0;
  double Ic1 = 0.0, Ic2 = 0.0;
};

// Largest absolute sample value of a buffer.
inline double Peak(const TMono& x) {
  double p = 0.0;
  for (double s : x) {
    const double a = s < 0.0 ? -s : s;
    if (a > p) p = a;
  }
  return p;
}

inline double Peak(const TStereo& x) {
  const double l = Peak(x.L), r = Peak(x.R);
  return l > r ? l : r;
}

inline void Scale(TMono& x, double gain) {
  for (double& s : x) s *= gain;
}

inline void Scale(TStereo& x, double gain) {
  Scale(x.L, gain);
  Scale(x.R, gain);
}

}  // namespace gensounds

namespace gensounds {

// Root-mean-square level of both channels together.
inline double Rms(const TStereo& x) {
  double sum = 0.0;
  for (std::size_t i = 0; i < x.Size(); ++i) sum += x.L[i] * x.L[i] + x.R[i] * x.R[i];
  return x.Size() ? std::sqrt(sum / (2.0 * static_cast<double>(x.Size()))) : 0.0;
}

inline void Add(TStereo& dst, const TStereo& src, double gain = 1.0) {
  for (std::size_t i = 0; i < dst.Size() && i < src.Size(); ++i) {
    dst.L[i] += gain * src.L[i];
    dst.R[i] += gain * src.R[i];
  }
}

// Scales a signal so that its RMS level is `db` decibels below full scale.
inline void SetRmsDb(TStereo& x, double db) {
  const double r = Rms(x);
  if (r > 0.0) Scale(x, DbToGain(db) / r);
}

// Scales a signal so that its peak is `db` decibels below full scale.
inline void SetPeakDb(TStereo& x, double db) {
  const double p = Peak(x);
  if (p > 0.0) Scale(x, DbToGain(db) / p);
}

}  // namespace gensounds
