// A gate that holds tasks back until a test lets them through.
#pragma once

#include <atomic>
#include <chrono>
#include <thread>

namespace qf::test {

/// Holds tasks back until the test lets them through.
class Gate {
 public:
  void pass() {
    ++arrived_;
    while (!open_) nap();
  }
  void awaitArrivals(int count) const {
    while (arrived_ < count) nap();
  }
  void open() { open_ = true; }

 private:
  static void nap() { std::this_thread::sleep_for(std::chrono::microseconds(200)); }

  std::atomic<int> arrived_ = 0;
  std::atomic<bool> open_ = false;
};

}  // namespace qf::test
