// Handlers of the character protocol's server messages passed on unchanged to the state modules.
#include "game/char/charrecv_int.h"

#include "game/char/charcli.h"

// Unpacks server messages field by field and hands the values to the state modules through the
// operation table g_charRecvOps. A CCharRecvReader starts behind the message id and moves on with
// each read, so the order of the reads is the layout of the message. Fields are read into locals
// first because C++ does not fix the order in which call arguments are evaluated. The handlers
// keep no state of their own and return 1, also when they choose to pass nothing on. Tests can
// replace the operation table to see what a message causes.
int ICharRecv54(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t agent = in.Word();
    const uint32_t sequence = in.Word();
    g_charRecvOps.CharAttribOnAck(agent, sequence);
    return 1;
}

// Carries both point counts at once; messages 56 and 57 carry one of them apiece.
int ICharRecv55(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t agent = in.Word();
    const uint32_t pointsAvailable = in.Word();
    const uint32_t pointsTotal = in.Word();
    g_charRecvOps.CharAttribOnCreate(agent, pointsAvailable, pointsTotal);
    return 1;
}

int ICharRecv56(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t agent = in.Word();
    const uint32_t pointsAvailable = in.Word();
    g_charRecvOps.CharAttribOnPointsAvail(agent, pointsAvailable);
    return 1;
}

int ICharRecv57(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t agent = in.Word();
    const uint32_t pointsTotal = in.Word();
    g_charRecvOps.CharAttribOnPointsTotal(agent, pointsTotal);
    return 1;
}

// A list of 48 words gives n = 16, with the ids at 0, the bases at 16 and the values at 32. With
// fewer than three words n is 0 and the operation is still called. The three pointers lead into
// one list and are not separate copies.
int ICharRecv58(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t agent = in.Word();
    uint32_t count;
    const uint32_t* const data = in.List(CHAR_RECV_ATTRIB_WORDS, &count);
    // Three equal parts: ids, bases, values; a remainder is left out.
    const uint32_t n = count / 3;
    g_charRecvOps.CharAttribOnSetAll(agent, n, data, data + n, data + 2 * n);
    return 1;
}

// The form of message 58 for one attribute, with the same order of id, base and value.
int ICharRecv59(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t agent = in.Word();
    const uint32_t attribute = in.Word();
    const uint32_t base = in.Word();
    const uint32_t value = in.Word();
    g_charRecvOps.CharAttribOnSetOne(agent, attribute, base, value);
    return 1;
}

// The target comes before the agent here, while message 64 starts with the agent and names the
// source second. These are all plain uint32_t, so a swap would compile without a warning.
int ICharRecv62(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t targetAgent = in.Word();
    const uint32_t agent = in.Word();
    const uint32_t skill = in.Word();
    const uint32_t value = in.Word();
    const uint32_t buffId = in.Word();
    g_charRecvOps.BuffSourceAdd(targetAgent, agent, skill, value, buffId);
    return 1;
}

// The skill is not sent again: agent and buffId are all that the removal gets to find the entry,
// so the buffId passed on by message 62 has to match.
int ICharRecv63(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t agent = in.Word();
    const uint32_t buffId = in.Word();
    g_charRecvOps.BuffSourceRemove(agent, buffId);
    return 1;
}

int ICharRecv64(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t agent = in.Word();
    const uint32_t sourceAgent = in.Word();
    const uint32_t skill = in.Word();
    const uint32_t value = in.Word();
    const uint32_t buffId = in.Word();
    g_charRecvOps.BuffTargetAdd(agent, sourceAgent, skill, value, buffId);
    return 1;
}

// Unlike message 64 this one names no source agent, and it ends with a duration.
int ICharRecv65(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t agent = in.Word();
    const uint32_t skill = in.Word();
    const uint32_t value = in.Word();
    const uint32_t buffId = in.Word();
    const uint32_t duration = in.Word();
    g_charRecvOps.BuffTargetAddTimed(agent, skill, value, buffId, duration);
    return 1;
}

// There is no skill in this message; the timed buff is named by agent and buffId. The value comes
// before the buffId, as in message 65.
int ICharRecv66(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t agent = in.Word();
    const uint32_t value = in.Word();
    const uint32_t buffId = in.Word();
    const uint32_t duration = in.Word();
    g_charRecvOps.BuffTargetExtendTimed(agent, value, buffId, duration);
    return 1;
}

int ICharRecv67(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t agent = in.Word();
    const uint32_t buffId = in.Word();
    g_charRecvOps.BuffTargetRemove(agent, buffId);
    return 1;
}

// The message does not say whether the agent is a hero or a pet, so both modules are told, without
// a condition. Each has to cope with an agent that is not its own.
int ICharRecv97(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t agent = in.Word();
    const uint32_t aiMode = in.Word();
    g_charRecvOps.HeroSetAiMode(agent, aiMode);
    g_charRecvOps.PetSetAiMode(agent, aiMode);
    return 1;
}

// Goes to both modules for the same reason as message 97.
int ICharRecv98(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t agent = in.Word();
    const uint32_t targetAgent = in.Word();
    g_charRecvOps.HeroSetTarget(agent, targetAgent);
    g_charRecvOps.PetSetTarget(agent, targetAgent);
    return 1;
}

// Changes the flag of one hotkey; message 100 sends a mask for the agent in a single word instead.
int ICharRecv99(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t agent = in.Word();
    const uint32_t hotkey = in.Word();
    const uint32_t on = in.Word();
    g_charRecvOps.CharCliSkillOnSlotFlag(agent, hotkey, on);
    return 1;
}

int ICharRecv100(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t agent = in.Word();
    const uint32_t mask = in.Word();
    g_charRecvOps.CharCliSkillOnSlotFlags(agent, mask);
    return 1;
}

int ICharRecv101(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t agent = in.Word();
    // The coordinates are read as floats but the plane as an integer word. Reading one with the
    // other's method would compile and give a wrong number.
    CharRecvPoint position;
    position.x = in.Float();
    position.y = in.Float();
    position.plane = in.Word();
    g_charRecvOps.CommandMoveToPoint(agent, position);
    return 1;
}

int ICharRecv103(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t agent = in.Word();
    const uint32_t skill = in.Word();
    const uint32_t copy = in.Word();
    g_charRecvOps.CharCliSkillOnActivate(agent, skill, copy);
    return 1;
}

int ICharRecv104(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t agent = in.Word();
    g_charRecvOps.CharCliSkillOnActivateEnd(agent);
    return 1;
}

// The hero number comes first and the agent second, unlike the many messages here that begin with
// the agent.
int ICharRecv113(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t hero = in.Word();
    const uint32_t agent = in.Word();
    const uint32_t inventoryId = in.Word();
    const uint32_t aiMode = in.Word();
    g_charRecvOps.HeroActivate(hero, agent, inventoryId, aiMode);
    return 1;
}

namespace {

// The first eight fields of messages 114 and 115.
CharRecvHeroData ReadHeroData(CCharRecvReader* in) {
    // Clearing the whole structure matters for message 114, which has no look fields: lookSource,
    // look and dye then reach the operation as zeros.
    CharRecvHeroData data = {};
    // The reader is passed by pointer so that its position carries over to the caller. Message 115
    // goes on with the ninth field from there.
    data.hero = in->Word();
    data.level = in->Word();
    data.primaryProfession = in->Word();
    data.secondaryProfession = in->Word();
    data.valueA = in->Word();
    data.valueB = in->Word();
    data.valueC = in->Word();
    data.disabled = in->Word();
    return data;
}

}  // namespace

int ICharRecv114(const void* message, void*) {
    CCharRecvReader in(message);
    CharRecvHeroData data = ReadHeroData(&in);
    // An empty string replaces the null left by clearing the structure, so a receiver can read the
    // first character without a check.
    data.name = L"";
    g_charRecvOps.HeroDataAdd(data);
    return 1;
}

int ICharRecv115(const void* message, void*) {
    CCharRecvReader in(message);
    CharRecvHeroData data = ReadHeroData(&in);
    // What follows the shared fields is one source word, the look words, the dye words and last
    // the name. The loops run over the arrays' own sizes, so resizing look or dye would shift
    // where the later fields are read.
    data.lookSource = in.Word();
    for (uint32_t& word : data.look)
        word = in.Word();
    for (uint32_t& word : data.dye)
        word = in.Word();
    data.name = in.Text(32);
    g_charRecvOps.HeroDataAdd(data);
    return 1;
}

// Deactivation names the hero's agent, while disabling and enabling in messages 117 and 118 use
// the hero number.
int ICharRecv116(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t agent = in.Word();
    g_charRecvOps.HeroDeactivate(agent);
    return 1;
}

int ICharRecv117(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t hero = in.Word();
    g_charRecvOps.HeroDisable(hero);
    return 1;
}

int ICharRecv118(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t hero = in.Word();
    g_charRecvOps.HeroEnable(hero);
    return 1;
}

int ICharRecv120(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t hero = in.Word();
    const uint32_t valueB = in.Word();
    g_charRecvOps.HeroSetValueB(hero, valueB);
    return 1;
}

int ICharRecv134(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t value0 = in.Word();
    const uint32_t value1 = in.Word();
    const uint32_t value2 = in.Word();
    // Fifteen words fill the three groups one after another, five to a group. The array lives on
    // this handler's stack, so the operation must copy whatever it keeps after returning.
    uint32_t groups[3][5];
    for (auto& group : groups) {
        for (uint32_t& word : group)
            word = in.Word();
    }
    g_charRecvOps.AvManagerReusableAdd(value0, value1, value2, groups[0], groups[1], groups[2]);
    return 1;
}

int ICharRecv135(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t value = in.Word();
    g_charRecvOps.AvManagerReusableRemove(value);
    return 1;
}

int ICharRecv136(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t value = in.Word();
    // These three are read as integer words although the position after them is read as floats.
    // Both arrays are locals and end with the call.
    uint32_t vec3[3];
    for (uint32_t& word : vec3)
        word = in.Word();
    float position[2];
    position[0] = in.Float();
    position[1] = in.Float();
    g_charRecvOps.AvManagerReusableUpdate(value, vec3, position);
    return 1;
}

int ICharRecv155(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t agent = in.Word();
    const uint32_t morale = in.Word();
    g_charRecvOps.MoraleSet(agent, morale);
    return 1;
}

int ICharRecv171(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t agent = in.Word();
    const uint32_t value = in.Word();
    g_charRecvOps.ObserverObserveAgent(agent, value);
    // A nonzero value also selects the observed agent: agent 8 with value 1 is observed and then
    // selected, while with value 0 the selection stays as it is.
    if (value)
        g_charRecvOps.AvSetSelectedAgent(agent);
    return 1;
}

int ICharRecv172(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t location = in.Word();
    const uint32_t value = in.Word();
    g_charRecvOps.ObserverObserveLocation(location, value);
    // A location has no agent to select, so the selection is cleared with agent 0. Unlike in
    // message 171, this does not depend on value.
    g_charRecvOps.AvSetSelectedAgent(0);
    return 1;
}

int ICharRecv177(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t petAgent = in.Word();
    const uint32_t ownerAgent = in.Word();
    // The name sits in the middle of the message. It has to be read at this point, and with its
    // full size of 32, for the three words behind it to be found.
    const wchar_t* const name = in.Text(32);
    const uint32_t value1 = in.Word();
    const uint32_t value2 = in.Word();
    const uint32_t aiMode = in.Word();
    g_charRecvOps.PetAdd(petAgent, ownerAgent, name, value1, value2, aiMode);
    return 1;
}

int ICharRecv178(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t petAgent = in.Word();
    g_charRecvOps.PetRemove(petAgent);
    return 1;
}

int ICharRecv179(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t petAgent = in.Word();
    const wchar_t* const name = in.Text(32);
    g_charRecvOps.PetRename(petAgent, name);
    return 1;
}

int ICharRecv181(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t agent = in.Word();
    const uint32_t secondaryBits = in.Word();
    g_charRecvOps.OnProfessionSecondaryBits(agent, secondaryBits);
    return 1;
}

int ICharRecv182(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t agent = in.Word();
    const uint32_t primaryProfession = in.Word();
    const uint32_t secondaryProfession = in.Word();
    const uint32_t flags = in.Word();
    g_charRecvOps.ProfessionSet(agent, primaryProfession, secondaryProfession, flags);
    // This operation is given just the agent, so the new professions must already be stored by the
    // call before it. In the other order it would work from the old ones.
    g_charRecvOps.CharAttribOnProfessionsChanged(agent);
    return 1;
}

int ICharRecv206(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t agent = in.Word();
    const uint32_t amount = in.Word();
    g_charRecvOps.CharCliSkillOnAdrenalineGain(agent, amount);
    return 1;
}

int ICharRecv207(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t agent = in.Word();
    g_charRecvOps.CharCliSkillOnAdrenalineClear(agent);
    return 1;
}

int ICharRecv208(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t agent = in.Word();
    const uint32_t skill = in.Word();
    const uint32_t copy = in.Word();
    const uint32_t value = in.Word();
    g_charRecvOps.CharCliSkillOnAdrenalineSet(agent, skill, copy, value);
    return 1;
}

int ICharRecv209(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t agent = in.Word();
    const uint32_t skill = in.Word();
    const uint32_t copy = in.Word();
    g_charRecvOps.CharCliSkillOnAdrenalineSpend(agent, skill, copy);
    return 1;
}

// Has the same shape as message 218, a single list of up to 128 words, but goes to a different
// operation. The message id alone tells the two apart.
int ICharRecv210(const void* message, void*) {
    CCharRecvReader in(message);
    uint32_t listCount;
    const uint32_t* const list = in.List(128, &listCount);
    g_charRecvOps.CharCliSkillOnOwnedSkillBytes(listCount, list);
    return 1;
}

// No agent is sent, and the skill to be replaced comes before the one that supplies the copy.
int ICharRecv213(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t targetSkill = in.Word();
    const uint32_t sourceSkill = in.Word();
    const uint32_t sourceCopy = in.Word();
    g_charRecvOps.CharCliSkillOnReplace(targetSkill, sourceSkill, sourceCopy);
    return 1;
}

int ICharRecv216(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t agent = in.Word();
    const uint32_t hotkey = in.Word();
    const uint32_t skill = in.Word();
    const uint32_t copy = in.Word();
    g_charRecvOps.CharCliSkillOnHotkeySet(agent, hotkey, skill, copy);
    return 1;
}

// Skills and copies are two lists of up to 8 words, each with its own count. Both counts are
// passed on, so the operation can tell the lengths apart. The flag stands behind the second list
// and must be read last.
int ICharRecv217(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t agent = in.Word();
    uint32_t skillsCount;
    const uint32_t* const skills = in.List(8, &skillsCount);
    uint32_t copiesCount;
    const uint32_t* const copies = in.List(8, &copiesCount);
    const uint32_t createFlag = in.Word();
    g_charRecvOps.CharCliSkillOnBarSet(agent, skillsCount, skills, copiesCount, copies, createFlag);
    return 1;
}

int ICharRecv218(const void* message, void*) {
    CCharRecvReader in(message);
    uint32_t listCount;
    const uint32_t* const list = in.List(128, &listCount);
    g_charRecvOps.CharCliSkillOnOwnedSkills(listCount, list);
    return 1;
}

// Message 220 carries the same two fields for a skill's copies but goes to another operation, so
// the two handlers are not interchangeable.
int ICharRecv219(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t skill = in.Word();
    const uint32_t copies = in.Word();
    g_charRecvOps.CharCliSkillOnSkillAdd(skill, copies);
    return 1;
}

int ICharRecv220(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t skill = in.Word();
    const uint32_t copies = in.Word();
    g_charRecvOps.CharCliSkillOnSkillCopies(skill, copies);
    return 1;
}

int ICharRecv221(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t skill = in.Word();
    g_charRecvOps.CharCliSkillOnSkillRemove(skill);
    return 1;
}

// Messages 225 and 226 have the same fields and end in the same removal. A change to what removal
// means here affects both.
int ICharRecv225(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t agent = in.Word();
    const uint32_t skill = in.Word();
    const uint32_t copy = in.Word();
    g_charRecvOps.CharCliSkillOnPendingRemove(agent, skill, copy);
    return 1;
}

int ICharRecv226(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t agent = in.Word();
    const uint32_t skill = in.Word();
    const uint32_t copy = in.Word();
    g_charRecvOps.CharCliSkillOnPendingRemove(agent, skill, copy);
    return 1;
}

// The controlled character's uses were added when they were made.
int ICharRecv227(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t agent = in.Word();
    const uint32_t skill = in.Word();
    const uint32_t copy = in.Word();
    // With agent 9 controlled, a message for agent 9 stops here and one for agent 8 is added.
    // Passing on the first would enter the same use twice. The check for zero keeps agent 0 from
    // matching when the controlled agent is itself reported as 0.
    if (agent && agent == CharCliAgentGetControlled())
        return 1;
    g_charRecvOps.CharCliSkillOnPendingAdd(agent, skill, copy);
    return 1;
}

// Starts a recharge from a single time; message 231 sends a total and a remaining time, in that
// order.
int ICharRecv228(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t agent = in.Word();
    const uint32_t skill = in.Word();
    const uint32_t copy = in.Word();
    const uint32_t seconds = in.Word();
    g_charRecvOps.CharCliSkillOnRechargeStart(agent, skill, copy, seconds);
    return 1;
}

int ICharRecv229(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t agent = in.Word();
    const uint32_t skill = in.Word();
    const uint32_t copy = in.Word();
    g_charRecvOps.CharCliSkillOnRechargeEnd(agent, skill, copy);
    return 1;
}

int ICharRecv230(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t agent = in.Word();
    const uint32_t skill = in.Word();
    const uint32_t copy = in.Word();
    g_charRecvOps.CharCliSkillOnDisable(agent, skill, copy);
    return 1;
}

int ICharRecv231(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t agent = in.Word();
    const uint32_t skill = in.Word();
    const uint32_t copy = in.Word();
    const uint32_t total = in.Word();
    const uint32_t remaining = in.Word();
    g_charRecvOps.CharCliSkillOnRecharge(agent, skill, copy, total, remaining);
    return 1;
}
