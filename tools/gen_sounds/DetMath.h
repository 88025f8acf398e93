// Deterministic elementary functions for the sound generator.
//
// The generated WAV files are committed and must be reproduced byte for byte
// on any machine, so the generator does not use the C library's sin/exp/pow,
// whose last bits may differ between library versions. These versions use only
// IEEE-exact operations (+, -, *, /, floor, ldexp, sqrt) and fixed polynomials.
#pragma once

#include <cmath>

namespace gensounds {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;
constexpr double kLn2 = 0.69314718055994530942;
constexpr double kLn10 = 2.30258509299404568402;

// sin(x) for |x| up to about 1e6 (Taylor series on [-pi/2, pi/2]).
inline double Sine(double x) {
  const double k = std::floor(x * (1.0 / kTwoPi) + 0.5);
  double r = x - k * kTwoPi;  // [-pi, pi]
  if (r > 0.5 * kPi) {
    r = kPi - r;
  } else if (r < -0.5 * kPi) {
    r = -kPi - r;
  }
  const double r2 = r * r;
  // Horner form of r - r^3/3! + r^5/5! - ... - r^19/19!
  double p = -1.0 / 121645100408832000.0;  // 1/19!
  p = p * r2 + 1.0 / 355687428096000.0;    // 1/17!
  p = p * r2 - 1.0 / 1307674368000.0;      // 1/15!
  p = p * r2 + 1.0 / 6227020800.0;         // 1/13!
  p = p * r2 - 1.0 / 39916800.0;           // 1/11!
  p = p * r2 + 1.0 / 362880.0;             // 1/9!
  p = p * r2 - 1.0 / 5040.0;               // 1/7!
  p = p * r2 + 1.0 / 120.0;                // 1/5!
  p = p * r2 - 1.0 / 6.0;                  // 1/3!
  p = p * r2 + 1.0;
  return r * p;
}

inline double Cosine(double x) { return Sine(x + 0.5 * kPi); }

inline double Tangent(double x) { return Sine(x) / Cosine(x); }

// e^x; 0 below -700, saturating above 700.
inline double Exp(double x) {
  if (x < -700.0) return 0.0;
  if (x > 700.0) x = 700.0;
  const double k = std::floor(x * (1.0 / kLn2) + 0.5);
  const double r = x - k * kLn2;  // |r| <= ln2 / 2
  double p = 1.0 / 6227020800.0;  // 1/13!
  p = p * r + 1.0 / 479001600.0;  // 1/12!
  p = p * r + 1.0 / 39916800.0;   // 1/11!
  p = p * r + 1.0 / 3628800.0;    // 1/10!
  p = p * r + 1.0 / 362880.0;     // 1/9!
  p = p * r + 1.0 / 40320.0;      // 1/8!
  p = p * r + 1.0 / 5040.0;       // 1/7!
  p = p * r + 1.0 / 720.0;        // 1/6!
  p = p * r + 1.0 / 120.0;        // 1/5!
  p = p * r + 1.0 / 24.0;         // 1/4!
  p = p * r + 1.0 / 6.0;          // 1/3!
  p = p * r + 0.5;
  p = p * r + 1.0;
  p = p * r + 1.0;
  return std::ldexp(p, static_cast<int>(k));
}

// 10^(dB/20): a level in decibels as an amplitude factor.
inline double DbToGain(double db) { return Exp(db * (kLn10 / 20.0)); }

// The frequency ratio of a number of equal-tempered semitones.
inline double SemitoneRatio(double semitones) { return Exp(semitones * (kLn2 / 12.0)); }

// Frequency of a MIDI note number (69 = A4 = 440 Hz).
inline double NoteHz(double midi) { return 440.0 * SemitoneRatio(midi - 69.0); }

inline double Clamp(double x, double lo, double hi) { return x < lo ? lo : (x > hi ? hi : x); }

}  // namespace gensounds
