/*
 * Keeps callbacks in a doubly linked list in registration order and walks it to deliver ticks,
 * suspends and resumes. Nodes come from a separate pool, which must be set up before a
 * registration can succeed. Unregistering during a walk just blanks the node; the depth counter
 * tracks nested walks, and the outermost one frees the blanked nodes as it ends.
 */
#include "ui/widgets/callback_registry.h"

#include <new>

#include "foundation/err_log.h"
#include "foundation/system_alloc.h"

hvgl::CMemoryAllocator g_callback_node_allocator;
CCallbackRegistry* g_p_callback_registry = nullptr;

namespace {

constexpr int kNodePoolBytes = 1 << 20;
constexpr hvgl::AllocTag kNodeTag{hvgl::kAllocCategoryGame, 0, 0};
void* g_node_pool_block = nullptr;

// Repairs both neighbours or the list ends, then frees the node. The counters are left to the
// callers.
void Unlink(CCallbackRegistry* registry, CallbackNode* node) {
  if (node->prev != nullptr) {
    node->prev->next = node->next;
  } else {
    registry->m_p_first = node->next;
  }
  if (node->next != nullptr) {
    node->next->prev = node->prev;
  } else {
    registry->m_p_last = node->prev;
  }
  g_callback_node_allocator.Free(node);
}

// Frees the nodes unregistered during the walks that just ended.
void SweepDeferred(CCallbackRegistry* registry) {
  CallbackNode* node = registry->m_p_first;
  // Stops once the last blanked node is gone, so a walk without removals costs no second pass.
  while (node != nullptr && registry->m_deferred > 0) {
    CallbackNode* next = node->next;
    if (node->callback == nullptr) {
      Unlink(registry, node);
      --registry->m_deferred;
    }
    node = next;
  }
}

// Each node's successor is read before its callback runs; the registry
// keeps every node linked until the outermost walk ends, so the successor
// read stays valid whatever the callback unregisters.
template <typename Call>
void Walk(Call call) {
  CCallbackRegistry* registry = g_p_callback_registry;
  if (registry == nullptr) return;
  ++registry->m_walk_depth;
  for (CallbackNode* node = registry->m_p_first; node != nullptr;) {
    CallbackNode* next = node->next;
    if (node->callback != nullptr) call(node->callback);
    node = next;
  }
  // A walk started inside a callback brings the depth from 2 back to 1 and must not sweep, as the
  // outer walk still holds a successor pointer.
  if (--registry->m_walk_depth == 0) SweepDeferred(registry);
}

}  // namespace

void InitCallbackNodePool() {
  void* block = hvgl::SystemAlloc(kNodePoolBytes);
  if (block == nullptr || !g_callback_node_allocator.Initialize(block, kNodePoolBytes, 4, 4, 16)) {
    hvgl::SystemFree(block);
    g_callback_node_allocator.Detach();
    g_err_log.Write("failed to create callback node pool\n");
  } else {
    g_node_pool_block = block;
  }
  // Nodes of an earlier list belonged to the previous pool memory, so the list is reset instead of
  // freed node by node.
  if (g_p_callback_registry != nullptr) *g_p_callback_registry = CCallbackRegistry{};
}

CCallbackRegistry* CreateCallbackRegistry() {
  void* block = hvgl::SystemAlloc(sizeof(CCallbackRegistry));
  if (block == nullptr) return nullptr;
  g_p_callback_registry = new (block) CCallbackRegistry();
  InitCallbackNodePool();
  return g_p_callback_registry;
}

CCallbackRegistry* GetCallbackRegistry() { return g_p_callback_registry; }

void RegisterCallback(CCallbackRegistry* registry, CCallbackBase* callback) {
  if (registry == nullptr || callback == nullptr) return;
  void* block = g_callback_node_allocator.Alloc(static_cast<int>(sizeof(CallbackNode)), &kNodeTag);
  if (block == nullptr) return;
  auto* node = new (block) CallbackNode{callback, registry->m_p_last, nullptr};
  if (registry->m_p_last != nullptr) {
    registry->m_p_last->next = node;
  } else {
    registry->m_p_first = node;
  }
  registry->m_p_last = node;
  ++registry->m_count;
  // Called last, when the node is linked and counted, so the callback may already unregister
  // itself from here.
  callback->OnRegister();
}

void UnregisterCallback(CCallbackBase* callback, CCallbackRegistry* registry) {
  if (registry == nullptr || callback == nullptr) return;
  CallbackNode* node = registry->m_p_first;
  while (node != nullptr && node->callback != callback) node = node->next;
  if (node == nullptr) return;
  // Blanked before OnUnregister, so a nested call for the same callback does not find this node
  // again.
  node->callback = nullptr;
  callback->OnUnregister();
  --registry->m_count;
  if (registry->m_walk_depth > 0) {
    ++registry->m_deferred;
  } else {
    Unlink(registry, node);
  }
}

void TickCallbacks() {
  Walk([](CCallbackBase* c) { c->OnTick(); });
}

void SuspendCallbacks() {
  Walk([](CCallbackBase* c) { c->OnSuspend(); });
}

void ResumeCallbacks() {
  Walk([](CCallbackBase* c) { c->OnResume(); });
}

void InitCallbackNodePoolForTesting(void* buffer, int size) {
  // The allocator lets go of its block before that block is freed.
  g_callback_node_allocator.Detach();
  hvgl::SystemFree(g_node_pool_block);
  g_node_pool_block = nullptr;
  g_callback_node_allocator.Initialize(buffer, size, 4, 4, 16);
  if (g_p_callback_registry != nullptr) *g_p_callback_registry = CCallbackRegistry{};
}

void ReleaseCallbackRegistryForTesting() {
  g_callback_node_allocator.Detach();
  hvgl::SystemFree(g_node_pool_block);
  g_node_pool_block = nullptr;
  hvgl::SystemFree(g_p_callback_registry);
  g_p_callback_registry = nullptr;
}
