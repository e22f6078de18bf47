/*
 * Counts references to library objects under one process-wide lock and has an object destroy
 * itself once its last reference goes.
 */
#include "foundation/hvgl/resource.h"

#include <new>

namespace hvgl {

platform::RecursiveLock& ResourceReferenceLock() {
  // Never destroyed: resources may be released while statics are torn down.
  static auto* lock = new platform::RecursiveLock();
  return *lock;
}

int CResource::GetReferenceCount() const {
  platform::RecursiveLock& lock = ResourceReferenceLock();
  lock.Enter();
  int count = ref_count_;
  lock.Leave();
  return count;
}

int AddResourceRef(CResource* resource) {
  if (!resource) return 0;
  platform::RecursiveLock& lock = ResourceReferenceLock();
  lock.Enter();
  int count = ++resource->ref_count_;
  lock.Leave();
  return count;
}

int ReleaseResource(CResource* resource) {
  if (!resource) return 0;
  platform::RecursiveLock& lock = ResourceReferenceLock();
  lock.Enter();
  int count = --resource->ref_count_;
  lock.Leave();
  // A new object starts at 0, so its maker adds a reference first; releasing at 0 gives -1 and
  // does not reach Destroy.
  if (count == 0) resource->Destroy();
  return count;
}

}  // namespace hvgl
