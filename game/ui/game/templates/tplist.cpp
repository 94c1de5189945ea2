// The folder list of the template store (TemplatesListProc), its folder and
// template rows and the wait overlay.
#include <cwchar>
#include <string>
#include <vector>

#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctllist.h"
#include "engine/gr/gr.h"
#include "game/ui/controls/gmctlselection.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/controls/uictl_int.h"
#include "game/ui/controls/uictlhighlight.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/templates/templates.h"

namespace {

// Shows one folder of one template type as a list of rows, and keeps it in step with the template
// store through the TEMPLATES_UI broadcasts. TemplatesListProc turns messages into calls on
// TpList, which owns the path, type and agent and fills a child view with folder and template
// rows. Rows notify the view, whose notices TpList turns into selected, deselected and activated
// notices for its own parent. A row's frame code is twice its store id, plus 1 for a template, and
// the view, the sort and the notices all rely on it. If the store is not ready on a reload, a wait
// overlay covers the list until the loaded broadcast triggers the fill.
constexpr uint32_t TP_LIST_PATH_CHARS = 260;
constexpr uint32_t TP_LIST_HEADER_STYLES = 0x300;
constexpr int32_t TP_LIST_HEADER_TEXT_STYLE = 3;
constexpr uint32_t TP_LIST_VIEW_STYLES = 0x20200;
constexpr uint32_t TP_LIST_WAIT_STYLES = 0x80;
constexpr float TP_LIST_WAIT_FADE_SECONDS = 0.25f;
// The text code given to TextEncode with a row's name or the header's path as its string
// parameter, so names from the store are passed as data and not as coded text.
constexpr uint32_t TP_LIST_TEXT_LITERAL = 8;
// A folder row double-clicked opens once its press is over (the rows go).
constexpr uint32_t TP_LIST_TIMER_OPEN = 1;
// Rows: the text starts after the 16-pixel icon and 4 pixels.
constexpr float TP_ROW_TEXT_INDENT = 20.0f;
constexpr float TP_ROW_MIN_HEIGHT = 20.0f;
constexpr float TP_ROW_INSET_SIDE = 1.0f;
constexpr float TP_ROW_INSET_TOP = 2.0f;
constexpr uint32_t TP_ROW_CHILD_SELECTION = 1;
constexpr uint32_t TP_ROW_CHILD_ICON = 2;
// Where a row's tip goes: beside a wide row 250 pixels in, else at its
// right edge.
constexpr float TP_ROW_TIP_WIDE = 250.0f;
constexpr uint32_t TP_ROW_TIP_EDGES = 10;
constexpr uint32_t TP_ROW_TIP_PLACEMENT_WIDE = 3;
constexpr uint32_t TP_ROW_TIP_PLACEMENT_NARROW = 5;
// The rows' icons: three 16 x 16 cells of a 64 x 16 art, drawn by a child
// of the row at the left edge 4 pixels below the row's top, above the
// selection frame (a child drawn over the row's own content).
constexpr uint32_t TP_ROW_ICON_ART = 122721;
// The art is four cells wide, 64 / 16, but just the first three hold row icons, so cell numbers
// run from 0 to 2.
constexpr uint32_t TP_ROW_ICON_IMAGES = 3;
constexpr uint32_t TP_ROW_ICON_FOLDER = 0;
constexpr uint32_t TP_ROW_ICON_UP = 1;
constexpr uint32_t TP_ROW_ICON_TEMPLATE = 2;
constexpr float TP_ROW_ICON_SIZE = 16.0f;
constexpr float TP_ROW_ICON_DOWN = 4.0f;
constexpr uint32_t TP_ROW_ICON_LAYER = 0;
constexpr uint32_t TP_ROW_ICON_FORMAT = 17;
constexpr uint32_t TP_ROW_ICON_TEXTURE_OP = 7;
constexpr uint32_t TP_ROW_ICON_STAGE = 18;

// Ids, codes and types travel by value in the pointer-sized message parameter. Use this just for
// messages that carry such a number; where the parameter is a real address, the result means
// nothing.
uint32_t TpListValue(const void* param) {
    return (uint32_t)(uintptr_t)param;
}

// ---------------------------------------------------------------------------
// Rows.

// The icon of a row: asks its row for the cell and the icons.
int TpRowIconProc(const FrameMsgHdr* hdr, void* param, void* out);

// The part shared by both row kinds: children, look, mouse and layout. A kind supplies its texts,
// icon and folder flag, and must set its id before CreateChildren, which already calls
// DisplayText.
class TpRow : public UiCtlInstance {
public:
    bool selected = false;
    bool hover = false;

    virtual std::wstring DisplayText() const = 0;
    virtual std::wstring CopyText() const = 0;
    virtual bool IsFolder() const = 0;
    // Folder rows keep this default and so are never greyed.
    virtual bool CannotApply() const { return false; }
    // The row's cell of its kind's icons, and the icons.
    virtual uint32_t Icon() const = 0;
    virtual HFrameImageList Icons() const = 0;

    uint32_t Text() const { return FrameGetChild(frameId, TEMPLATES_ROW_CHILD_TEXT); }

    // Call once from OnCreate. UpdateLook comes last because it sends messages to the text and
    // selection children made here.
    void CreateChildren() {
        const uint32_t selection =
            FrameCreate(frameId, 0, TP_ROW_CHILD_SELECTION, GmCtlSelectionProc, nullptr, nullptr);
        // Layer -1 puts the selection frame behind the row's other children. All three children
        // get the same mouse flags, 0 under a full mask, since the row itself handles press and
        // hover.
        FrameSetLayer(selection, -1);
        FrameSetMouseFlags(selection, 0, 0xFFFFFFFFu);
        // The icon above the selection frame.
        const uint32_t icon = FrameCreate(frameId, 0, TP_ROW_CHILD_ICON, TpRowIconProc, nullptr, nullptr);
        FrameSetMouseFlags(icon, 0, 0xFFFFFFFFu);
        const uint32_t text = FrameCreate(frameId, 0, TEMPLATES_ROW_CHILD_TEXT, CtlTextProc, nullptr, nullptr);
        FrameSetMouseFlags(text, 0, 0xFFFFFFFFu);
        CtlTextSetCodedText(text, TextEncode(TP_LIST_TEXT_LITERAL, {{TEXT_PARAM_STR1, DisplayText().c_str()}}));
        UpdateLook();
    }
    // Picks one of four text colours from the two states, grey and selected, then passes the
    // selected state on to the selection frame. Call it after either state changes, as nothing
    // here watches the fields.
    void UpdateLook() {
        const bool grey = CannotApply();
        const GrColor color = {grey ? (selected ? TEMPLATES_ROW_COLOR_GREY_SELECTED : TEMPLATES_ROW_COLOR_GREY)
                                    : (selected ? TEMPLATES_ROW_COLOR_SELECTED : TEMPLATES_ROW_COLOR)};
        FrameSendMessage(Text(), CTLTEXT_MSG_SET_COLOR, const_cast<GrColor*>(&color), nullptr);
        FrameSendMessage(FrameGetChild(frameId, TP_ROW_CHILD_SELECTION), GM_CTL_SELECTION_MSG_SET_SELECTED,
                         (void*)(uintptr_t)selected, nullptr);
        FrameInvalidate(frameId);
    }
    void SetSelected(bool on) {
        // A repeated select or deselect counts as a caller's error, so the list must send these
        // messages just on a real change.
        ASSERT_TEXT(selected != on, "the row is already in that state");
        selected = on;
        UpdateLook();
    }

    void OnMouseDown(void* data) override {
        const auto* mouse = static_cast<const FrameMsgMouse*>(data);
        // Button 0 alone acts on a row. The second press of a double-click sends both notices,
        // pressed first, so the row has to outlive the first one to send the second.
        if (mouse->button != 0)
            return;
        FrameNotifyParent(frameId, TEMPLATES_ROW_NOTIFY_PRESSED, nullptr, nullptr);
        if (mouse->doubleClick)
            FrameNotifyParent(frameId, TEMPLATES_ROW_NOTIFY_DOUBLE_CLICKED, (void*)(uintptr_t)1, nullptr);
    }
    void OnMouseHover(void* data) override {
        // A non-null parameter means the mouse is over the row. The same value goes on unchanged
        // as the highlight flag of the selection frame.
        hover = data != nullptr;
        FrameSendMessage(FrameGetChild(frameId, TP_ROW_CHILD_SELECTION), GM_CTL_SELECTION_MSG_SET_HIGHLIGHTED, data,
                         nullptr);
        FrameInvalidate(frameId);
    }
    void OnGetInsets(void* out) override {
        auto* insets = static_cast<FrameInsets*>(out);
        insets->left += TP_ROW_INSET_SIDE;
        insets->right += TP_ROW_INSET_SIDE;
        insets->top += TP_ROW_INSET_TOP;
    }
    void OnMeasure(void* data) override {
        const auto* measure = static_cast<const FrameMsgMeasure*>(data);
        const FrameSize text = FrameMeasure(Text(), {0.0f, 0.0f});
        // Room for the icon is added to the text's own width, and the height never falls below 20:
        // a text of 90 x 14 gives 110 x 20, one of 90 x 24 gives 110 x 24.
        if (measure->size)
            *measure->size = {text.width + TP_ROW_TEXT_INDENT,
                              text.height > TP_ROW_MIN_HEIGHT ? text.height : TP_ROW_MIN_HEIGHT};
    }
    void OnLayout(void* data) override {
        const auto* layout = static_cast<const FrameMsgLayout*>(data);
        FrameSetRect(FrameGetChild(frameId, TP_ROW_CHILD_SELECTION), {0.0f, 0.0f},
                     {layout->clientWidth, layout->clientHeight});
        // 4 pixels below the row's top edge, which lies the top inset above
        // the client area.
        const float iconTop = layout->clientHeight + TP_ROW_INSET_TOP - TP_ROW_ICON_DOWN;
        // Heights count upwards from the bottom edge. With a client height of 20, iconTop is 20 +
        // 2 - 4 = 18 and the icon is placed at 18 - 16 = 2, so it covers 2 to 18.
        FrameSetRect(FrameGetChild(frameId, TP_ROW_CHILD_ICON), {0.0f, iconTop - TP_ROW_ICON_SIZE},
                     {TP_ROW_ICON_SIZE, TP_ROW_ICON_SIZE});
        // A row of 20 pixels or less leaves the text a width of 0 instead of a negative one.
        const float width = layout->clientWidth > TP_ROW_TEXT_INDENT ? layout->clientWidth - TP_ROW_TEXT_INDENT : 0.0f;
        FrameSetRect(Text(), {TP_ROW_TEXT_INDENT, 0.0f}, {width, layout->clientHeight});
        OnPlaced(layout->clientWidth);
    }
    // Hook called at the end of each layout with the client width; template rows use it to place
    // their tip.
    virtual void OnPlaced(float width) { (void)width; }
};

// Each row kind's icons, loaded with its class and released with it.
HFrameImageList s_tpFolderIcons;
HFrameImageList s_tpTemplateIcons;

void TpRowLoadIcons(HFrameImageList* icons) {
    // Keeps a list that is already loaded, so a handle in use is not overwritten. The image size
    // is 16 x 16 and the art size 64 x 16, both derived from the icon size.
    if (!*icons)
        *icons = IUiCtlImageListLoad(TP_ROW_ICON_FORMAT, TP_ROW_ICON_TEXTURE_OP, TP_ROW_ICON_STAGE,
                                     {(uint32_t)TP_ROW_ICON_SIZE, (uint32_t)TP_ROW_ICON_SIZE},
                                     {(uint32_t)TP_ROW_ICON_SIZE * 4, (uint32_t)TP_ROW_ICON_SIZE}, TP_ROW_ICON_ART,
                                     TP_ROW_ICON_IMAGES);
}

class TpFolderRow : public TpRow {
public:
    uint32_t folderId = 0;  // 0: ".."

    static HFrameImageList* ClassIcons() { return &s_tpFolderIcons; }
    uint32_t Icon() const override { return folderId ? TP_ROW_ICON_FOLDER : TP_ROW_ICON_UP; }
    HFrameImageList Icons() const override { return s_tpFolderIcons; }

    // Gives the full store name, counted from the top folder, such as A\B. TpList::OpenRow builds
    // the new path from this text, so it must not be shortened to what the row displays.
    std::wstring CopyText() const override {
        return folderId ? std::wstring(AccountCliTemplateDirGetName(folderId)) : std::wstring(L"..");
    }
    std::wstring DisplayText() const override {
        const std::wstring path = CopyText();
        // Shows just the part after the last backslash: for A\B, at is 1 and B remains. A name
        // without a backslash, the up row's included, is shown whole.
        const size_t at = path.rfind(L'\\');
        return at == std::wstring::npos ? path : path.substr(at + 1);
    }
    bool IsFolder() const override { return true; }

    void OnCreate(void* data) override {
        // The message data holds a pointer to the create parameter, hence the double indirection.
        // The id is copied out because TpList::Fill passes the address of a local variable that
        // changes with the next folder.
        const auto* id = data ? *static_cast<const uint32_t* const*>(data) : nullptr;
        ASSERT_TEXT(id, "createParam");
        folderId = *id;
        CreateChildren();
    }
};

// The create record of a template row.
struct TpTemplateRowCreate {
    uint32_t templateId;
    uint32_t agent;
};

class TpTemplateRow : public TpRow {
public:
    uint32_t templateId = 0;
    uint32_t agent = 0;
    bool cannotApply = false;
    // The start value -1 matches neither side, so the first layout always sets a placement.
    int tipSide = -1;  // 1 beside a wide row, 0 at a narrow row's edge; -1 not placed yet

    static HFrameImageList* ClassIcons() { return &s_tpTemplateIcons; }
    uint32_t Icon() const override { return TP_ROW_ICON_TEMPLATE; }
    HFrameImageList Icons() const override { return s_tpTemplateIcons; }

    std::wstring CopyText() const override { return AccountCliTemplateGetName(templateId); }
    std::wstring DisplayText() const override { return CopyText(); }
    bool IsFolder() const override { return false; }
    bool CannotApply() const override { return cannotApply; }

    void OnCreate(void* data) override {
        const auto* create = data ? *static_cast<const TpTemplateRowCreate* const*>(data) : nullptr;
        // Id 0 is refused, as TpList uses it in selection entries to mean that no template is
        // selected.
        ASSERT_TEXT(create && create->templateId, "templateId");
        templateId = create->templateId;
        agent = create->agent;
        CreateChildren();
        FrameRegisterBroadcast(frameId, TEMPLATES_UI_CHANGED);
        FrameRegisterBroadcast(frameId, TEMPLATES_UI_PROFESSION);
        // Checked before the list places the row: it goes to its place once.
        Check(false);
        SetTip();
    }

    // Whether the template can be applied to the target; a change repaints
    // and tells the list.
    void Check(bool notify = true) {
        bool flag = false;
        // With no agent there is no target to test against, so nothing is greyed. Otherwise a
        // template whose data cannot be read counts as one that cannot be applied. Any type other
        // than skill is read as equipment.
        if (agent) {
            uint32_t error = ACCOUNT_TEMPLATE_ERROR_NONE;
            if (AccountCliTemplateGetType(templateId) == ACCOUNT_TEMPLATE_TYPE_SKILL) {
                AccountTemplateDataSkill data;
                flag = !AccountCliTemplateGetSkill(templateId, &data, &error) ||
                       !TemplatesSkillsCanApply(agent, data, nullptr);
            } else {
                AccountTemplateDataEquip data;
                flag = !AccountCliTemplateGetEquip(templateId, &data, &error) ||
                       !TemplatesEquipmentCanApply(agent, data, nullptr, nullptr);
            }
        }
        // An unchanged result ends here, so the list is not asked to sort again for nothing. On a
        // change the notice matters because TemplatesListCompare puts greyed rows last, and the
        // row may now stand in the wrong place.
        if (flag == cannotApply)
            return;
        cannotApply = flag;
        UpdateLook();
        if (notify)
            FrameNotifyParent(frameId, TEMPLATES_ROW_NOTIFY_CANNOT_APPLY, nullptr, nullptr);
    }
    // The tip's create record holds the agent as well as the template, so it has to be set again
    // when the agent changes.
    void SetTip() {
        const TemplatesTipCreate tip = {templateId, agent};
        FrameSetTip(frameId, 0, TemplatesTipProc, &tip, sizeof(tip));
    }
    void OnPlaced(float width) override {
        // Only a change of side: a new placement makes a showing tip anew.
        const int side = width >= TP_ROW_TIP_WIDE ? 1 : 0;
        if (side == tipSide)
            return;
        tipSide = side;
        const bool wide = side != 0;
        FrameSetTipPlacement(frameId, wide ? TP_ROW_TIP_PLACEMENT_WIDE : TP_ROW_TIP_PLACEMENT_NARROW, TP_ROW_TIP_EDGES,
                             {wide ? TP_ROW_TIP_WIDE : 0.0f, 0.0f});
    }
    void SetAgent(uint32_t id) {
        if (id == agent)
            return;
        // The new agent is stored before the other two calls, since both read it. Check comes last
        // because its notice can make the list move this row.
        agent = id;
        SetTip();
        Check();
    }
};

int TpRowIconProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_PAINT) {
        const auto* paint = static_cast<const FrameMsgPaint*>(param);
        const uint32_t row = FrameGetParent(hdr->frameId);
        uint32_t cell = 0;
        FrameSendMessage(row, TEMPLATES_ROW_MSG_ICON, nullptr, &cell);
        HFrameImageList icons = nullptr;
        FrameSendMessage(row, TEMPLATES_ROW_MSG_ICONS, nullptr, &icons);
        // Draws just when the paint covers this icon's layer, bit 0 of the mask, and the row has
        // an icon list. The default procedure still runs afterwards for this and every other
        // message.
        if (icons && (paint->layers & (1u << TP_ROW_ICON_LAYER)))
            IUiCtlAddImage(hdr->frameId, paint->clientRect, icons, cell, TP_ROW_ICON_LAYER, nullptr);
    }
    return FrameDefProc(hdr, param, out);
}

template <typename T>
int TpRowProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_REGISTER:
        // Runs when the class is registered, before the shared handling, so the icon list is
        // requested once per class and not once per row. The unregister case below releases the
        // same list.
        TpRowLoadIcons(T::ClassIcons());
        return UiCtlInstanceRun<T>(hdr, param, out);
    case FRAME_MSG_CLASS_UNREGISTER:
        IUiCtlImageListRelease(T::ClassIcons());
        return UiCtlInstanceRun<T>(hdr, param, out);
    case TEMPLATES_ROW_MSG_DESELECT:
    case TEMPLATES_ROW_MSG_SELECT:
        // The cast relies on T being the class that this procedure created for the frame; each
        // kind therefore needs its own exported procedure.
        static_cast<T*>(UiCtlInstanceFromMsg(hdr))->SetSelected(hdr->msgId == TEMPLATES_ROW_MSG_SELECT);
        return 1;
    case TEMPLATES_ROW_MSG_IS_FOLDER:
        if (out)
            *static_cast<uint32_t*>(out) = static_cast<T*>(UiCtlInstanceFromMsg(hdr))->IsFolder() ? 1 : 0;
        return 1;
    case TEMPLATES_ROW_MSG_COPY_TEXT:
        if (out)
            *static_cast<std::wstring*>(out) = static_cast<T*>(UiCtlInstanceFromMsg(hdr))->CopyText();
        return 1;
    case TEMPLATES_ROW_MSG_ICON:
        if (out)
            *static_cast<uint32_t*>(out) = static_cast<T*>(UiCtlInstanceFromMsg(hdr))->Icon();
        return 1;
    case TEMPLATES_ROW_MSG_ICONS:
        if (out)
            *static_cast<HFrameImageList*>(out) = static_cast<T*>(UiCtlInstanceFromMsg(hdr))->Icons();
        return 1;
    case TEMPLATES_ROW_MSG_CANNOT_APPLY:
        if (out)
            *static_cast<uint32_t*>(out) = static_cast<T*>(UiCtlInstanceFromMsg(hdr))->CannotApply() ? 1 : 0;
        return 1;
    default:
        return UiCtlInstanceRun<T>(hdr, param, out);
    }
}

// The display text of a row frame.
std::wstring TpRowDisplayText(uint32_t item) {
    // Works from the frame code alone, without asking the row: 11 is template 5, 10 is folder 5
    // and 0 is the up row. The result must match each row's DisplayText, or the sort order would
    // differ from the names on screen.
    const uint32_t code = FrameGetCode(item);
    if (code & 1)
        return AccountCliTemplateGetName(code / 2);
    if (!code)
        return L"..";
    const std::wstring path = AccountCliTemplateDirGetName(code / 2);
    const size_t at = path.rfind(L'\\');
    return at == std::wstring::npos ? path : path.substr(at + 1);
}

uint32_t TpRowQuery(uint32_t item, uint32_t msg) {
    // Starts at 0 so that a row that leaves the value alone reads as no.
    uint32_t value = 0;
    FrameSendMessage(item, msg, nullptr, &value);
    return value;
}

// ---------------------------------------------------------------------------
// The list.

class TpList : public UiCtlInstance {
public:
    std::wstring path = L"\\";
    // The target that templates are checked against, 0 for none. It is kept here so that rows
    // added later start with it.
    uint32_t agent = 0;
    uint32_t type = TEMPLATES_TYPE_NONE;
    // Set while the list rebuilds its own rows. OnNotify then holds back selection notices, so the
    // parent does not take the rebuild for a choice by the user.
    bool filling = false;
    // The 1 is added because the up row has code 0, which would otherwise look like nothing
    // pending.
    uint32_t pendingOpen = 0;  // folder code + 1 of a double-click; 0 none

    uint32_t View() const { return FrameGetChild(frameId, TEMPLATES_LIST_CHILD_VIEW); }
    uint32_t Header() const { return FrameGetChild(frameId, TEMPLATES_LIST_CHILD_HEADER); }
    // The store's name of the current folder: "Folder\", "" at the top.
    std::wstring Filter() const { return path.substr(1); }

    void OnCreate(void*) override {
        const uint32_t header =
            FrameCreate(frameId, TP_LIST_HEADER_STYLES, TEMPLATES_LIST_CHILD_HEADER, CtlTextProc, nullptr, nullptr);
        FrameSetTextStyle(header, TP_LIST_HEADER_TEXT_STYLE);
        const CtlViewFrameDesc page = {0, CtlFrameListSelectProc, nullptr};
        const uint32_t view = FrameCreate(frameId, TP_LIST_VIEW_STYLES, TEMPLATES_LIST_CHILD_VIEW, UiCtlViewProc,
                                          const_cast<CtlViewFrameDesc*>(&page), nullptr);
        // The view, not this frame, receives the list messages and holds the rows. Its sort
        // function is set here before any row is added.
        FrameSubclass(view, UiCtlHighlightProc, 0);
        CtlFrameListSetSortFunc(view, TemplatesListCompare);
        for (uint32_t msg : {TEMPLATES_UI_ADDED, TEMPLATES_UI_REMOVED, TEMPLATES_UI_LOADED})
            FrameRegisterBroadcast(frameId, msg);
    }

    void UpdateHeader() {
        std::wstring text;
        if (type < ACCOUNT_TEMPLATE_TYPES) {
            wchar_t folder[TP_LIST_PATH_CHARS] = {};
            AccountCliTemplateGetFolder(type, folder);
            text = std::wstring(folder) + path;
        }
        CtlTextSetCodedText(Header(), TextEncode(TP_LIST_TEXT_LITERAL, {{TEXT_PARAM_STR1, text.c_str()}}));
    }

    void Wait() {
        // An earlier overlay may still be there, perhaps fading out after a load, so it is removed
        // before another takes the same child code.
        if (const uint32_t old = FrameGetChild(frameId, TEMPLATES_LIST_CHILD_WAIT))
            FrameDestroy(old);
        TemplatesWaitCreate wait = {type, 0};
        FrameCreate(frameId, TP_LIST_WAIT_STYLES, TEMPLATES_LIST_CHILD_WAIT, TemplatesWaitProc, &wait, nullptr);
        // The overlay gets its size in OnLayout, so a new layout must be requested.
        FrameInvalidateLayout(frameId);
    }

    // The selected row, remembered across a reload, in which the store gives
    // its templates and folders new ids: by code, and by kind and name.
    struct Remembered {
        bool has = false;
        uint32_t code = 0;
        std::wstring text;
    };
    Remembered Remember() const {
        Remembered r;
        const CtlFrameListSelection selection = Selection();
        if (selection.hasSelection) {
            r.has = true;
            r.code = selection.code;
            // The name is asked of the row itself, as the code holds just an id. If the row is
            // gone, the text stays empty.
            if (const uint32_t item = CtlFrameListGetItemFrameId(View(), selection.code))
                FrameSendMessage(item, TEMPLATES_ROW_MSG_COPY_TEXT, nullptr, &r.text);
        }
        return r;
    }

    void Reload() {
        if (type >= ACCOUNT_TEMPLATE_TYPES)
            return;
        // Taken before the unload, because a row reads its name from the store by an id that the
        // reload makes stale.
        const Remembered before = Remember();
        filling = true;
        AccountCliTemplateUnload(type);
        AccountCliTemplateLoad(type);
        filling = false;
        UpdateHeader();
        // When the store is ready at once, the rows are filled here with the remembered selection.
        // Otherwise the overlay goes up and TEMPLATES_UI_LOADED brings the fill later.
        if (AccountCliTemplateIsReady(type))
            Fill(&before);
        else
            Wait();
    }

    CtlFrameListSelection Selection() const {
        CtlFrameListSelection selection = {0, 0};
        FrameSendMessage(View(), CTL_FRAMELIST_MSG_GET_SELECTION, nullptr, &selection);
        return selection;
    }

    void AddTemplate(uint32_t id) {
        const uint32_t view = View();
        const uint32_t code = TemplatesListCode(id, true);
        // A template already listed is left alone, so adding the same id twice does not make a
        // second row.
        if (CtlFrameListGetItemFrameId(view, code))
            return;
        TpTemplateRowCreate create = {id, agent};
        CtlFrameListAddItem(view, 0, code, TemplatesListTemplateProc, &create);
    }

    void Fill(const Remembered* remembered = nullptr) {
        if (type >= ACCOUNT_TEMPLATE_TYPES || !AccountCliTemplateIsReady(type))
            return;
        const uint32_t view = View();
        // Reload hands in what it remembered before the ids changed. Any other caller passes
        // nothing, and the selection is read here, before the clear below removes the rows.
        const Remembered current = remembered ? Remembered() : Remember();
        const Remembered& before = remembered ? *remembered : current;
        filling = true;
        FrameSendMessage(view, CTL_FRAMELIST_MSG_CLEAR, nullptr, nullptr);
        // Below the top folder, a row with id 0 leads back up. The top path has length 1 and gets
        // no such row.
        if (path.size() > 1) {
            const uint32_t up = 0;
            CtlFrameListAddItem(view, 0, TemplatesListCode(0, false), TemplatesListFolderProc,
                                const_cast<uint32_t*>(&up));
        }
        const std::wstring filter = Filter();
        uint32_t dir = 0;
        while (AccountCliTemplateDirNext(type, filter.c_str(), &dir)) {
            // Only folders directly below this one.
            const wchar_t* name = AccountCliTemplateDirGetName(dir);
            if (wcslen(name) <= filter.size() || _wcsnicmp(name, filter.c_str(), filter.size()) != 0)
                continue;
            // dir serves both as the walk's cursor and as the new row's create parameter, so
            // nothing may change it between the two calls.
            CtlFrameListAddItem(view, 0, TemplatesListCode(dir, false), TemplatesListFolderProc, &dir);
        }
        uint32_t id = 0;
        while (AccountCliTemplateNextInDir(type, filter.c_str(), &id))
            AddTemplate(id);
        filling = false;
        // Code 0 means that no row was found. The up row has that code too, so it is not selected
        // again after a fill.
        uint32_t again = 0;
        if (before.has) {
            // Old codes can be trusted to mean the same row just when the store was not reloaded.
            // After a reload, or if the row is gone, the rows are searched for the same kind and
            // name instead: folder A does not match template A.
            if (!remembered && CtlFrameListGetItemFrameId(view, before.code)) {
                again = before.code;
            } else {
                uint32_t item = 0, code = 0;
                CtlFrameListFindItem(view, CTL_FRAMELIST_REL_FIRST, 0, &item, &code);
                while (item && !again) {
                    std::wstring text;
                    FrameSendMessage(item, TEMPLATES_ROW_MSG_COPY_TEXT, nullptr, &text);
                    if ((code & 1) == (before.code & 1) && text == before.text)
                        again = code;
                    const uint32_t at = code;
                    item = 0;
                    CtlFrameListFindItem(view, CTL_FRAMELIST_REL_AFTER, at, &item, &code);
                }
            }
        }
        // filling is already false here, so a selected notice raised by this message reaches the
        // parent with the row's current id.
        if (again) {
            // Selecting by the new code also covers a template that came back from a reload under
            // another id.
            FrameSendMessage(view, CTL_FRAMELIST_MSG_SELECT, (void*)(uintptr_t)again, nullptr);
        } else if (before.has && (before.code & 1)) {
            // The selected template is no longer listed, and the notices during the fill were held
            // back, so the parent is told now, with the old id: code 11 reports 5.
            NotifyDeselected(before.code / 2);
        }
        FrameInvalidateLayout(frameId);
    }

    void NotifyDeselected(uint32_t id) {
        FrameNotifyParent(frameId, TEMPLATES_LIST_NOTIFY_DESELECTED, (void*)(uintptr_t)id, nullptr);
    }

    void OpenRow(uint32_t item) {
        // The name is taken first, since the fill below destroys the row it comes from.
        std::wstring text;
        FrameSendMessage(item, TEMPLATES_ROW_MSG_COPY_TEXT, nullptr, &text);
        if (FrameGetCode(item) == TemplatesListCode(0, false)) {
            // Up: the path loses its last folder.
            const size_t end = path.size() > 1 ? path.rfind(L'\\', path.size() - 2) : std::wstring::npos;
            path = end == std::wstring::npos ? L"\\" : path.substr(0, end + 1);
        } else {
            // The path is replaced, not extended, because a folder row's copy text already names
            // every folder from the top.
            path = L"\\" + text + L"\\";
        }
        // Keeps the path at 259 characters or fewer, so that with its terminator it fits the 260
        // that TEMPLATES_LIST_MSG_GET_PATH writes at most.
        if (path.size() >= TP_LIST_PATH_CHARS) {
            LogMsgA(LOG_DIAGNOSTIC, "Templates: folder path too long; back to the top");
            path = L"\\";
        }
        // Both calls read the new path, so they follow its final value. The last notice, with id
        // 0, tells the parent that no template is selected in the folder just opened.
        UpdateHeader();
        Fill();
        NotifyDeselected(0);
    }

    void OnNotify(void* data) override {
        const auto& notify = *static_cast<const FrameMsgNotify*>(data);
        if (notify.childCode != TEMPLATES_LIST_CHILD_VIEW)
            return;
        // A row code for the selected and deselected notices. For an item notice the parameter is
        // an address instead, and is read again as a record below.
        const uint32_t code = TpListValue(notify.param);
        if (notify.notifyId == CTL_FRAMELIST_NOTIFY_SELECTED) {
            if (filling)
                return;
            TemplatesListEntry entry = {code / 2, code & 1};
            FrameNotifyParent(frameId, TEMPLATES_LIST_NOTIFY_SELECTED, &entry, nullptr);
        } else if (notify.notifyId == CTL_FRAMELIST_NOTIFY_DESELECTED) {
            // Just templates are reported as deselected, while a selected notice goes out for
            // folders too, with the entry's second value 0.
            if (!filling && (code & 1))
                NotifyDeselected(code / 2);
        } else if (notify.notifyId == CTL_FRAMELIST_NOTIFY_ITEM) {
            const auto* item = static_cast<const CtlFrameListNotify*>(notify.param);
            // A template is activated at once. A folder waits for a timer of zero seconds, because
            // opening it destroys the row that is still sending this notice. Further folder
            // double-clicks are ignored until then.
            if (item->notifyId == TEMPLATES_ROW_NOTIFY_DOUBLE_CLICKED) {
                if (item->itemCode & 1)
                    FrameNotifyParent(frameId, TEMPLATES_LIST_NOTIFY_ACTIVATED, (void*)(uintptr_t)(item->itemCode / 2),
                                      nullptr);
                else if (!pendingOpen) {
                    pendingOpen = item->itemCode + 1;
                    FrameSetTimer(frameId, TP_LIST_TIMER_OPEN, 0.0f);
                }
            } else if (item->notifyId == TEMPLATES_ROW_NOTIFY_CANNOT_APPLY) {
                FrameSendMessage(View(), CTL_FRAMELIST_MSG_RESORT_ITEM, (void*)(uintptr_t)item->itemCode, nullptr);
            }
        }
    }

    void OnTimer(void* data) override {
        const auto* timer = static_cast<const FrameMsgTimer*>(data);
        if (timer->code != TP_LIST_TIMER_OPEN || !pendingOpen)
            return;
        const uint32_t code = pendingOpen - 1;
        // Cleared before opening, so another tick finds nothing to do. The row is looked up again
        // by code, as it may have gone since the double-click.
        pendingOpen = 0;
        if (const uint32_t item = CtlFrameListGetItemFrameId(View(), code))
            OpenRow(item);
    }

    void OnLayout(void* data) override {
        const auto* layout = static_cast<const FrameMsgLayout*>(data);
        const uint32_t header = Header();
        const float headerHeight = FrameMeasure(header, {layout->clientWidth, 0.0f}).height;
        const float gap = FrameGetTextHeight(header) / 2.0f;
        // The header sits at the top, as heights count from the bottom, with half a text line
        // between it and the list. With height 300, header 20 and text height 16, the header is at
        // 280 and the list gets 272.
        FrameSetRect(header, {0.0f, layout->clientHeight - headerHeight}, {layout->clientWidth, headerHeight});
        float listHeight = layout->clientHeight - headerHeight - gap;
        listHeight = listHeight > 0.0f ? listHeight : 0.0f;
        FrameSetRect(View(), {0.0f, 0.0f}, {layout->clientWidth, listHeight});
        // The overlay covers the header as well as the list.
        if (const uint32_t wait = FrameGetChild(frameId, TEMPLATES_LIST_CHILD_WAIT))
            FrameSetRect(wait, {0.0f, 0.0f}, {layout->clientWidth, layout->clientHeight});
    }

    // Messages of the list's own.
    void GetSelection(TemplatesListEntry* out) const {
        // No selection gives id 0 marked as a template, which differs from the up row, id 0 marked
        // as a folder. Select accepts both forms back.
        const CtlFrameListSelection selection = Selection();
        *out = selection.hasSelection ? TemplatesListEntry{selection.code / 2, selection.code & 1}
                                      : TemplatesListEntry{0, 1};
    }
    void Select(const TemplatesListEntry& entry) {
        const uint32_t view = View();
        const uint32_t code = TemplatesListCode(entry.id, entry.isTemplate != 0);
        // An up-row entry is selected just below the top folder. Any other entry with id 0 clears
        // the selection, while a non-zero id without a row in this folder changes nothing.
        if ((entry.id || (!entry.isTemplate && path.size() > 1)) && CtlFrameListGetItemFrameId(view, code))
            FrameSendMessage(view, CTL_FRAMELIST_MSG_SELECT, (void*)(uintptr_t)code, nullptr);
        else if (!entry.id)
            FrameSendMessage(view, CTL_FRAMELIST_MSG_CLEAR_SELECTION, nullptr, nullptr);
    }
    void SetAgent(uint32_t id) {
        if (id == agent)
            return;
        agent = id;
        // The rows move as they learn the agent: take them all first.
        std::vector<uint32_t> rows;
        uint32_t item = 0, code = 0;
        CtlFrameListFindItem(View(), CTL_FRAMELIST_REL_FIRST, 0, &item, &code);
        // Walks by code, with item zeroed before each search so that the loop ends when no further
        // row is found. Folder rows are left out, as they do not depend on the agent.
        while (item) {
            if (code & 1)
                rows.push_back(item);
            const uint32_t current = code;
            item = 0;
            CtlFrameListFindItem(View(), CTL_FRAMELIST_REL_AFTER, current, &item, &code);
        }
        for (uint32_t row : rows)
            FrameSendMessage(row, TEMPLATES_ROW_MSG_SET_AGENT, (void*)(uintptr_t)agent, nullptr);
    }
    void SetType(uint32_t value) {
        // TEMPLATES_TYPE_NONE itself is allowed and empties the list; larger values are logged and
        // dropped.
        if (value > TEMPLATES_TYPE_NONE) {
            LogMsgA(LOG_DIAGNOSTIC, "Templates: list type %u ignored", value);
            return;
        }
        if (value == type)
            return;
        type = value;
        // An overlay still up belongs to the previous type; Reload puts up a new one if the new
        // type has to wait.
        if (const uint32_t wait = FrameGetChild(frameId, TEMPLATES_LIST_CHILD_WAIT))
            FrameDestroy(wait);
        if (type == TEMPLATES_TYPE_NONE) {
            FrameSendMessage(View(), CTL_FRAMELIST_MSG_CLEAR, nullptr, nullptr);
            UpdateHeader();
        } else {
            Reload();
        }
    }
};

}  // namespace

// Returns 1 when itemA belongs after itemB, else 0, also for equal rows. The order is the up row,
// folders, templates that can be applied, then greyed ones, by name within each group. A template
// against a folder gives 1.
int TemplatesListCompare(uint32_t itemA, uint32_t itemB) {
    const bool folderA = TpRowQuery(itemA, TEMPLATES_ROW_MSG_IS_FOLDER) != 0;
    const bool folderB = TpRowQuery(itemB, TEMPLATES_ROW_MSG_IS_FOLDER) != 0;
    if (folderA != folderB)
        return folderB ? 1 : 0;
    if (folderA) {
        const bool upA = FrameGetCode(itemA) == 0, upB = FrameGetCode(itemB) == 0;
        if (upA != upB)
            return upB ? 1 : 0;
    } else {
        const bool greyA = TpRowQuery(itemA, TEMPLATES_ROW_MSG_CANNOT_APPLY) != 0;
        const bool greyB = TpRowQuery(itemB, TEMPLATES_ROW_MSG_CANNOT_APPLY) != 0;
        if (greyA != greyB)
            return greyA ? 1 : 0;
    }
    const std::wstring a = TpRowDisplayText(itemA), b = TpRowDisplayText(itemB);
    return CtlTextCompareNatural({a.c_str(), b.c_str()}) > 0 ? 1 : 0;
}

int TemplatesListFolderProc(const FrameMsgHdr* hdr, void* param, void* out) {
    return TpRowProc<TpFolderRow>(hdr, param, out);
}

int TemplatesListTemplateProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case TEMPLATES_ROW_MSG_SET_AGENT:
        static_cast<TpTemplateRow*>(UiCtlInstanceFromMsg(hdr))->SetAgent(TpListValue(param));
        return 1;
    case TEMPLATES_UI_CHANGED: {
        auto* self = static_cast<TpTemplateRow*>(UiCtlInstanceFromMsg(hdr));
        // The broadcast reaches every template row, so each one compares the id and checks just
        // its own template.
        if (TpListValue(param) == self->templateId)
            self->Check();
        return 1;
    }
    case TEMPLATES_UI_PROFESSION: {
        auto* self = static_cast<TpTemplateRow*>(UiCtlInstanceFromMsg(hdr));
        // Here the parameter is the address of an agent id, not the id itself. Rows without an
        // agent, or with a different one, have nothing to check again.
        if (param && self->agent && *static_cast<const uint32_t*>(param) == self->agent)
            self->Check();
        return 1;
    }
    default:
        return TpRowProc<TpTemplateRow>(hdr, param, out);
    }
}

int TemplatesListProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case TEMPLATES_LIST_MSG_GET_PATH: {
        ASSERT(out);
        const std::wstring& path = static_cast<TpList*>(UiCtlInstanceFromMsg(hdr))->path;
        auto* buffer = static_cast<wchar_t*>(out);
        // Copies at most 259 characters and then the terminator, so the caller's buffer must have
        // room for 260 wide characters.
        const size_t chars = path.size() < TP_LIST_PATH_CHARS - 1 ? path.size() : TP_LIST_PATH_CHARS - 1;
        wmemcpy(buffer, path.c_str(), chars);
        buffer[chars] = 0;
        return 1;
    }
    case TEMPLATES_LIST_MSG_GET_SELECTION:
        ASSERT(out);
        static_cast<TpList*>(UiCtlInstanceFromMsg(hdr))->GetSelection(static_cast<TemplatesListEntry*>(out));
        return 1;
    case TEMPLATES_LIST_MSG_OPEN: {
        auto* self = static_cast<TpList*>(UiCtlInstanceFromMsg(hdr));
        const CtlFrameListSelection selection = self->Selection();
        // Opens a selected folder directly, without the timer that a double-click needs. A
        // selected template is left alone.
        if (selection.hasSelection && !(selection.code & 1))
            self->OpenRow(CtlFrameListGetItemFrameId(self->View(), selection.code));
        return 1;
    }
    case TEMPLATES_LIST_MSG_RELOAD:
        static_cast<TpList*>(UiCtlInstanceFromMsg(hdr))->Reload();
        return 1;
    case TEMPLATES_LIST_MSG_SELECT:
        ASSERT(param);
        static_cast<TpList*>(UiCtlInstanceFromMsg(hdr))->Select(*static_cast<const TemplatesListEntry*>(param));
        return 1;
    case TEMPLATES_LIST_MSG_SET_AGENT:
        static_cast<TpList*>(UiCtlInstanceFromMsg(hdr))->SetAgent(TpListValue(param));
        return 1;
    case TEMPLATES_LIST_MSG_SET_TYPE:
        static_cast<TpList*>(UiCtlInstanceFromMsg(hdr))->SetType(TpListValue(param));
        return 1;
    case TEMPLATES_UI_ADDED: {
        auto* self = static_cast<TpList*>(UiCtlInstanceFromMsg(hdr));
        const uint32_t id = TpListValue(param);
        // Nothing is added while the type is still loading; the fill after the load walks the
        // whole folder and picks the template up.
        if (self->type < ACCOUNT_TEMPLATE_TYPES && AccountCliTemplateIsReady(self->type) &&
            AccountCliTemplateGetType(id) == self->type) {
            // Only a template of the shown folder.
            uint32_t walk = 0;
            const std::wstring filter = self->Filter();
            // The id does not tell the folder, so the store's walk of the shown folder is searched
            // for it.
            while (AccountCliTemplateNextInDir(self->type, filter.c_str(), &walk)) {
                if (walk == id) {
                    self->AddTemplate(id);
                    break;
                }
            }
        }
        return 1;
    }
    case TEMPLATES_UI_REMOVED: {
        auto* self = static_cast<TpList*>(UiCtlInstanceFromMsg(hdr));
        const uint32_t code = TemplatesListCode(TpListValue(param), true);
        // The template may lie in another folder or type and have no row here. filling stays
        // false, so if the removed row was selected, a deselected notice can reach the parent.
        if (CtlFrameListGetItemFrameId(self->View(), code))
            FrameSendMessage(self->View(), CTL_FRAMELIST_MSG_DESTROY, (void*)(uintptr_t)code, nullptr);
        return 1;
    }
    case TEMPLATES_UI_LOADED: {
        auto* self = static_cast<TpList*>(UiCtlInstanceFromMsg(hdr));
        // A load of another type does not concern this list. For its own type the rows are filled
        // at once beneath the overlay, which fades for a quarter of a second and is then destroyed
        // by the fade flag.
        if (TpListValue(param) == self->type) {
            if (const uint32_t wait = FrameGetChild(hdr->frameId, TEMPLATES_LIST_CHILD_WAIT))
                FrameFadeOpacity(wait, 1.0f, 0.0f, TP_LIST_WAIT_FADE_SECONDS,
                                 FRAME_FADE_FROM_SOURCE | FRAME_FADE_DESTROY);
            self->Fill();
        }
        return 1;
    }
    default:
        return UiCtlInstanceRun<TpList>(hdr, param, out);
    }
}

int TemplatesWaitProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO: {
        const auto* info = static_cast<const FrameMsgClassInfo*>(param);
        *info->baseProc = UiCtlTipProc;
        return 0;
    }
    case FRAME_MSG_CREATE: {
        const auto* wait = param ? *static_cast<const TemplatesWaitCreate* const*>(param) : nullptr;
        ASSERT_TEXT(wait, "createParam");
        // The overlay needs a real template type, so TEMPLATES_TYPE_NONE is refused.
        // TpList::Reload returns early for such a type and never gets as far as Wait.
        ASSERT_TEXT(wait->type < ACCOUNT_TEMPLATE_TYPES, "type < ACCOUNT_TEMPLATE_TYPES");
        ASSERT_TEXT(wait->waitType < TEMPLATES_WAIT_TYPES, "waitType < TEMPLATES_WAIT_TYPES");
        break;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}
