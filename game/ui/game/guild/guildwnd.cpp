// The guild window's navigation header: the travel button's rule and click,
// and the status line of the own guild.
#include "game/const/constchar.h"
#include "game/const/constmission.h"
#include "game/mission/missioncli.h"
#include "game/ui/game/guild/guild.h"
#include "game/ui/game/guild/guild_int.h"
#include "game/ui/uiapi.h"
#include "game/ui/uigame.h"

namespace {

// The map rule of the plain travel: a map of type 4 where the own guild
// lacks flag bit 2.
bool GuildTravelIsPlain() {
    return MissionCliGetMapType() == GUILD_TRAVEL_PLAIN_MAP_TYPE && !GuildCliHasFlag4(0);
}

}  // namespace

uint32_t GuildTravelWorld() {
    if (MissionCliIsObserver()) {
        const uint32_t map = MissionCliGetPlayedMapId();
        if (map >= MISSIONS)
            return 0;
        return ConstMissionGet(map)->region;
    }
    return MissionCliGetWorldIndex();
}

bool GuildTravelButtonShown(uint32_t level) {
    return GuildTravelWorld() != 1 && level >= GUILD_TRAVEL_LEVEL;
}

uint32_t GuildTravelButtonText() {
    return GuildTravelIsPlain() ? GUILD_TEXT_TRAVEL_PLAIN : GUILD_TEXT_TRAVEL;
}

void GuildTravelBroadcast() {
    const uint8_t* key = GuildCliGetPlayerGuild();
    if (GuildTravelIsPlain() || !key) {
        GuildUiBroadcast(UI_MSG_TRAVEL_GUILD_PLAIN, nullptr);
        return;
    }
    uint8_t copy[GUILD_GUID_BYTES];
    for (uint32_t k = 0; k < GUILD_GUID_BYTES; ++k)
        copy[k] = key[k];
    GuildUiBroadcast(UI_MSG_TRAVEL_GUILD, copy);
}

const CodedString* GuildStatusLineEncode() {
    uint32_t faction = GUILD_FACTION_NONE;
    uint32_t points = 0;
    GuildCliGetFaction(&faction, &points);
    const uint32_t valueA = GuildCliGetValueA(0);
    // Texts from the server's values: a faction of 4 or more is none.
    TextWordArray factionText;
    TextWordArray numberText;
    TextWordArray regionText;
    TextBufferEncodeId(&regionText, UiGetTerritoryTextId((int32_t)GuildCliGetValueD(0)));
    if (valueA)
        TextBufferEncode(&numberText, GUILD_TEXT_NUMBER, {{TEXT_PARAM_NUM1, valueA}});
    else
        TextBufferEncodeId(&numberText, GUILD_TEXT_NONE);
    TextBufferEncodeId(&factionText, faction < GUILD_FACTION_NONE ? ConstCharGetFactionText(faction)
                                                                  : GUILD_TEXT_NONE);
    return TextEncode(GUILD_TEXT_STATUS, {{TEXT_PARAM_NUM1, GuildCliGetValueB(0)},
                                          {TEXT_PARAM_NUM1 + 1, points},
                                          {TEXT_PARAM_NUM1 + 2, GuildCliGetValueC(0)},
                                          {TEXT_PARAM_CODED1, regionText.Ptr()},
                                          {TEXT_PARAM_CODED1 + 1, numberText.Ptr()},
                                          {TEXT_PARAM_CODED1 + 2, factionText.Ptr()}});
}
