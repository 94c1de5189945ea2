// Commands of the controlled character: what the game view, the skill bar,
// the walk controller, the vendor windows and the other game windows ask the
// character client to tell the server. Each checks what the client knows of
// the controlled character and then sends one client message (charmsg.h); a
// failed precondition sends nothing and changes nothing. Three checks recur:
// alive (a controlled character whose status lacks CHAR_STATUS_DEAD),
// present (a controlled character, dead or alive) and game map (the mission
// client's map kind is MISSION_CLI_MAP_GAME). Assertions guard the callers'
// bounds only. Game thread only.
#pragma once

#include <cstdint>

#include "game/char/charmsg.h"

// The move kind of a walk by the signs of its forward and side inputs.
uint32_t CharCliWalkMoveKind(float forward, float side);

// Using a skill, moving and reporting position.
void CharCliPlayerUseSkill(uint32_t agent, uint32_t hotKey, uint32_t target, uint32_t flag);
// targetType 0..19 but 17.
bool CharCliSkillTargetIsValid(uint32_t targetType, uint32_t targetAgent);
void CharCliWalkDirection(float dirX, float dirY, float scale, float forward, float side,
                          bool send);
void CharCliWalkToPoint(float x, float y);
void CharCliSetWalkDirection(float dirX, float dirY);
void CharCliRotate(float rotation);  // -1..1
void CharCliWalkStop();
// The controlled character's 2-D facing; (0, 0) without one.
void CharCliGetDirection(float out[2]);
class CharCliChar;
void CharCliFaceAgent(CharCliChar* character, uint32_t agent);

// Other commands, by message (see charmsg.h for the fields).
void CharCliQuestSelectOther();                                            // 17
// Makes a quest of the log the active one (posts 0x1000014C with its notice,
// then sends 18 with flag 1 when the quest has no marker point); a quest not
// in the log is logged and ignored.
void CharCliQuestSetActive(uint32_t quest);                                // 18
void CharCliQuestAbandon(uint32_t quest);                                  // 15
void CharCliQuestRequestDescription(uint32_t quest);                       // 16
void CharCliCommandSetMode(uint32_t agent, uint32_t mode);                 // 19
void CharCliCommandTarget(uint32_t agent, uint32_t target);                // 20
void CharCliCommandClear(uint32_t agent);                                  // 21
void CharCliCommandSkillToggle(uint32_t agent, uint32_t hotKey);           // 23
void CharCliCommandFlag(uint32_t agent, float x, float y, uint32_t plane);  // 24
void CharCliCommandFlagAll(float x, float y, uint32_t plane);              // 25
// 0 when sent; else the map kind that refused it.
uint32_t CharCliHeroAdd(uint32_t hero);   // 28; hero 1..37
uint32_t CharCliHeroKick(uint32_t hero);  // 29; hero 1..38
void CharCliMercenaryClear(uint32_t hero);                 // 29, 84
void CharCliMercenarySet(uint32_t hero, uint32_t choice);  // 29, 84
void CharCliSendObserveTarget(uint32_t value);             // 30
void CharCliEffectNotice(uint32_t value, uint32_t agent);  // 31
void CharCliEffectAgentNotice(uint32_t agent, uint32_t value);  // 32
void CharCliSendAgentAction(uint32_t kind, uint32_t agent);     // 33
void CharCliSkillBarNotice(uint32_t agent, uint32_t value);     // 34
void CharCliWeaponBarNotice(uint32_t value, uint32_t agent, uint32_t agent2);  // 35
void CharCliWorldAction0(uint32_t agent, uint32_t callFlag);   // 36
void CharCliGameViewCommand();                                 // 38
void CharCliEffectValueNotice(uint32_t value);                 // 39
void CharCliCompassDraw(uint32_t value, uint32_t knotCount, const CharMsgKnot* knots);  // 41
void CharCliSendGameValue(uint32_t value, uint32_t value2);    // 42
uint32_t CharCliSendGameValueOn(uint32_t value);               // 42
// 0 when sent.
uint32_t CharCliBundleDrop();                                  // 44
void CharCliGameViewTarget(uint32_t value);                    // 45
void CharCliItemUse(uint32_t item);                            // 46
void CharCliItemUseOn(uint32_t item, uint32_t value);          // 47
void CharCliWeaponSetChange(uint32_t set);                     // 48
void CharCliWorldAction1(uint32_t agent);                      // 49
void CharCliVendorRequestItems(uint32_t selection, uint32_t value, uint32_t itemCount,
                               const uint32_t* items);         // 50
void CharCliVendorRequestValues(uint32_t value, uint32_t value2, uint32_t value3);  // 51
void CharCliVendorRequestNames(uint32_t value, const wchar_t* name, const wchar_t* tag);  // 52
void CharCliVendorRequestPair(uint32_t value, const uint32_t design[CHAR_MSG_TABARD_VALUES]);  // 54
void CharCliWorldAction2(uint32_t agent, uint32_t callFlag);   // 55
void CharCliSendPreviewSelection(uint32_t taggedId);           // 57
void CharCliSkillPlace(uint32_t value);                        // 58
void CharCliWorldAction3(uint32_t agent, uint32_t callFlag);   // 61
void CharCliSetSecondaryProfession(uint32_t agent, uint32_t profession);  // 63
void CharCliGameViewAgent(uint32_t agent);                     // 64
void CharCliMapWindowValue(uint32_t value);                    // 65
void CharCliGameViewValue(uint32_t value);                     // 66
void CharCliSendMapPoint(float x, float y, uint32_t plane);    // 70
void CharCliGameViewAgentAction(uint32_t agent);               // 71
void CharCliVendorRequestValue(uint32_t value);                // 73
void CharCliVendorRequestLists(uint32_t value, uint32_t value2, uint32_t value3,
                               uint32_t giveCount, const uint32_t* give, uint32_t value4,
                               uint32_t recvCount, const uint32_t* recv);  // 74
// Expected quantities (null: none) go out only when one differs from the
// item's current quantity; then as message 75, else as message 72.
void CharCliSendTransaction(uint32_t kind, uint32_t gold, uint32_t itemCount,
                            const uint32_t* items, const uint32_t* expectedQuantities,
                            uint32_t value, uint32_t recvCount, const uint32_t* recvItems,
                            const uint32_t* extra);  // 72, 75
void CharCliVendorRequestText(uint32_t value, const wchar_t* text);  // 76
void CharCliItemRequest(uint32_t value, uint32_t value2, uint32_t value3);  // 77
void CharCliItemRequestOn(uint32_t agent, uint32_t value, uint32_t value2, uint32_t value3);  // 78
void CharCliWorldAction5(uint32_t agent, uint32_t callFlag);   // 79
void CharCliGameViewAgentCommand(uint32_t agent, uint32_t value);  // 80
void CharCliNpcDialogReply(uint32_t value);                    // 81
void CharCliSetHairStyle(uint32_t value);                      // 83
void CharCliInventoryValue(uint32_t value, uint32_t value2);   // 85
void CharCliAttributeWindowValue(uint32_t value);              // 86
void CharCliAttributeWindowReset();                            // 87
void CharCliSkillCaptureConfirm();                             // 88
void CharCliSkillCaptureChoose(uint32_t skill);                // 89
void CharCliCreateCharacterValue(uint32_t value, uint32_t value2);  // 94
void CharCliVote(const wchar_t* text, uint32_t vote);          // 190
void CharCliSendSelection(uint32_t agent, uint32_t agent2);    // 191
void CharCliSetTurnsAllowed(bool allowed);
// The skill-bar operations, forwarded to the skill block (90-93).
uint32_t CharCliSkillbarSetHotkey(uint32_t agent, uint32_t hotKey, uint32_t skill, uint32_t copy);
uint32_t CharCliSkillbarSetBar(uint32_t agent, uint32_t count, const uint32_t* skills);
uint32_t CharCliSkillbarSwap(uint32_t agent, uint32_t hotKey1, uint32_t hotKey2);
