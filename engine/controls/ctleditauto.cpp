// Auto-completion of the edit box.
#include <algorithm>
#include <cwctype>
#include <string>
#include <string_view>

#include "base/os/oserr.h"
#include "base/rtl/str.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlinstance.h"
#include "engine/controls/ctllist.h"

namespace {

// One completion string, made on the heap by SetCandidates and held by raw pointer in
// AutoInstance::candidates. It is deleted either when a later set no longer names it or with the
// instance. The drop-down item gets the text by message and is tied to the candidate only through
// index.
struct Candidate {
    Candidate() { text.SetChunkSize(128); }
    virtual ~Candidate() = default;
    TArray<wchar_t> text;  // with its 0
    // Equals the instance's generation between calls of SetCandidates; a candidate that differs at
    // the end of a call was not in the new set and is removed.
    uint32_t generation = 0;
    uint32_t index = 0;    // the drop-down item's code
};

struct AutoInstance {
    // typed starts as a lone 0, so OnArrow and OnTextChanged can read it as a string before the
    // first change.
    AutoInstance() { typed.SetChunkSize(128); typed.Add(0); }
    ~AutoInstance() {
        for (unsigned i = 0; i < candidates.Count(); ++i)
            delete candidates[i];
    }
    uint32_t frameId = 0;
    TArray<wchar_t> typed;  // the edit text at the last change, with its 0
    // The next index to give out, not the size of the array: it isn't lowered on removal, so codes
    // stay unique. After adding 0, 1, 2 and removing 1, the next candidate gets 3.
    uint32_t candidateCount = 0;
    TArray<Candidate*> candidates;
    // Flips between 0 and 1 with each new set.
    uint32_t generation = 0;
};

AutoInstance* CtlEditAutoInstance(const FrameMsgHdr* hdr) {
    return CtlInstanceFromMsg<AutoInstance>(hdr);
}

wchar_t Fold(wchar_t c) {
    return (wchar_t)std::towlower((wint_t)c);
}

bool EqualNoCase(const wchar_t* a, const wchar_t* b) {
    for (; *a && *b; ++a, ++b) {
        if (Fold(*a) != Fold(*b))
            return false;
    }
    // At least one string has ended here, so they match only if both have: "ab" against "abc"
    // compares 0 with 'c' and fails.
    return *a == *b;
}

// Whether text begins with prefix, ignoring case.
bool StartsWith(const wchar_t* text, const wchar_t* prefix) {
    for (; *prefix; ++text, ++prefix) {
        if (!*text || Fold(*text) != Fold(*prefix))
            return false;
    }
    return true;
}

// The frame itself is asked first; whatever it leaves at zero gets a default here.
CtlEditAutoCompleteMetrics CtlEditAutoMetrics(uint32_t id) {
    CtlEditAutoCompleteMetrics m = {};
    FrameSendMessage(id, CTL_EDIT_MSG_AUTOCOMPLETE_METRICS, nullptr, &m);
    if (!m.itemProc)
        m.itemProc = CtlTextSelectableProc;
    if (!m.dropDownProc)
        m.dropDownProc = CtlViewProc;
    // The default height applies only if all five numbers are zero. A handler that sets just
    // xOffset must give maxHeight too, since Place caps the height with it.
    if (!m.xOffset && !m.widthExtra && !m.gapAbove && !m.yOffset && !m.maxHeight)
        m.maxHeight = 100;
    return m;
}

// The returned view points into *text and holds only as long as that array lives unchanged. Its
// size leaves out the closing 0.
std::wstring_view EditText(uint32_t id, TArray<wchar_t>* text) {
    const uint32_t length = CtlEditGetTextLength(id);
    text->SetCount(length + 1, length + 1);
    CtlEditGetText(id, text->Ptr(), length + 1);
    return {text->Ptr(), StrLen(text->Ptr())};
}

std::wstring_view ItemText(uint32_t item, TArray<wchar_t>* text) {
    CtlTextSelectableGetText(item, text);
    // An item without text yet may leave the array empty; the added 0 lets callers use Ptr() as an
    // empty string.
    if (!text->Count())
        text->Add(0);
    return {text->Ptr(), StrLen(text->Ptr())};
}

uint32_t DropDown(uint32_t id) {
    return FrameGetChild(id, CTL_EDIT_AUTOCOMPLETE_CHILD_LIST);
}

void CtlEditAutoAddItem(uint32_t dropDown, const Candidate* candidate, FrameProc itemProc) {
    // The candidate's index becomes the item's code, which later resort and destroy messages use
    // to name the item.
    const uint32_t item = CtlFrameListAddItem(dropDown, 0xe001, candidate->index, itemProc, nullptr);
    FrameSendMessage(item, CTL_TEXTSELECTABLE_MSG_SET_TEXT, const_cast<wchar_t*>(candidate->text.Ptr()), nullptr);
}

// Shows exactly the items that begin with the edit text.
void Filter(uint32_t id, uint32_t dropDown) {
    TArray<wchar_t> text;
    EditText(id, &text);
    // The items are the children of the view's page.
    TArray<uint32_t> items;
    CtlFrameListGetItems(CtlViewGetPage(dropDown), &items, true);
    for (unsigned i = 0; i < items.Count(); ++i) {
        TArray<wchar_t> itemText;
        // An item with no text can't be matched yet, so its visibility is left alone. The
        // NOTIFY_DECODED branch of the procedure filters again.
        if (ItemText(items[i], &itemText).empty())
            continue;
        // An empty edit text is a prefix of everything and so shows each item that has text.
        CtlFrameListShowItem(dropDown, FrameGetCode(items[i]), StartsWith(itemText.Ptr(), text.Ptr()));
    }
}

// Callers check DropDown first, because a second child with the same code must not be made. The
// items are added from the stored candidates, then filtered against the current text.
void Open(uint32_t id, AutoInstance* inst) {
    ASSERT_TEXT(!FrameGetChild(id, CTL_EDIT_AUTOCOMPLETE_CHILD_LIST), "!FrameGetChild(m_frameId, CHILD_CANDIDATE_LIST)");
    const CtlEditAutoCompleteMetrics m = CtlEditAutoMetrics(id);
    CtlViewFrameDesc page = {0, CtlFrameListProc, nullptr};
    const uint32_t dropDown = FrameCreate(id, 0x20128, CTL_EDIT_AUTOCOMPLETE_CHILD_LIST, m.dropDownProc, &page, nullptr);
    FrameSetLayer(dropDown, -1);
    FrameSubclass(CtlViewGetPage(dropDown), CtlFrameListSelectProc, 0);
    for (unsigned i = 0; i < inst->candidates.Count(); ++i)
        CtlEditAutoAddItem(dropDown, inst->candidates[i], m.itemProc);
    CtlFrameListSetSortFunc(dropDown, CtlTextSelectableCompare);
    Filter(id, dropDown);
    // No rectangle is set here; Place does that when the layout message arrives.
    FrameInvalidateLayout(id);
}

void Close(uint32_t id) {
    if (const uint32_t dropDown = DropDown(id))
        FrameDestroy(dropDown);
}

// The edit text becomes the item's; selectFrom is where the selection starts.
void TakeItemText(uint32_t id, uint32_t item, uint32_t selectFrom) {
    TArray<wchar_t> text;
    const std::wstring_view shown = ItemText(item, &text);
    CtlEditSetText(id, text.Ptr());
    const uint32_t length = CtlEditGetTextLength(id);
    // The length is read back because the box may hold less than the item's text. With "ap" typed
    // and the item "Apple", selectFrom 2 selects "ple", so the next key replaces the suggested
    // tail; selectFrom 0 selects the whole text.
    CtlEditSetSelection(id, length, std::min<uint32_t>(selectFrom, length));
    (void)shown;
}

// Opens, filters or closes the drop-down to suit the new text, then completes it in place if it
// grew.
void OnTextChanged(uint32_t id, AutoInstance* inst, uint32_t styles) {
    TArray<wchar_t> text;
    const std::wstring_view now = EditText(id, &text);
    if (now.empty() && !(styles & CTL_EDIT_STYLE_AUTOCOMPLETE_ON_FOCUS)) {
        Close(id);
    } else if (FrameHasFocus(id)) {
        if (const uint32_t dropDown = DropDown(id))
            Filter(id, dropDown);
        else
            Open(id, inst);
        // Looked up again, since Open may just have created it.
        const uint32_t dropDown = DropDown(id);
        // Only growth completes. Going from "app" back to "ap" must not, or the deleted letters
        // would come straight back.
        if (now.size() > StrLen(inst->typed.Ptr())) {
            uint32_t item = 0, code = 0;
            CtlFrameListFindShownItem(dropDown, CTL_FRAMELIST_REL_FIRST, 0, &item, &code);
            TArray<wchar_t> itemText;
            // Filter leaves items without text as they were, so the first shown one may be such an
            // item; the size check turns it down.
            if (item && ItemText(item, &itemText).size() >= now.size())
                TakeItemText(id, item, (uint32_t)now.size());
        } else {
            CtlFrameListClearSelection(dropDown);
        }
    }
    // now views the local copy, taken before any completion. With "ap" completed to "Apple", typed
    // holds "ap", so typing "p" to get "app" still counts as growth, and OnArrow can go back to
    // what the user wrote.
    inst->typed.Truncate(0);
    for (wchar_t c : now)
        inst->typed.Add(c);
    inst->typed.Add(0);
}

// Mark and sweep: names in the new set are stamped with the flipped generation, and candidates
// still bearing the old one are removed. Survivors keep their index and drop-down item. A null or
// empty set removes them all.
void SetCandidates(uint32_t id, AutoInstance* inst, const CtlEditCandidates& set) {
    const uint32_t generation = inst->generation ^ 1;
    const uint32_t dropDown = DropDown(id);
    const FrameProc itemProc = dropDown ? CtlEditAutoMetrics(id).itemProc : nullptr;
    // The block holds strings one after another, each ended by a 0 that totalChars counts. For
    // 'a','b',0,0,'c',0 with totalChars 6, at goes 0, 3, 4, 6 and yields "ab", an empty string
    // that is skipped, and "c".
    for (uint32_t at = 0; set.strings && at < set.totalChars;) {
        const wchar_t* s = set.strings + at;
        uint32_t n = 0;
        while (at + n < set.totalChars && s[n])
            ++n;
        at += n + 1;
        if (!n)
            continue;
        // The last string may run to the end of the block without a 0, so a terminated copy is
        // compared.
        const std::wstring name(s, n);
        Candidate* found = nullptr;
        for (unsigned i = 0; i < inst->candidates.Count() && !found; ++i) {
            const wchar_t* text = inst->candidates[i]->text.Ptr();
            if (EqualNoCase(text, name.c_str()))
                found = inst->candidates[i];
        }
        // This also catches duplicates within the same set: after "Apple", a later "apple" only
        // renews the mark and the first spelling stays.
        if (found) {
            found->generation = generation;
            continue;
        }
        Candidate* candidate = new Candidate;
        for (uint32_t i = 0; i < n; ++i)
            candidate->text.Add(s[i]);
        candidate->text.Add(0);
        candidate->generation = generation;
        candidate->index = inst->candidateCount++;
        inst->candidates.Add(candidate);
        if (dropDown) {
            CtlEditAutoAddItem(dropDown, candidate, itemProc);
            // The item joined the list before it had its text, so its sorted place is worked out
            // again.
            FrameSendMessage(dropDown, CTL_FRAMELIST_MSG_RESORT_ITEM,
                             reinterpret_cast<void*>(uintptr_t{candidate->index}), nullptr);
        }
    }
    // Backwards, so that a removal shifts only entries already looked at.
    for (unsigned i = inst->candidates.Count(); i-- > 0;) {
        Candidate* candidate = inst->candidates[i];
        if (candidate->generation == generation)
            continue;
        // The item goes first, because its code is read from the candidate about to be deleted.
        if (dropDown)
            FrameSendMessage(dropDown, CTL_FRAMELIST_MSG_DESTROY, reinterpret_cast<void*>(uintptr_t{candidate->index}),
                             nullptr);
        inst->candidates.DeleteOrdered(i);
        delete candidate;
    }
    inst->generation = generation;
    if (dropDown)
        Filter(id, dropDown);
}

void OnArrow(uint32_t id, AutoInstance* inst, bool down) {
    if (!DropDown(id))
        Open(id, inst);
    const uint32_t dropDown = DropDown(id);
    uint32_t selected = 0, item = 0, code = 0;
    if (CtlFrameListGetSelection(dropDown, &selected)) {
        CtlFrameListFindShownItem(dropDown, down ? CTL_FRAMELIST_REL_AFTER : CTL_FRAMELIST_REL_BEFORE, selected, &item,
                                  &code);
        // Stepping past either end drops the selection and brings back the typed text; the next
        // arrow then enters the list again from its first or last shown item.
        if (!item) {
            CtlFrameListClearSelection(dropDown);
            CtlEditSetText(id, inst->typed.Ptr());
            return;
        }
    } else {
        CtlFrameListFindShownItem(dropDown, down ? CTL_FRAMELIST_REL_FIRST : CTL_FRAMELIST_REL_LAST, 0, &item, &code);
        if (!item)
            return;
    }
    CtlFrameListSelectItem(dropDown, code);
    TArray<wchar_t> text;
    ItemText(item, &text);
    CtlEditSetText(id, text.Ptr());
    FrameRect rect = {};
    CtlFrameListGetItemRect(dropDown, code, &rect);
    CtlViewScrollToRect(dropDown, rect);
}

void Place(uint32_t id, const FrameMsgLayout& layout) {
    const uint32_t dropDown = DropDown(id);
    if (!dropDown)
        return;
    const CtlEditAutoCompleteMetrics m = CtlEditAutoMetrics(id);
    const FrameRect edit = layout.frameRect;
    const float editWidth = edit.x1 - edit.x0, editHeight = edit.y1 - edit.y0;
    // With an edit width of 200, xOffset 10 and no extra, the list is 190 wide and its far edge
    // meets the edit's.
    const float width = std::max(0.0f, editWidth - m.xOffset + m.widthExtra);
    const float height = std::min(FrameMeasure(dropDown, {width, m.maxHeight}).height, m.maxHeight);
    // The first choice lies on the low-y side of the edit. For y0 = 0, yOffset 0 and height 100
    // that is y = -100; if this maps below 0, the list moves past the other edge, to 20 + gapAbove
    // for an edit 20 high.
    float y = edit.y0 + m.yOffset - height;
    if (FrameMapPoint(id, {edit.x0, y}, 0).y < 0)
        y = edit.y0 + editHeight + m.gapAbove;
    FrameSetRect(dropDown, {edit.x0 + m.xOffset, y}, {width, height});
}

}  // namespace

int CtlEditAutoCompleteProc(const FrameMsgHdr* hdr, void* param, void* out) {
    const uint32_t id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO: {
        auto* info = static_cast<FrameMsgClassInfo*>(param);
        // The drop-down takes child code 0, the multi-line box's scroll bar.
        ASSERT_TEXT(!(*info->styles & CTL_EDIT_STYLE_MULTILINE), "!(styles & CTL_EDIT_STYLE_MULTILINE)");
        *info->baseProc = CtlEditProc;
        break;
    }
    case FRAME_MSG_CREATE:
        ASSERT_TEXT(!*hdr->param, "!*hdr.param");
        CtlInstanceCreate<AutoInstance>(hdr)->frameId = id;
        break;
    case FRAME_MSG_DESTROY:
        CtlInstanceDestroy<AutoInstance>(hdr);
        break;
    case FRAME_MSG_KEY_DOWN: {
        const auto* key = static_cast<const FrameMsgKey*>(param);
        if (key->key == CTL_KEY_DOWN || key->key == CTL_KEY_UP) {
            OnArrow(id, CtlEditAutoInstance(hdr), key->key == CTL_KEY_DOWN);
            // Returning here keeps the arrow keys from the base edit procedure.
            return 1;
        }
        break;
    }
    case FRAME_MSG_FOCUS: {
        const int result = FrameDefProc(hdr, param, out);
        // Handling the focus change may have destroyed the frame, so it is checked before the
        // instance or the children are used.
        if (!FrameIsValid(id))
            return result;
        if (!param)
            Close(id);
        else if ((hdr->styles & CTL_EDIT_STYLE_AUTOCOMPLETE_ON_FOCUS) && !DropDown(id))
            Open(id, CtlEditAutoInstance(hdr));
        return result;
    }
    case FRAME_MSG_NOTIFY: {
        const auto* notify = static_cast<const FrameMsgNotify*>(param);
        if (notify->childCode != CTL_EDIT_AUTOCOMPLETE_CHILD_LIST || notify->notifyId != CTL_FRAMELIST_NOTIFY_ITEM)
            break;
        const auto* item = static_cast<const CtlFrameListNotify*>(notify->param);
        if (item->notifyId == CTL_TEXTSELECTABLE_NOTIFY_ACTIVATE) {
            // The text must be taken before Close, which destroys the drop-down and with it the
            // item it is read from.
            TakeItemText(id, item->itemFrameId, 0);
            Close(id);
        } else if (item->notifyId == CTL_TEXTSELECTABLE_NOTIFY_DECODED && item->param == nullptr) {
            // Both the sorted place and the match depend on the item's text, so both are redone.
            const uint32_t dropDown = notify->frameId;
            FrameSendMessage(dropDown, CTL_FRAMELIST_MSG_RESORT_ITEM, reinterpret_cast<void*>(uintptr_t{item->itemCode}),
                             nullptr);
            Filter(id, dropDown);
        }
        return 1;
    }
    case FRAME_MSG_NOTIFY_SELF: {
        const auto* notify = static_cast<const FrameMsgNotify*>(param);
        if (notify->frameId == id && notify->notifyId == CTL_EDIT_NOTIFY_CHANGED)
            OnTextChanged(id, CtlEditAutoInstance(hdr), hdr->styles);
        break;  // the parent hears it too
    }
    case FRAME_MSG_LAYOUT:
        Place(id, *static_cast<const FrameMsgLayout*>(param));
        break;
    case CTL_EDIT_MSG_SET_CANDIDATES: {
        const auto* set = static_cast<const CtlEditCandidates*>(param);
        ASSERT_TEXT(set, "candidates");
        SetCandidates(id, CtlEditAutoInstance(hdr), *set);
        return 1;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

// Packs the strings into one block: "ab" and "c" become 'a','b',0,'c',0 with a total of 5. The
// block is local, so the handler must copy what it keeps, as SetCandidates does. A count of 0
// clears the candidates.
void CtlEditSetCandidates(uint32_t frameId, const wchar_t* const* strings, uint32_t count) {
    TArray<wchar_t> block;
    for (uint32_t i = 0; i < count; ++i) {
        ASSERT_TEXT(strings[i], "strings[i]");
        for (const wchar_t* p = strings[i]; *p; ++p)
            block.Add(*p);
        block.Add(0);
    }
    CtlEditCandidates set = {block.Ptr(), 0, block.Count()};
    FrameSendMessage(frameId, CTL_EDIT_MSG_SET_CANDIDATES, &set, nullptr);
}
