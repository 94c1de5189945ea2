// The skill list of a skill-pack product.
#include "game/ui/store/storeskills.h"

#include <cwchar>

#include "base/os/oserr.h"
#include "base/rtl/array.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctllist.h"
#include "engine/gr/gr.h"
#include "engine/text/text.h"
#include "game/char/charskill.h"
#include "game/const/constskill.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/store/storefile.h"
#include "game/ui/store/storeframe_int.h"
#include "game/ui/store/storegrid.h"
#include "game/ui/uiapi.h"
#include "game/ui/uiicon.h"

// Lists the skills of one pack product, two to a row under profession headers. A fill message
// makes the list walk the pack's chapter, add header and pair rows under consecutive item codes,
// and request the skill names, with chapter, profession and skill packed into each request's tag.
// A decoded name comes back as a text message; the list unpacks the tag, stores the name and, when
// the group it looked up is fully named, sorts that group and sends the rows their entries. Rows
// see to their icons themselves, asking on ticks until the file is ready.
bool StoreSkillTag(uint32_t chapter, uint32_t profession, uint32_t skill, uint32_t* tag) {
    if (chapter >= 0xFF || profession >= 0xFF || skill >= 0xFFFF)
        return false;
    *tag = skill | (chapter << 24) | (profession << 16);
    return true;
}

// Undoes StoreSkillTag by mask and shift: 0x020301F4 gives skill 500 (0x1F4), profession 3 and
// chapter 2. Nothing is range-checked here; TakeName does that before it uses the parts as an
// index.
void StoreSkillUntag(uint32_t tag, uint32_t* chapter, uint32_t* profession, uint32_t* skill) {
    *skill = tag & 0xFFFF;
    *profession = (tag >> 16) & 0xFF;
    *chapter = tag >> 24;
}

void StoreSkillCopyName(StoreSkillEntry* entry, const wchar_t* name) {
    uint32_t i = 0;
    // A null name leaves the entry's name empty, which TakeName counts as not yet decoded. Copying
    // stops at 127 characters, so index i still has room for the terminator written after the
    // loop.
    for (; name && name[i] && i < STORE_SKILL_NAME_CHARS - 1; ++i)
        entry->name[i] = name[i];
    entry->name[i] = 0;
}

namespace {

// Null selects the character code's walk. StoreSkillNext reads this on every step, so changing it
// during a walk would hand one walk's cursor to the other.
StoreSkillWalkFn s_storeSkillWalk = nullptr;

bool StoreSkillNext(uint32_t chapter, uint32_t profession, uint32_t* cursor, uint32_t* skill) {
    return s_storeSkillWalk ? s_storeSkillWalk(chapter, profession, cursor, skill)
                            : CharCliSkillFindByChapterProfession(chapter, profession, cursor, skill);
}

constexpr uint32_t STORE_SKILLS_TITLE_TEXT = 0x161;
constexpr uint32_t STORE_SKILLS_TITLE_COLOUR = 0xFFFFEAB8;
constexpr uint32_t STORE_SKILL_HIDDEN_FLAGS = SKILLFLAG_LIMITED | SKILLFLAG_RESTRICTED;
constexpr float STORE_SKILL_ICON = 32.0f;
const uint32_t s_storeProfessionTexts[STORE_SKILL_PROFESSIONS] = {0xE1DA, 0x7F9, 0x7FA, 0x7FB, 0x7FC, 0x7FD,
                                                                  0x7FE,  0x7FF, 0x800, 0x7B3C, 0x7B3D};

bool StoreSkillIsElite(uint32_t skill) {
    return skill < CONST_SKILLS && (ConstSkillGet(skill)->flags & SKILLFLAG_ELITE) != 0;
}

// --- The header row ------------------------------------------------------------

class StoreSkillHeaderRow final : public UiCtlInstance {
public:
    void OnCreate(void* data) override {
        const uint32_t profession = StoreProductOfCreate(data);
        const uint32_t text = profession < STORE_SKILL_PROFESSIONS ? s_storeProfessionTexts[profession] : 100298;
        const uint32_t name =
            FrameCreate(frameId, 0, 0, CtlTextProc, const_cast<wchar_t*>(TextEncodeId(text)), nullptr);
        FrameSetTextStyle(name, 8);
        StoreSetMarkerImage(FrameCreate(frameId, 0, 1, CtlImgProc, nullptr, nullptr));
    }
    void OnLayout(void* data) override {
        const auto* layout = static_cast<const FrameMsgLayout*>(data);
        const float t = StoreHalfTextHeight(frameId);
        FrameRect m = {0, 0, layout->clientWidth, layout->clientHeight};
        FrameMarginsAdvance(2 * t, FRAME_MARGINS_BOTTOM, &m);
        FrameMarginsPlace(FrameGetChild(frameId, 0), 0x112, &m, nullptr);
        FrameMarginsAdvance(t, FRAME_MARGINS_LEFT | FRAME_MARGINS_RIGHT, &m);
        FrameMarginsPlace(FrameGetChild(frameId, 1), 0x30, &m, nullptr);
    }
    void OnMeasure(void* data) override {
        const auto* measure = static_cast<const FrameMsgMeasure*>(data);
        const float t = StoreHalfTextHeight(frameId);
        const FrameSize name = FrameMeasure(FrameGetChild(frameId, 0), {measure->availWidth, 0});
        if (measure->size)
            *measure->size = {measure->availWidth, name.height + 4 * t};
    }
};

// --- The pair row --------------------------------------------------------------

HFrameImageList s_overlaysSkills = nullptr;
// Counts the living pair rows, which share s_overlaysSkills. The row that raises it from 0 loads
// the list and the row that brings it back to 0 closes it, so each OnCreate needs its matching
// OnDestroy.
uint32_t s_pairRows = 0;

class StoreSkillPairRow final : public UiCtlInstance {
public:
    void OnCreate(void*) override {
        if (!s_pairRows++) {
            wchar_t path[3];
            if (FileIdToPath(STORE_SKILL_OVERLAY_ART, path))
                s_overlaysSkills = FrameImageListLoad(0, 7, 0x12, {56, 56}, {256, 128}, path, 5);
        }
        // Each slot has an image list and cell of its own, so composing one icon cannot touch the
        // other. The name children take codes 0 and 1, the slot numbers by which Set, OnLayout and
        // OnMeasure find them.
        for (uint32_t i = 0; i < 2; ++i) {
            m_icons[i] = UiIconCreate(1, 0);
            m_cells[i] = m_icons[i] ? FrameImageListAlloc(m_icons[i]) : 0;
            const uint32_t name = FrameCreate(frameId, 0, i, CtlTextProc, nullptr, nullptr);
            FrameSetTextStyle(name, 7);
        }
        // An icon file may not be ready when Set asks for it; without ticks the icon would stay
        // away until the row was set again.
        FrameRegisterBroadcast(frameId, FRAME_MSG_TICK);
    }
    void OnDestroy() override {
        for (HFrameImageList& list : m_icons)
            if (list) {
                HandleClose(list);
                list = nullptr;
            }
        if (!--s_pairRows && s_overlaysSkills) {
            HandleClose(s_overlaysSkills);
            s_overlaysSkills = nullptr;
        }
    }
    // Takes two consecutive entries. Skill 0, or an id past the skill table, makes an empty slot:
    // its text is cleared, and paint, layout and measure pass over it. The ready mark is reset
    // before the new icon is asked for, so a mark left by the row's former skill cannot let
    // OnPaint draw too early.
    void Set(const StoreSkillEntry* entries) {
        for (uint32_t i = 0; i < 2; ++i) {
            const uint32_t skill = entries[i].skill < CONST_SKILLS ? entries[i].skill : 0;
            m_skills[i] = skill;
            m_ready[i] = 0;
            const uint32_t name = FrameGetChild(frameId, i);
            if (!skill) {
                CtlTextSetText(name, L"");
                continue;
            }
            if (AskIcon(skill)) {
                m_ready[i] = 1;
                FrameInvalidate(frameId);
            }
            CtlTextSetText(name, entries[i].name);
            const uint32_t colour = StoreSkillIsElite(skill) ? STORE_SKILL_ELITE_COLOUR : STORE_SKILL_NAME_COLOUR;
            CtlTextSetColor(name, &colour);
        }
        FrameInvalidate(frameId);
        FrameInvalidateLayout(frameId);
    }
    void OnTick(void*) override {
        for (uint32_t i = 0; i < 2; ++i)
            if (m_skills[i] && !m_ready[i] && AskIcon(m_skills[i])) {
                m_ready[i] = 1;
                FrameInvalidate(frameId);
            }
    }
    // Composes each ready icon anew at every paint: the skill's picture first, then the normal
    // overlay, then the elite one. The order matters because all three are written into the same
    // cell, which goes onto the frame last.
    void OnPaint(void* data) override {
        const auto* paint = static_cast<const FrameMsgPaint*>(data);
        const float t = StoreHalfTextHeight(frameId);
        const float width = paint->clientWidth;
        for (uint32_t i = 0; i < 2; ++i) {
            if (!m_skills[i] || !m_ready[i] || !m_icons[i])
                continue;
            // In a row 400 wide with a half text height of 8, the icons cover x 0 to 32 and 200 to
            // 232, both from y 8 to 40.
            const float x = width * (float)i * 0.5f;
            const FrameRect rect = {x, t, x + STORE_SKILL_ICON, t + STORE_SKILL_ICON};
            // The cell is drawn only once something was written into it.
            bool written = false;
            if (const wchar_t* file = UiGetSkillImageFile(m_skills[i])) {
                if (const HGrTexture texture = file[0] ? GrTextureCreateFromFile(file, 0x30) : nullptr) {
                    const int32_t at[2] = {4, 4};
                    FrameImageListBltCell(m_icons[i], m_cells[i], texture, at, 0, 0);
                    HandleClose(texture);
                    written = true;
                }
            }
            if (s_overlaysSkills) {
                FrameImageListCopy(m_icons[i], m_cells[i], s_overlaysSkills, STORE_SKILL_OVERLAY_NORMAL, 2);
                if (StoreSkillIsElite(m_skills[i]))
                    FrameImageListCopy(m_icons[i], m_cells[i], s_overlaysSkills, STORE_SKILL_OVERLAY_ELITE, 3);
                written = true;
            }
            if (written)
                FrameAddImage(frameId, rect, m_icons[i], m_cells[i], 1, nullptr);
        }
    }
    // The icons are painted and are not child frames, so room for them is kept by hand. In a row
    // 400 wide with a half text height of 8, the left name has x 40 to 200 and the right one 240
    // to 400.
    void OnLayout(void* data) override {
        const auto* layout = static_cast<const FrameMsgLayout*>(data);
        const float t = StoreHalfTextHeight(frameId);
        const FrameRect all = {0, 0, layout->clientWidth, layout->clientHeight};
        FrameRect m = all;
        FrameMarginsAdvance(t, FRAME_MARGINS_BOTTOM, &m);
        if (m_skills[0]) {
            FrameRect left = m;
            FrameMarginsAdvance(t + STORE_SKILL_ICON, FRAME_MARGINS_LEFT, &left);
            left.x1 = all.x1 / 2;
            FrameMarginsPlace(FrameGetChild(frameId, 0), 6, &left, nullptr);
        }
        if (m_skills[1]) {
            FrameRect right = m;
            right.x0 = all.x1 / 2;
            FrameMarginsAdvance(STORE_SKILL_ICON + t, FRAME_MARGINS_LEFT, &right);
            FrameMarginsPlace(FrameGetChild(frameId, 1), 6, &right, nullptr);
        }
    }
    // Measures each name at the width OnLayout will give it, 160 in a row 400 wide with a half
    // text height of 8, so that wrapped lines count. The result is the taller name, but at least
    // the icon plus one half height, and then one more half height as margin: 48 for names up to
    // 40 high.
    void OnMeasure(void* data) override {
        const auto* measure = static_cast<const FrameMsgMeasure*>(data);
        const float t = StoreHalfTextHeight(frameId);
        float height = STORE_SKILL_ICON + t;
        for (uint32_t i = 0; i < 2; ++i) {
            if (!m_skills[i])
                continue;
            const FrameSize name =
                FrameMeasure(FrameGetChild(frameId, i), {measure->availWidth / 2 - STORE_SKILL_ICON - t, 0});
            if (name.height > height)
                height = name.height;
        }
        if (measure->size)
            *measure->size = {measure->availWidth, height + t};
    }
    StorePairRowState State() const { return {{m_skills[0], m_skills[1]}, {m_ready[0], m_ready[1]}}; }

private:
    static bool AskIcon(uint32_t skill) {
        return StoreFileIsReady(ConstSkillGet(skill)->icon, 1) == 1;
    }

    uint32_t m_skills[2] = {};
    uint32_t m_ready[2] = {};
    HFrameImageList m_icons[2] = {};
    uint32_t m_cells[2] = {};
};

// --- The list ------------------------------------------------------------------

class StoreSkillList final : public UiCtlInstance {
public:
    void OnCreate(void*) override {
        const uint32_t view = FrameCreate(frameId, 0x20300, STORE_SKILLS_CHILD_VIEW, UiCtlViewProc, nullptr, nullptr);
        CtlViewCreatePage(view, 0x300, CtlFrameListProc, nullptr);
        const uint32_t title = FrameCreate(frameId, 0, STORE_SKILLS_CHILD_TITLE, CtlTextProc,
                                           const_cast<wchar_t*>(TextEncodeId(STORE_SKILLS_TITLE_TEXT)), nullptr);
        CtlTextSetColor(title, &STORE_SKILLS_TITLE_COLOUR);
        CtlMsgSend75(title, (const void*)(uintptr_t)16);
        FrameSetTextStyle(title, 8);
    }
    void OnLayout(void* data) override {
        const auto* layout = static_cast<const FrameMsgLayout*>(data);
        FrameRect m = {0, 0, layout->clientWidth, layout->clientHeight};
        FrameMarginsPlace(FrameGetChild(frameId, STORE_SKILLS_CHILD_TITLE), 0x114, &m, nullptr);
        FrameMarginsAdvance(StoreHalfTextHeight(frameId), FRAME_MARGINS_TOP, &m);
        FrameMarginsPlace(FrameGetChild(frameId, STORE_SKILLS_CHILD_VIEW), 0x60, &m, nullptr);
    }

    // Rebuilds the list from nothing. The rows, the next item code, the groups and the header
    // marks are reset together, because Refill works out item codes from groups and headers; old
    // content left in one of them would send entries to the wrong rows. A product that is not in
    // the table leaves the list empty and answers zero for both counts.
    StoreSkillCounts Fill(uint32_t product) {
        StoreSkillCounts counts = {0, 0};
        const uint32_t page = Page();
        if (page)
            FrameSendMessage(page, CTL_FRAMELIST_MSG_CLEAR, nullptr, nullptr);
        m_nextCode = 0;
        for (uint32_t g = 0; g < STORE_SKILL_GROUPS; ++g) {
            m_groups[g].SetCount(0, 0);
            m_headers[g] = 0;
        }
        // Professions run from 0 to lastProfession inclusive, and withCore adds the skills of
        // chapter 0. Product 28 thus covers chapter 2 and professions 0 to 8, which are groups 22
        // to 30.
        struct PackRow {
            uint32_t product, chapter, lastProfession;
            bool withCore;
        };
        static const PackRow s_packs[] = {
            {27, 1, 6, true},   {28, 2, 8, true},   {29, 3, 10, true},  {49, 0, 5, false},
            {50, 1, 5, false},  {51, 2, 7, false},  {52, 3, 10, false}, {53, 4, 10, false},
        };
        for (const PackRow& pack : s_packs) {
            if (pack.product != product)
                continue;
            // Professions are added in rising order, so item codes rise with the group index,
            // which is the order in which Refill counts them.
            for (uint32_t p = 0; p <= pack.lastProfession; ++p)
                counts.chapter += AddGroup(pack.chapter, p, pack.withCore ? &counts.core : nullptr);
        }
        return counts;
    }

    // A decoded name: copied into its entries; when its group has every name,
    // that group is sorted and every group's rows are filled again.
    void TakeName(const FrameMsgText* text) {
        uint32_t chapter = 0, profession = 0, skill = 0;
        StoreSkillUntag(text->tag, &chapter, &profession, &skill);
        if (chapter >= STORE_SKILL_CHAPTERS || profession >= STORE_SKILL_PROFESSIONS)
            return;
        TArray<StoreSkillEntry>& group = m_groups[chapter * STORE_SKILL_PROFESSIONS + profession];
        bool found = false;
        for (uint32_t i = 0; i < group.Count(); ++i)
            if (group[i].skill == skill) {
                StoreSkillCopyName(&group[i], text->text);
                found = true;
            }
        if (!found)
            return;
        // One empty name holds the sort back. Sorting earlier would put the nameless entries in
        // front and move the rows about with each name that came in.
        for (uint32_t i = 0; i < group.Count(); ++i)
            if (!group[i].name[0])
                return;
        if (group.Count() > 1)
            Sort(group.Ptr(), 0, (int32_t)group.Count() - 1);
        Refill();
    }
    uint32_t Page() const { return CtlViewGetPage(FrameGetChild(frameId, STORE_SKILLS_CHILD_VIEW)); }

private:
    // The code is used up even when there is no page, so that codes stay in step with what Refill
    // counts.
    uint32_t AddItem(FrameProc proc, uint32_t param) {
        const uint32_t code = m_nextCode++;
        if (const uint32_t page = Page())
            CtlFrameListAddItem(page, 0x300, code, proc, (void*)(uintptr_t)param);
        return code;
    }
    // Appends without clearing the group, so two calls in a row put core skills ahead of chapter
    // skills. The id is checked against the table before ConstSkillGet looks it up, and skills
    // with a hidden flag get no entry and no count.
    void Walk(uint32_t chapter, uint32_t profession, TArray<StoreSkillEntry>& group) {
        uint32_t cursor = 0, skill = 0;
        while (StoreSkillNext(chapter, profession, &cursor, &skill)) {
            if (skill >= CONST_SKILLS || (ConstSkillGet(skill)->flags & STORE_SKILL_HIDDEN_FLAGS))
                continue;
            StoreSkillEntry entry;
            entry.chapter = chapter;
            entry.name[0] = 0;
            entry.profession = profession;
            entry.skill = skill;
            group.Add(entry);
        }
    }
    // Adds a profession's group: with core non-null, its core skills first
    // (counted into *core) and a header that always shows. Answers the
    // chapter skills added.
    uint32_t AddGroup(uint32_t chapter, uint32_t profession, uint32_t* core) {
        const uint32_t g = chapter * STORE_SKILL_PROFESSIONS + profession;
        const uint32_t header = AddItem(StoreSkillHeaderRowProc, profession);
        m_headers[g] = 1;
        TArray<StoreSkillEntry>& group = m_groups[g];
        uint32_t coreCount = 0;
        if (core) {
            Walk(0, profession, group);
            coreCount = group.Count();
            *core += coreCount;
        }
        Walk(chapter, profession, group);
        // The rows are added blank, two skills to each and rounded up: 5 skills need 3 rows.
        // Refill gives them their contents.
        for (uint32_t i = 0; i < (group.Count() + 1) / 2; ++i)
            AddItem(StoreSkillPairRowProc, 0);
        const uint32_t page = Page();
        // The requests go out after the group has all its entries. An answer matched against half
        // a group could find it fully named and sort it too soon.
        for (uint32_t i = 0; i < group.Count(); ++i) {
            uint32_t tag = 0;
            if (!StoreSkillTag(group[i].chapter, group[i].profession, group[i].skill, &tag)) {
                LogMsgA(LOG_WARNING, "Store skill list: skill %u of chapter %u, profession %u has no tag",
                        group[i].skill, group[i].chapter, group[i].profession);
                continue;
            }
            if (page)
                FrameRequestText(frameId, TextEncodeId(ConstSkillGet(group[i].skill)->nameText), tag);
        }
        // The hidden header keeps its item code and its mark in m_headers, so the codes of the
        // rows after it do not shift.
        if (!core && group.Count() == 0 && page)
            CtlFrameListShowItem(page, header, 0);
        return group.Count() - coreCount;
    }
    // Walks the groups in the order Fill added them and counts item codes on the way. If the first
    // group has 5 skills, its header is code 0 and its rows are 1 to 3, so the next header is code
    // 4. A change to what AddGroup adds must be made here too.
    void Refill() {
        const uint32_t page = Page();
        uint32_t code = 0;
        for (uint32_t g = 0; g < STORE_SKILL_GROUPS; ++g) {
            if (m_headers[g])
                ++code;
            const TArray<StoreSkillEntry>& group = m_groups[g];
            for (uint32_t i = 0; i < group.Count(); i += 2) {
                StoreSkillEntry pair[2];
                pair[0] = group[i];
                if (i + 1 < group.Count()) {
                    pair[1] = group[i + 1];
                } else {
                    // An odd last entry takes the left slot, and skill 0 tells Set to leave the
                    // right one empty.
                    pair[1] = group[i];
                    pair[1].skill = 0;
                    pair[1].name[0] = 0;
                }
                if (const uint32_t row = page ? CtlFrameListGetItemFrameId(page, code) : 0)
                    FrameSendMessage(row, STORE_PAIR_MSG_SET, pair, nullptr);
                // Counted even when no row frame was found, so one missing row does not shift the
                // rest.
                ++code;
            }
        }
    }
    // Quicksort by name over lo to hi, both inclusive; entries with equal names may change places.
    // For C, A, B the pivot is A: the first pass gives A, C, B with i at 1 and j at 0, and the
    // loop then sorts the last two into B, C.
    static void Sort(StoreSkillEntry* entries, int32_t lo, int32_t hi) {
        while (lo < hi) {
            // A copy, because the swaps below may move the entry the pivot was taken from.
            const StoreSkillEntry pivot = entries[lo + (hi - lo) / 2];
            int32_t i = lo, j = hi;
            while (i <= j) {
                while (StrCmp(entries[i].name, pivot.name) < 0)
                    ++i;
                while (StrCmp(entries[j].name, pivot.name) > 0)
                    --j;
                if (i <= j) {
                    const StoreSkillEntry swap = entries[i];
                    entries[i++] = entries[j];
                    entries[j--] = swap;
                }
            }
            // Recursion takes the smaller side and the loop keeps the larger, which holds the
            // stack depth to about the logarithm of the count.
            if (j - lo < hi - i) {
                Sort(entries, lo, j);
                lo = i;
            } else {
                Sort(entries, i, hi);
                hi = j;
            }
        }
    }

    uint32_t m_nextCode = 0;
    uint8_t m_headers[STORE_SKILL_GROUPS] = {};
    TArray<StoreSkillEntry> m_groups[STORE_SKILL_GROUPS];
};

}  // namespace

void IStoreSkillSetWalk(StoreSkillWalkFn walk) {
    s_storeSkillWalk = walk;
}

// The product arrives as an integer in the pointer parameter. Without an instance a fill answers
// zero counts and the page query answers 0, so a caller's output is written either way.
int StoreSkillListProc(const FrameMsgHdr* hdr, void* param, void* out) {
    StoreSkillList* list = StoreInstanceOf<StoreSkillList>(hdr);
    switch (hdr->msgId) {
    case STORE_SKILLS_MSG_FILL: {
        const StoreSkillCounts counts = list ? list->Fill((uint32_t)(uintptr_t)param) : StoreSkillCounts{0, 0};
        if (out)
            *static_cast<StoreSkillCounts*>(out) = counts;
        return 1;
    }
    case STORE_SKILLS_MSG_GET_PAGE:
        if (out)
            *static_cast<uint32_t*>(out) = list ? list->Page() : 0;
        return 1;
    case FRAME_MSG_TEXT:
        if (list && param)
            list->TakeName(static_cast<const FrameMsgText*>(param));
        return 1;
    default:
        return UiCtlInstanceRun<StoreSkillList>(hdr, param, out);
    }
}

int StoreSkillHeaderRowProc(const FrameMsgHdr* hdr, void* param, void* out) {
    return UiCtlInstanceRun<StoreSkillHeaderRow>(hdr, param, out);
}

int StoreSkillPairRowProc(const FrameMsgHdr* hdr, void* param, void* out) {
    StoreSkillPairRow* row = StoreInstanceOf<StoreSkillPairRow>(hdr);
    switch (hdr->msgId) {
    case STORE_PAIR_MSG_SET:
        if (row && param)
            row->Set(static_cast<const StoreSkillEntry*>(param));
        return 1;
    case STORE_PAIR_MSG_GET:
        if (out)
            *static_cast<StorePairRowState*>(out) = row ? row->State() : StorePairRowState{};
        return 1;
    default:
        return UiCtlInstanceRun<StoreSkillPairRow>(hdr, param, out);
    }
}
