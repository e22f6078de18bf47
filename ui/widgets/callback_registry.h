// Per-frame callbacks not tied to a window: a list sliding between pages, a
// movie watching its end. A callback puts itself into the one registry;
// the frame pump ticks every registered callback once per frame, and the
// shell suspends and resumes them around the quit question.
//
// Window's thread only.
#pragma once

#include "foundation/hvgl/memory_allocator.h"

// The operations every callback may override; all empty here. Whoever
// registers a callback owns it: unregister it before it goes.
class CCallbackBase {
 public:
  virtual void OnRegister() {}
  virtual void OnUnregister() {}
  virtual void OnTick() {}
  // Never called by the registry; keeps the later operations in place.
  virtual void OnReserved() {}
  virtual void OnSuspend() {}
  virtual void OnResume() {}

 protected:
  ~CCallbackBase() = default;
};

// A registry node; a null callback marks a node unregistered during a walk.
struct CallbackNode {
  CCallbackBase* callback;
  CallbackNode* prev;
  CallbackNode* next;
};

// Registration order list. Nodes unregistered while a walk runs stay linked
// with a null callback until the outermost walk ends.
class CCallbackRegistry {
 public:
  CallbackNode* m_p_first = nullptr;
  CallbackNode* m_p_last = nullptr;
  int m_count = 0;
  int m_walk_depth = 0;
  int m_deferred = 0;
};

// Serves the registry's nodes only, from a 1 MiB block of the system
// allocator given at start-up.
extern hvgl::CMemoryAllocator g_callback_node_allocator;
extern CCallbackRegistry* g_p_callback_registry;

// Start-up: the record from the system allocator and the node pool. Null,
// and no registry, when the record cannot be had; without the pool's block
// the registry stays and every registration is dropped.
CCallbackRegistry* CreateCallbackRegistry();
// Attaches a new 1 MiB block to the node allocator and empties the list.
void InitCallbackNodePool();
CCallbackRegistry* GetCallbackRegistry();

// Appends the callback and calls its OnRegister; without a free node,
// nothing happens. Nothing for a null registry or callback.
void RegisterCallback(CCallbackRegistry* registry, CCallbackBase* callback);
// Removes the first node holding the callback and calls its OnUnregister;
// an unknown callback is ignored.
void UnregisterCallback(CCallbackBase* callback, CCallbackRegistry* registry);

// Walks from first to last: OnTick, OnSuspend, OnResume. A callback may
// unregister itself or others during a walk; one registered during a walk
// is reached in it unless the caller was last. No registry: nothing.
void TickCallbacks();
void SuspendCallbacks();
void ResumeCallbacks();

// Tests: the node pool over the caller's buffer (the registry's list is
// emptied), and taking the registry down (the pool's own block is freed).
void InitCallbackNodePoolForTesting(void* buffer, int size);
void ReleaseCallbackRegistryForTesting();
