// The online tables: what the game service knows of the card game and of
// the player, filled only from service results on the window's thread, and
// the card rules read from them (names, abilities, levels).
//
// Every import takes the decoded data with its byte length and changes
// nothing when n is outside its limit or the data is shorter than n
// records; otherwise records 0..n-1 are replaced (the rest keep their
// contents) and count := n. The imports answer whether they took the data.
#pragma once

#include <cstddef>
#include <cstdint>

#include "data/gamedata/game_data.h"

// Table imports (limit on n in brackets).
bool ImportNetCards(CNetCardElement* table, const void* data, size_t length, int32_t n);   // 1000
bool ImportNetItems(CNetItemElement* table, const void* data, size_t length, int32_t n);   // 1000
bool ImportNetParts(CNetPartsElement* table, const void* data, size_t length, int32_t n);  // 1000
// Compositions and the owned parts share their 16-byte records.
bool ImportNetComposes(CNetComposeElement* table, const void* data, size_t length, int32_t n);    // 1000
bool ImportNetComposes(CNetUserPartsElement* table, const void* data, size_t length, int32_t n);  // 1000
bool ImportNetUserCards(CNetUserCardElement* table, const void* data, size_t length, int32_t n);  // 1000
// Obtained cards and owned items share their 8-byte records.
bool ImportNetUserCardGets(CNetUserCardGetElement* table, const void* data, size_t length, int32_t n);  // 1000
bool ImportNetUserCardGets(CNetUserItemElement* table, const void* data, size_t length, int32_t n);     // 1000
// Also stores the selected plan, whether or not the records were taken.
bool ImportNetUserHisaku(CNetUserHisakuElement* table, const void* data, size_t length, int32_t n,
                         int32_t selected_plan);                                               // 256
bool ImportNetHistory(CNetHistoryElement* table, const void* data, size_t length, int32_t n);  // 20
// The data: the 64-byte own-entry block, then the records. The block is
// taken and gives n; the records are taken only for n in 0..100. Nothing
// changes when the data is shorter than the block, or than the block and n
// records for an n in range.
bool ImportNetRanking(CNetRankingElement* table, const void* data, size_t length);

// Record copies of the single records (false, nothing copied, when the
// data is shorter than the copy).
bool ImportNetEvent(const void* data, size_t length);            // 528 bytes
bool ImportNetConfig(const void* data, size_t length);           // 184 bytes
bool ImportNetUser(const void* data, size_t length);             // 264 bytes
bool ImportNetUserMatchResult(const void* data, size_t length);  // the first 160 bytes of CNetUser
bool ImportNetUser2(const void* data, size_t length);            // 216 bytes
bool ImportNetDeck(const void* data, size_t length);             // 288 bytes

// Obtained cards: the first record naming the card master index; null when
// none or for an index of 1000 or more.
CNetUserCardGet* FindObtainedCard(CNetUserCardGetElement* table, int master_index);
bool IsCardObtained(CNetUserCardGetElement* table, int master_index);

// Card masters.
char* GetNetCardName(const CNetCard* card);             // family then given name, scratch string
const char* GetNetCardBiography(const CNetCard* card);  // "" unless its source is -1

// Owned cards: each looks up its master; the value in brackets when the
// master is missing.
int GetUserCardOfficerId(const CNetUserCard* card);           // -1
const char* GetUserCardName(const CNetUserCard* card);        // ""
const char* GetUserCardReading(const CNetUserCard* card);     // ""
int GetUserCardLeadership(const CNetUserCard* card);          // 1
int GetUserCardWar(const CNetUserCard* card);                 // 1
int GetUserCardIntelligence(const CNetUserCard* card);        // 1
int GetUserCardHeika(const CNetUserCard* card);               // 0
int GetUserCardTacticId(const CNetUserCard* card);            // 0
const char* GetUserCardTacticName(const CNetUserCard* card);  // ""
const char* GetUserCardTacticText(const CNetUserCard* card);  // ""
int GetUserCardTroops(const CNetUserCard* card);              // 0
int GetUserCardCost(const CNetUserCard* card);                // 1
int GetUserCardSkill(const CNetUserCard* card, int slot);     // -1; slot outside 0..4: 0
int GetUserCardRarity(const CNetUserCard* card);              // 0
const char* GetUserCardBiography(const CNetUserCard* card);   // ""

// Rank index 0..29 of the rank points: min(points / 1000, 29). Negative
// points, which no rank has, give rank 0.
int RankFromValue(int32_t points);

// Card levels from the experience thresholds T[0..7] of CNetConfig.
int GetCardLevelForExp(int experience);             // 1..9
int GetUserCardLevel(const CNetUserCard* card);     // from its experience
int GetUserCardLevelExp(const CNetUserCard* card);  // T[(stored level - 1) mod 8]; stored 0 counts as 1
int GetUserCardExpInLevel(const CNetUserCard* card);
int GetUserCardLevelSpan(const CNetUserCard* card);

// History, ranking and profile.
char* GetNetHistoryName(const CNetHistory* record);  // name cut to 32 bytes
char* GetNetHistoryDate(const CNetHistory* record);
const char* GetNetHistoryResultText(const CNetHistory* record);  // defeat, victory, draw or ""
char* GetNetRankingName(const CNetRanking* record);              // name cut to 12 bytes
char* GetNetRankingDate(const CNetRankingElement* table);
char* GetNetUserNameShort(const CNetUser* profile);           // name cut to 12 bytes
int GetNetUserSlotValue(const CNetUser* profile, int index);  // 0..5, else -1
