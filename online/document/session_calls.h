// The game's method table, the three session requests and the decoders and
// records of the session replies.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "online/document/online_alloc.h"
#include "online/rpc/value.h"

namespace online {

// Method id → "orvex." + name, or null outside the table; response kind =
// id - 5, getInitData 6, 5 outside the table.
const char* GetMethodName(int method_id);
// Logs one line: "<method>: answer refused: <why>".
void LogRefusedAnswer(const std::string& method, const std::string& why);
int GetResponseKind(int method_id);

struct PatchLevel {
  int32_t pc = -1;  // product code
  int32_t sc = -1;  // component sub-code
  int32_t pl = -1;  // installed patch level
};

struct UpdateItem {
  int32_t pc = -1;
  int32_t sc = -1;
  int32_t pl = -1;
  int32_t fr = 0;  // forced
  std::string ps;  // the update script
};

struct ServerEntry {
  int32_t pc = -1;  // server code
  int32_t ax = -1;
  std::string ac;  // sent back with the login
  int32_t st = -1;
  std::string et;  // the label ChooseServerEntry compares
};

// The parameter of ".negotiation": pd only when non-empty; pc and pl left
// out at -1 (sc always written).
rpc::Value MakeNegotiationRequest(const std::vector<PatchLevel>& levels);
// ".authentication": id and pw left out when null; pd as above, but sc is
// left out at -1 too.
rpc::Value MakeAuthenticationRequest(const char* id, const char* password, const std::vector<PatchLevel>& levels);
// ".login": ac left out when null, wn when empty.
rpc::Value MakeLoginRequest(const char* ac, const std::vector<int32_t>& wn);
// An application call with fn (when ≥ 0) and dt (when not null) only.
rpc::Value MakeAppCallRequest(int32_t fn, const void* dt, std::size_t dt_size);

// mg split at "\n^p\n": n separators give n + 1 texts; no mg or an empty
// one, no texts.
std::vector<std::string> SplitNotices(const rpc::Value* mg);

class CNetFaultData {
 public:
  // Code -1 and an empty text unless both members are there.
  bool Read(const rpc::Value& value);
  int32_t code = -1;
  std::string text;
};

class CNetNegotiationData {
 public:
  // False (and nothing read) without ok.
  bool Read(const rpc::Value& value);
  bool HasNotices() const { return !notices.empty(); }
  const char* FindForcedUpdateScript() const;
  bool HasForcedUpdate() const { return FindForcedUpdateScript() != nullptr; }
  const char* FindUpdateScript() const;
  bool HasUpdate() const { return FindUpdateScript() != nullptr; }
  void CopyUpdateItems(OnlineVector<UpdateItem>* out) const { *out = items; }
  void CopyNotices(std::vector<std::string>* out) const { out->assign(notices.begin(), notices.end()); }

  int32_t ok = 0;
  OnlineVector<UpdateItem> items;
  OnlineVector<std::string> notices;
};

class CNetAuthData {
 public:
  // False for anything but a struct.
  bool Read(const rpc::Value& value);
  const char* FindForcedUpdateScript() const;
  bool HasForcedUpdate() const { return FindForcedUpdateScript() != nullptr; }
  const char* FindUpdateScript() const;
  bool HasUpdate() const { return FindUpdateScript() != nullptr; }
  void CopyServerEntries(OnlineVector<ServerEntry>* out) const { *out = servers; }
  void CopyWnList(OnlineVector<int32_t>* out) const { *out = wn; }
  void CopyNotices(std::vector<std::string>* out) const { out->assign(notices.begin(), notices.end()); }

  OnlineVector<UpdateItem> items;
  OnlineVector<int32_t> wn;
  OnlineVector<std::string> notices;
  OnlineVector<ServerEntry> servers;
};

class CNetLoginData {
 public:
  // False for anything but a string.
  bool Read(const rpc::Value& value);
  std::string text;
};

class CNetAppRPCData {
 public:
  // False without rt.
  bool Read(const rpc::Value& value);
  int32_t rt = 0;
  int32_t fn = -1;
  std::vector<uint8_t> dt;
};

}  // namespace online
