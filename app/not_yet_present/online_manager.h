// The peer-to-peer connection manager of online battles.
#pragma once

#include <cstdint>

class COnlineManager {
 public:
  // The per-frame step of the peer-to-peer library; -1 once when a stop was
  // requested.
  int Update();
  // True while the peer-to-peer library runs.
  bool IsRunning() const { return m_running; }

  bool m_running = false;
  int m_state = 0;
};

// The online manager, or null.
COnlineManager* GET_ONLINE_MANAGER();
