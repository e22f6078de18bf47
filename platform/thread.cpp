#include "platform/thread.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>

#include "platform/clock.h"
#include "platform/event.h"

namespace platform {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ORVEX_SANITIZED_STACKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ORVEX_SANITIZED_STACKS 1
#endif
#endif

struct Thread::State {
  Entry entry = nullptr;
  void* argument = nullptr;
  pthread_t handle{};
  std::atomic<pid_t> tid{0};
  std::atomic<bool> running{false};
  std::atomic<int> priority{0};
  std::atomic<bool> resumed{false};
  std::atomic<bool> skip_entry{false};
  Event resume{Event::Reset::Manual};
  Event started{Event::Reset::Manual};
  // Set as the thread leaves: a counted joiner rests on it (Clock).
  Event exited{Event::Reset::Manual};
  uint64_t clock_token = 0;
  uint64_t clock_ticket = 0;
  int exit_code = kStillActive;
  bool joined = false;
  bool detached = false;
};

namespace {

void ApplyNice(pid_t tid, int priority) {
  int nice_value = Thread::NiceForPriority(priority);
  if (nice_value > 0 && tid != 0) setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice_value);
}

void* ThreadMain(void* raw) {
  // The thread holds its own reference so its state outlives a detach.
  auto* holder = static_cast<std::shared_ptr<Thread::State>*>(raw);
  std::shared_ptr<Thread::State> state = std::move(*holder);
  delete holder;
  Clock::EnterCountedThread(state->clock_token);
  Clock::TakeTurn(state->clock_token, state->clock_ticket);
  state->tid.store(static_cast<pid_t>(syscall(SYS_gettid)));
  state->started.Set();
  state->resume.Wait();
  if (!state->skip_entry.load()) {
    ApplyNice(state->tid.load(), state->priority.load());
    state->exit_code = state->entry(state->argument);
  }
  state->running.store(false, std::memory_order_release);
  state->exited.Set();
  Clock::LeaveCountedThread();
  return nullptr;
}

}  // namespace

int Thread::NiceForPriority(int priority) {
  if (priority <= -15) return 19;
  if (priority <= -2) return 10;
  if (priority == -1) return 5;
  return 0;
}

Thread::~Thread() {
  if (state_ && !state_->joined && !state_->detached) Detach();
}

std::size_t Thread::StackSizeFor(std::size_t stack_size) {
  // 0 asks for the default stack, as callers written for the classic
  // thread call expect (1 MiB there). An explicit size is raised to 64 KiB:
  // the thread's static TLS and the dynamic linker's lazy binding (which
  // saves the whole vector state) are carved from the same allocation, so
  // a minimum-size stack overflows on the first call into a shared library.
  const std::size_t size = stack_size == 0 ? kDefaultStackSize : std::max<std::size_t>(stack_size, kMinimumStackSize);
  return std::max<std::size_t>(size, PTHREAD_STACK_MIN);
}

bool Thread::Create(Entry entry, void* argument, std::size_t stack_size) {
  if (state_) return false;
  auto state = std::make_shared<State>();
  state->entry = entry;
  state->argument = argument;
  std::size_t size = StackSizeFor(stack_size);
#ifdef ORVEX_SANITIZED_STACKS
  size = std::max<std::size_t>(size, 1u << 20);
#endif
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, size);
  state->running.store(true);
  state->clock_token = Clock::CountNewThread(&state->clock_ticket);
  auto* holder = new std::shared_ptr<State>(state);
  int rc = pthread_create(&state->handle, &attr, ThreadMain, holder);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    delete holder;
    Clock::NeverRuns(state->clock_token, state->clock_ticket);
    return false;
  }
  state->started.Wait();
  state_ = std::move(state);
  return true;
}

void Thread::Resume() {
  if (!state_) return;
  state_->resumed.store(true);
  state_->resume.Set();
}

namespace {
// A thread that was never resumed ends without running its entry.
void ReleaseUnresumed(Thread::State& state) {
  if (!state.resumed.load()) {
    state.skip_entry.store(true);
    state.resume.Set();
  }
}
}  // namespace

void Thread::SetPriority(int priority) {
  if (!state_) return;
  state_->priority.store(priority);
  if (state_->resumed.load()) ApplyNice(state_->tid.load(), priority);
}

int Thread::Priority() const { return state_ ? state_->priority.load() : 0; }

void Thread::SetName(const char* name) {
  if (!state_ || !name) return;
  char buf[16];
  std::strncpy(buf, name, 15);
  buf[15] = '\0';
  pthread_setname_np(state_->handle, buf);
}

std::string Thread::Name() const {
  if (!state_ || state_->joined || state_->detached) return {};
  char buf[32] = {};
  if (pthread_getname_np(state_->handle, buf, sizeof(buf)) != 0) return {};
  return buf;
}

int Thread::Join() {
  if (!state_) return kStillActive;
  if (state_->joined) return state_->exit_code;
  if (state_->detached || IsCurrent()) return kStillActive;
  ReleaseUnresumed(*state_);
  // A thread counted by the clock rests here until the other one leaves.
  state_->exited.Wait();
  pthread_join(state_->handle, nullptr);
  state_->joined = true;
  return state_->exit_code;
}

void Thread::Detach() {
  if (!state_ || state_->joined || state_->detached) return;
  state_->detached = true;
  ReleaseUnresumed(*state_);
  pthread_detach(state_->handle);
}

bool Thread::IsRunning() const { return state_ && state_->running.load(std::memory_order_acquire); }

bool Thread::IsCurrent() const { return state_ && pthread_equal(state_->handle, pthread_self()); }

}  // namespace platform
