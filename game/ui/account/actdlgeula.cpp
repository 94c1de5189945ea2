// The licence-agreement dialog: the agreement text of the account's home
// territory in the interface language, with Accept and Decline.
#include <cstring>
#include <new>

#include "base/os/osalloc.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctllayout.h"
#include "engine/controls/ctllist.h"
#include "engine/text/text.h"
#include "game/const/constaccount.h"
#include "game/ui/account/actdlg.h"
#include "game/ui/account/actfrlogin.h"
#include "game/ui/controls/uictl.h"

namespace {

// Shows a long text file as a list with one item per wrapped line and reports the player's answer
// to the parent. Creation opens and locks the file for the territory and language, and the layout
// pass cuts it into lines once the view has a width. A language change empties the list, swaps the
// file and fills the list again. The list items point into the locked text, so they have to go
// before the text is unlocked. The instance record hangs on the frame and holds the file, the lock
// and the width last used.
constexpr uint32_t ACT_DLG_EULA_TEXT_TITLE = 82;
constexpr uint32_t TEXT_ACCEPT = 83;
constexpr uint32_t TEXT_DECLINE = 84;
constexpr int32_t ACT_DLG_EULA_TEXT_STYLE_TITLE = 8;
constexpr uint32_t ACT_DLG_EULA_STYLES_LIST = 0x20000;
constexpr uint32_t STYLES_ACCEPT = 0x24000;
constexpr uint32_t STYLES_DECLINE = 0x22000;
constexpr float LIST_INSET = 20.0f;
// High enough that the measuring can return the lines of a long agreement instead of stopping at
// the visible height.
constexpr float LINES_HEIGHT = 100000.0f;
constexpr uint32_t LINE_TEXT_FLAGS = 16;
constexpr uint32_t LINE_LAYER = 6;
constexpr float LINE_EXTRA_HEIGHT = 2.0f;

// Owns the open file and its lock. A text is held only together with its file, and version is
// non-zero only while a text is locked; CloseText resets them together.
struct ActDlgEulaInstance {
    HFile file;
    uint32_t territory;
    wchar_t* text;
    unsigned chars;
    uint32_t version;
    float filledWidth;  // the list width the lines were measured for (0: none)
    bool relayoutAsked; // a layout without the list's width asked for another
    Ui::CLayout layout;
};

// A line item's record: where the line lies in the locked text, and the
// style it was measured in.
struct Line {
    // Holds a pointer into the agreement and not the characters, so it is valid only as long as
    // the instance keeps the text locked.
    FrameTextLine line;
    int32_t style;
};

uint32_t ActDlgEulaChild(uint32_t frame, uint32_t code) {
    return FrameGetChild(frame, code);
}

// The list is the page inside the scrolling view, not a direct child of the dialog; 0 if there is
// no view.
uint32_t List(uint32_t frame) {
    const uint32_t view = ActDlgEulaChild(frame, ACT_DLG_EULA_CHILD_TEXT);
    return view ? CtlViewGetPage(view) : 0;
}

// Unlocks before closing, since the lock belongs to the open file. It may be called with nothing
// open. Setting filledWidth to 0 makes the next Fill measure again even at an unchanged width.
void CloseText(ActDlgEulaInstance* p) {
    if (p->text) {
        FileHandleUnlock(p->file, p->text);
        p->text = nullptr;
        p->chars = 0;
    }
    if (p->file) {
        HandleClose(p->file);
        p->file = nullptr;
    }
    p->version = 0;
    p->filledWidth = 0;
}

// Expects that nothing is open, so a reload has to call CloseText first. On failure the dialog
// stays up without a text and with Accept off.
void OpenText(uint32_t frame, ActDlgEulaInstance* p) {
    ASSERT_TEXT(!p->file && !p->text, "!m_file && !m_text");
    const EulaData* row = ConstEulaGet(p->territory);
    unsigned language = TextGetLanguage();
    // A language beyond the table falls back to entry 0, which also keeps the index below in
    // range.
    if (language >= CONST_EULA_LANGUAGES)
        language = 0;
    const wchar_t* path = row->files[language];
    uint32_t error = 0;
    // A null or empty path leaves the file null and error at 0, so the log line then reports error
    // 0.
    if (path && path[0])
        p->file = FileHandleOpen(path, FILE_OPEN_READ, &error);
    if (p->file) {
        p->text = FileHandleLockText(p->file, &p->chars);
        // The version is taken only with a readable text, because Accept sends it to the parent as
        // the version agreed to. A file that opened but could not be locked stays open until
        // CloseText.
        if (p->text)
            p->version = ActFrLoginEulaVersion(p->territory);
        else
            LogMsgA(LOG_DIAGNOSTIC, "Agreement text of territory %u, language %u unreadable", p->territory,
                    language);
    } else {
        LogMsgA(LOG_DIAGNOSTIC, "Agreement file of territory %u, language %u missing (error %u)", p->territory,
                language, error);
    }
    // Without the text only Decline is possible; with it Accept is, unless
    // the player already answered.
    const uint32_t decline = ActDlgEulaChild(frame, ACT_DLG_EULA_CHILD_DECLINE);
    // The state of Decline tells whether an answer was given: ActDlgEulaOnNotify turns both
    // buttons off, so a language change after the answer does not bring Accept back.
    FrameEnable(ActDlgEulaChild(frame, ACT_DLG_EULA_CHILD_ACCEPT), p->text && decline && FrameIsEnabled(decline) ? 1 : 0);
}

// One list item per line of the text at the list's width.
void Fill(uint32_t frame, ActDlgEulaInstance* p) {
    const uint32_t list = List(frame);
    if (!list || !p->text)
        return;
    // A view 520 wide wraps its lines at 500. A view of 20 or less counts as not sized yet.
    const float width = FrameGetClientRect(ActDlgEulaChild(frame, ACT_DLG_EULA_CHILD_TEXT)).x1 - LIST_INSET;
    if (width <= 0) {
        // The view gets its size in this pass: measure in the next one.
        if (!p->relayoutAsked) {
            p->relayoutAsked = true;
            FrameInvalidateLayout(frame);
        }
        return;
    }
    p->relayoutAsked = false;
    // Fill runs on each layout, so an unchanged width must not rebuild the list. After CloseText
    // the stored width is 0, which no width reaching this line equals, so a new text does get its
    // lines.
    if (width == p->filledWidth)
        return;
    p->filledWidth = width;
    FrameSendMessage(list, CTL_FRAMELIST_MSG_CLEAR, nullptr, nullptr);
    const wchar_t* text = p->text;
    // The byte order mark is not part of the agreement and would otherwise be measured and drawn
    // with the first line.
    if (text[0] == UNICODE_BOM)
        ++text;
    TArray<FrameTextLine> lines;
    // With this parameter block the measuring also fills lines, one record per wrapped line, from
    // which the items are made.
    FrameTextParams params = {FRAME_TEXT_PARAM_LINE_DATA, nullptr, nullptr, &lines, nullptr};
    const int32_t style = FrameGetTextStyle(list);
    FrameMeasureText(list, text, -1, {0, 0, width, LINES_HEIGHT}, 0, style, &params);
    for (unsigned i = 0; i < lines.Count(); ++i) {
        // The item gets the address of this local; ActDlgEulaLineProc copies the record in its
        // create message and does not keep the address.
        Line line = {lines[i], style};
        CtlFrameListAddItem(list, 0, i, ActDlgEulaLineProc, &line);
    }
}

uint32_t ActDlgEulaMakeButton(uint32_t frame, uint32_t code, uint32_t styles, uint32_t textId, const wchar_t* name) {
    const uint32_t button = FrameCreate(frame, styles, code, UiCtlBtnProc, nullptr, name);
    CtlBtnSetCodedText(button, TextEncodeId(textId));
    return button;
}

void BuildLayout(ActDlgEulaInstance* p) {
    Ui::CLayout& l = p->layout;
    l.Clear();
    l.BeginColumn(Ui::CLayout::H_FILL, Ui::CLayout::V_FILL, false);
    l.AddFrame(ACT_DLG_EULA_CHILD_TITLE, Ui::CLayout::H_CENTER, Ui::CLayout::V_TOP, true);
    // The buttons come before the text although they sit below it: the text fills the space that
    // the title and the button row leave.
    l.BeginRow(Ui::CLayout::H_CENTER, Ui::CLayout::V_BOTTOM, true);
    l.AddFrame(ACT_DLG_EULA_CHILD_ACCEPT, Ui::CLayout::H_LEFT, Ui::CLayout::V_CENTER, true);
    l.AddFrame(ACT_DLG_EULA_CHILD_DECLINE, Ui::CLayout::H_LEFT, Ui::CLayout::V_CENTER, true);
    l.End();
    l.AddFrame(ACT_DLG_EULA_CHILD_TEXT, Ui::CLayout::H_FILL, Ui::CLayout::V_FILL, true);
    l.End();
}

// The territory is the row number in the agreement table, so it must be below
// CONST_EULA_TERRITORIES.
void ActDlgEulaCreate(const FrameMsgHdr* hdr, uint32_t territory) {
    const uint32_t frame = hdr->frameId;
    ASSERT_TEXT(territory < CONST_EULA_TERRITORIES, "m_territory < TERRITORIES");
    // Built by placement new in MEM_ALLOC memory; the destroy message therefore runs the
    // destructor by hand and then calls MemFree.
    auto* p = new (MEM_ALLOC(sizeof(ActDlgEulaInstance), 0)) ActDlgEulaInstance{};
    *hdr->param = p;
    p->territory = territory;
    p->layout.SetFrame(frame);
    const uint32_t title = FrameCreate(frame, 0, ACT_DLG_EULA_CHILD_TITLE, UiCtlTextProc, nullptr, L"TxtTitle");
    CtlTextSetCodedText(title, TextEncodeId(ACT_DLG_EULA_TEXT_TITLE));
    FrameSetTextStyle(title, ACT_DLG_EULA_TEXT_STYLE_TITLE);
    CtlViewFrameDesc page = {0, CtlFrameListProc, nullptr};
    FrameCreate(frame, ACT_DLG_EULA_STYLES_LIST, ACT_DLG_EULA_CHILD_TEXT, UiCtlViewProc, &page, L"TxtEula");
    ActDlgEulaMakeButton(frame, ACT_DLG_EULA_CHILD_ACCEPT, STYLES_ACCEPT, TEXT_ACCEPT, L"BtnAccept");
    ActDlgEulaMakeButton(frame, ACT_DLG_EULA_CHILD_DECLINE, STYLES_DECLINE, TEXT_DECLINE, L"BtnDecline");
    BuildLayout(p);
    FrameApplyForm(frame, L"ActDlgEula");
    FrameRegisterBroadcast(frame, FRAME_MSG_LANGUAGE);
    // Comes last because it sets the state of Accept from that of Decline, so both buttons must
    // exist.
    OpenText(frame, p);
}

bool ActDlgEulaOnNotify(uint32_t frame, ActDlgEulaInstance* p, const FrameMsgNotify& notify) {
    if (notify.notifyId != CTL_BTN_NOTIFY_CLICKED)
        return false;
    if (notify.childCode != ACT_DLG_EULA_CHILD_ACCEPT && notify.childCode != ACT_DLG_EULA_CHILD_DECLINE)
        return false;
    // Both buttons go off at once: one press answers.
    FrameEnable(ActDlgEulaChild(frame, ACT_DLG_EULA_CHILD_ACCEPT), 0);
    FrameEnable(ActDlgEulaChild(frame, ACT_DLG_EULA_CHILD_DECLINE), 0);
    // The version travels as the pointer value itself, not as an address, and the parent has to
    // cast it back to a number.
    if (notify.childCode == ACT_DLG_EULA_CHILD_ACCEPT)
        FrameNotifyParent(frame, ACT_DLG_EULA_NOTIFY_ACCEPT, reinterpret_cast<void*>((uintptr_t)p->version),
                          nullptr);
    else
        FrameNotifyParent(frame, ACT_DLG_EULA_NOTIFY_DECLINE, nullptr, nullptr);
    return true;
}

}  // namespace

// One line of the agreement as a list item. It owns its copy of the record, while the characters
// stay with the dialog.
int ActDlgEulaLineProc(const FrameMsgHdr* hdr, void* param, void* out) {
    auto* line = hdr->param ? static_cast<Line*>(*hdr->param) : nullptr;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        // The parameter of the create message points to the creation pointer, hence the extra
        // dereference.
        const auto* source = param ? *static_cast<const Line* const*>(param) : nullptr;
        ASSERT_TEXT(source && source->line.text, "m_lineData.text");
        *hdr->param = new (MEM_ALLOC(sizeof(Line), 0)) Line(*source);
        FrameRegisterBroadcast(hdr->frameId, FRAME_MSG_LANGUAGE);
        return 1;
    }
    case FRAME_MSG_DESTROY:
        if (line) {
            MemFree(line);
            *hdr->param = nullptr;
        }
        break;
    case FRAME_MSG_PAINT:
        if (line) {
            const auto* paint = static_cast<const FrameMsgPaint*>(param);
            // The text pointer leads into the whole agreement, with no terminator at the end of
            // the line, so the character count is what ends the drawing.
            FrameAddText(hdr->frameId, line->line.text, (int32_t)line->line.charsDrawn, paint->clientRect,
                         LINE_TEXT_FLAGS, line->style, 0, GrColor{}, nullptr, nullptr, LINE_LAYER);
        }
        return 1;
    // Returns 1 if the item has a record; out may be null when just that is asked.
    case ACT_DLG_EULA_LINE_MSG_GET:
        if (line && out)
            *static_cast<FrameTextLine*>(out) = line->line;
        return line ? 1 : 0;
    case FRAME_MSG_MEASURE:
        if (line) {
            const auto* measure = static_cast<const FrameMsgMeasure*>(param);
            // Only the extent of the box counts, as the list places the items: a box from y 36 to
            // y 54 gives a height of 18 + 2 = 20.
            const FrameRect& box = line->line.box;
            *measure->size = {box.x1 - box.x0, box.y1 - box.y0 + LINE_EXTRA_HEIGHT};
            return 1;
        }
        break;
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

int ActDlgEulaProc(const FrameMsgHdr* hdr, void* param, void* out) {
    const uint32_t id = hdr->frameId;
    auto* p = hdr->param ? static_cast<ActDlgEulaInstance*>(*hdr->param) : nullptr;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO:
        *static_cast<FrameMsgClassInfo*>(param)->baseProc = CtlDefDlgProc;
        break;
    case FRAME_MSG_CREATE:
        // The creation value is the territory number itself, cast to a pointer; without a
        // parameter it is territory 0.
        ActDlgEulaCreate(hdr, (uint32_t)(uintptr_t)(param ? *static_cast<void* const*>(param) : nullptr));
        return 1;
    case FRAME_MSG_DESTROY:
        if (p) {
            // The file has to be released by hand before the record goes, as it is a plain handle
            // in the instance.
            CloseText(p);
            p->~ActDlgEulaInstance();
            MemFree(p);
            *hdr->param = nullptr;
        }
        break;
    case FRAME_MSG_NOTIFY:
        if (p && ActDlgEulaOnNotify(id, p, *static_cast<const FrameMsgNotify*>(param)))
            return 1;
        break;
    case FRAME_MSG_LANGUAGE:
        if (p) {
            // The items point into the old text, so they are removed before CloseText unlocks it.
            if (const uint32_t list = List(id))
                FrameSendMessage(list, CTL_FRAMELIST_MSG_CLEAR, nullptr, nullptr);
            CloseText(p);
            OpenText(id, p);
            Fill(id, p);
            FrameInvalidateLayout(id);
        }
        break;
    case FRAME_MSG_LAYOUT:
        if (p) {
            // The layout has to be applied first, because Fill reads the width the view was given
            // by it.
            p->layout.ApplyToClient(*static_cast<const FrameMsgLayout*>(param));
            Fill(id, p);
        }
        break;
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}
