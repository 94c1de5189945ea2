// The groups of the quest list and their kept open states.
#include "game/ui/game/quest/questgroup.h"

#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/text/text.h"

namespace {

// A kept open state: the group's coded name (a copy) and its state.
struct QuestGroupStaticData {
    TArray<wchar_t> name;
    // StrHash of the name without its terminator's copy in mind: it is compared before the text,
    // so a lookup over up to 1024 records compares strings only where the hashes match.
    uint32_t hash;
    // Held as 0 or 1 only: new records start at 1 and QuestGroupStateSetOpen folds every other
    // nonzero value to 1.
    uint32_t isOpen;
};

TArray<QuestGroupStaticData>& QuestGroupStates() {
    static TArray<QuestGroupStaticData> s_questGroupStaticData;
    return s_questGroupStaticData;
}

// The hash only narrows the search and the full string compare decides, so two names with the same
// hash still get separate records.
QuestGroupStaticData* QuestGroupStateFind(const wchar_t* codedName, uint32_t hash) {
    TArray<QuestGroupStaticData>& states = QuestGroupStates();
    for (unsigned i = 0; i < states.Count(); ++i) {
        if (states[i].hash == hash && !StrCmp(states[i].name.Ptr(), codedName))
            return &states[i];
    }
    return nullptr;
}

// A miss adds a record that is open, so reading a state also fills the table. Null comes back only
// for a new name once the table is full; both callers handle that.
QuestGroupStaticData* QuestGroupStateFindOrAdd(const wchar_t* codedName) {
    const uint32_t hash = StrHash(codedName);
    if (QuestGroupStaticData* found = QuestGroupStateFind(codedName, hash))
        return found;
    TArray<QuestGroupStaticData>& states = QuestGroupStates();
    if (states.Count() >= QUEST_GROUP_STATES_MAX) {
        LogMsg(2, L"Quest groups: more than %u group names; this one is not kept", QUEST_GROUP_STATES_MAX);
        return nullptr;
    }
    QuestGroupStaticData record;
    const unsigned length = StrLen(codedName);
    // The terminator is copied too, because QuestGroupStateFind compares the stored name as a
    // terminated string.
    record.name = TArray<wchar_t>(codedName, length + 1);
    record.hash = hash;
    record.isOpen = 1;
    states.Add(record);
    return &states.Top();
}

// A coded text from outside that can be a parameter: empty or broken ones are
// the empty text.
const wchar_t* QuestGroupCodedOrNone(const wchar_t* coded, TArray<wchar_t>* scratch) {
    if (coded && coded[0] && TextValidateCoded(coded))
        return coded;
    // The result may point into scratch, so the caller's buffer has to live, unchanged, until the
    // text has been encoded.
    TextBufferEncodeId(scratch, QUEST_TEXT_NONE);
    return scratch->Ptr();
}

}  // namespace

// The order of the tests decides: a quest with LOCAL, GROUP_FIXED and GROUP_ALT all set (0x70)
// lands in the map group, and one with 0x60 in the fixed group.
void QuestGroupDescribe(const QuestGroupSource& source, QuestGroupDesc* out) {
    TArray<wchar_t> parameter;
    if (source.missionRow || (source.flags & QUEST_FLAG_LOCAL)) {
        out->groupCode = QUEST_GROUP_CODE_MAP;
        out->sortCode = QUEST_SORT_MAP;
        TextBufferEncodeId(&parameter, source.mapNameText);
        TextBufferEncode(&out->name, QUEST_TEXT_GROUP_MAP, {{10, parameter.Ptr()}});
        return;
    }
    if (source.flags & QUEST_FLAG_GROUP_FIXED) {
        out->groupCode = QUEST_GROUP_CODE_FIXED;
        out->sortCode = QUEST_SORT_FIXED;
        TextBufferEncodeId(&out->name, QUEST_TEXT_GROUP_FIXED);
        return;
    }
    const wchar_t* category = source.category ? source.category : L"";
    // The code is hashed from the category as received, before a broken text is replaced by the
    // empty one for the name.
    out->groupCode = StrHash(category);
    const wchar_t* named = QuestGroupCodedOrNone(category, &parameter);
    if (source.flags & QUEST_FLAG_GROUP_ALT) {
        out->sortCode = QUEST_SORT_ALT;
        TextBufferEncode(&out->name, QUEST_TEXT_GROUP_ALT, {{10, named}});
    } else {
        out->sortCode = QUEST_SORT_CATEGORY;
        TextBufferEncode(&out->name, QUEST_TEXT_GROUP_CATEGORY, {{10, named}});
    }
}

// Any tag that is not a quest gets the mission text, and its quest name and flags are ignored.
void QuestEntryCodedName(const QuestTag& tag, const wchar_t* questName, uint32_t questFlags, TArray<wchar_t>* name) {
    if (tag.questType != QUEST_TYPE_CHALLENGE) {
        TextBufferEncodeId(name, QUEST_TEXT_ENTRY_MISSION);
        return;
    }
    TArray<wchar_t> scratch;
    const wchar_t* shown = QuestGroupCodedOrNone(questName, &scratch);
    if (questFlags & QUEST_FLAG_MARKER) {
        TextBufferEncode(name, QUEST_TEXT_ENTRY_MARKER, {{TEXT_PARAM_CODED1, shown}});
        return;
    }
    const unsigned length = StrLen(shown);
    *name = TArray<wchar_t>(shown, length + 1);
}

// Quest 7 gives 0x80000007. The offset keeps quest 0 apart from the mission row, which holds code
// 0.
uint32_t QuestEntryGroupGetItemCode(const QuestTag& tag) {
    if (tag.questType == QUEST_TYPE_MISSION)
        return 0;
    return tag.challengeCode + 0x80000000u;
}

bool QuestGroupIsAfter(uint32_t sortCodeA, const wchar_t* nameA, uint32_t sortCodeB, const wchar_t* nameB) {
    if (sortCodeA != sortCodeB)
        return sortCodeA > sortCodeB;
    return StrCmp(nameA ? nameA : L"", nameB ? nameB : L"") > 0;
}

// When just one row is a guide, the first belongs after the second exactly if the second is the
// guide.
bool QuestEntryIsAfter(bool guideA, const wchar_t* nameA, bool guideB, const wchar_t* nameB) {
    if (guideA != guideB)
        return guideB;
    return StrCmp(nameA ? nameA : L"", nameB ? nameB : L"") > 0;
}

// With the table full, an unknown name reads as open.
uint32_t QuestGroupStateGetOpen(const wchar_t* codedName) {
    const QuestGroupStaticData* record = QuestGroupStateFindOrAdd(codedName);
    return record ? record->isOpen : 1;
}

void QuestGroupStateSetOpen(const wchar_t* codedName, uint32_t isOpen) {
    if (QuestGroupStaticData* record = QuestGroupStateFindOrAdd(codedName))
        record->isOpen = isOpen ? 1 : 0;
}

void QuestGroupStateResetForTest() {
    QuestGroupStates() = TArray<QuestGroupStaticData>();
}

unsigned QuestGroupStateCountForTest() {
    return QuestGroupStates().Count();
}
