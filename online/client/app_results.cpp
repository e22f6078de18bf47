// The application-result dispatcher: what each game method's answer changes
// in the user record or in the game's tables.
#include <cstring>
#include <vector>

#include "data/gamedata/adjust_param.h"
#include "data/gamedata/game_data.h"
#include "data/gamedata/online_tables.h"
#include "data/gamedata/tactic_rules.h"
#include "foundation/err_log.h"
#include "online/client/app_results.h"
#include "online/client/online_client.h"
#include "online/records/result_records.h"
#include "online/records/user_record_access.h"

namespace online {
namespace {

// Kinds whose success may arrive without a record. For other kinds, OnAppRpcResult treats a
// missing record as a refused answer.
constexpr int kNoDataKinds[] = {16, 21, 22, 26, 37, 62, 66, 85, 105, 106, 107};

bool IsNoDataKind(int kind) {
  for (const int k : kNoDataKinds) {
    if (k == kind) return true;
  }
  return false;
}

// Yields null for a null record and for one of another class, so the single null check in each
// case below covers both.
template <class T>
T* As(COrvexNetRecord* record) {
  return dynamic_cast<T*>(record);
}

// Size of the list's storage in bytes, handed to the importers next to the row count.
template <std::size_t Row>
std::size_t ListBytes(const CListRecord<Row>& r) {
  return r.list.bytes();
}

// Applies an accepted record of `kind`; false when the record is not the
// kind's (or the user record is missing).
bool Apply(int kind, COrvexNetRecord* record, OnlineUserRecord* user) {
  // Each case checks the record, and the user record where it needs one, before it writes
  // anything. A false answer therefore leaves the user record and the tables as they were.
  switch (kind) {
    case 6: {
      auto* r = As<COrvexNetInitData>(record);
      // A size of zero or below is passed as 0. Cast directly, -1 would become the largest size_t
      // and defeat the length check.
      return r != nullptr && ImportInitData(r->GetData(), r->size > 0 ? static_cast<std::size_t>(r->size) : 0);
    }
    case 15: {
      auto* r = As<COrvexNetUserDataStatus>(record);
      if (r == nullptr || user == nullptr) return false;
      CopyMatchKey(user->data_status, r->block);
      return true;
    }
    case 17: {
      auto* r = As<COrvexNetUserData>(record);
      if (r == nullptr) return false;
      ImportNetUser(r->block, sizeof r->block);
      return true;
    }
    case 18: {
      auto* r = As<COrvexNetUserData2>(record);
      if (r == nullptr) return false;
      ImportNetUser2(r->block, sizeof r->block);
      return true;
    }
    case 19: {
      auto* r = As<COrvexNetUserDetailData>(record);
      if (r == nullptr || user == nullptr) return false;
      CopyUserBlock(user->detail_data, r->block);
      return true;
    }
    case 20: {
      auto* r = As<COrvexNetCustomize>(record);
      if (r == nullptr || user == nullptr) return false;
      CopyMatchKey(user->customize, r->block);
      return true;
    }
    case 25: {
      auto* r = As<COrvexNetUserCard>(record);
      if (r == nullptr) return false;
      ImportNetUserCards(GetNetUserCardElement(), r->list.data(), ListBytes(*r), r->count);
      return true;
    }
    case 27: {
      auto* r = As<COrvexNetUserItem>(record);
      if (r == nullptr) return false;
      ImportNetUserCardGets(GetNetUserItemElement(), r->list.data(), ListBytes(*r), r->count);
      return true;
    }
    case 28:
    case 57: {
      auto* r = As<COrvexNetUserSecretPlan>(record);
      if (r == nullptr) return false;
      ImportNetUserHisaku(GetNetUserHisakuElement(), r->list.data(), ListBytes(*r), r->count, r->po);
      return true;
    }
    case 29: {
      auto* r = As<COrvexNetUserParts>(record);
      if (r == nullptr) return false;
      ImportNetComposes(GetNetUserPartsElement(), r->list.data(), ListBytes(*r), r->count);
      return true;
    }
    // These kinds bring the same record class as kind 17, but only the point value is taken; the
    // block is not imported.
    case 30:
    case 31: {
      auto* r = As<COrvexNetUserData>(record);
      if (r == nullptr || user == nullptr) return false;
      user->point_value = r->po;
      return true;
    }
    case 32: {
      auto* r = As<COrvexNetUserCardGet>(record);
      if (r == nullptr) return false;
      ImportNetUserCardGets(GetNetUserCardGetElement(), r->list.data(), ListBytes(*r), r->count);
      return true;
    }
    case 35: {
      auto* r = As<COrvexNetDeck>(record);
      if (r == nullptr) return false;
      ImportNetDeck(r->block, sizeof r->block);
      return true;
    }
    // Updates two places from one answer: the deck block in the user record and the card table
    // that kinds 25 and 88 also fill.
    case 36: {
      auto* r = As<COrvexNetDeckforEdit>(record);
      if (r == nullptr || user == nullptr) return false;
      CopyUserBlock(user->deck_for_edit, r->block);
      ImportNetUserCards(GetNetUserCardElement(), r->list.data(), ListBytes(*r), r->count);
      return true;
    }
    case 45: {
      auto* r = As<COrvexNetHistory>(record);
      if (r == nullptr) return false;
      // The count is widened before the multiplication, so the byte length is computed as size_t.
      ImportNetHistory(GetNetHistoryElement(), r->rows, static_cast<std::size_t>(r->count) * r->kRowBytes, r->count);
      return true;
    }
    case 46: {
      auto* r = As<COrvexNetHistoryDetail>(record);
      if (r == nullptr || user == nullptr) return false;
      CopyUserBlock(user->battle_detail, r->block);
      return true;
    }
    case 55:
    case 56: {
      auto* r = As<COrvexNetMakeUserMatchResult>(record);
      if (r == nullptr || user == nullptr) return false;
      CopyUserBlock(user->match_result, r->block);
      return true;
    }
    case 58:
    case 59: {
      auto* r = As<COrvexNetStartUserMatchResult>(record);
      if (r == nullptr || user == nullptr) return false;
      CopyMatchKey(user->match_key, r->block);
      return true;
    }
    // The block is stored in the user record, and its first kSideRecordBytes also go to the match
    // result importer.
    case 60:
    case 61:
    case 67: {
      auto* r = As<COrvexNetEndUserMatchResult>(record);
      if (r == nullptr || user == nullptr) return false;
      CopyUserBlock(user->battle_result, r->block);
      ImportNetUserMatchResult(r->block, kSideRecordBytes);
      return true;
    }
    case 63: {
      auto* r = As<COrvexNetGetIsExistUserMatchResult>(record);
      if (r == nullptr || user == nullptr) return false;
      // Copied as bytes, so the block needs no particular alignment.
      std::memcpy(&user->open_match_flag, r->block, 4);
      return true;
    }
    case 65: {
      auto* r = As<COrvexNetMatchMenu>(record);
      if (r == nullptr || user == nullptr) return false;
      CopyUserBlock(user->match_menu, r->block);
      return true;
    }
    case 75: {
      auto* r = As<COrvexNetRanking>(record);
      if (r == nullptr) return false;
      // The importer takes the header and the rows in one piece.
      std::vector<uint8_t> joined(r->header, r->header + sizeof r->header);
      // An empty list adds nothing, and the importer then gets the header alone.
      if (r->list.bytes() > 0) joined.insert(joined.end(), r->list.data(), r->list.data() + r->list.bytes());
      ImportNetRanking(GetNetRankingElement(), joined.data(), joined.size());
      return true;
    }
    case 86:
    case 87: {
      auto* r = As<COrvexNetUseItemResult>(record);
      if (r == nullptr || user == nullptr) return false;
      CopyMatchKey(user->item_result, r->block);
      return true;
    }
    // Stores the result block and then imports the cards that came with it, so the card table
    // follows the composition.
    case 88: {
      auto* r = As<COrvexNetComposeUserCardResult>(record);
      if (r == nullptr || user == nullptr) return false;
      CopyMatchKey(user->compose_result, r->block);
      ImportNetUserCards(GetNetUserCardElement(), r->list.data(), ListBytes(*r), r->count);
      return true;
    }
    // A kind without a case is refused, and the caller finishes the step as failed even though the
    // server answered with success.
    default:
      return false;
  }
}

}  // namespace

bool ImportInitData(const uint8_t* blob, std::size_t size) {
  // Must come before all reads below: the counts and offsets are taken from the blob and used
  // without further checks.
  if (!IsValidInitData(blob, size)) {
    g_err_log.Write("bad getInitData blob\n");
    return false;
  }
  // Row count of table i. The pairs are 8 bytes each, count first: for table 3 the count lies at
  // kInitPairsOffset + 24 and the offset at kInitPairsOffset + 28. Copying bytes avoids any need
  // for alignment.
  auto n = [&](int i) {
    int32_t v;
    std::memcpy(&v, blob + kInitPairsOffset + 8 * i, 4);
    return v;
  };
  // The stored offset counts from the start of the blob, not from the pair list.
  auto table = [&](int i) {
    int32_t offset;
    std::memcpy(&offset, blob + kInitPairsOffset + 8 * i + 4, 4);
    return blob + offset;
  };
  // Byte length of table i, its count times its own row width. The index ties together pair, width
  // and importer, so the table numbers below must match the order of kInitTableRowBytes.
  auto len = [&](int i) { return static_cast<std::size_t>(n(i)) * kInitTableRowBytes[i]; };
  ImportNetEvent(blob, kInitEventBytes);
  ImportNetConfig(blob + kInitEventBytes, kInitConfigBytes);
  // This importer takes the length first and no row count, unlike the seven calls after it.
  ImportAdjustParam(len(0), GetAdjustParamElement(), table(0));
  ImportNetCards(GetNetCardElement(), table(1), len(1), n(1));
  ImportNetItems(GetNetItemElement(), table(2), len(2), n(2));
  ImportHisakuMaster(GetHisakuElement(), table(3), len(3), n(3));
  ImportTacticMaster(GetTacticsElement(), table(4), len(4), n(4));
  ImportHeikaMaster(GetHeikaElement(), table(5), len(5), n(5));
  ImportNetParts(GetNetPartsElement(), table(6), len(6), n(6));
  ImportNetComposes(GetNetComposeElement(), table(7), len(7), n(7));
  return true;
}

COrvexNetRecord* CNetData::app() const {
  // The high word marks success and the low word holds the kind, so 0x00010006 yields the record
  // of kind 6 while 0x00000006, a failure, yields null. The pointer belongs to the CNetData and
  // must not be kept beyond it.
  return (wParam_ >> 16) != 0 && (wParam_ & 0xFFFF) >= 5 ? reinterpret_cast<COrvexNetRecord*>(lParam_) : nullptr;
}

// Each path ends in exactly one FinishSucceeded or FinishFailed. A new branch must do the same, or
// the waiting step would run until its timeout.
void COrvexNet::OnAppRpcResult(int kind, bool ok, COrvexNetRecord* record, CNetFaultData* fault) {
  if (ok) {
    if (record == nullptr) {
      if (IsNoDataKind(kind)) {
        FinishSucceeded();
      } else {
        ShowRefusedAnswer();
        FinishFailed();
      }
      return;
    }
    // Apply works before the step is finished, so whoever waits for success finds the data in
    // place. When it fails, no message is shown here.
    if (Apply(kind, record, m_user)) {
      FinishSucceeded();
    } else {
      FinishFailed();
    }
    return;
  }
  if (fault != nullptr) {
    // For this kind the fault -1003 counts as success with nothing imported; other faults fail
    // without a message.
    if (kind == 17) {
      if (fault->code == -1003) {
        FinishSucceeded();
      } else {
        FinishFailed();
      }
      return;
    }
    // Positive codes are HTTP statuses; zero and negative ones are results from the server itself.
    if (fault->code > 0) {
      ShowHttpStatusError(fault->code);
    } else {
      ShowServerResultError(fault->code);
    }
  } else {
    ShowRefusedAnswer();
  }
  FinishFailed();
}

}  // namespace online
