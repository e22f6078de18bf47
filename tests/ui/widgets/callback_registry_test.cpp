// The callback registry: walk order, removal during walks (the walks keep
// unregistered nodes until they end), appends during walks, the pool's
// limits and the absent registry.
#include "ui/widgets/callback_registry.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/ui/callback_doubles.h"

namespace orvex::test {
namespace {

// Has callbacks write their names into g_calls and compares the order with the expected list.
// NamedCallback records a tick first and then runs on_tick, through which a test registers or
// unregisters in the middle of a walk. RegisterCallback and UnregisterCallback are given the
// registry, while the tick, suspend and resume calls take none and work on the current one, which
// ScopedCallbackRegistry provides. Because g_calls is global, it is cleared before a part whose
// calls are to be judged alone.
std::vector<std::string> g_calls;

class NamedCallback : public CCallbackBase {
 public:
  explicit NamedCallback(std::string name) : name_(std::move(name)) {}
  ~NamedCallback() = default;
  void OnRegister() override { g_calls.push_back(name_ + " register"); }
  void OnUnregister() override { g_calls.push_back(name_ + " unregister"); }
  void OnTick() override {
    g_calls.push_back(name_);
    // Runs after the name is recorded, so what it causes stands behind it in the list: B, then B
    // unregister.
    if (on_tick) on_tick();
  }
  void OnSuspend() override { g_calls.push_back(name_ + " suspend"); }
  void OnResume() override { g_calls.push_back(name_ + " resume"); }
  std::function<void()> on_tick;

 private:
  std::string name_;
};

class CallbackRegistry : public ::testing::Test {
 protected:
  void SetUp() override { g_calls.clear(); }
  // The ticks of one frame.
  std::vector<std::string> Tick() {
    g_calls.clear();
    TickCallbacks();
    return g_calls;
  }

  ScopedCallbackRegistry registry_;
  NamedCallback a_{"A"}, b_{"B"}, c_{"C"};
};

using Calls = std::vector<std::string>;

TEST_F(CallbackRegistry, TicksInRegistrationOrderAndDropsTheUnregistered) {
  for (NamedCallback* c : {&a_, &b_, &c_}) RegisterCallback(registry_.get(), c);
  EXPECT_EQ(g_calls, (Calls{"A register", "B register", "C register"}));
  EXPECT_EQ(Tick(), (Calls{"A", "B", "C"}));
  g_calls.clear();
  UnregisterCallback(&b_, registry_.get());
  EXPECT_EQ(g_calls, Calls{"B unregister"});
  EXPECT_EQ(registry_.get()->m_count, 2);
  EXPECT_EQ(Tick(), (Calls{"A", "C"}));
  g_calls.clear();
  SuspendCallbacks();
  ResumeCallbacks();
  EXPECT_EQ(g_calls, (Calls{"A suspend", "C suspend", "A resume", "C resume"}));
}

TEST_F(CallbackRegistry, SelfRemovalInTickContinuesWithTheNext) {
  for (NamedCallback* c : {&a_, &b_, &c_}) RegisterCallback(registry_.get(), c);
  // The walk read C as B's successor before calling B, so B's removal does not cut the walk short.
  b_.on_tick = [this] { UnregisterCallback(&b_, registry_.get()); };
  EXPECT_EQ(Tick(), (Calls{"A", "B", "B unregister", "C"}));
  EXPECT_EQ(Tick(), (Calls{"A", "C"}));
}

// B unregisters C, whose owner then frees it, during B's tick: the walk
// had read C's node as B's successor; C is neither called nor touched.
TEST_F(CallbackRegistry, RemovingAndFreeingTheNextDuringATickIsSafe) {
  // Held apart from the fixture's callbacks, so that it can be freed in the middle of the walk.
  auto c = std::make_unique<NamedCallback>("C");
  RegisterCallback(registry_.get(), &a_);
  RegisterCallback(registry_.get(), &b_);
  RegisterCallback(registry_.get(), c.get());
  RegisterCallback(registry_.get(), &a_);  // a node after C's
  b_.on_tick = [&] {
    UnregisterCallback(c.get(), registry_.get());
    c.reset();
  };
  EXPECT_EQ(Tick(), (Calls{"A", "B", "C unregister", "A"}));
  // c is null by now, so B must not run the same removal again.
  b_.on_tick = nullptr;
  EXPECT_EQ(Tick(), (Calls{"A", "B", "A"})) << "the deferred node went when the walk ended";
  EXPECT_EQ(registry_.get()->m_count, 3);
}

TEST_F(CallbackRegistry, RegistrationsDuringAWalkAreReachedUnlessByTheLast) {
  RegisterCallback(registry_.get(), &a_);
  RegisterCallback(registry_.get(), &b_);
  a_.on_tick = [this] {
    a_.on_tick = nullptr;
    RegisterCallback(registry_.get(), &c_);
  };
  // B's successor is read when the walk comes to B, after A has appended C, so C is reached in the
  // same walk.
  EXPECT_EQ(Tick(), (Calls{"A", "C register", "B", "C"}));
  UnregisterCallback(&c_, registry_.get());
  // The last node read its successor (none) before its call.
  b_.on_tick = [this] {
    b_.on_tick = nullptr;
    RegisterCallback(registry_.get(), &c_);
  };
  EXPECT_EQ(Tick(), (Calls{"A", "B", "C register"}));
  EXPECT_EQ(Tick(), (Calls{"A", "B", "C"}));
}

TEST_F(CallbackRegistry, UnknownCallbackIsIgnoredAndDoublesGoOnePerCall) {
  RegisterCallback(registry_.get(), &a_);
  RegisterCallback(registry_.get(), &b_);
  RegisterCallback(registry_.get(), &a_);
  g_calls.clear();
  UnregisterCallback(&c_, registry_.get());
  EXPECT_TRUE(g_calls.empty());
  EXPECT_EQ(registry_.get()->m_count, 3);
  // Takes out the first of A's two nodes, so the list A, B, A becomes B, A; the second call
  // removes the other.
  UnregisterCallback(&a_, registry_.get());
  EXPECT_EQ(Tick(), (Calls{"B", "A"}));
  UnregisterCallback(&a_, registry_.get());
  EXPECT_EQ(Tick(), Calls{"B"});
}

TEST_F(CallbackRegistry, OnRegisterFindsItselfLast) {
  struct Finder : CCallbackBase {
    void OnRegister() override {
      // The node is linked at the end before OnRegister is called, so following next from the
      // first node ends at this callback.
      const CallbackNode* node = GetCallbackRegistry()->m_p_first;
      while (node != nullptr && node->next != nullptr) node = node->next;
      last = node != nullptr && node->callback == this;
    }
    bool last = false;
  };
  Finder finder;
  RegisterCallback(registry_.get(), &a_);
  RegisterCallback(registry_.get(), &b_);
  RegisterCallback(registry_.get(), &finder);
  EXPECT_TRUE(finder.last);
}

TEST(CallbackRegistryAbsent, EveryCallIsANoOp) {
  // The global is set aside and put back at the end, so tests that follow find it as it was.
  CCallbackRegistry* saved = g_p_callback_registry;
  g_p_callback_registry = nullptr;
  NamedCallback a("A");
  g_calls.clear();
  RegisterCallback(GetCallbackRegistry(), &a);
  TickCallbacks();
  SuspendCallbacks();
  ResumeCallbacks();
  UnregisterCallback(&a, GetCallbackRegistry());
  EXPECT_TRUE(g_calls.empty());
  g_p_callback_registry = saved;
}

TEST(CallbackRegistryPool, AFullPoolDropsTheRegistrationSilently) {
  // The bucket array (64 bytes) and room for two nodes.
  ScopedCallbackRegistry registry(64 + 2 * 48);
  NamedCallback a("A"), b("B"), c("C");
  g_calls.clear();
  RegisterCallback(registry.get(), &a);
  RegisterCallback(registry.get(), &b);
  // The pool has 64 + 2 * 48 = 160 bytes, used up by A and B. C gets no node, so its OnRegister is
  // not called and the count stays 2.
  RegisterCallback(registry.get(), &c);
  EXPECT_EQ(g_calls, (Calls{"A register", "B register"}));
  EXPECT_EQ(registry.get()->m_count, 2);
  g_calls.clear();
  TickCallbacks();
  EXPECT_EQ(g_calls, (Calls{"A", "B"}));
}

}  // namespace
}  // namespace orvex::test
