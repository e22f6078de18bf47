/*
 * Builds the parameter records for the session and application calls and reads the service's
 * answers into plain data objects. One constant table ties method ids to call names, and the
 * response kind of an id depends on whether the table holds it. The request makers start from an
 * empty struct and add just the members that carry a value. The Read methods return whether the
 * answer had the required shape, not whether the service agreed to the request; the script finders
 * then search the items that a Read left behind. Nothing here keeps state between calls except the
 * data objects themselves.
 */
#include "online/document/session_calls.h"

#include <array>

#include "foundation/err_log.h"

namespace online {
namespace {

struct MethodRow {
  int id;
  const char* name;
};

constexpr MethodRow kMethods[] = {
    {10, "orvex.getInitData"},
    {20, "orvex.getUserDataStatus"},
    {21, "orvex.createUserData"},
    {22, "orvex.getUserData"},
    {23, "orvex.getUserData2"},
    {24, "orvex.getUserDetailData"},
    {25, "orvex.getUserCustomize"},
    {26, "orvex.changeUserCustomize"},
    {27, "orvex.deleteActMatchFlag"},
    {30, "orvex.getUserCard"},
    {31, "orvex.removeUserCard"},
    {32, "orvex.getUserItem"},
    {33, "orvex.getUserSecretPlan"},
    {34, "orvex.getUserParts"},
    {35, "orvex.getUserPlayPoint"},
    {36, "orvex.getUserQuestbayCoin"},
    {37, "orvex.getUserCardGet"},
    {40, "orvex.getUserDeck"},
    {41, "orvex.getUserDeckforEdit"},
    {42, "orvex.editUserDeck"},
    {50, "orvex.getUserHistory"},
    {51, "orvex.getUserHistoryDetail"},
    {60, "orvex.makeUserMatch"},
    {61, "orvex.makeUserMatchConfirm"},
    {62, "orvex.readyUserMatch"},
    {63, "orvex.startUserMatch"},
    {64, "orvex.startUserMatchConfirm"},
    {65, "orvex.endUserMatch"},
    {66, "orvex.endUserMatchConfirm"},
    {67, "orvex.cancelUserMatch"},
    {68, "orvex.getIsExistUserMatch"},
    {70, "orvex.getMatchMenu"},
    {71, "orvex.startCpuMatch"},
    {72, "orvex.endCpuMatch"},
    {80, "orvex.getUserRanking"},
    {90, "orvex.buyItem"},
    {91, "orvex.useItem"},
    {92, "orvex.spendItem"},
    {93, "orvex.composeUserCard"},
    {110, "orvex.UploadConnectInfo"},
    {111, "orvex.ReportHarassment"},
    {112, "orvex.ReportDisconnect"},
};
// Adding or removing a row breaks the build until this count is changed with it.
static_assert(std::size(kMethods) == 42);

constexpr char kSeparator[] = "\n^p\n";

bool ReadInt(const rpc::Value& s, const char* name, int32_t* out) {
  const rpc::Value* m = s.Member(name);
  return m != nullptr && m->AsInt(out);
}

bool ReadText(const rpc::Value& s, const char* name, std::string* out) {
  const rpc::Value* m = s.Member(name);
  if (m == nullptr || m->kind() != rpc::Kind::kString) return false;
  *out = m->AsText();
  return true;
}

// pd is written only when it has an entry, and an entry only when it has a
// member.
void AppendLevels(rpc::Value* request, const std::vector<PatchLevel>& levels, bool omit_sc) {
  rpc::Value* pd = nullptr;
  for (const auto& level : levels) {
    rpc::Value entry = rpc::Value::Struct();
    if (level.pc != -1) entry.AddInt("pc", level.pc);
    if (!(omit_sc && level.sc == -1)) entry.AddInt("sc", level.sc);
    if (level.pl != -1) entry.AddInt("pl", level.pl);
    if (entry.Count() == 0) continue;
    if (pd == nullptr) pd = &request->AddArray("pd");
    pd->Append(std::move(entry));
  }
}

// pd entries lacking any of their five members are skipped.
OnlineVector<UpdateItem> ReadItems(const rpc::Value* pd) {
  OnlineVector<UpdateItem> items;
  if (pd == nullptr) return items;
  for (std::size_t i = 0; i < pd->Count(); ++i) {
    const rpc::Value& e = *pd->Element(i);
    UpdateItem item;
    if (ReadInt(e, "pc", &item.pc) && ReadInt(e, "sc", &item.sc) && ReadInt(e, "pl", &item.pl) &&
        ReadText(e, "ps", &item.ps) && ReadInt(e, "fr", &item.fr)) {
      items.push_back(std::move(item));
    }
  }
  return items;
}

// The first item with a non-zero fr decides alone: if its ps is empty the answer is null, and
// later items are not looked at. The pointer borrows from the item's string, so it is good only
// until the items change, for instance by another Read.
const char* ForcedScript(const OnlineVector<UpdateItem>& items) {
  for (const auto& item : items) {
    if (item.fr != 0) return item.ps.empty() ? nullptr : item.ps.c_str();
  }
  return nullptr;
}

// Ignores fr and takes the first item that has a script, with the same borrowed lifetime as
// ForcedScript.
const char* AnyScript(const OnlineVector<UpdateItem>& items) {
  for (const auto& item : items) {
    if (!item.ps.empty()) return item.ps.c_str();
  }
  return nullptr;
}

}  // namespace

const char* GetMethodName(int method_id) {
  for (const auto& row : kMethods) {
    if (row.id == method_id) return row.name;
  }
  return nullptr;
}

void LogRefusedAnswer(const std::string& method, const std::string& why) {
  g_err_log.Write((method + ": answer refused: " + why + "\n").c_str());
}

// The kind is the id less 5, so 20 gives 15 and 112 gives 107. Id 10 is set apart because 10 - 5
// would give 5, the value that stands for an id outside the table.
int GetResponseKind(int method_id) {
  if (GetMethodName(method_id) == nullptr) return 5;
  return method_id == 10 ? 6 : method_id - 5;
}

rpc::Value MakeNegotiationRequest(const std::vector<PatchLevel>& levels) {
  rpc::Value request = rpc::Value::Struct();
  AppendLevels(&request, levels, false);
  return request;
}

rpc::Value MakeAuthenticationRequest(const char* id, const char* password, const std::vector<PatchLevel>& levels) {
  rpc::Value request = rpc::Value::Struct();
  // Only a null pointer leaves the member out; an empty string is still sent.
  if (id != nullptr) request.AddString("id", id);
  if (password != nullptr) request.AddString("pw", password);
  AppendLevels(&request, levels, true);
  return request;
}

rpc::Value MakeLoginRequest(const char* ac, const std::vector<int32_t>& wn) {
  rpc::Value request = rpc::Value::Struct();
  if (ac != nullptr) request.AddString("ac", ac);
  if (!wn.empty()) {
    rpc::Value& list = request.AddArray("wn");
    for (const int32_t v : wn) list.AppendInt(v);
  }
  return request;
}

rpc::Value MakeAppCallRequest(int32_t fn, const void* dt, std::size_t dt_size) {
  rpc::Value request = rpc::Value::Struct();
  // A negative fn means no fn member, while 0 is a real value and is sent.
  if (fn >= 0) request.AddInt("fn", fn);
  if (dt != nullptr) request.AddBase64("dt", dt, dt_size);
  return request;
}

std::vector<std::string> SplitNotices(const rpc::Value* mg) {
  std::vector<std::string> texts;
  if (mg == nullptr || mg->kind() != rpc::Kind::kString) return texts;
  const std::string& all = mg->AsText();
  // An empty mg carries no text (the service always answers one).
  if (all.empty()) return texts;
  // For "A\n^p\nB" the separator is found at 1, "A" is stored, from becomes 5 and the tail "B" is
  // added after the loop. Text without a separator comes back whole, and a trailing separator
  // yields an empty last text.
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = all.find(kSeparator, from);
    if (at == std::string::npos) break;
    texts.push_back(all.substr(from, at - from));
    // sizeof counts the terminating zero, so one is taken off to step over the four separator
    // characters.
    from = at + (sizeof kSeparator - 1);
  }
  texts.push_back(all.substr(from));
  return texts;
}

bool CNetFaultData::Read(const rpc::Value& value) {
  // Both members are read into locals first, so a half-formed fault never mixes new values with
  // old: it leaves code -1 and no text.
  int32_t c = 0;
  std::string t;
  if (!ReadInt(value, "faultCode", &c) || !ReadText(value, "faultString", &t)) {
    code = -1;
    text.clear();
    return false;
  }
  code = c;
  text = std::move(t);
  return true;
}

bool CNetNegotiationData::Read(const rpc::Value& value) {
  // Cleared before the check, so a refused answer leaves no items or notices from an earlier one.
  items.clear();
  notices.clear();
  int32_t v = 0;
  if (!ReadInt(value, "ok", &v)) {
    ok = 0;
    return false;
  }
  // Any non-zero value becomes 1. An answer with ok 0 still makes Read return true, so callers
  // must look at ok as well.
  ok = v != 0 ? 1 : 0;
  items = ReadItems(value.Member("pd"));
  const std::vector<std::string> texts = SplitNotices(value.Member("mg"));
  notices.assign(texts.begin(), texts.end());
  return true;
}

const char* CNetNegotiationData::FindForcedUpdateScript() const { return ForcedScript(items); }
const char* CNetNegotiationData::FindUpdateScript() const { return AnyScript(items); }

bool CNetAuthData::Read(const rpc::Value& value) {
  // Being a struct is the sole requirement; pd, wn, mg and ac may each be missing and then leave
  // their list empty. Any other kind returns before a field is touched.
  if (value.kind() != rpc::Kind::kStruct) return false;
  items = ReadItems(value.Member("pd"));
  wn.clear();
  if (const rpc::Value* list = value.Member("wn")) {
    for (std::size_t i = 0; i < list->Count(); ++i) {
      int32_t v = 0;
      if (list->Element(i)->AsInt(&v)) wn.push_back(v);
    }
  }
  const std::vector<std::string> texts = SplitNotices(value.Member("mg"));
  notices.assign(texts.begin(), texts.end());
  servers.clear();
  if (const rpc::Value* ac = value.Member("ac")) {
    for (std::size_t i = 0; i < ac->Count(); ++i) {
      const rpc::Value& e = *ac->Element(i);
      ServerEntry entry;
      if (ReadInt(e, "pc", &entry.pc) && ReadInt(e, "ax", &entry.ax) && ReadText(e, "ac", &entry.ac) &&
          ReadInt(e, "st", &entry.st) && ReadText(e, "et", &entry.et)) {
        // Caps st at 2, so 7 is stored as 2; lower values, negative ones included, pass unchanged.
        if (entry.st > 2) entry.st = 2;
        servers.push_back(std::move(entry));
      }
    }
  }
  return true;
}

const char* CNetAuthData::FindForcedUpdateScript() const { return ForcedScript(items); }
const char* CNetAuthData::FindUpdateScript() const { return AnyScript(items); }

bool CNetLoginData::Read(const rpc::Value& value) {
  if (value.kind() != rpc::Kind::kString) return false;
  text = value.AsText();
  return true;
}

bool CNetAppRPCData::Read(const rpc::Value& value) {
  int32_t v = 0;
  // rt is the one required member; without it the object keeps its previous contents.
  if (!ReadInt(value, "rt", &v)) return false;
  rt = v;
  // Preset because fn is optional and the result of the read below is ignored.
  fn = -1;
  ReadInt(value, "fn", &fn);
  // Emptied first so that an answer with a missing or empty dt doesn't keep the bytes of the
  // previous one.
  dt.clear();
  if (const rpc::Value* d = value.Member("dt"); d != nullptr && d->BinarySize() > 0) {
    dt.assign(d->BinaryData(), d->BinaryData() + d->BinarySize());
  }
  return true;
}

}  // namespace online
