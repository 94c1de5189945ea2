// The vendor window's own seams: the row object that page rows derive from,
// the page's shared result handling and the test hooks.
#pragma once

#include <cstdint>
#include <new>
#include <vector>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "game/ui/game/vendor/vendor.h"

// ---------------------------------------------------------------------------
// Test seam.

struct ItemFormulaData;
struct SkillData;
struct VnTestHooks {
    // Plays a UI sound by its archive file id (null: UiPlaySound of the
    // file's path).
    void (*playSound)(uint32_t fileId);
    // The crafting formula's row (null: the rule table's ConstItemGetFormula).
    const ItemFormulaData* (*formula)(uint32_t formula);
};
// Null restores the real calls.
void VnSetTestHooks(const VnTestHooks* hooks);
void IVnPlaySound(uint32_t fileId);
const ItemFormulaData* IVnFormula(uint32_t formula);
// A skill's rule row as the skill trainer reads it (skill below
// CONST_SKILLS): the hook's, else the rule table's ConstSkillGet. Null
// restores the table.
void VnSetSkillRowHook(const SkillData* (*skill)(uint32_t skill));
const SkillData* IVnSkill(uint32_t skill);

// ---------------------------------------------------------------------------
// The row object. A page's row kind derives from it and overrides the
// operations; VnItemRun<T> makes T on create, handles the shared row
// messages and deletes it on destroy.

class VnItemInfo {
public:
    virtual ~VnItemInfo() = default;
    // May change the name flags; the base leaves them.
    virtual void AdjustShowFlags(uint32_t* flags);
    // The texts again; full is set when a new item was set.
    virtual void UpdateText(bool full);
    virtual void UpdateTip();
    // A message the base does not handle (create, destroy and 70..76 are
    // the base's); nonzero when handled, with *result the answer.
    virtual bool OnMessage(const FrameMsgHdr* hdr, void* param, void* out, int* result) {
        (void)hdr;
        (void)param;
        (void)out;
        (void)result;
        return false;
    }
    // After the shared children are made.
    virtual void OnCreateChildren() {}
    // A page's row kind applies its own form whatever the row's styles.
    virtual bool OwnsForm() const { return false; }

    bool IsDetail() const;

    uint32_t frameId = 0;
    uint32_t itemId = 0;  // 0: an empty row
    uint32_t count = 0;   // shown in the name; 0 none
};

// The base steps of the row procedure for an object already made.
void IVnItemCreate(VnItemInfo* info, const FrameMsgHdr* hdr, const uint32_t* itemId, const wchar_t* form,
                   const wchar_t* detailForm);
int IVnItemHandle(VnItemInfo* info, const FrameMsgHdr* hdr, void* param, void* out);
// Whether the item is known to the item client with its detail (a server
// may name items the client never heard of).
bool IVnItemIsKnown(uint32_t itemId);

template <typename T>
int VnItemRun(const FrameMsgHdr* hdr, void* param, void* out, const wchar_t* form, const wchar_t* detailForm) {
    if (hdr->msgId == FRAME_MSG_CREATE) {
        ASSERT_TEXT(hdr->param && !*hdr->param, "!*hdr.param");
        T* obj = new (MEM_ALLOC(sizeof(T), 0)) T();
        *hdr->param = static_cast<VnItemInfo*>(obj);
        const auto* itemId = *static_cast<const uint32_t* const*>(param);
        IVnItemCreate(obj, hdr, itemId, form, detailForm);
        return FrameDefProc(hdr, param, out);
    }
    if (!hdr->param || !*hdr->param)
        return FrameDefProc(hdr, param, out);
    auto* info = static_cast<VnItemInfo*>(*hdr->param);
    if (hdr->msgId == FRAME_MSG_DESTROY) {
        T* obj = static_cast<T*>(info);
        obj->~T();
        MemFree(obj);
        *hdr->param = nullptr;
        return FrameDefProc(hdr, param, out);
    }
    return IVnItemHandle(info, hdr, param, out);
}

// ---------------------------------------------------------------------------
// Pages.

enum : uint32_t {
    VN_PAGE_FLAG_ISSUED = 0x1,  // a transaction is out
};

// The shared result handling of a page for its service: on the failure
// record (CHAR_MSG_DIALOG_NOTICE) the error box as child errorCode, on the
// success record (CHAR_MSG_DIALOG_CLOSE) the sound; both only while the
// issued flag is set, which they clear. Returns true when the record was
// the page's own and the flag was set (the page refreshes its buttons).
bool IVnPageResult(uint32_t pageFrameId, uint32_t service, uint32_t* flags, uint32_t msgId, const void* record,
                   uint32_t errorCode, uint32_t successSound);
void IVnPageRegisterResults(uint32_t pageFrameId);

// A page that is not built yet: the offer's tab with an Exit button.
int VnPageStandInProc(const FrameMsgHdr* hdr, void* param, void* out);

// The node index of a counted item (0: none), for the tests of node reuse.
uint32_t IVnElementCacheNodeOf(uint32_t itemId);

// The crafted item's formula row and scale; false (logged) when the item
// or its formula cannot be used.
bool IVnCraftFormula(uint32_t itemId, const ItemFormulaData** row, uint32_t* scale);

// ---------------------------------------------------------------------------
// The account name page's names: the auth server's character summaries
// (deleted ones left out; the item code is the summary's index), then the
// playing character's own name when no summary had it.

struct VnAcctNameEntry {
    uint32_t code;
    uint32_t isCurrent;
    wchar_t name[VN_ACCT_NAME_CHARS + 1];
};
struct VnAcctNameList {
    std::vector<VnAcctNameEntry> entries;
};
void VnAcctNameCollect(VnAcctNameList* list);

// The hero unlock page's set of unlocked heroes: its size in words (0
// until a known hero was unlocked).
constexpr uint32_t VN_UNLOCK_HERO_MSG_SET_WORDS = 90;  // out: uint32_t
size_t IVnUnlockHeroSetWords(uint32_t pageFrameId);
