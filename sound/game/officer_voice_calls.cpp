// The officer voice calls; alone in their file so that the call-recording
// double can stand in for them.
#include "data/gamedata/game_data.h"
#include "data/gamedata/person_rules.h"
#include "data/gamedata/record_layouts.h"
#include "data/messages/message_manager.h"
#include "sound/game/officer_voice_tables.h"
#include "sound/game/sound_calls.h"

namespace {

// The tactic's category, read signed.
using TacticCategory = gamedata::Bits<136, 8, 12, true>;

int VoiceTypeOf(const CPerson* officer) { return gamedata::person::SpeechTone::Get(officer->record()); }

}  // namespace

// Both indexes are checked before the table is read, so a bad type or column plays nothing instead
// of reading past the table.
int PlayBattleVoiceByType(int voice_type, int column) {
  if (voice_type < 0 || voice_type >= kVoiceTypeCount || column < 0 || column >= kVoiceColumnCount)
    return kNoSoundChannel;
  return PlaySoundEffect(g_battle_voice_table[voice_type][column]);
}

int PlaySingleCombatVoiceByType(int voice_type, int column) {
  if (voice_type < 0 || voice_type >= kVoiceTypeCount || column < 0 || column >= kVoiceColumnCount)
    return kNoSoundChannel;
  return PlaySoundEffect(g_single_combat_voice_table[voice_type][column]);
}

// kNoTacticVoices is tested before the sign, so a category without voices answers 1 while a
// missing voice answers kNoSoundChannel.
int PlayTacticVoiceByType(int voice_type, int category, int value) {
  const int id = SelectTacticVoiceId(voice_type, category, value);
  if (id == kNoTacticVoices) return 1;
  if (id < 0) return kNoSoundChannel;
  return PlaySoundEffect(id);
}

int PlayOfficerBattleVoice(int situation, CPerson* officer) {
  if (officer == nullptr) return kNoSoundChannel;
  const int column = SelectBattleVoiceColumn(situation, IsPersonRuler(officer));
  if (column < 0) return kNoSoundChannel;
  return PlayBattleVoiceByType(VoiceTypeOf(officer), column);
}

// Without a manager or an officer the call leaves before the draw, so the shared text random does
// not advance then.
int PlayOfficerSingleCombatVoice(CPerson* officer, int situation) {
  if (GetSoundManager() == nullptr || officer == nullptr) return kNoSoundChannel;
  // Every situation advances the shared text random, even one that plays
  // nothing.
  const int variant = static_cast<int>((AdvanceTextRandom() >> 16) % 2);
  // Bit 16 of the drawn value chooses between two recordings: situation 3 gives column 6 when it
  // is clear and 7 when it is set.
  const int column = SelectSingleCombatColumn(situation, variant);
  if (column < 0) return kNoSoundChannel;
  return PlaySingleCombatVoiceByType(VoiceTypeOf(officer), column);
}

int PlayOfficerTacticVoice(CTactics* tactic, CPerson* officer) {
  if (officer == nullptr) return kNoSoundChannel;
  // A null tactic means the officer's own one, looked up from the officer's record; that lookup
  // can come back null too, hence the second test.
  if (tactic == nullptr) tactic = GetTactics(gamedata::person::Tactic::Get(officer->record()));
  if (tactic == nullptr) return kNoSoundChannel;
  const int voice_type = VoiceTypeOf(officer);
  // One pairing of voice type and tactic has its own recording and bypasses the table.
  if (voice_type == 21 && gamedata::tactic::Id::Get(tactic->record()) == 61) return PlaySoundEffect(963);
  // The officer's id serves as the variant value, so one officer keeps the same line for a given
  // category.
  return PlayTacticVoiceByType(voice_type, TacticCategory::Get(tactic->record()),
                               gamedata::person::Id::Get(officer->record()));
}
