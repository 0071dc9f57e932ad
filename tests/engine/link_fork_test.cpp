// The glue in a child process that a host forks while other threads of the host run.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tests/engine/link_support.h"

namespace qf::test {
namespace {

// The thread sanitizer cannot start threads in the child of a process with threads, nor can
// qemu's emulation of user space (which the cross builds' tests run under, and which says so in
// QUIETFRAME_UNDER_QEMU_USER), so there the child makes an instance without starting it.
#if defined(__SANITIZE_THREAD__)
constexpr bool kSanitizesThreads = true;
#elif defined(__has_feature)
constexpr bool kSanitizesThreads = __has_feature(thread_sanitizer);
#else
constexpr bool kSanitizesThreads = false;
#endif

bool childMayStartThreads() {
  return !kSanitizesThreads && !std::getenv("QUIETFRAME_UNDER_QEMU_USER");
}

constexpr auto kChildsTime = std::chrono::seconds(30);

int threadsOfThisProcess() {
  const std::filesystem::directory_iterator tasks("/proc/self/task");
  return static_cast<int>(std::distance(begin(tasks), end(tasks)));
}

std::string statusWord(const char* call, RavStatus status) {
  return std::string(call) + " gave " + std::to_string(status) + "; ";
}

/// A forked child, which writes what went wrong to a pipe; empty when nothing did.
class Child {
 public:
  explicit Child(const std::function<std::string()>& checks) {
    int ends[2];
    if (pipe(ends) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(ends[0]);
      const std::string problems = checks();
      const ssize_t written = write(ends[1], problems.data(), problems.size());
      _exit(written == static_cast<ssize_t>(problems.size()) ? 0 : 1);
    }
    close(ends[1]);
    report_ = ends[0];
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() {
    if (report_ >= 0) close(report_);
  }

  /// What went wrong in the child, or that it did not end in time, in which case it is killed.
  std::string wait() {
    if (pid_ < 0) return "fork failed";
    const auto deadline = std::chrono::steady_clock::now() + kChildsTime;
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        return "the child's calls of the glue did not return";
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::string problems;
    char chunk[256];
    for (ssize_t got; (got = read(report_, chunk, sizeof chunk)) > 0;) problems.append(chunk, got);
    if (WIFSIGNALED(status))
      problems += "the child died of signal " + std::to_string(WTERMSIG(status));
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0) problems += "the child failed";
    return problems;
  }

 private:
  pid_t pid_ = -1;
  int report_ = -1;
};

class LinkFork : public Link {
 protected:
  /// A burst of the child's own, in one call where it may start threads, else an instance made and
  /// ended.
  std::string childsOwnBurst(const TestImage& expected) {
    if (!childMayStartThreads()) {
      Quietframe5Handle handle = nullptr;
      const RavStatus made = LINK_ravlen_duskmere_initialize(&handle, &block);
      const RavStatus ended = LINK_ravlen_duskmere_finalize(&handle);
      return (made != RAV_OK ? statusWord("initialize", made) : "") +
             (ended != RAV_OK ? statusWord("finalize", ended) : "");
    }
    TestImage output(640, 480, kYuv8);
    const RavStatus status = processInOneCall(output);
    if (status != RAV_OK) return statusWord("a burst in one call", status);
    return sameImages(output, expected) ? "" : "the child's burst gave other bytes; ";
  }
};

// A thread holds the glue through a whole burst in one call while the main thread forks. The
// burst's workers live only while it holds the glue, so seeing them both before and after the fork
// tells that the fork came while the glue was held.
TEST_F(LinkFork, AChildForkedDuringABurstInOneCallMergesItsOwn) {
  ASSERT_EQ(processInOneCall(), RAV_OK);
  const TestImage expected(result);
  const int alone = threadsOfThisProcess();
  bool forkedWhileHeld = false;
  for (int attempt = 0; attempt < 50 && !forkedWhileHeld; ++attempt) {
    TestImage output(640, 480, kYuv8);
    std::atomic<bool> done = false;
    std::jthread holder([&] {
      processInOneCall(output);
      done = true;
    });
    while (!done && threadsOfThisProcess() <= alone + 1) std::this_thread::yield();
    if (done) continue;
    Child child([&] { return childsOwnBurst(expected); });
    forkedWhileHeld = threadsOfThisProcess() > alone + 1;
    holder.join();
    EXPECT_EQ(child.wait(), "");
  }
  EXPECT_TRUE(forkedWhileHeld);
}

// The parent's instance is started, so its workers run in the parent alone: the child's glue
// refuses that handle rather than wait for them, and makes an instance of its own.
TEST_F(LinkFork, AChildRefusesItsParentsInstanceAndMakesItsOwn) {
  ASSERT_EQ(processInOneCall(), RAV_OK);
  const TestImage expected(result);
  Quietframe5Handle parents = nullptr;
  ASSERT_EQ(LINK_ravlen_duskmere_initialize(&parents, &block), RAV_OK);
  ASSERT_EQ(LINK_ravlen_duskmere_start(&parents, result.plane[0], result.plane[1], &block), RAV_OK);

  Child child([&] {
    std::string problems;
    const RavStatus added = LINK_ravlen_duskmere_addImage(&parents, lumas[0], chromas[0], &block);
    if (added != RAV_INVALID_STATE) problems += statusWord("addImage of the parent's", added);
    const RavStatus ended = LINK_ravlen_duskmere_finalize(&parents);
    if (ended != RAV_INVALID_STATE) problems += statusWord("finalize of the parent's", ended);
    // The child's copy of the parent's buffer is the child's to free; an instance of the child's
    // own that comes to lie there is the child's, and taken.
    std::free(parents);
    Quietframe5Handle own = nullptr;
    if (LINK_ravlen_duskmere_initialize(&own, &block) == RAV_OK) {
      if (own == parents && childMayStartThreads()) {
        const RavStatus started =
            LINK_ravlen_duskmere_start(&own, result.plane[0], result.plane[1], &block);
        if (started != RAV_OK) problems += statusWord("start of the child's own where", started);
      }
      LINK_ravlen_duskmere_finalize(&own);
    }
    return problems + childsOwnBurst(expected);
  });
  EXPECT_EQ(child.wait(), "");

  // The parent's instance is as it was.
  result.fill(0, 0);
  ASSERT_EQ(addFramesAndGetResult(parents), RAV_OK);
  EXPECT_TRUE(sameImages(result, expected));
  EXPECT_EQ(LINK_ravlen_duskmere_finalize(&parents), RAV_OK);
}

}  // namespace
}  // namespace qf::test
