// The selection's list rules: the working list of the account's characters
// and empty slots, the stored order of the slots (account data the server
// keeps, so checked and never trusted as an index) and the sort orders.
#include "game/ui/char/uicharselect_int.h"

#include <algorithm>
#include <cstring>
#include <cwchar>

#include "game/const/constchar.h"
#include "game/const/constmission.h"
#include "game/ui/char/uicharselect.h"
#include "game/ui/char/uicharsummary.h"

namespace {

// Empty slots sort after characters. Names are compared by character code, so case counts, and two
// empty slots compare equal, which lets a stable sort keep their order.
bool UiCharSelectNameLess(const UiCharSelectListEntry& a, const UiCharSelectListEntry& b) {
    const bool emptyA = IUiCharSelectIsEmpty(a), emptyB = IUiCharSelectIsEmpty(b);
    if (emptyA != emptyB)
        return emptyB;
    return wcsncmp(a.summary.name, b.summary.name, GC_NAME_CHARS) < 0;
}

// The kind rank: 0 PvP, 1 other, 2 a summary that does not read, 3 empty.
uint32_t UiCharSelectKindRank(const UiCharSelectListEntry& e) {
    // Emptiness is tested before decoding, so an empty slot ranks 3 and not 2.
    if (IUiCharSelectIsEmpty(e))
        return 3;
    UiCharSummary s;
    UiCharSummaryInit(&s);
    int32_t invalid = 0;
    // A byte count over the limit is passed on as 0, not cut to the limit.
    const uint32_t bytes = e.summary.summaryBytes <= GC_SUMMARY_MAX_BYTES ? e.summary.summaryBytes : 0;
    if (!UiCharSummaryDecode(&s, bytes, e.summary.summary, &invalid) || invalid)
        return 2;
    return s.isPvp ? 0 : 1;
}

}  // namespace

// Compares the summary's bytes with a zeroed one. The entry's slot plays no part, so an empty slot
// stays empty after a slot number is assigned.
bool IUiCharSelectIsEmpty(const UiCharSelectListEntry& entry) {
    static const GcCharSummary zero = {};
    return memcmp(&entry.summary, &zero, sizeof zero) == 0;
}

// Character i of stored holds the slot of list entry i, plus 1. The entries must arrive with slot
// -1. With three entries and stored {3, 3}, entry 0 takes slot 2, the repeat is refused, entries 1
// and 2 fill slots 0 and 1, and the result is false. A string that is merely shorter or longer
// than the list does not make it false.
bool IUiCharSelectApplyOrder(std::vector<UiCharSelectListEntry>* list, const std::wstring& stored) {
    const size_t count = list->size();
    std::vector<bool> taken(count, false);
    bool consistent = true;
    const size_t placed = std::min(stored.size(), count);
    for (size_t i = 0; i < placed; ++i) {
        // A byte of 0 names slot -1: beyond the list like any other.
        const uint32_t slot = (uint32_t)(uint16_t)stored[i] - 1u;
        // The first entry to name a slot keeps it, so no two entries share one.
        if (slot < count && !taken[slot]) {
            (*list)[i].slot = (int32_t)slot;
            taken[slot] = true;
        } else {
            consistent = false;
        }
    }
    size_t next = 0;
    for (UiCharSelectListEntry& e : *list) {
        if (e.slot >= 0)
            continue;
        while (next < count && taken[next])
            ++next;
        // When all slots start at -1, there are as many free slots as unplaced entries, so this is
        // only a guard.
        if (next == count)
            break;
        e.slot = (int32_t)next;
        taken[next] = true;
    }
    return consistent;
}

// The inverse of IUiCharSelectApplyOrder. The list must be in the order that function will see,
// characters by name and then empty slots, because the position in the string identifies the
// character and the loop ends at the first empty entry.
std::wstring IUiCharSelectStoredOrder(const std::vector<UiCharSelectListEntry>& list) {
    std::wstring stored;
    for (const UiCharSelectListEntry& e : list) {
        if (IUiCharSelectIsEmpty(e))
            break;
        // Adding 1 keeps 0 out of the string for assigned slots: slot 0 is written as 1.
        stored.push_back((wchar_t)(e.slot + 1));
    }
    return stored;
}

void IUiCharSelectSortByName(std::vector<UiCharSelectListEntry>* list) {
    std::stable_sort(list->begin(), list->end(), UiCharSelectNameLess);
}

void IUiCharSelectSortBySlot(std::vector<UiCharSelectListEntry>* list) {
    std::stable_sort(list->begin(), list->end(),
                     [](const UiCharSelectListEntry& a, const UiCharSelectListEntry& b) { return a.slot < b.slot; });
}

void IUiCharSelectSortByKind(std::vector<UiCharSelectListEntry>* list) {
    // The rank is worked out once per entry and carried along, so the comparisons do not decode
    // summaries again.
    std::vector<std::pair<uint32_t, UiCharSelectListEntry>> ranked;
    ranked.reserve(list->size());
    for (const UiCharSelectListEntry& e : *list)
        ranked.emplace_back(UiCharSelectKindRank(e), e);
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first)
            return a.first < b.first;
        return UiCharSelectNameLess(a.second, b.second);
    });
    for (size_t i = 0; i < ranked.size(); ++i)
        (*list)[i] = ranked[i].second;
}

// The name sort comes before the stored order is applied, since stored refers to characters by
// their place in it. With slotCount 4, two characters and stored {2, 1}, the first by name gets
// slot 1 and the second slot 0. The empty entries get 2 and 3, and the slot sort then puts the
// second character in front.
std::vector<UiCharSelectListEntry> IUiCharSelectBuildList(const std::vector<GcCharSummary>& characters,
                                                          uint32_t slotCount, uint32_t sort,
                                                          const std::wstring& stored, bool* storeAgain) {
    std::vector<UiCharSelectListEntry> list;
    list.reserve(std::max<size_t>(40, slotCount));
    for (const GcCharSummary& c : characters) {
        // A character with a deletion value gets no entry, so it does not shift the positions that
        // stored refers to.
        if (c.deletion != 0)
            continue;
        UiCharSelectListEntry e;
        e.slot = -1;
        e.summary = c;
        list.push_back(e);
    }
    IUiCharSelectSortByName(&list);
    // Only fills up: when there are more characters than slots, the list is not cut.
    while (list.size() < slotCount) {
        UiCharSelectListEntry e = {};
        e.slot = -1;
        list.push_back(e);
    }
    *storeAgain = false;
    switch (sort) {
    // The name and kind sorts leave the entries' slots at -1 and do not ask for the order to be
    // stored again.
    case UI_CHARSELECT_SORT_NAME:
        break;
    case UI_CHARSELECT_SORT_KIND:
        IUiCharSelectSortByKind(&list);
        break;
    default:
        *storeAgain = !IUiCharSelectApplyOrder(&list, stored);
        IUiCharSelectSortBySlot(&list);
        break;
    }
    return list;
}

// Returns 0 when nothing restricts the character, otherwise the text to show. chapterOut is set on
// each path, and for a PvP character it becomes the profession's chapter.
uint32_t IUiCharSelectRestriction(uint32_t chapter, uint32_t isPvp, uint32_t primary, uint32_t pvmMask,
                                  uint32_t pvpMask, uint32_t* chapterOut) {
    *chapterOut = chapter;
    if (primary >= CHAR_PROFESSIONS)
        return 0;
    if (isPvp)
        chapter = ConstCharGetProfessionChapter(primary);
    *chapterOut = chapter;
    const uint32_t mask = isPvp ? pvpMask : pvmMask;
    // The range test must come first, as a shift by 32 or more is undefined. A mask of 5 has bits
    // 0 and 2 set, so chapter 2 passes and chapter 1 does not.
    if (chapter < 32 && (mask & (1u << chapter)))
        return 0;
    if (chapter > 5)
        return UI_CHARSELECT_TEXT_RESTRICT_LATER;
    if (chapter == 0)
        return UI_CHARSELECT_TEXT_RESTRICT_NONE;
    return UI_CHARSELECT_TEXT_RESTRICT_CHAPTER;
}

uint32_t IUiCharSelectorPicture(bool valid, uint32_t mapId) {
    if (!valid || mapId >= MISSIONS)
        return 0;
    // Neighbouring regions share a picture: the 27 regions spread over
    // pictures 1..21; picture 0 is the default.
    const uint32_t region = ConstMissionGet(mapId)->subRegion;
    if (region >= UI_CHARSELECTOR_REGIONS)
        return 0;
    // Multiplying before dividing keeps the integer spread even: regions 0 and 1 give picture 1,
    // region 2 gives 2 and region 26 gives 21.
    return 1 + region * (UI_CHARSELECTOR_PICTURES - 1) / UI_CHARSELECTOR_REGIONS;
}
