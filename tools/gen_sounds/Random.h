// A small fixed-seed pseudo-random generator (SplitMix64), so the generated
// sounds are identical on every run and with every standard library.
#pragma once

#include <cstdint>

namespace gensounds {

class TRandom {
 public:
  explicit TRandom(std::uint64_t seed) : State(seed) {}

  std::uint64_t Next() {
    std::uint64_t z = (State += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }

  // Uniform in [0, 1).
  double Uniform() { return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0); }

  // Uniform in [lo, hi).
  double Range(double lo, double hi) { return lo + (hi - lo) * Uniform(); }

  // Uniform in [-1, 1): white noise.
  double Noise() { return 2.0 * Uniform() - 1.0; }

  // Roughly normal, mean 0, variance 1 (sum of four uniforms).
  double Gauss() {
    // One draw per statement: the order of operands is not fixed by C++.
    double s = Uniform();
    s += Uniform();
    s += Uniform();
    s += Uniform();
    s -= 2.0;
    return s * 1.7320508075688772;  // sqrt(3): variance of the sum is 1/3
  }

 private:
  std::uint64_t State;
};

}  // namespace gensounds
