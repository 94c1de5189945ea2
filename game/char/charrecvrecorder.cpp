// A table of receiving operations that records every call as text (see
// charrecvrecorder.h).
#include "game/char/charrecvrecorder.h"

#include <cstdio>
#include <cstring>

namespace record {
namespace {

// Replaces the receiving operations with functions that write each call down as text, so a test
// can compare what was called, with which values and in what order. The functions in record format
// their arguments with the helpers below and give them to Add, which appends one line to the
// vector behind s_calls. s_recorder gathers them into a CharCliRecvOps table, and
// CharRecvRecorderInstall sets the vector and hands over the table. The vector belongs to the
// caller and must outlive the recording. Add doesn't check s_calls, so it must be set before a
// recording function runs.
std::vector<std::string>* s_calls;

// Joins the arguments with commas: PetRemove with the argument 7 gives PetRemove(7), and an empty
// list gives PetRemove(). The name is a literal typed in each caller, so after copying a function
// the literal must be changed too; the compiler won't notice a stale one.
void Add(const char* name, std::initializer_list<std::string> args) {
    std::string text = name;
    text += "(";
    // Tracks the position rather than testing whether text was already added, so an empty argument
    // would still keep its place between the commas.
    bool first = true;
    for (const std::string& arg : args) {
        text += (first ? "" : ",") + arg;
        first = false;
    }
    // Appended as one finished string, so the vector holds one element per call, in call order.
    s_calls->push_back(text + ")");
}

// Prints unsigned decimal. A negative number passed through uint32_t shows up as its wrapped
// value: -1 becomes 4294967295.
std::string Number(uint32_t value) {
    return std::to_string(value);
}

// Puts the text in double quotes so that an empty string stays visible as a pair of quotes.
// Characters from 0x80 up become one question mark per wchar_t, which keeps the output plain ASCII
// but makes different foreign letters look alike. Quotes inside the text are not escaped. The
// pointer must not be null and the text must end with a zero.
std::string Quoted(const wchar_t* text) {
    std::string out = "\"";
    for (; *text; ++text)
        out += *text < 0x80 ? (char)*text : '?';
    return out + "\"";
}

// Shows a float by its bit pattern instead of its decimal form, so no rounding can hide a
// difference: 1.0 gives 1065353216. Zero and minus zero, which compare equal as floats, come out
// as 0 and 2147483648.
std::string Bits(float value) {
    uint32_t bits;
    // memcpy is the permitted way to look at the bits; reading the float through a uint32_t
    // pointer would break the aliasing rules.
    memcpy(&bits, &value, sizeof(bits));
    return Number(bits);
}

// Writes the list in square brackets, so the words 7 and 8 give [7,8]. With count 0 the pointer is
// not read and the result is [].
std::string Words(uint32_t count, const uint32_t* values) {
    std::string out = "[";
    for (uint32_t k = 0; k < count; ++k) {
        uint32_t value;
        // Copied bytewise instead of read as values[k], so a list that starts at an address not
        // aligned for uint32_t still works.
        memcpy(&value, values + k, sizeof(value));
        out += (k ? "," : "") + Number(value);
    }
    return out + "]";
}

// Each byte is widened to uint32_t on its way into Number, so it prints as a number and not as a
// character: the byte 65 gives 65, not A.
std::string ByteList(uint32_t count, const uint8_t* values) {
    std::string out = "[";
    for (uint32_t k = 0; k < count; ++k)
        out += (k ? "," : "") + Number(values[k]);
    return out + "]";
}

// Like Words but for floats, each printed through Bits. The elements are read directly, so the
// pointer must be properly aligned for float.
std::string FloatBits(uint32_t count, const float* values) {
    std::string out = "[";
    for (uint32_t k = 0; k < count; ++k)
        out += (k ? "," : "") + Bits(values[k]);
    return out + "]";
}

// Prints x and y as bit patterns and the plane as a plain number. The point 1.0, 2.0 on plane 0
// becomes (1065353216,1073741824,0). The inner parentheses keep the three numbers together as one
// argument of the call.
std::string PointText(const CharRecvPoint& point) {
    return "(" + Bits(point.x) + "," + Bits(point.y) + "," + Number(point.plane) + ")";
}

// Braces mark a structure. The order is appearance, primary profession, secondary profession,
// flags; expected texts depend on it, so a new field changes every recorded player.
std::string PlayerText(const CharRecvPlayer& info) {
    return "{" + Number(info.appearance) + "," + Number(info.primaryProfession) + "," +
           Number(info.secondaryProfession) + "," + Number(info.flags) + "}";
}

// Twelve entries in braces, of which look and dye are bracketed lists of their own. Both are read
// with a fixed length of 5, so the arrays in CharRecvHeroData must hold at least five words each.
// The name comes last, in quotes.
std::string HeroText(const CharRecvHeroData& d) {
    return "{" + Number(d.hero) + "," + Number(d.level) + "," + Number(d.primaryProfession) + "," +
           Number(d.secondaryProfession) + "," + Number(d.valueA) + "," + Number(d.valueB) + "," +
           Number(d.valueC) + "," + Number(d.disabled) + "," + Number(d.lookSource) + "," +
           Words(5, d.look) + "," + Words(5, d.dye) + "," + Quoted(d.name) + "}";
}

// Uses std::to_string directly, so the type of x and y picks the overload and the sign or fraction
// isn't lost to uint32_t as it would be in Number.
std::string KnotText(const CharMsgKnot* knot) {
    return "(" + std::to_string(knot->x) + "," + std::to_string(knot->y) + ")";
}

// Count 0 gives [] without touching the pointer. Otherwise each knot keeps its own parentheses, as
// in [(1,2),(3,4)].
std::string KnotsText(const CharMsgKnot* knots, uint32_t count) {
    std::string out = "[";
    for (uint32_t k = 0; k < count; ++k)
        out += (k ? "," : "") + KnotText(knots + k);
    return out + "]";
}

}  // namespace

// From here on the functions carry the names of the operations they replace. The namespace record
// keeps them apart from global functions of the same name, such as those declared in
// charrecvops.h. The arguments are recorded in parameter order, here the name and then the six
// values.
void CharCliOnAcctNameData(const wchar_t* name, uint32_t value1, uint32_t value2, uint32_t value3,
                           uint32_t value4, uint32_t value5, uint32_t value6) {
    Add("CharCliOnAcctNameData", {Quoted(name), Number(value1), Number(value2), Number(value3),
                                  Number(value4), Number(value5), Number(value6)});
}

void CharCliOnAcctName(const wchar_t* name) {
    Add("CharCliOnAcctName", {Quoted(name)});
}

// Six numbers without a name, matching what ICharRecv50 reads. Since the values carry no labels, a
// test can tell them apart only if it uses six different numbers.
void CharCliOnAcctValues(uint32_t value1, uint32_t value2, uint32_t value3, uint32_t value4,
                         uint32_t value5, uint32_t value6) {
    Add("CharCliOnAcctValues", {Number(value1), Number(value2), Number(value3), Number(value4),
                                Number(value5), Number(value6)});
}

// An empty text is recorded as two quotes between the parentheses, which keeps it distinct from an
// operation without arguments.
void CharCliOnServerString(const wchar_t* text) {
    Add("CharCliOnServerString", {Quoted(text)});
}

// The player stands before the agent, as ICharRecv52 passes them.
void CharCliOnPartyValue(uint32_t player, uint32_t agent) {
    Add("CharCliOnPartyValue", {Number(player), Number(agent)});
}

// The two float values have the type uint32_t, so they print as the integers passed in. If they
// hold raw float bits, the result matches what Bits would print: 1065353216 for 1.0.
void CharCliOnAgentFloats(uint32_t agent, uint32_t floatValue, uint32_t floatValue2) {
    Add("CharCliOnAgentFloats", {Number(agent), Number(floatValue), Number(floatValue2)});
}

void CharAttribOnAck(uint32_t agent, uint32_t sequence) {
    Add("CharAttribOnAck", {Number(agent), Number(sequence)});
}

// Available points come before total points. CharAttribOnPointsAvail and CharAttribOnPointsTotal
// record one of the two alone, each after the agent.
void CharAttribOnCreate(uint32_t agent, uint32_t pointsAvailable, uint32_t pointsTotal) {
    Add("CharAttribOnCreate", {Number(agent), Number(pointsAvailable), Number(pointsTotal)});
}

void CharAttribOnPointsAvail(uint32_t agent, uint32_t pointsAvailable) {
    Add("CharAttribOnPointsAvail", {Number(agent), Number(pointsAvailable)});
}

void CharAttribOnPointsTotal(uint32_t agent, uint32_t pointsTotal) {
    Add("CharAttribOnPointsTotal", {Number(agent), Number(pointsTotal)});
}

// base stands before value. Both are plain numbers, so swapped arguments show only as a different
// order in the text.
void CharAttribOnSetOne(uint32_t agent, uint32_t attribute, uint32_t base, uint32_t value) {
    Add("CharAttribOnSetOne", {Number(agent), Number(attribute), Number(base), Number(value)});
}

// Two quoted texts come first, then the two numbers. Commas within a text are not marked, so
// compare whole lines rather than splitting them at commas.
void CharCliOnNotice(const wchar_t* text, const wchar_t* text2, uint32_t byte, uint32_t value) {
    Add("CharCliOnNotice", {Quoted(text), Quoted(text2), Number(byte), Number(value)});
}

// Its line has the same shape as that of CharCliOnAgentForget; only the operation name separates
// the two.
void CharCliOnAgentRemove(uint32_t agent) {
    Add("CharCliOnAgentRemove", {Number(agent)});
}

// The first number is the target and the second is the agent. BuffTargetAdd turns this round, with
// its own agent first and the source second.
void BuffSourceAdd(uint32_t targetAgent, uint32_t agent, uint32_t skill, uint32_t value,
                   uint32_t buffId) {
    Add("BuffSourceAdd",
        {Number(targetAgent), Number(agent), Number(skill), Number(value), Number(buffId)});
}

// Identifies the buff by agent and buffId alone, without the skill or value given when it was
// added.
void BuffSourceRemove(uint32_t agent, uint32_t buffId) {
    Add("BuffSourceRemove", {Number(agent), Number(buffId)});
}

// The same five-number shape as BuffSourceAdd, but the second number is the source agent.
void BuffTargetAdd(uint32_t agent, uint32_t sourceAgent, uint32_t skill, uint32_t value,
                   uint32_t buffId) {
    Add("BuffTargetAdd",
        {Number(agent), Number(sourceAgent), Number(skill), Number(value), Number(buffId)});
}

// There is no source agent here, so the skill moves up to second place, and the duration takes the
// last. The five numbers therefore must not be read like those of BuffTargetAdd.
void BuffTargetAddTimed(uint32_t agent, uint32_t skill, uint32_t value, uint32_t buffId,
                        uint32_t duration) {
    Add("BuffTargetAddTimed",
        {Number(agent), Number(skill), Number(value), Number(buffId), Number(duration)});
}

// Without a skill, the value is second and buffId third, one place earlier than in
// BuffTargetAddTimed.
void BuffTargetExtendTimed(uint32_t agent, uint32_t value, uint32_t buffId, uint32_t duration) {
    Add("BuffTargetExtendTimed", {Number(agent), Number(value), Number(buffId), Number(duration)});
}

void BuffTargetRemove(uint32_t agent, uint32_t buffId) {
    Add("BuffTargetRemove", {Number(agent), Number(buffId)});
}

// Both floats arrive as uint32_t and are printed unconverted, like those of CharCliOnAgentFloats.
void CharCliOnFloatPair(uint32_t floatA, uint32_t floatB) {
    Add("CharCliOnFloatPair", {Number(floatA), Number(floatB)});
}

void CharCliOnFloatPairAgent(uint32_t floatA, uint32_t floatB, uint32_t agent) {
    Add("CharCliOnFloatPairAgent", {Number(floatA), Number(floatB), Number(agent)});
}

// Mixes two ways to the same kind of text: floatA and floatB are already integers and go through
// Number, while the point holds real floats and needs Bits.
void CharCliOnFloatPairPoint(uint32_t floatA, uint32_t floatB, const CharRecvPoint& position) {
    Add("CharCliOnFloatPairPoint", {Number(floatA), Number(floatB), PointText(position)});
}

// The parameter is a full uint32_t in spite of its name. A value over 255 would be printed whole,
// 300 as 300, so the text shows if something wider than a byte came through.
void CharCliOnAgentByte(uint32_t agent, uint32_t byte) {
    Add("CharCliOnAgentByte", {Number(agent), Number(byte)});
}

// The position counts as one argument within its own parentheses. Quest 5 at the origin on plane 0
// with map 1 and flags 2 starts as CharCliOnQuestAdd(5,(0,0,0),1,2, followed by the three texts
// and logValue.
void CharCliOnQuestAdd(uint32_t quest, const CharRecvPoint& position, uint32_t map, uint32_t flags,
                       const wchar_t* name, const wchar_t* objective, const wchar_t* logText,
                       uint32_t logValue) {
    Add("CharCliOnQuestAdd", {Number(quest), PointText(position), Number(map), Number(flags),
                              Quoted(name), Quoted(objective), Quoted(logText), Number(logValue)});
}

void CharCliOnQuestDone(uint32_t quest) {
    Add("CharCliOnQuestDone", {Number(quest)});
}

// The count is printed before the list although the list shows its own length, so the number
// passed is visible in itself: two words 7 and 8 give CharCliOnQuestDoneBits(2,[7,8]).
void CharCliOnQuestDoneBits(uint32_t listCount, const uint32_t* list) {
    Add("CharCliOnQuestDoneBits", {Number(listCount), Words(listCount, list)});
}

// The two texts are recorded side by side. An empty second one still leaves its pair of quotes, so
// the number of arguments stays the same.
void CharCliOnQuestDescription(uint32_t quest, const wchar_t* text, const wchar_t* text2) {
    Add("CharCliOnQuestDescription", {Number(quest), Quoted(text), Quoted(text2)});
}

// Quest, point and map, as in CharCliOnQuestMarkerMove and CharCliOnQuestActive. The name in the
// line is what proves that the right one of the three was called.
void CharCliOnQuestMarker(uint32_t quest, const CharRecvPoint& position, uint32_t map) {
    Add("CharCliOnQuestMarker", {Number(quest), PointText(position), Number(map)});
}

void CharCliOnCompletionReward(uint32_t value, uint32_t value2, uint32_t value3) {
    Add("CharCliOnCompletionReward", {Number(value), Number(value2), Number(value3)});
}

// The arguments of CharCliOnQuestAdd without point and map, so the flags are second here and
// fourth there.
void CharCliOnQuestInfo(uint32_t quest, uint32_t flags, const wchar_t* name,
                        const wchar_t* objective, const wchar_t* logText, uint32_t logValue) {
    Add("CharCliOnQuestInfo", {Number(quest), Number(flags), Quoted(name), Quoted(objective),
                               Quoted(logText), Number(logValue)});
}

void CharCliOnQuestMarkerMove(uint32_t quest, const CharRecvPoint& position, uint32_t map) {
    Add("CharCliOnQuestMarkerMove", {Number(quest), PointText(position), Number(map)});
}

void CharCliOnQuestRemove(uint32_t quest) {
    Add("CharCliOnQuestRemove", {Number(quest)});
}

void CharCliOnQuestActive(uint32_t quest, const CharRecvPoint& position, uint32_t map) {
    Add("CharCliOnQuestActive", {Number(quest), PointText(position), Number(map)});
}

void CharCliOnQuestSummary(uint32_t quest, const wchar_t* text) {
    Add("CharCliOnQuestSummary", {Number(quest), Quoted(text)});
}

// Nine arguments with the name last. The run of eight unlabelled numbers keeps the order in which
// ICharRecv85 reads them.
void CharCliOnMonsterClass(uint32_t monsterIndex, uint32_t value, uint32_t value2, uint32_t value3,
                           uint32_t appearance, uint32_t value4, uint32_t profession,
                           uint32_t level, const wchar_t* name) {
    Add("CharCliOnMonsterClass",
        {Number(monsterIndex), Number(value), Number(value2), Number(value3), Number(appearance),
         Number(value4), Number(profession), Number(level), Quoted(name)});
}

void CharCliOnPlayerCharName(uint32_t index, const wchar_t* name) {
    Add("CharCliOnPlayerCharName", {Number(index), Quoted(name)});
}

void CharCliOnPlayerRemove(uint32_t index) {
    Add("CharCliOnPlayerRemove", {Number(index)});
}

void CharCliOnClientFlags(uint32_t clientFlags) {
    Add("CharCliOnClientFlags", {Number(clientFlags)});
}

void CharCliOnAgentLink(uint32_t agent, uint32_t secondAgent, uint32_t value) {
    Add("CharCliOnAgentLink", {Number(agent), Number(secondAgent), Number(value)});
}

// Each piece becomes a line of its own. The recorder doesn't join pieces, so a text sent in three
// parts leaves three lines, in the order they came.
void CharCliOnMessageTextPiece(const wchar_t* text) {
    Add("CharCliOnMessageTextPiece", {Quoted(text)});
}

// Records the player and channel but no text; what was passed to CharCliOnMessageTextPiece has to
// be looked for in the lines before.
void CharCliOnPlayerMessage(uint32_t player, uint32_t channel) {
    Add("CharCliOnPlayerMessage", {Number(player), Number(channel)});
}

void CharCliOnAgentMessage(uint32_t agent, uint32_t value, const wchar_t* name) {
    Add("CharCliOnAgentMessage", {Number(agent), Number(value), Quoted(name)});
}

// The sender's name comes before the tag. Both are quoted texts, so their order is all that tells
// them apart.
void CharCliOnNamedMessage(uint32_t value, const wchar_t* senderName, const wchar_t* tag) {
    Add("CharCliOnNamedMessage", {Number(value), Quoted(senderName), Quoted(tag)});
}

void CharCliOnPlayerNotice(uint32_t player, uint32_t value) {
    Add("CharCliOnPlayerNotice", {Number(player), Number(value)});
}

// on is printed as passed and not reduced to 0 or 1, so a 2 would be seen as 2.
void CharCliSkillOnSlotFlag(uint32_t agent, uint32_t hotkey, uint32_t on) {
    Add("CharCliSkillOnSlotFlag", {Number(agent), Number(hotkey), Number(on)});
}

// The mask is printed in decimal: with bits 0 and 2 set it reads 5.
void CharCliSkillOnSlotFlags(uint32_t agent, uint32_t mask) {
    Add("CharCliSkillOnSlotFlags", {Number(agent), Number(mask)});
}

void CommandMoveToPoint(uint32_t agent, const CharRecvPoint& position) {
    Add("CommandMoveToPoint", {Number(agent), PointText(position)});
}

// With a point as the only argument the parentheses double up, as in
// CharCliOnObjectivePoint((0,0,0)).
void CharCliOnObjectivePoint(const CharRecvPoint& position) {
    Add("CharCliOnObjectivePoint", {PointText(position)});
}

// The copy follows the skill, an order shared by the other recorded skill operations that take
// agent, skill and copy.
void CharCliSkillOnActivate(uint32_t agent, uint32_t skill, uint32_t copy) {
    Add("CharCliSkillOnActivate", {Number(agent), Number(skill), Number(copy)});
}

void CharCliSkillOnActivateEnd(uint32_t agent) {
    Add("CharCliSkillOnActivateEnd", {Number(agent)});
}

void CharCliOnPreloadFile(uint32_t fileId) {
    Add("CharCliOnPreloadFile", {Number(fileId)});
}

void CharCliOnScaledValue(uint32_t value, uint32_t value2) {
    Add("CharCliOnScaledValue", {Number(value), Number(value2)});
}

// Same arguments as CharCliOnCompletionReward. The B at the end of the name is the only difference
// in the recorded line.
void CharCliOnCompletionRewardB(uint32_t value, uint32_t value2, uint32_t value3) {
    Add("CharCliOnCompletionRewardB", {Number(value), Number(value2), Number(value3)});
}

void CharCliOnEquipPair(uint32_t agent, uint32_t item, uint32_t item2) {
    Add("CharCliOnEquipPair", {Number(agent), Number(item), Number(item2)});
}

// The agent is followed by nine items, and a zero item is printed like the others. An item's place
// therefore stays fixed: item4 is the sixth argument.
void CharCliOnEquipAll(uint32_t agent, uint32_t item0, uint32_t item1, uint32_t item2,
                       uint32_t item3, uint32_t item4, uint32_t item5, uint32_t item6,
                       uint32_t item7, uint32_t item8) {
    Add("CharCliOnEquipAll",
        {Number(agent), Number(item0), Number(item1), Number(item2), Number(item3), Number(item4),
         Number(item5), Number(item6), Number(item7), Number(item8)});
}

// Here the slot is a number of its own, where CharCliOnEquipAll gives it by position.
void CharCliOnEquipOne(uint32_t agent, uint32_t slot, uint32_t item) {
    Add("CharCliOnEquipOne", {Number(agent), Number(slot), Number(item)});
}

void CharCliOnPartyFormationFlag(uint32_t byte) {
    Add("CharCliOnPartyFormationFlag", {Number(byte)});
}

void CharCliOnHenchmanAdd(uint32_t agent) {
    Add("CharCliOnHenchmanAdd", {Number(agent)});
}

// Takes both the hero number and the agent, hero first. The operations that follow use one or the
// other.
void HeroActivate(uint32_t hero, uint32_t agent, uint32_t inventoryId, uint32_t aiMode) {
    Add("HeroActivate", {Number(hero), Number(agent), Number(inventoryId), Number(aiMode)});
}

// Identified by the agent, unlike HeroDisable and HeroEnable, which take the hero number.
void HeroDeactivate(uint32_t agent) {
    Add("HeroDeactivate", {Number(agent)});
}

void HeroDisable(uint32_t hero) {
    Add("HeroDisable", {Number(hero)});
}

void HeroEnable(uint32_t hero) {
    Add("HeroEnable", {Number(hero)});
}

void HeroSetValueB(uint32_t hero, uint32_t valueB) {
    Add("HeroSetValueB", {Number(hero), Number(valueB)});
}

// The text is the second argument, between the id and the three numbers, so the numbers after it
// are seconds, value and value2.
void CharCliOnHint(uint32_t hintId, const wchar_t* text, uint32_t seconds, uint32_t value,
                   uint32_t value2) {
    Add("CharCliOnHint",
        {Number(hintId), Quoted(text), Number(seconds), Number(value), Number(value2)});
}

void CharCliOnValueE0(uint32_t value) {
    Add("CharCliOnValueE0", {Number(value)});
}

void CharCliOnCharacterValue(uint32_t value) {
    Add("CharCliOnCharacterValue", {Number(value)});
}

// The value is written down despite the operation's name, so a test can still see that
// ICharRecv124 read the right word.
void CharCliOnIgnoredValue(uint32_t inventoryId) {
    Add("CharCliOnIgnoredValue", {Number(inventoryId)});
}

void CharCliOnRecordA1(uint32_t value, const wchar_t* text, uint32_t value2, uint32_t value3) {
    Add("CharCliOnRecordA1", {Number(value), Quoted(text), Number(value2), Number(value3)});
}

// Recorded piece by piece like CharCliOnMessageTextPiece, under its own name so that the two
// streams of text can be told apart.
void CharCliOnDialogTextPiece(const wchar_t* text) {
    Add("CharCliOnDialogTextPiece", {Quoted(text)});
}

// Gives the agent only. The text itself stands in the lines of CharCliOnDialogTextPiece, and the
// recorder makes no link between them.
void CharCliOnDialogText(uint32_t agent) {
    Add("CharCliOnDialogText", {Number(agent)});
}

void CharCliOnSkillNotice(uint32_t agent, uint32_t skill) {
    Add("CharCliOnSkillNotice", {Number(agent), Number(skill)});
}

void CharCliOnAgentNotice(uint32_t agent, uint32_t kind, uint32_t value) {
    Add("CharCliOnAgentNotice", {Number(agent), Number(kind), Number(value)});
}

// Records just the words of this call. Nothing is accumulated, so a list sent in two parts shows
// up as two lines with a count each.
void CharCliOnListAppend0(uint32_t listCount, const uint32_t* list) {
    Add("CharCliOnListAppend0", {Number(listCount), Words(listCount, list)});
}

// Shows the value passed and not the contents of a list, since the recorder keeps none.
void CharCliOnListFlush0(uint32_t value) {
    Add("CharCliOnListFlush0", {Number(value)});
}

void CharCliOnListFlushPairs(uint32_t value) {
    Add("CharCliOnListFlushPairs", {Number(value)});
}

void AvManagerReusableRemove(uint32_t value) {
    Add("AvManagerReusableRemove", {Number(value)});
}

// An empty list is recorded as CharCliOnMapInitData(0,[]), so a call with nothing in it still
// differs from no call.
void CharCliOnMapInitData(uint32_t listCount, const uint32_t* list) {
    Add("CharCliOnMapInitData", {Number(listCount), Words(listCount, list)});
}

void CharCliOnMapInitStart(uint32_t value, uint32_t value2, uint32_t value3) {
    Add("CharCliOnMapInitStart", {Number(value), Number(value2), Number(value3)});
}

void CharCliOnMapExplore(uint32_t value, uint32_t value2) {
    Add("CharCliOnMapExplore", {Number(value), Number(value2)});
}

// The point is the second argument and the label the last. The three values stand between them in
// the order value1, value2, value3.
void CharCliOnMarkerSet(uint32_t marker, const CharRecvPoint& position, uint32_t value1,
                        uint32_t value2, uint32_t value3, const wchar_t* label) {
    Add("CharCliOnMarkerSet", {Number(marker), PointText(position), Number(value1), Number(value2),
                               Number(value3), Quoted(label)});
}

void CharCliOnMarkerRemove(uint32_t marker) {
    Add("CharCliOnMarkerRemove", {Number(marker)});
}

// Shares its shape with CharCliOnMarkerValue3. The digit in the name tells which of the marker's
// values was meant.
void CharCliOnMarkerValue1(uint32_t marker, uint32_t value1) {
    Add("CharCliOnMarkerValue1", {Number(marker), Number(value1)});
}

void CharCliOnMarkerValue3(uint32_t marker, uint32_t value3) {
    Add("CharCliOnMarkerValue3", {Number(marker), Number(value3)});
}

void CharCliOnAgentCounter(uint32_t agent, uint32_t counter) {
    Add("CharCliOnAgentCounter", {Number(agent), Number(counter)});
}

void CharCliOnMissionBit(uint32_t mission, uint32_t flags) {
    Add("CharCliOnMissionBit", {Number(mission), Number(flags)});
}

// Five numbers in message order, which is how ICharRecv149 passes them.
void CharCliOnCompletionRecord(uint32_t value, uint32_t value2, uint32_t value3, uint32_t value4,
                               uint32_t value5) {
    Add("CharCliOnCompletionRecord",
        {Number(value), Number(value2), Number(value3), Number(value4), Number(value5)});
}

void CharCliOnCompletion(uint32_t medal, const wchar_t* text) {
    Add("CharCliOnCompletion", {Number(medal), Quoted(text)});
}

// The kind leads the line, so entries of one kind share the beginning of their text.
void CharCliOnCompletionEntry(uint32_t kind, uint32_t value, uint32_t value2, uint32_t value3) {
    Add("CharCliOnCompletionEntry", {Number(kind), Number(value), Number(value2), Number(value3)});
}

void CharCliOnMissionMark(uint32_t mission, uint32_t value) {
    Add("CharCliOnMissionMark", {Number(mission), Number(value)});
}

void CharCliOnAgentLook(uint32_t agent, uint32_t infoOverride) {
    Add("CharCliOnAgentLook", {Number(agent), Number(infoOverride)});
}

void CharCliOnAgentName(uint32_t agent, const wchar_t* name) {
    Add("CharCliOnAgentName", {Number(agent), Quoted(name)});
}

// The morale is printed unsigned and unscaled, exactly as it was passed.
void MoraleSet(uint32_t agent, uint32_t morale) {
    Add("MoraleSet", {Number(agent), Number(morale)});
}

// Value and rate are floats by name but uint32_t by type, so they go through Number and not Bits.
void CharCliOnAgentPoolMax(uint32_t agent, uint32_t floatValue, uint32_t floatRate) {
    Add("CharCliOnAgentPoolMax", {Number(agent), Number(floatValue), Number(floatRate)});
}

// The byte stands between the two texts, so name and text can't be confused even when one is
// empty.
void CharCliOnValues0C(uint32_t agent, const wchar_t* name, uint32_t byte, const wchar_t* text) {
    Add("CharCliOnValues0C", {Number(agent), Quoted(name), Number(byte), Quoted(text)});
}

// The kind comes before the agent here. CharCliOnAgentFloat has the same four parameters, and its
// value is printed as an integer too, so the name alone shows which was called.
void CharCliOnAgentValue(uint32_t kind, uint32_t agent, uint32_t sourceAgent, uint32_t value) {
    Add("CharCliOnAgentValue", {Number(kind), Number(agent), Number(sourceAgent), Number(value)});
}

// The position leads and the agent follows, the reverse of CharCliOnAgentPointValue.
void CharCliOnAgentView160(const CharRecvPoint& position, uint32_t agent, uint32_t value,
                           uint32_t value2, uint32_t value3) {
    Add("CharCliOnAgentView160",
        {PointText(position), Number(agent), Number(value), Number(value2), Number(value3)});
}

void CharCliOnAgentFloat(uint32_t kind, uint32_t agent, uint32_t sourceAgent, uint32_t value) {
    Add("CharCliOnAgentFloat", {Number(kind), Number(agent), Number(sourceAgent), Number(value)});
}

// Six arguments, with the point second. floatValue is printed as the integer passed, while the
// coordinates inside the point go through Bits.
void CharCliOnAgentPointValue(uint32_t agent, const CharRecvPoint& position, uint32_t floatValue,
                              uint32_t index, uint32_t value, uint32_t byte) {
    Add("CharCliOnAgentPointValue", {Number(agent), PointText(position), Number(floatValue),
                                     Number(index), Number(value), Number(byte)});
}

void CharCliOnValues17(uint32_t agent, const wchar_t* text) {
    Add("CharCliOnValues17", {Number(agent), Quoted(text)});
}

// The two professions are separate numbers after the agent, so a missing second one would appear
// as whatever number was passed for it.
void CharCliOnAgentProfessions(uint32_t agent, uint32_t profession, uint32_t profession2) {
    Add("CharCliOnAgentProfessions", {Number(agent), Number(profession), Number(profession2)});
}

void CharCliOnAgentPair(uint32_t agent, uint32_t value, uint32_t value2) {
    Add("CharCliOnAgentPair", {Number(agent), Number(value), Number(value2)});
}

void CharCliOnMapSound(const CharRecvPoint& position, uint32_t value) {
    Add("CharCliOnMapSound", {PointText(position), Number(value)});
}

void CharCliOnAgentFile(uint32_t agent, uint32_t fileId) {
    Add("CharCliOnAgentFile", {Number(agent), Number(fileId)});
}

void CharCliOnAgentDisplay(uint32_t agent, uint32_t teamToken, uint32_t index) {
    Add("CharCliOnAgentDisplay", {Number(agent), Number(teamToken), Number(index)});
}

// The empty braces make an empty argument list, so the line is CharCliOnTextsClear() with nothing
// inside.
void CharCliOnTextsClear() {
    Add("CharCliOnTextsClear", {});
}

void CharCliOnAgentClass(uint32_t agent, uint32_t index) {
    Add("CharCliOnAgentClass", {Number(agent), Number(index)});
}

void CharCliOnOwnPlayerName(const wchar_t* name) {
    Add("CharCliOnOwnPlayerName", {Quoted(name)});
}

// Recorded here as the two numbers only. The work that charrecvops.h describes for message 175 is
// not done while the recorder stands in.
void CharCliOnGroupValue(uint32_t player, uint32_t value) {
    Add("CharCliOnGroupValue", {Number(player), Number(value)});
}

// Player first, target second, so the line shows the direction of the link. The follow-up notice
// that charrecvops.h mentions is not imitated.
void CharCliOnGroupLeader(uint32_t player, uint32_t targetPlayer) {
    Add("CharCliOnGroupLeader", {Number(player), Number(targetPlayer)});
}

// The pet's agent comes before its owner's. PetRemove and PetRename then need just the pet's
// agent.
void PetAdd(uint32_t petAgent, uint32_t ownerAgent, const wchar_t* name, uint32_t value1,
            uint32_t value2, uint32_t aiMode) {
    Add("PetAdd", {Number(petAgent), Number(ownerAgent), Quoted(name), Number(value1),
                   Number(value2), Number(aiMode)});
}

void PetRemove(uint32_t petAgent) {
    Add("PetRemove", {Number(petAgent)});
}

void PetRename(uint32_t petAgent, const wchar_t* name) {
    Add("PetRename", {Number(petAgent), Quoted(name)});
}

// The count is in bytes and the list prints one number per byte: the bytes 1, 2 and 255 give
// CharCliOnPrefData(3,[1,2,255]).
void CharCliOnPrefData(uint32_t bytesCount, const uint8_t* bytes) {
    Add("CharCliOnPrefData", {Number(bytesCount), ByteList(bytesCount, bytes)});
}

// The bits are one decimal number, so bits 1 and 3 together read 10.
void OnProfessionSecondaryBits(uint32_t agent, uint32_t secondaryBits) {
    Add("OnProfessionSecondaryBits", {Number(agent), Number(secondaryBits)});
}

void CharCliOnFlag146() {
    Add("CharCliOnFlag146", {});
}

void CharCliOnInfoLine(const wchar_t* text, uint32_t value) {
    Add("CharCliOnInfoLine", {Quoted(text), Number(value)});
}

void CharCliOnInfoClear() {
    Add("CharCliOnInfoClear", {});
}

// The id opens this line and those of CharCliOnTextEntryMark and CharCliOnTextEntryText, which
// makes the calls for one entry easy to match up.
void CharCliOnTextEntry(uint32_t id, uint32_t value, const wchar_t* text) {
    Add("CharCliOnTextEntry", {Number(id), Number(value), Quoted(text)});
}

void CharCliOnTextEntryMark(uint32_t id) {
    Add("CharCliOnTextEntryMark", {Number(id)});
}

void CharCliOnTextEntryText(uint32_t id, const wchar_t* text) {
    Add("CharCliOnTextEntryText", {Number(id), Quoted(text)});
}

void CharCliOnAgentValueShort(uint32_t agent) {
    Add("CharCliOnAgentValueShort", {Number(agent)});
}

// scoreDataCount counts 32-bit words, since Words uses it directly as the length of the list.
void CharCliOnScoreListAppend(uint32_t scoreDataCount, const uint32_t* scoreData) {
    Add("CharCliOnScoreListAppend", {Number(scoreDataCount), Words(scoreDataCount, scoreData)});
}

void CharCliOnValues158(uint32_t value, uint32_t value2, uint32_t value3, const wchar_t* text,
                        const wchar_t* text2) {
    Add("CharCliOnValues158",
        {Number(value), Number(value2), Number(value3), Quoted(text), Quoted(text2)});
}

// The first number is a count of slices, while in CharCliOnScoreUpdate, with the same shape, it is
// the index of one. The mask is printed in decimal in both.
void CharCliOnScores(uint32_t sliceCount, uint32_t columnsetMask) {
    Add("CharCliOnScores", {Number(sliceCount), Number(columnsetMask)});
}

void CharCliOnScoreUpdate(uint32_t sliceIndex, uint32_t columnsetMask) {
    Add("CharCliOnScoreUpdate", {Number(sliceIndex), Number(columnsetMask)});
}

// The dialog operations that take a kind put it first, so the rest of the line can be read
// according to it.
void CharCliOnDialogValue(uint32_t kind, uint32_t value) {
    Add("CharCliOnDialogValue", {Number(kind), Number(value)});
}

void CharCliOnDialogAgent(uint32_t agent) {
    Add("CharCliOnDialogAgent", {Number(agent)});
}

void CharCliOnDialogButton(uint32_t kind, const wchar_t* text) {
    Add("CharCliOnDialogButton", {Number(kind), Quoted(text)});
}

void CharCliOnDialogNotice(uint32_t byte, uint32_t value) {
    Add("CharCliOnDialogNotice", {Number(byte), Number(value)});
}

void CharCliOnDialogPair(uint32_t kind, uint32_t value, uint32_t value2) {
    Add("CharCliOnDialogPair", {Number(kind), Number(value), Number(value2)});
}

void CharCliOnDialogByte(uint32_t kind, uint32_t byte) {
    Add("CharCliOnDialogByte", {Number(kind), Number(byte)});
}

// Despite the name no list is passed, only the kind and a single value. That value is a uint32_t
// and is printed as it is.
void CharCliOnDialogFloatList(uint32_t kind, uint32_t floatValue) {
    Add("CharCliOnDialogFloatList", {Number(kind), Number(floatValue)});
}

void CharCliOnDialogFlagList(uint32_t kind) {
    Add("CharCliOnDialogFlagList", {Number(kind)});
}

void CharCliOnDialogClose(uint32_t byte) {
    Add("CharCliOnDialogClose", {Number(byte)});
}

// value, byte and byte2 are all full-width numbers here, so nothing is cut to eight bits on the
// way into the text.
void CharCliOnDialogKinded(uint32_t kind, uint32_t value, uint32_t byte, uint32_t byte2) {
    Add("CharCliOnDialogKinded", {Number(kind), Number(value), Number(byte), Number(byte2)});
}

void CharCliOnDialogCost(uint32_t value, uint32_t value2) {
    Add("CharCliOnDialogCost", {Number(value), Number(value2)});
}

void CharCliSkillOnAdrenalineGain(uint32_t agent, uint32_t amount) {
    Add("CharCliSkillOnAdrenalineGain", {Number(agent), Number(amount)});
}

void CharCliSkillOnAdrenalineClear(uint32_t agent) {
    Add("CharCliSkillOnAdrenalineClear", {Number(agent)});
}

// Agent, skill and copy as in CharCliSkillOnAdrenalineSpend, with the new value added at the end.
void CharCliSkillOnAdrenalineSet(uint32_t agent, uint32_t skill, uint32_t copy, uint32_t value) {
    Add("CharCliSkillOnAdrenalineSet", {Number(agent), Number(skill), Number(copy), Number(value)});
}

void CharCliSkillOnAdrenalineSpend(uint32_t agent, uint32_t skill, uint32_t copy) {
    Add("CharCliSkillOnAdrenalineSpend", {Number(agent), Number(skill), Number(copy)});
}

// The list is recorded as 32-bit words, one number for each, and not split into bytes.
void CharCliSkillOnOwnedSkillBytes(uint32_t listCount, const uint32_t* list) {
    Add("CharCliSkillOnOwnedSkillBytes", {Number(listCount), Words(listCount, list)});
}

// Takes no argument, unlike the other flush operations here, which record a value.
void CharCliOnListFlushSkills() {
    Add("CharCliOnListFlushSkills", {});
}

void CharCliOnSkillListDone() {
    Add("CharCliOnSkillListDone", {});
}

// Target before source. The copy belongs to the source skill, as its parameter name says; none is
// given for the target.
void CharCliSkillOnReplace(uint32_t targetSkill, uint32_t sourceSkill, uint32_t sourceCopy) {
    Add("CharCliSkillOnReplace", {Number(targetSkill), Number(sourceSkill), Number(sourceCopy)});
}

void CharCliOnListAppend1(uint32_t listCount, const uint32_t* list) {
    Add("CharCliOnListAppend1", {Number(listCount), Words(listCount, list)});
}

void CharCliSkillOnHotkeySet(uint32_t agent, uint32_t hotkey, uint32_t skill, uint32_t copy) {
    Add("CharCliSkillOnHotkeySet", {Number(agent), Number(hotkey), Number(skill), Number(copy)});
}

// Skills and copies each bring their own count, so a difference in length would be visible. Skills
// 10 and 11 with copies 0 and 0 for agent 1 and createFlag 1 give
// CharCliSkillOnBarSet(1,2,[10,11],2,[0,0],1).
void CharCliSkillOnBarSet(uint32_t agent, uint32_t skillsCount, const uint32_t* skills,
                          uint32_t copiesCount, const uint32_t* copies, uint32_t createFlag) {
    Add("CharCliSkillOnBarSet",
        {Number(agent), Number(skillsCount), Words(skillsCount, skills), Number(copiesCount),
         Words(copiesCount, copies), Number(createFlag)});
}

void CharCliSkillOnOwnedSkills(uint32_t listCount, const uint32_t* list) {
    Add("CharCliSkillOnOwnedSkills", {Number(listCount), Words(listCount, list)});
}

void CharCliSkillOnSkillAdd(uint32_t skill, uint32_t copies) {
    Add("CharCliSkillOnSkillAdd", {Number(skill), Number(copies)});
}

// Same arguments as CharCliSkillOnSkillAdd; the name shows whether the skill was being added or
// its copies set.
void CharCliSkillOnSkillCopies(uint32_t skill, uint32_t copies) {
    Add("CharCliSkillOnSkillCopies", {Number(skill), Number(copies)});
}

void CharCliSkillOnSkillRemove(uint32_t skill) {
    Add("CharCliSkillOnSkillRemove", {Number(skill)});
}

void CharCliOnPrefReset(uint32_t agent, uint32_t value) {
    Add("CharCliOnPrefReset", {Number(agent), Number(value)});
}

// The selector stands ahead of the count, so the first number is not the length of the list.
void CharCliOnListAppend(uint32_t listSelector, uint32_t numbersCount, const uint32_t* numbers) {
    Add("CharCliOnListAppend",
        {Number(listSelector), Number(numbersCount), Words(numbersCount, numbers)});
}

void CharCliOnListFlushBoth(uint32_t value) {
    Add("CharCliOnListFlushBoth", {Number(value)});
}

void CharCliSkillOnPendingRemove(uint32_t agent, uint32_t skill, uint32_t copy) {
    Add("CharCliSkillOnPendingRemove", {Number(agent), Number(skill), Number(copy)});
}

// Records one time in seconds, where CharCliSkillOnRecharge has two, the total and what remains.
void CharCliSkillOnRechargeStart(uint32_t agent, uint32_t skill, uint32_t copy, uint32_t seconds) {
    Add("CharCliSkillOnRechargeStart",
        {Number(agent), Number(skill), Number(copy), Number(seconds)});
}

void CharCliSkillOnRechargeEnd(uint32_t agent, uint32_t skill, uint32_t copy) {
    Add("CharCliSkillOnRechargeEnd", {Number(agent), Number(skill), Number(copy)});
}

void CharCliSkillOnDisable(uint32_t agent, uint32_t skill, uint32_t copy) {
    Add("CharCliSkillOnDisable", {Number(agent), Number(skill), Number(copy)});
}

// The total comes before the remaining time. Swapped arguments would still compile and show only
// in the order of these last two numbers.
void CharCliSkillOnRecharge(uint32_t agent, uint32_t skill, uint32_t copy, uint32_t total,
                            uint32_t remaining) {
    Add("CharCliSkillOnRecharge",
        {Number(agent), Number(skill), Number(copy), Number(total), Number(remaining)});
}

// Fifteen unlabelled numbers in index order, so the stat with number n is argument n + 1: stat4 is
// the fifth. A test needs distinct values to catch a shifted or swapped stat.
void CharCliOnStats(uint32_t stat0, uint32_t stat1, uint32_t stat2, uint32_t stat3, uint32_t stat4,
                    uint32_t stat5, uint32_t stat6, uint32_t stat7, uint32_t stat8, uint32_t stat9,
                    uint32_t stat10, uint32_t stat11, uint32_t stat12, uint32_t stat13,
                    uint32_t stat14) {
    Add("CharCliOnStats",
        {Number(stat0), Number(stat1), Number(stat2), Number(stat3), Number(stat4), Number(stat5),
         Number(stat6), Number(stat7), Number(stat8), Number(stat9), Number(stat10), Number(stat11),
         Number(stat12), Number(stat13), Number(stat14)});
}

// The four extra stats have the same signature. The digit in the recorded name is what shows that
// a value reached the right one.
void CharCliOnStatExtra0(uint32_t value) {
    Add("CharCliOnStatExtra0", {Number(value)});
}

void CharCliOnStatExtra1(uint32_t value) {
    Add("CharCliOnStatExtra1", {Number(value)});
}

void CharCliOnStatExtra2(uint32_t value) {
    Add("CharCliOnStatExtra2", {Number(value)});
}

void CharCliOnStatExtra3(uint32_t value) {
    Add("CharCliOnStatExtra3", {Number(value)});
}

// The delta is unsigned here, so a decrease passed in two's complement prints as a large number:
// -5 reads 4294967291.
void CharCliOnStatDelta(uint32_t stat, uint32_t delta) {
    Add("CharCliOnStatDelta", {Number(stat), Number(delta)});
}

// Bits come before the mask, both in decimal and unmerged. Bits outside the mask stay visible
// because nothing is masked off.
void CharCliOnVisFlags(uint32_t bits, uint32_t mask) {
    Add("CharCliOnVisFlags", {Number(bits), Number(mask)});
}

void CharCliOnAgentStatus(uint32_t agent, uint32_t status) {
    Add("CharCliOnAgentStatus", {Number(agent), Number(status)});
}

// Differs from CharCliOnAgentStatus only by name, so a mix-up of the two table entries would show
// in the text and nowhere else.
void CharCliOnAgentStatusSet(uint32_t agent, uint32_t status) {
    Add("CharCliOnAgentStatusSet", {Number(agent), Number(status)});
}

void CharCliOnTeamToken(uint32_t teamToken) {
    Add("CharCliOnTeamToken", {Number(teamToken)});
}

// Three numbers and then the name, in the order id, flags, tier.
void CharCliOnTitleTrack(uint32_t trackId, uint32_t flags, uint32_t tier, const wchar_t* name) {
    Add("CharCliOnTitleTrack", {Number(trackId), Number(flags), Number(tier), Quoted(name)});
}

void CharCliOnPlayerValue(uint32_t player, uint32_t value) {
    Add("CharCliOnPlayerValue", {Number(player), Number(value)});
}

void CharCliOnTitleValue(uint32_t titleId, uint32_t value) {
    Add("CharCliOnTitleValue", {Number(titleId), Number(value)});
}

// Eleven arguments: the id, the eight words in index order, then name and description as quoted
// texts.
void CharCliOnTitle(uint32_t titleId, uint32_t word1, uint32_t word2, uint32_t word3,
                    uint32_t word4, uint32_t word5, uint32_t word6, uint32_t word7, uint32_t word8,
                    const wchar_t* name, const wchar_t* description) {
    Add("CharCliOnTitle",
        {Number(titleId), Number(word1), Number(word2), Number(word3), Number(word4), Number(word5),
         Number(word6), Number(word7), Number(word8), Quoted(name), Quoted(description)});
}

void CharCliOnPairBB(uint32_t value, uint32_t value2) {
    Add("CharCliOnPairBB", {Number(value), Number(value2)});
}

// Writes the agent down and clears nothing, so the tables named in charrecvops.h keep their
// entries while the recorder is in use.
void CharCliOnAgentForget(uint32_t agent) {
    Add("CharCliOnAgentForget", {Number(agent)});
}

void CharCliOnLocationBits(uint32_t listCount, const uint32_t* list) {
    Add("CharCliOnLocationBits", {Number(listCount), Words(listCount, list)});
}

void CharCliOnLocationBit(uint32_t locationBit, uint32_t value, uint32_t value2) {
    Add("CharCliOnLocationBit", {Number(locationBit), Number(value), Number(value2)});
}

void CharCliOnEffectCount(uint32_t effectCount, uint32_t effectMode) {
    Add("CharCliOnEffectCount", {Number(effectCount), Number(effectMode)});
}

void CharCliOnNamedValue(const wchar_t* name, uint32_t byte) {
    Add("CharCliOnNamedValue", {Quoted(name), Number(byte)});
}

// One count sizes all three arrays, so each must hold at least that many words. Agent 4 with two
// attributes gives CharAttribOnSetAll(4,2,[1,2],[3,3],[5,6]): attribute 1 has base 3 and value 5.
void CharAttribOnSetAll(uint32_t agent, uint32_t count, const uint32_t* ids, const uint32_t* bases,
                        const uint32_t* values) {
    Add("CharAttribOnSetAll",
        {Number(agent), Number(count), Words(count, ids), Words(count, bases), Words(count, values)});
}

// Prints the first count words only. The zeros with which ICharRecv86 pads its array therefore
// don't appear in the text.
void CharCliOnMonsterValues(uint32_t index, uint32_t count, const uint32_t* values) {
    Add("CharCliOnMonsterValues", {Number(index), Number(count), Words(count, values)});
}

// The player's details form one argument in braces. The primary profession in it is the one
// ICharRecv88 worked out from the appearance, so the line checks that step as well.
void CharCliOnPlayerAdd(uint32_t playerIndex, uint32_t agent, const CharRecvPlayer& info,
                        const wchar_t* name) {
    Add("CharCliOnPlayerAdd", {Number(playerIndex), Number(agent), PlayerText(info), Quoted(name)});
}

// Same shape as PetSetAiMode, and the same holds for HeroSetTarget and PetSetTarget. Which of the
// two a message led to can be read only from the name.
void HeroSetAiMode(uint32_t agent, uint32_t aiMode) {
    Add("HeroSetAiMode", {Number(agent), Number(aiMode)});
}

void PetSetAiMode(uint32_t agent, uint32_t aiMode) {
    Add("PetSetAiMode", {Number(agent), Number(aiMode)});
}

void HeroSetTarget(uint32_t agent, uint32_t targetAgent) {
    Add("HeroSetTarget", {Number(agent), Number(targetAgent)});
}

void PetSetTarget(uint32_t agent, uint32_t targetAgent) {
    Add("PetSetTarget", {Number(agent), Number(targetAgent)});
}

// The whole structure is a single argument, so the line has braces directly inside the
// parentheses.
void HeroDataAdd(const CharRecvHeroData& data) {
    Add("HeroDataAdd", {HeroText(data)});
}

// count is a number of records, each CHAR_RECV_HERO_RECORD_WORDS long, hence the product for the
// word count. The records are printed as one flat list, with no mark where one ends.
void CharCliOnTriple(uint32_t value, uint32_t count, const uint32_t* records) {
    Add("CharCliOnTriple",
        {Number(value), Number(count), Words(count * CHAR_RECV_HERO_RECORD_WORDS, records)});
}

// The three groups have a fixed length of five words and come without a count, so the caller must
// supply at least five in each. They print as three separate lists in parameter order.
void AvManagerReusableAdd(uint32_t value0, uint32_t value1, uint32_t value2,
                          const uint32_t* group32, const uint32_t* group16,
                          const uint32_t* group8) {
    Add("AvManagerReusableAdd", {Number(value0), Number(value1), Number(value2), Words(5, group32),
                                 Words(5, group16), Words(5, group8)});
}

// Reads three words from vec3 and two floats from position, both fixed lengths. The first list
// shows the words as they are and the second the bits of the floats, so 1.0 in position appears as
// 1065353216.
void AvManagerReusableUpdate(uint32_t value, const uint32_t* vec3, const float* position) {
    Add("AvManagerReusableUpdate", {Number(value), Words(3, vec3), FloatBits(2, position)});
}

// The count is recorded next to the knots, and with count 0 the pointer isn't read.
void CharCliOnQuad(uint32_t player, uint32_t value, uint32_t knotCount, const CharMsgKnot* knots) {
    Add("CharCliOnQuad",
        {Number(player), Number(value), Number(knotCount), KnotsText(knots, knotCount)});
}

// Takes a pointer to a single knot and reads through it at once, so it must not be null. The knot
// prints as one argument in parentheses.
void CharCliOnPairValue(const CharMsgKnot* point, uint32_t value) {
    Add("CharCliOnPairValue", {KnotText(point), Number(value)});
}

// The counts are in bytes but Words takes words, so each is divided by 4, undoing the factor in
// ICharRecv147: 12 bytes print as 12 followed by a list of 3 words. The division rounds down, so
// the sizes are expected to be multiples of 4.
void CharCliOnMissionBits(uint32_t bytes0, const uint32_t* bits0, uint32_t bytes1,
                          const uint32_t* bits1, uint32_t bytes2, const uint32_t* bits2,
                          uint32_t bytes3, const uint32_t* bits3, uint32_t bytes4,
                          const uint32_t* bits4) {
    Add("CharCliOnMissionBits",
        {Number(bytes0), Words(bytes0 / 4, bits0), Number(bytes1), Words(bytes1 / 4, bits1),
         Number(bytes2), Words(bytes2 / 4, bits2), Number(bytes3), Words(bytes3 / 4, bits3),
         Number(bytes4), Words(bytes4 / 4, bits4)});
}

// An agent to observe, where ObserverObserveLocation takes a location; both add one value and look
// alike apart from the name.
void ObserverObserveAgent(uint32_t agent, uint32_t value) {
    Add("ObserverObserveAgent", {Number(agent), Number(value)});
}

void ObserverObserveLocation(uint32_t location, uint32_t value) {
    Add("ObserverObserveLocation", {Number(location), Number(value)});
}

void AvSetSelectedAgent(uint32_t agent) {
    Add("AvSetSelectedAgent", {Number(agent)});
}

// Leaves a line separate from that of CharAttribOnProfessionsChanged, so a test can also check
// which of the two was called first.
void ProfessionSet(uint32_t agent, uint32_t primaryProfession, uint32_t secondaryProfession,
                   uint32_t flags) {
    Add("ProfessionSet",
        {Number(agent), Number(primaryProfession), Number(secondaryProfession), Number(flags)});
}

void CharAttribOnProfessionsChanged(uint32_t agent) {
    Add("CharAttribOnProfessionsChanged", {Number(agent)});
}

// The count is the third argument, after kind and value, and gives the length of the list that
// ends the line.
void CharCliOnDialogList(uint32_t kind, uint32_t value, uint32_t count, const uint32_t* numbers) {
    Add("CharCliOnDialogList", {Number(kind), Number(value), Number(count), Words(count, numbers)});
}

void CharCliSkillOnPendingAdd(uint32_t agent, uint32_t skill, uint32_t copy) {
    Add("CharCliSkillOnPendingAdd", {Number(agent), Number(skill), Number(copy)});
}

}  // namespace record

namespace {

// Filled by position, so the entries must stand in the order of the members of CharCliRecvOps. An
// entry with the wrong signature won't compile, but two neighbours with the same signature, such
// as HeroDisable and HeroEnable, can be swapped unnoticed. A member left out at the end would
// become null. The functions above are defined in the same order as the entries here, which helps
// when adding one.
const CharCliRecvOps s_recorder = {
    record::CharCliOnAcctNameData,
    record::CharCliOnAcctName,
    record::CharCliOnAcctValues,
    record::CharCliOnServerString,
    record::CharCliOnPartyValue,
    record::CharCliOnAgentFloats,
    record::CharAttribOnAck,
    record::CharAttribOnCreate,
    record::CharAttribOnPointsAvail,
    record::CharAttribOnPointsTotal,
    record::CharAttribOnSetOne,
    record::CharCliOnNotice,
    record::CharCliOnAgentRemove,
    record::BuffSourceAdd,
    record::BuffSourceRemove,
    record::BuffTargetAdd,
    record::BuffTargetAddTimed,
    record::BuffTargetExtendTimed,
    record::BuffTargetRemove,
    record::CharCliOnFloatPair,
    record::CharCliOnFloatPairAgent,
    record::CharCliOnFloatPairPoint,
    record::CharCliOnAgentByte,
    record::CharCliOnQuestAdd,
    record::CharCliOnQuestDone,
    record::CharCliOnQuestDoneBits,
    record::CharCliOnQuestDescription,
    record::CharCliOnQuestMarker,
    record::CharCliOnCompletionReward,
    record::CharCliOnQuestInfo,
    record::CharCliOnQuestMarkerMove,
    record::CharCliOnQuestRemove,
    record::CharCliOnQuestActive,
    record::CharCliOnQuestSummary,
    record::CharCliOnMonsterClass,
    record::CharCliOnPlayerCharName,
    record::CharCliOnPlayerRemove,
    record::CharCliOnClientFlags,
    record::CharCliOnAgentLink,
    record::CharCliOnMessageTextPiece,
    record::CharCliOnPlayerMessage,
    record::CharCliOnAgentMessage,
    record::CharCliOnNamedMessage,
    record::CharCliOnPlayerNotice,
    record::CharCliSkillOnSlotFlag,
    record::CharCliSkillOnSlotFlags,
    record::CommandMoveToPoint,
    record::CharCliOnObjectivePoint,
    record::CharCliSkillOnActivate,
    record::CharCliSkillOnActivateEnd,
    record::CharCliOnPreloadFile,
    record::CharCliOnScaledValue,
    record::CharCliOnCompletionRewardB,
    record::CharCliOnEquipPair,
    record::CharCliOnEquipAll,
    record::CharCliOnEquipOne,
    record::CharCliOnPartyFormationFlag,
    record::CharCliOnHenchmanAdd,
    record::HeroActivate,
    record::HeroDeactivate,
    record::HeroDisable,
    record::HeroEnable,
    record::HeroSetValueB,
    record::CharCliOnHint,
    record::CharCliOnValueE0,
    record::CharCliOnCharacterValue,
    record::CharCliOnIgnoredValue,
    record::CharCliOnRecordA1,
    record::CharCliOnDialogTextPiece,
    record::CharCliOnDialogText,
    record::CharCliOnSkillNotice,
    record::CharCliOnAgentNotice,
    record::CharCliOnListAppend0,
    record::CharCliOnListFlush0,
    record::CharCliOnListFlushPairs,
    record::AvManagerReusableRemove,
    record::CharCliOnMapInitData,
    record::CharCliOnMapInitStart,
    record::CharCliOnMapExplore,
    record::CharCliOnMarkerSet,
    record::CharCliOnMarkerRemove,
    record::CharCliOnMarkerValue1,
    record::CharCliOnMarkerValue3,
    record::CharCliOnAgentCounter,
    record::CharCliOnMissionBit,
    record::CharCliOnCompletionRecord,
    record::CharCliOnCompletion,
    record::CharCliOnCompletionEntry,
    record::CharCliOnMissionMark,
    record::CharCliOnAgentLook,
    record::CharCliOnAgentName,
    record::MoraleSet,
    record::CharCliOnAgentPoolMax,
    record::CharCliOnValues0C,
    record::CharCliOnAgentValue,
    record::CharCliOnAgentView160,
    record::CharCliOnAgentFloat,
    record::CharCliOnAgentPointValue,
    record::CharCliOnValues17,
    record::CharCliOnAgentProfessions,
    record::CharCliOnAgentPair,
    record::CharCliOnMapSound,
    record::CharCliOnAgentFile,
    record::CharCliOnAgentDisplay,
    record::CharCliOnTextsClear,
    record::CharCliOnAgentClass,
    record::CharCliOnOwnPlayerName,
    record::CharCliOnGroupValue,
    record::CharCliOnGroupLeader,
    record::PetAdd,
    record::PetRemove,
    record::PetRename,
    record::CharCliOnPrefData,
    record::OnProfessionSecondaryBits,
    record::CharCliOnFlag146,
    record::CharCliOnInfoLine,
    record::CharCliOnInfoClear,
    record::CharCliOnTextEntry,
    record::CharCliOnTextEntryMark,
    record::CharCliOnTextEntryText,
    record::CharCliOnAgentValueShort,
    record::CharCliOnScoreListAppend,
    record::CharCliOnValues158,
    record::CharCliOnScores,
    record::CharCliOnScoreUpdate,
    record::CharCliOnDialogValue,
    record::CharCliOnDialogAgent,
    record::CharCliOnDialogButton,
    record::CharCliOnDialogNotice,
    record::CharCliOnDialogPair,
    record::CharCliOnDialogByte,
    record::CharCliOnDialogFloatList,
    record::CharCliOnDialogFlagList,
    record::CharCliOnDialogClose,
    record::CharCliOnDialogKinded,
    record::CharCliOnDialogCost,
    record::CharCliSkillOnAdrenalineGain,
    record::CharCliSkillOnAdrenalineClear,
    record::CharCliSkillOnAdrenalineSet,
    record::CharCliSkillOnAdrenalineSpend,
    record::CharCliSkillOnOwnedSkillBytes,
    record::CharCliOnListFlushSkills,
    record::CharCliOnSkillListDone,
    record::CharCliSkillOnReplace,
    record::CharCliOnListAppend1,
    record::CharCliSkillOnHotkeySet,
    record::CharCliSkillOnBarSet,
    record::CharCliSkillOnOwnedSkills,
    record::CharCliSkillOnSkillAdd,
    record::CharCliSkillOnSkillCopies,
    record::CharCliSkillOnSkillRemove,
    record::CharCliOnPrefReset,
    record::CharCliOnListAppend,
    record::CharCliOnListFlushBoth,
    record::CharCliSkillOnPendingRemove,
    record::CharCliSkillOnRechargeStart,
    record::CharCliSkillOnRechargeEnd,
    record::CharCliSkillOnDisable,
    record::CharCliSkillOnRecharge,
    record::CharCliOnStats,
    record::CharCliOnStatExtra0,
    record::CharCliOnStatExtra1,
    record::CharCliOnStatExtra2,
    record::CharCliOnStatExtra3,
    record::CharCliOnStatDelta,
    record::CharCliOnVisFlags,
    record::CharCliOnAgentStatus,
    record::CharCliOnAgentStatusSet,
    record::CharCliOnTeamToken,
    record::CharCliOnTitleTrack,
    record::CharCliOnPlayerValue,
    record::CharCliOnTitleValue,
    record::CharCliOnTitle,
    record::CharCliOnPairBB,
    record::CharCliOnAgentForget,
    record::CharCliOnLocationBits,
    record::CharCliOnLocationBit,
    record::CharCliOnEffectCount,
    record::CharCliOnNamedValue,
    record::CharAttribOnSetAll,
    record::CharCliOnMonsterValues,
    record::CharCliOnPlayerAdd,
    record::HeroSetAiMode,
    record::PetSetAiMode,
    record::HeroSetTarget,
    record::PetSetTarget,
    record::HeroDataAdd,
    record::CharCliOnTriple,
    record::AvManagerReusableAdd,
    record::AvManagerReusableUpdate,
    record::CharCliOnQuad,
    record::CharCliOnPairValue,
    record::CharCliOnMissionBits,
    record::ObserverObserveAgent,
    record::ObserverObserveLocation,
    record::AvSetSelectedAgent,
    record::ProfessionSet,
    record::CharAttribOnProfessionsChanged,
    record::CharCliOnDialogList,
    record::CharCliSkillOnPendingAdd,
};

}  // namespace

// Starts recording into the given vector, or stops it when calls is null. The vector is neither
// cleared nor copied: new lines go after what it already holds, and it must stay alive until
// another call replaces it.
void CharRecvRecorderInstall(std::vector<std::string>* calls) {
    // Set before the table is handed over, so that the first operation called through the table
    // already finds a vector.
    record::s_calls = calls;
    // Null takes the recorder out again, in step with s_calls having just become null; leaving the
    // table in place would make the next Add write through a null pointer.
    CharCliSetTestHooks(calls ? &s_recorder : nullptr);
}
