// Reference-counted library objects. Everything the library hands out by
// pointer (the system, threads, locks) derives from CResource and is given
// back with ReleaseResource.
#pragma once

#include "platform/recursive_lock.h"

namespace hvgl {

class CResource {
 public:
  CResource() = default;
  CResource(const CResource&) = delete;
  CResource& operator=(const CResource&) = delete;

  // The operations keep this order.
  virtual ~CResource() = default;
  virtual bool IsThreadSafe() const { return false; }
  // Gives the object back to whoever made it; called by ReleaseResource when
  // the last reference goes, never while the reference lock is held.
  virtual void Destroy() = 0;

  // The current count, read under the reference lock.
  int GetReferenceCount() const;

 private:
  friend int AddResourceRef(CResource* resource);
  friend int ReleaseResource(CResource* resource);

  int ref_count_ = 0;
};

// A resource that several threads hold references to.
class CSafeResource : public CResource {
 public:
  bool IsThreadSafe() const override { return true; }
};

// The process-wide lock that guards every reference count of every library
// resource. It is held for one count change only. The system object hands it
// out as its reference lock; it is never destroyed.
platform::RecursiveLock& ResourceReferenceLock();

// Takes one more reference; returns the new count (0 for null).
int AddResourceRef(CResource* resource);
// Drops one reference; when the count reaches 0, Destroy runs after the
// lock has been left. Returns the new count (0 for null).
int ReleaseResource(CResource* resource);

}  // namespace hvgl
