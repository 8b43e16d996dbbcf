// The random numbers of the shuffle choice, re-seeded from the clock before
// every attempt.
#pragma once
#include <QtGlobal>

#include <chrono>

#include <functional>
#include <random>

#include "platform/Rounding.h"

namespace rules {

// The random numbers of the shuffle choice: uniform draws in [0, 1) and a
// re-seed from the system clock before every attempt. The re-seed mixes the
// clock into the generator's running state instead of replacing the state,
// so attempts that fall within one tick of the clock still differ.
class Azar {
 public:
  using Clock = std::function<qint64()>;  // nanoseconds

  Azar() : gen_(std::random_device{}()) {}

  // Fixes the state and the clock, for reproducible choices.
  void seed(quint64 s, Clock clock) {
    gen_.seed(s);
    clock_ = std::move(clock);
  }

  void Randomize() {
    const quint64 own = gen_();
    const quint64 ns = static_cast<quint64>(now());
    std::seed_seq seq{static_cast<quint32>(own), static_cast<quint32>(own >> 32), static_cast<quint32>(ns),
                      static_cast<quint32>(ns >> 32)};
    gen_.seed(seq);
  }

  // 53 random bits scaled into [0, 1); never 1.
  double Rnd() { return static_cast<double>(gen_() >> 11) * 0x1.0p-53; }

 private:
  qint64 now() const {
    if (clock_) return clock_();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
  }

  std::mt19937_64 gen_;
  Clock clock_;
};

// One attempt's index from its two draws: x = (1 - u1) + n * u2 - 1, rounded
// half to even. Ranges over -1..n; the caller rejects -1 and n.
inline long long azarIndex(double u1, int n, double u2) {
  const double x = (1.0 - u1) + static_cast<double>(n) * u2 - 1.0;
  return platform::roundHalfEven(x);
}

// A random entry of a list of `n` entries: attempts, each re-seeded and
// drawing u1 then u2, until one gives an index in 0..n-1. -1 for an empty
// list, where no attempt could.
inline int azarDraw(Azar& azar, int n) {
  if (n <= 0) return -1;
  long long k = 0;
  do {
    azar.Randomize();
    const double u1 = azar.Rnd();
    const double u2 = azar.Rnd();
    k = azarIndex(u1, n, u2);
  } while (k < 0 || k > n - 1);
  return static_cast<int>(k);
}

}  // namespace rules
