// Elementary functions that only the compiler runs, so that a table can be written as its formula.
// They are good to about 1e-15 for the moderate arguments that tables have.
#pragma once

#include <array>
#include <cstdint>
#include <numbers>

namespace qf::table {

/// The table whose entry i is `entryAt(i)`.
template <class Entry, int kSize, class EntryAt>
consteval std::array<Entry, kSize> generate(EntryAt entryAt) {
  std::array<Entry, kSize> entries{};
  for (int i = 0; i < kSize; ++i) entries[i] = static_cast<Entry>(entryAt(i));
  return entries;
}

/// Adds terms until they stop counting. Term n is the one before times `ratioAt(n)`.
template <class RatioAt>
constexpr double series(double first, RatioAt ratioAt) {
  double sum = 0;
  double term = first;
  for (int n = 1; sum + term != sum; ++n) {
    sum += term;
    term *= ratioAt(n);
  }
  return sum;
}

constexpr double sin(double x) {
  return series(x, [x](int n) { return -x * x / (2 * n * (2 * n + 1)); });
}

constexpr double cos(double x) { return sin(std::numbers::pi / 2 - x); }

/// For x >= 0.
constexpr double exp(double x) {
  return series(1, [x](int n) { return x / n; });
}

/// For x > 0.
constexpr double log(double x) {
  if (x > 1.5) return log(x / 2) + std::numbers::ln2;
  if (x < 0.75) return log(x * 2) - std::numbers::ln2;
  const double t = (x - 1) / (x + 1);
  return series(2 * t, [t](int n) { return t * t * (2 * n - 1) / (2 * n + 1); });
}

constexpr double sqrt(double x) {
  if (x <= 0) return 0;
  for (double root = x + 1;;) {
    const double next = (root + x / root) / 2;
    if (next >= root) return root;
    root = next;
  }
}

/// For 0 <= x <= 1.
constexpr double asin(double x) {
  if (x > 0.5) return std::numbers::pi / 2 - 2 * asin(sqrt((1 - x) / 2));
  return series(x,
                [x](int n) { return x * x * (2 * n - 1) * (2 * n - 1) / (2 * n * (2 * n + 1)); });
}

}  // namespace qf::table
