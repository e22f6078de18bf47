// Rules on cities, districts, forces, armies, action units, troop units and
// facilities. A referenced record that does not exist gives the neutral
// answer listed.
#pragma once

#include "data/gamedata/game_data.h"

// The force index of the city's district; -1 when none.
int GetCityForceIndex(const CCity* city);
// The leader's name / reading; null when the leader id names no officer.
const char* GetDistrictLeaderName(const CDistrict* district);
const char* GetDistrictLeaderReading(const CDistrict* district);
// The ruler's name / reading; "" when none.
const char* GetForceRulerName(const CForce* force);
const char* GetForceRulerReading(const CForce* force);
// The first / second relation counter towards the force whose own index is
// `other`; 0 outside 0..39.
int GetForceRelationCounter(const CForce* force, int other);
int GetForceRelationCounter2(const CForce* force, int other);
// The force index of the army's district; -1 when none.
int GetGunzeiForceIndex(const CGunzei* army);
// The commander's name; "" when the id is -1 or names no officer.
const char* GetGunzeiCommanderName(const CGunzei* army);
// Over the ten troop-unit ids, skipping those that name no troop unit (-1
// and ids of 1300 or more).
int GetGunzeiUnitCount(const CGunzei* army);
int GetGunzeiTroops(const CGunzei* army);
int GetGunzeiSecondTotal(const CGunzei* army);
// The facility indices of the unit's officers: all three for kind 6, none
// for kind 5 or kinds outside 0..10, the first officer's for the others.
// Unused entries are -1; returns how many were written.
int GetActionUnitFacilities(const CActionUnit* unit, int out[3]);
// The name of the facility's design; "" when none.
const char* GetHouseDesignName(const CHouse* house);
