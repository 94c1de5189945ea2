// The mission client's calls that the UI makes.
#pragma once

#include <cstdint>

// Whether the player is a game master.
bool MissionCliIsGameMaster();
// The languages the server is told (language 0 to 10), stored until connected.
void MissionCliSetTextLanguage(uint32_t language);
void MissionCliSetAudioLanguage(uint32_t language);
// The game type of a map (group: for a party).
uint32_t MissionCliGetGameType(uint32_t mapId, uint32_t group);
// A configuration value the server sent, or defaultValue.
uint32_t MissionCliConfigGet(const wchar_t* name, uint32_t defaultValue);
// Whether the alternative content is in use.
bool MissionCliUseAltContent();
// The server address of the stored reconnect record into out (24 bytes):
// zeros when there is no valid record.
void MissionCliGetReconnectAddress(void* out);
// The current district's region or language code: below 18, and 18 before
// the first district was entered.
uint32_t MissionCliGetDistrictRegion();
// The enter-game transaction is done with.
void MissionCliReleaseEnterGame();
// The account's chapter masks are stale (asked again when next needed).
void MissionCliResetChapterMasks();
// The chapter bit masks that the account may play in PvE and in PvP.
uint32_t MissionCliGetPvmChapterMask();
uint32_t MissionCliGetPvpChapterMask();
