// Handlers of the character protocol's server messages on agent values, effects and looks.
#include "game/char/charrecv_int.h"

// Passes server messages about one agent's values, equipment, effects and looks, and about sounds
// and files, to the operations in g_charRecvOps. Each handler reads its fields in message order,
// makes one call and returns 1, keeping nothing itself. Several messages are short and long forms
// of the same event and meet in one operation, the short form filling the absent field with 0.
// Values called float are carried as raw 32-bit patterns, while map positions are read as real
// floats.
int ICharRecv53(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t agent = in.Word();
    const uint32_t floatValue = in.Word();
    const uint32_t floatValue2 = in.Word();
    g_charRecvOps.CharCliOnAgentFloats(agent, floatValue, floatValue2);
    return 1;
}

int ICharRecv71(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t agent = in.Word();
    const uint32_t byte = in.Word();
    g_charRecvOps.CharCliOnAgentByte(agent, byte);
    return 1;
}

// Names a file and no agent, unlike 168, which ties a file to the agent it is meant for.
int ICharRecv105(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t fileId = in.Word();
    g_charRecvOps.CharCliOnPreloadFile(fileId);
    return 1;
}

// Changes two items at once and leaves the others alone. The first goes to slot 0: for agent 7
// carrying item 30 there, a message of 31 and 0 puts 31 in its place.
int ICharRecv108(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t agent = in.Word();
    const uint32_t item = in.Word();
    const uint32_t item2 = in.Word();
    g_charRecvOps.CharCliOnEquipPair(agent, item, item2);
    return 1;
}

// Sets all nine slots together. The place in the message gives the slot, so the first item after
// the agent belongs to slot 0, and the reads must keep this order.
int ICharRecv109(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t agent = in.Word();
    const uint32_t item0 = in.Word();
    const uint32_t item1 = in.Word();
    const uint32_t item2 = in.Word();
    const uint32_t item3 = in.Word();
    const uint32_t item4 = in.Word();
    const uint32_t item5 = in.Word();
    const uint32_t item6 = in.Word();
    const uint32_t item7 = in.Word();
    const uint32_t item8 = in.Word();
    g_charRecvOps.CharCliOnEquipAll(agent, item0, item1, item2, item3, item4, item5, item6, item7,
                                    item8);
    return 1;
}

// Changes a single item, and so has to name the slot, which 109 leaves to the field's place.
int ICharRecv110(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t agent = in.Word();
    const uint32_t slot = in.Word();
    const uint32_t item = in.Word();
    g_charRecvOps.CharCliOnEquipOne(agent, slot, item);
    return 1;
}

int ICharRecv146(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t agent = in.Word();
    const uint32_t counter = in.Word();
    g_charRecvOps.CharCliOnAgentCounter(agent, counter);
    return 1;
}

// Both numbers after the agent are float bit patterns and stay unconverted, so they must not be
// used in arithmetic here.
int ICharRecv156(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t agent = in.Word();
    const uint32_t floatValue = in.Word();
    const uint32_t floatRate = in.Word();
    g_charRecvOps.CharCliOnAgentPoolMax(agent, floatValue, floatRate);
    return 1;
}

// The form without a source agent. Note that kind comes before agent in the message, against the
// habit of the other handlers.
int ICharRecv158(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t kind = in.Word();
    const uint32_t agent = in.Word();
    const uint32_t value = in.Word();
    // The 0 fills the source agent's place, so the operation sees the same shape as from 159 and
    // reads 0 as no source named.
    g_charRecvOps.CharCliOnAgentValue(kind, agent, 0, value);
    return 1;
}

// The longer form of 158. The source stands between agent and value, so reading this message with
// the short layout would take the source for the value: in 48, 7, 3, 9 the value is 9 and the
// source 3.
int ICharRecv159(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t kind = in.Word();
    const uint32_t agent = in.Word();
    const uint32_t sourceAgent = in.Word();
    const uint32_t value = in.Word();
    g_charRecvOps.CharCliOnAgentValue(kind, agent, sourceAgent, value);
    return 1;
}

// The position comes first here and the agent after it, the opposite of 163; a reading block
// copied from one to the other would mix up the fields.
int ICharRecv160(const void* message, void*) {
    CCharRecvReader in(message);
    CharRecvPoint position;
    position.x = in.Float();
    position.y = in.Float();
    position.plane = in.Word();
    const uint32_t agent = in.Word();
    const uint32_t value = in.Word();
    const uint32_t value2 = in.Word();
    const uint32_t value3 = in.Word();
    g_charRecvOps.CharCliOnAgentView160(position, agent, value, value2, value3);
    return 1;
}

// Pairs with 162 as 158 does with 159, again with 0 for the source agent. The value is handed on
// as the raw word.
int ICharRecv161(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t kind = in.Word();
    const uint32_t agent = in.Word();
    const uint32_t value = in.Word();
    g_charRecvOps.CharCliOnAgentFloat(kind, agent, 0, value);
    return 1;
}

int ICharRecv162(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t kind = in.Word();
    const uint32_t agent = in.Word();
    const uint32_t sourceAgent = in.Word();
    const uint32_t value = in.Word();
    g_charRecvOps.CharCliOnAgentFloat(kind, agent, sourceAgent, value);
    return 1;
}

// The point lies between agent and the remaining words. Its three parts are read one statement at
// a time, which fixes their order as x, y, plane.
int ICharRecv163(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t agent = in.Word();
    CharRecvPoint position;
    position.x = in.Float();
    position.y = in.Float();
    position.plane = in.Word();
    const uint32_t floatValue = in.Word();
    const uint32_t index = in.Word();
    const uint32_t value = in.Word();
    const uint32_t byte = in.Word();
    g_charRecvOps.CharCliOnAgentPointValue(agent, position, floatValue, index, value, byte);
    return 1;
}

int ICharRecv165(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t agent = in.Word();
    const uint32_t profession = in.Word();
    const uint32_t profession2 = in.Word();
    g_charRecvOps.CharCliOnAgentProfessions(agent, profession, profession2);
    return 1;
}

int ICharRecv166(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t agent = in.Word();
    const uint32_t value = in.Word();
    const uint32_t value2 = in.Word();
    g_charRecvOps.CharCliOnAgentPair(agent, value, value2);
    return 1;
}

// Belongs to a place on the map and not to an agent, so the position is the only thing that
// locates it.
int ICharRecv167(const void* message, void*) {
    CCharRecvReader in(message);
    CharRecvPoint position;
    position.x = in.Float();
    position.y = in.Float();
    position.plane = in.Word();
    const uint32_t value = in.Word();
    g_charRecvOps.CharCliOnMapSound(position, value);
    return 1;
}

int ICharRecv168(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t agent = in.Word();
    const uint32_t fileId = in.Word();
    g_charRecvOps.CharCliOnAgentFile(agent, fileId);
    return 1;
}

// Carries the agent alone: the operation rebuilds the model of the controlled agent first and then
// announces it, so a listener already finds the new model.
int ICharRecv189(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t agent = in.Word();
    g_charRecvOps.CharCliOnAgentValueShort(agent);
    return 1;
}

// Has the same two fields as 240 but reaches a different operation; the message number alone tells
// them apart, so the two handlers cannot be merged.
int ICharRecv239(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t agent = in.Word();
    const uint32_t status = in.Word();
    g_charRecvOps.CharCliOnAgentStatus(agent, status);
    return 1;
}

int ICharRecv240(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t agent = in.Word();
    const uint32_t status = in.Word();
    g_charRecvOps.CharCliOnAgentStatusSet(agent, status);
    return 1;
}

int ICharRecv247(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t agent = in.Word();
    g_charRecvOps.CharCliOnAgentForget(agent);
    return 1;
}
