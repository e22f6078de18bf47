// The battle's result: the record of an online battle's outcome filled
// after the battle and reported to the online service as the match's end,
// and in mode 0 the settling of the defeated officers.
#pragma once

#include <cstdint>

#include "battle/result_record.h"

namespace battle {

class BattleWorld;

// How long the end's confirmation is awaited and how often it is asked.
inline constexpr uint32_t kEndConfirmLimitMs = 60000;
inline constexpr uint32_t kEndConfirmPollMs = 3000;

// The record's battle values (units, headquarters, plans, fort shares,
// winner, map, time left) from the world's state and tallies.
void FillResultRecord(BattleWorld& world, BtlResult* result);
// The 296-byte end-match request: the winner's user id, four bytes 0, the
// record's 288 bytes.
void BuildEndMatchRequest(const BtlResult& result, uint8_t* out);

// After the battle: outside mode 0 nothing for a failed battle (1), else
// ReportBattleResult; in mode 0 the defeated officers are settled (1).
int FillBattleResult(BattleWorld& world, BtlResult* result, int failed);
// Fills the record and reports the match's end: 1 once the service has
// confirmed it, 0 on a refusal, after 60 s without confirmation (the
// disconnection is reported then with code 2), in mode 0 or without a
// record.
int ReportBattleResult(BattleWorld& world, BtlResult* result);
// Mode 0: the winners take or drive off the defeated officers (messages
// 5280..5285).
void SettleDefeatedOfficers(BattleWorld& world);

}  // namespace battle
