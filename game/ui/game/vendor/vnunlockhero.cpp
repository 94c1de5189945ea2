// The hero unlock page: heroes the account may unlock for reward points.
// The server's offers fill a list of hero rows above a preview of the
// selected hero (its model, name, profession and description); the cost
// of the selection is shown and the unlock sent as a tagged selection.
#include <vector>

#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctllist.h"
#include "game/char/charcmd.h"
#include "game/char/charrecv.h"
#include "game/char/charsrv.h"
#include "game/composite/composite.h"
#include "game/const/constchar.h"
#include "game/ui/controls/gmctlselection.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/controls/uictlhighlight.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/gmdoll.h"
#include "game/ui/game/vendor/vendor_int.h"
#include "game/ui/uierror.h"

namespace {

constexpr uint32_t VN_HERO_TEXT_INTRO = 54517;
constexpr uint32_t VN_HERO_TEXT_POINTS = 1070;
constexpr uint32_t VN_HERO_TEXT_UNLOCK = 35046;
constexpr uint32_t VN_HERO_TEXT_EXIT = 967;
constexpr uint32_t VN_HERO_TEXT_COST = 54516;
constexpr uint32_t VN_HERO_TEXT_OWNED = 54559;
constexpr uint32_t VN_HERO_TEXT_ROW_NAME = 56262;
constexpr uint32_t VN_HERO_TEXT_ROW_COST = 4;
constexpr uint32_t VN_HERO_TEXT_ROW_UNLOCKED = 1076;
// Used twice: to read the account's balance and to pick out, among the stat broadcasts, the ones
// that concern this page.
constexpr uint32_t VN_HERO_STAT_POINTS = 11;
constexpr uint32_t VN_HERO_UI_STAT = 0x10000066;
constexpr uint32_t VN_HERO_FONT = 64;
constexpr uint32_t VN_HERO_COLOUR_TITLE = 0xFFFFEAB8;
constexpr uint32_t VN_HERO_COLOUR_PLAIN = 0xFFF0F0F0;
constexpr uint32_t VN_HERO_COLOUR_GREY = 0xFFA0A0A0;
constexpr uint32_t VN_HERO_COLOUR_WARN = 0xFFFC423B;
// Combined by OR with the hero id in the request, so hero 5 goes out as 0x0E000005. The ids must
// not reach into the tag's bits.
constexpr uint32_t VN_HERO_REQUEST_TAG = 0x0E000000;
constexpr float VN_HERO_BUTTON_MIN_WIDTH = 100.0f;
constexpr float VN_HERO_PREVIEW_MAX_HEIGHT = 150.0f;
constexpr float VN_HERO_DOLL_WIDTH = 96.0f;
constexpr float VN_HERO_DOLL_EXTRA = 64.0f;
// The bit set of unlocked heroes grows by this many words.
constexpr size_t VN_HERO_SET_CHUNK = 64;

// Words of an offer record (the character client's hero record).
enum : uint32_t {
    // Indices into one record of 32-bit words. VnUnlockHeroDefOf and Offers read the server's
    // record through them, so they must match its layout and stay below the record stride.
    VN_HERO_OFFER_HERO = 0,
    VN_HERO_OFFER_PROFESSION = 3,
    VN_HERO_OFFER_FILES = 5,  // model file id, geometry file id
    VN_HERO_OFFER_FLAGS = 8,
};

enum : uint32_t {
    // Child codes of three different parents share this enum, so equal values do not collide: 0 is
    // the row's name, the list's preview and the preview's doll. The preview codes must stay
    // consecutive because ShowAll loops over them.
    VN_HERO_ROW_CHILD_NAME = 0,
    VN_HERO_ROW_CHILD_COST = 2,
    VN_HERO_ROW_CHILD_SELECTION = 3,
    VN_HERO_LIST_CHILD_PREVIEW = 0,
    VN_HERO_LIST_CHILD_VIEW = 1,
    VN_HERO_PREVIEW_CHILD_DOLL = 0,
    VN_HERO_PREVIEW_CHILD_NAME = 1,
    VN_HERO_PREVIEW_CHILD_PROFESSION = 2,
    VN_HERO_PREVIEW_CHILD_DESCRIPTION = 3,
};

// Page-list notifications the hero list passes on.
enum : uint32_t {
    VN_HERO_LIST_NOTIFY_ACTIVATE = 6,
    // The value 7 also serves as the row's click below. The two do not meet: a row notifies the
    // frame list that holds it, while this one goes from the hero list to the page.
    VN_HERO_LIST_NOTIFY_SELECTION = 7,  // param: hero id (0: none)
    VN_HERO_ROW_NOTIFY_CLICK = 7,
    VN_HERO_ROW_NOTIFY_ACTIVATE = 8,
};

// Id 0 means no hero. The range test has to come before the table access, and the last comparison
// rejects table rows that do not carry their own index as id.
bool VnHeroKnown(uint32_t hero) {
    return hero && hero < CONST_HEROES && ConstHeroGet(hero)->heroId == hero;
}

uint32_t VnHeroPoints() {
    return CharCliGetStat(VN_HERO_STAT_POINTS);
}

void VnHeroSetColour(uint32_t text, uint32_t argb) {
    const GrColor colour = {argb};
    CtlTextSetColor(text, &colour);
}

// The result belongs with the caller's buffer, which must live until the text has been handed
// over. A profession outside the table is replaced by text 100298 instead of being looked up.
const CodedString* VnHeroRowName(TextWordArray* buffer, uint32_t hero, uint32_t profession) {
    TextWordArray name, prof;
    TextBufferEncodeId(&name, ConstHeroGet(hero)->text[0]);
    TextBufferEncodeId(&prof, profession < CHAR_PROFESSIONS ? ConstCharGetProfessionName(profession) : 100298);
    return TextBufferEncode(buffer, VN_HERO_TEXT_ROW_NAME,
                            {{TEXT_PARAM_CODED1, name.Ptr()}, {TEXT_PARAM_CODED1 + 1u, prof.Ptr()}});
}

// ---------------------------------------------------------------------------
// A hero row.

class VnHeroRow : public UiCtlInstance {
public:
    // The row's own copy of its offer. After creation only the unlocked flag changes, and the
    // preview reads the hero's data back from here.
    VnUnlockHeroDef def = {};

    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }

    void OnCreate(void* data) override {
        // The creation data points to a pointer to the offer record, hence the double indirection.
        // A row cannot exist without an offer.
        const auto* offer = data ? *static_cast<const uint32_t* const*>(data) : nullptr;
        ASSERT_TEXT(offer, "msg.createParam");
        def = VnUnlockHeroDefOf(offer);
        TextWordArray name;
        const uint32_t text = FrameCreate(frameId, 0x20300, VN_HERO_ROW_CHILD_NAME, CtlTextProc,
                                          const_cast<CodedString*>(VnHeroRowName(&name, def.hero, def.profession)),
                                          L"TxtName");
        CtlMsgSend75(text, reinterpret_cast<void*>((uintptr_t)VN_HERO_FONT));
        VnHeroSetColour(text, VN_HERO_COLOUR_PLAIN);
        const uint32_t cost = FrameCreate(frameId, 0x80300, VN_HERO_ROW_CHILD_COST, CtlTextProc, nullptr, L"TxtCost");
        CtlMsgSend75(cost, reinterpret_cast<void*>((uintptr_t)VN_HERO_FONT));
        const uint32_t selection =
            FrameCreate(frameId, 0, VN_HERO_ROW_CHILD_SELECTION, GmCtlSelectionProc, nullptr, L"Selection");
        FrameSetLayer(selection, -1);
        // Needs the cost child created above, and also gives it its first colour through Recolour.
        CostText();
        FrameRegisterBroadcast(frameId, VN_HERO_UI_STAT);
    }
    // Must run again whenever the unlocked flag changes. A change of the points alone needs only
    // Recolour, since the displayed number is the fixed table price.
    void CostText() {
        const uint32_t cost = Child(VN_HERO_ROW_CHILD_COST);
        if (def.flags & VN_UNLOCK_HERO_FLAG_UNLOCKED) {
            CtlTextSetCodedText(cost, TextEncodeId(VN_HERO_TEXT_ROW_UNLOCKED));
        } else {
            TextWordArray text;
            CtlTextSetCodedText(cost, TextBufferEncode(&text, VN_HERO_TEXT_ROW_COST, {{TEXT_PARAM_NUM1, def.cost}}));
        }
        Recolour();
    }
    void Recolour() {
        // The unlocked test comes first so that an owned hero stays grey however few points are
        // left. Otherwise, at a cost of 500, 499 points give the warning colour and 500 the plain
        // one.
        const uint32_t colour = (def.flags & VN_UNLOCK_HERO_FLAG_UNLOCKED) ? VN_HERO_COLOUR_GREY
                                : VnHeroPoints() < def.cost                  ? VN_HERO_COLOUR_WARN
                                                                             : VN_HERO_COLOUR_PLAIN;
        VnHeroSetColour(Child(VN_HERO_ROW_CHILD_COST), colour);
    }
    void Select(bool selected) {
        VnHeroSetColour(Child(VN_HERO_ROW_CHILD_NAME), selected ? VN_HERO_COLOUR_TITLE : VN_HERO_COLOUR_PLAIN);
        FrameSendMessage(Child(VN_HERO_ROW_CHILD_SELECTION), GM_CTL_SELECTION_MSG_SET_SELECTED,
                         reinterpret_cast<void*>((uintptr_t)selected), nullptr);
    }
    void OnMouseDown(void* data) override {
        const auto& mouse = *static_cast<const FrameMsgMouse*>(data);
        // Other mouse buttons are ignored. A double click reports activation in place of a click;
        // the list and the page pass it on until it presses the unlock button.
        if (mouse.button == 0)
            FrameNotifyParent(frameId, mouse.doubleClick ? VN_HERO_ROW_NOTIFY_ACTIVATE : VN_HERO_ROW_NOTIFY_CLICK,
                              nullptr, nullptr);
    }
    void OnMouseHover(void* data) override {
        FrameSendMessage(Child(VN_HERO_ROW_CHILD_SELECTION), GM_CTL_SELECTION_MSG_SET_HIGHLIGHTED, data, nullptr);
    }
    // Lays out from the right: the cost takes its measured width and the name gets what remains.
    // At width 300 and a cost 40 wide, the cost starts at 256 and the name covers 4 to 252. The
    // clamps keep sizes from going negative in a tiny row.
    void OnLayout(void* data) override {
        const auto& msg = *static_cast<const FrameMsgLayout*>(data);
        const float inner = msg.clientHeight > 2 ? msg.clientHeight - 2 : 0;
        FrameSetRect(Child(VN_HERO_ROW_CHILD_SELECTION), {0, 1}, {msg.clientWidth, inner});
        const float height = inner > 4 ? inner - 4 : 0;
        const float right = msg.clientWidth > 4 ? msg.clientWidth - 4 : 0;
        const uint32_t cost = Child(VN_HERO_ROW_CHILD_COST);
        const FrameSize costSize = FrameMeasure(cost, {right, height});
        FrameSetRect(cost, {right - costSize.width, 3 + (height - costSize.height) / 2}, costSize);
        const float nameRight = right - costSize.width - 4;
        FrameSetRect(Child(VN_HERO_ROW_CHILD_NAME), {4, 3}, {nameRight > 4 ? nameRight - 4 : 0, height});
    }
    void OnMeasure(void* data) override {
        const auto& msg = *static_cast<const FrameMsgMeasure*>(data);
        msg.size->width = msg.availWidth;
        // The 6 units are what OnLayout takes off again, 2 for the selection frame and 4 inside
        // it, which leaves the name exactly two text lines.
        msg.size->height = 2 * FrameGetTextHeight(Child(VN_HERO_ROW_CHILD_NAME)) + 6;
    }
};

// Selecting and deselecting are also passed on to the instance handler after the row has changed
// its look, while the other messages handled here return at once.
int VnHeroRowProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case VN_UNLOCK_HERO_ROW_MSG_DESELECT:
    case VN_UNLOCK_HERO_ROW_MSG_SELECT:
        static_cast<VnHeroRow*>(UiCtlInstanceFromMsg(hdr))->Select(hdr->msgId == VN_UNLOCK_HERO_ROW_MSG_SELECT);
        break;
    case VN_UNLOCK_HERO_ROW_MSG_GET_DEF:
        ASSERT_TEXT(out, "heroDef");
        *static_cast<VnUnlockHeroDef*>(out) = static_cast<VnHeroRow*>(UiCtlInstanceFromMsg(hdr))->def;
        return 1;
    case VN_UNLOCK_HERO_ROW_MSG_MARK_UNLOCKED: {
        auto* row = static_cast<VnHeroRow*>(UiCtlInstanceFromMsg(hdr));
        // Marking a row twice changes nothing. The flag must be set before CostText, which chooses
        // both text and colour by it.
        row->def.flags |= VN_UNLOCK_HERO_FLAG_UNLOCKED;
        row->CostText();
        return 1;
    }
    case VN_HERO_UI_STAT:
        // The broadcast carries the stat's id as the parameter value itself, not as a pointer, so
        // it must not be dereferenced.
        if ((uint32_t)(uintptr_t)param == VN_HERO_STAT_POINTS)
            static_cast<VnHeroRow*>(UiCtlInstanceFromMsg(hdr))->Recolour();
        return 0;
    default:
        break;
    }
    return UiCtlInstanceRun<VnHeroRow>(hdr, param, out);
}

// ---------------------------------------------------------------------------
// The preview of the selected hero.

class VnHeroPreview : public UiCtlInstance {
public:
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }

    // The children start hidden and empty, since no hero is selected yet. Show fills them and then
    // reveals them together.
    void OnCreate(void*) override {
        const uint32_t doll = FrameCreate(frameId, 0x4000 | FRAME_STYLE_HIDDEN, VN_HERO_PREVIEW_CHILD_DOLL, GmDollProc,
                                          nullptr, L"Doll");
        const GmDollMouse mouse = {1, 1, 4};
        FrameSendMessage(doll, GM_DOLL_MSG_MOUSE, const_cast<GmDollMouse*>(&mouse), nullptr);
        const uint32_t name = FrameCreate(frameId, 0x24100 | FRAME_STYLE_HIDDEN, VN_HERO_PREVIEW_CHILD_NAME,
                                          UiCtlTextProc, nullptr, L"TxtName");
        FrameSetTextStyle(name, 8);
        const uint32_t profession = FrameCreate(frameId, 0x24100 | FRAME_STYLE_HIDDEN, VN_HERO_PREVIEW_CHILD_PROFESSION,
                                                CtlTextProc, nullptr, L"TxtProfession");
        FrameSetTextStyle(profession, 7);
        // The description is a scroll view around a text control, so its text has to be set on the
        // view's page and not on the child itself, as Show does.
        const CtlViewFrameDesc page = {0, CtlTextProc, nullptr};
        FrameCreate(frameId, 0x20000 | FRAME_STYLE_HIDDEN, VN_HERO_PREVIEW_CHILD_DESCRIPTION, UiCtlViewProc,
                    const_cast<CtlViewFrameDesc*>(&page), L"Description");
    }
    void ShowAll(bool shown) {
        for (uint32_t code = VN_HERO_PREVIEW_CHILD_DOLL; code <= VN_HERO_PREVIEW_CHILD_DESCRIPTION; ++code)
            FrameShow(Child(code), shown);
    }
    // Expects a hero the table knows, as the table row is read without a test. On the unlock page
    // Offers ensures this by refusing unknown heroes before they become rows.
    void Show(const VnUnlockHeroDef& def) {
        // The hero's model and geometry from its offer. The composite has no
        // colour record: the model shows its own colours.
        const float origin[3] = {0, 0, 0};
        // A model file id of 0 means there is nothing to build. That is only logged, and the name,
        // profession and description are still filled in.
        HComposite composite = def.files[0] ? CompositeCreateMonster(def.files[0], def.files[1], origin, nullptr, nullptr)
                                            : nullptr;
        if (composite) {
            FrameSendMessage(Child(VN_HERO_PREVIEW_CHILD_DOLL), GM_DOLL_MSG_MONSTER, &composite, nullptr);
            // The handle was created here and is closed here, after the doll has handled the
            // message that shows it.
            HandleCloseSafe(composite);
        } else {
            LogMsgA(LOG_DIAGNOSTIC, "Vendor: hero %u has no model to preview", def.hero);
        }
        const HeroClientData* row = ConstHeroGet(def.hero);
        CtlTextSetCodedText(Child(VN_HERO_PREVIEW_CHILD_NAME), TextEncodeId(row->text[0]));
        CtlTextSetCodedText(Child(VN_HERO_PREVIEW_CHILD_PROFESSION),
                            TextEncodeId(def.profession < CHAR_PROFESSIONS ? ConstCharGetProfessionName(def.profession)
                                                                           : 100298));
        CtlTextSetCodedText(CtlViewGetPage(Child(VN_HERO_PREVIEW_CHILD_DESCRIPTION)), TextEncodeId(row->text[1]));
        ShowAll(true);
        // The new name and profession may measure differently, and the description's height
        // depends on both.
        FrameInvalidateLayout(frameId);
    }
    // The vertical axis runs upwards, so the texts are stacked from the client height down. With
    // height 150, a name of 20, a profession of 16 and a text line of 14, the name sits at 130,
    // the profession at 114, and the description fills 0 to 100.
    void OnLayout(void* data) override {
        const auto& msg = *static_cast<const FrameMsgLayout*>(data);
        // The doll frame is deliberately independent of the texts: it has a fixed width and
        // reaches above the client area by the extra height.
        FrameSetRect(Child(VN_HERO_PREVIEW_CHILD_DOLL), {0, 0},
                     {VN_HERO_DOLL_WIDTH, msg.clientHeight + VN_HERO_DOLL_EXTRA});
        const float left = VN_HERO_DOLL_WIDTH;
        const float width = msg.clientWidth > left ? msg.clientWidth - left : 0;
        float top = msg.clientHeight;
        for (uint32_t code : {(uint32_t)VN_HERO_PREVIEW_CHILD_NAME, (uint32_t)VN_HERO_PREVIEW_CHILD_PROFESSION}) {
            const uint32_t child = Child(code);
            const FrameSize size = FrameMeasure(child, {width, 0});
            FrameSetRect(child, {left, top - size.height}, {width, size.height});
            top -= size.height;
        }
        top -= FrameGetTextHeight(frameId);
        FrameSetRect(Child(VN_HERO_PREVIEW_CHILD_DESCRIPTION), {left, 0}, {width, top > 0 ? top : 0});
    }
    void OnMeasure(void* data) override {
        const auto& msg = *static_cast<const FrameMsgMeasure*>(data);
        msg.size->width = msg.availWidth;
        // Takes the offered height up to 150. VnHeroList compares this result with half its own
        // height to decide whether the preview is shown at all.
        msg.size->height = msg.availHeight < VN_HERO_PREVIEW_MAX_HEIGHT ? msg.availHeight : VN_HERO_PREVIEW_MAX_HEIGHT;
    }
};

int VnHeroPreviewProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case VN_UNLOCK_HERO_PREVIEW_MSG_HIDE:
        static_cast<VnHeroPreview*>(UiCtlInstanceFromMsg(hdr))->ShowAll(false);
        return 1;
    case VN_UNLOCK_HERO_PREVIEW_MSG_SHOW:
        // A null definition is ignored but still counts as handled, leaving the preview as it was.
        if (param)
            static_cast<VnHeroPreview*>(UiCtlInstanceFromMsg(hdr))->Show(*static_cast<const VnUnlockHeroDef*>(param));
        return 1;
    default:
        break;
    }
    return UiCtlInstanceRun<VnHeroPreview>(hdr, param, out);
}

// ---------------------------------------------------------------------------
// The hero list: the rows in a scroll view over the preview.

class VnHeroList : public UiCtlInstance {
public:
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    uint32_t View() const { return Child(VN_HERO_LIST_CHILD_VIEW); }

    void OnCreate(void*) override {
        FrameCreate(frameId, 0x100, VN_HERO_LIST_CHILD_PREVIEW, VnHeroPreviewProc, nullptr, L"Preview");
        // The view's page is a selecting frame list. Rows are kept in it under their hero id, so
        // the id serves as both the selection value and the key for finding a row.
        const CtlViewFrameDesc page = {0x18000, CtlFrameListSelectProc, nullptr};
        const uint32_t view = FrameCreate(frameId, 0x20100, VN_HERO_LIST_CHILD_VIEW, UiCtlViewProc,
                                          const_cast<CtlViewFrameDesc*>(&page), L"ListHeroes");
        FrameSubclass(view, UiCtlHighlightProc, 0);
    }
    uint32_t Row(uint32_t hero) const { return CtlFrameListGetItemFrameId(View(), hero); }
    // Asks the view for the selection instead of relying on a notification's parameter. Without a
    // selection, or when the selected hero has no row, the preview is hidden.
    void UpdatePreview() {
        const uint32_t preview = Child(VN_HERO_LIST_CHILD_PREVIEW);
        uint32_t hero = 0;
        if (CtlFrameListGetSelection(View(), &hero) && Row(hero)) {
            VnUnlockHeroDef def = {};
            FrameSendMessage(Row(hero), VN_UNLOCK_HERO_ROW_MSG_GET_DEF, nullptr, &def);
            FrameSendMessage(preview, VN_UNLOCK_HERO_PREVIEW_MSG_SHOW, &def, nullptr);
        } else {
            FrameSendMessage(preview, VN_UNLOCK_HERO_PREVIEW_MSG_HIDE, nullptr, nullptr);
        }
    }
    void OnNotify(void* data) override {
        // While the frame is being destroyed its children may already be gone, and selection
        // changes from that phase must not touch the preview or the page.
        if (FrameIsDestroying(frameId))
            return;
        const auto* notify = static_cast<const FrameMsgNotify*>(data);
        if (notify->childCode != VN_HERO_LIST_CHILD_VIEW)
            return;
        if (notify->notifyId == CTL_FRAMELIST_NOTIFY_DESELECTED) {
            // The null parameter reaches the page as hero id 0, its value for no selection.
            FrameNotifyParent(frameId, VN_HERO_LIST_NOTIFY_SELECTION, nullptr, nullptr);
            UpdatePreview();
        } else if (notify->notifyId == CTL_FRAMELIST_NOTIFY_SELECTED) {
            FrameNotifyParent(frameId, VN_HERO_LIST_NOTIFY_SELECTION, notify->param, nullptr);
            UpdatePreview();
        } else if (notify->notifyId == CTL_FRAMELIST_NOTIFY_ITEM) {
            // What a row reports arrives wrapped in an item notification. Only activation is
            // passed up, without a hero id, because the page acts on the selection it already
            // holds.
            const auto* item = static_cast<const CtlFrameListNotify*>(notify->param);
            if (item && item->notifyId == VN_HERO_ROW_NOTIFY_ACTIVATE)
                FrameNotifyParent(frameId, VN_HERO_LIST_NOTIFY_ACTIVATE, nullptr, nullptr);
        }
    }
    // The preview is given up when it would take more than half the height. At 400 it takes 150
    // and the rows get 250; at 200 its 150 exceeds 100, so it is hidden and the rows get
    // everything.
    void OnLayout(void* data) override {
        const auto& msg = *static_cast<const FrameMsgLayout*>(data);
        const uint32_t preview = Child(VN_HERO_LIST_CHILD_PREVIEW);
        const FrameSize size = FrameMeasure(preview, {msg.clientWidth, msg.clientHeight});
        float bottom = 0;
        if (size.height > msg.clientHeight / 2) {
            FrameShow(preview, 0);
        } else {
            FrameShow(preview, 1);
            FrameSetRect(preview, {0, 0}, {msg.clientWidth, size.height});
            bottom = size.height;
        }
        FrameSetRect(View(), {0, bottom}, {msg.clientWidth, msg.clientHeight - bottom});
    }
};

int VnHeroListProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case VN_UNLOCK_HERO_LIST_MSG_ADD: {
        const auto* offer = static_cast<const uint32_t*>(param);
        const uint32_t view = FrameGetChild(hdr->frameId, VN_HERO_LIST_CHILD_VIEW);
        // The offer's hero id becomes the row's key. The list makes no check for duplicates or
        // unknown heroes of its own; the page's Offers does that before sending this message.
        if (offer && view)
            CtlFrameListAddItem(view, 0, offer[VN_HERO_OFFER_HERO], VnHeroRowProc, const_cast<uint32_t*>(offer));
        return 1;
    }
    case VN_UNLOCK_HERO_LIST_MSG_GET_DEF:
    case VN_UNLOCK_HERO_LIST_MSG_MARK_UNLOCKED: {
        // The parameter is the hero id itself. The caller must name a hero that has a row,
        // otherwise the assertion below fires.
        const uint32_t hero = (uint32_t)(uintptr_t)param;
        const uint32_t row = CtlFrameListGetItemFrameId(FrameGetChild(hdr->frameId, VN_HERO_LIST_CHILD_VIEW), hero);
        ASSERT_TEXT(row, "heroFrame");
        // One path serves both messages. The out pointer matters only for reading the definition;
        // marking a row as unlocked ignores it.
        FrameSendMessage(row,
                         hdr->msgId == VN_UNLOCK_HERO_LIST_MSG_GET_DEF ? VN_UNLOCK_HERO_ROW_MSG_GET_DEF
                                                                       : VN_UNLOCK_HERO_ROW_MSG_MARK_UNLOCKED,
                         nullptr, out);
        return 1;
    }
    default:
        break;
    }
    return UiCtlInstanceRun<VnHeroList>(hdr, param, out);
}

// ---------------------------------------------------------------------------
// The page.

class VnUnlockHeroPage : public UiCtlInstance {
public:
    // The hero whose unlock request is awaiting its answer, 0 when none is. While it is set the
    // button stays disabled, so at most one request is out.
    uint32_t pendingHero = 0;
    // Hero id as last reported by the list, 0 for none. It may change while a request is out,
    // which is why pendingHero is kept apart from it.
    uint32_t selection = 0;
    // The cost line and the unlock button go by this set, while each row goes by its own flag. A
    // successful unlock therefore has to update both.
    std::vector<uint32_t> unlocked;  // bit set by hero id

    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }

    bool IsUnlocked(uint32_t hero) const {
        // A hero beyond the allocated words counts as locked, so the set can stay empty until the
        // first unlocked hero arrives.
        return hero / 32 < unlocked.size() && ((unlocked[hero / 32] >> (hero % 32)) & 1);
    }
    void SetUnlocked(uint32_t hero) {
        // Keeps an id from the server that the table does not know from growing the set.
        if (!VnHeroKnown(hero))
            return;
        const size_t word = hero / 32;
        // Rounds up to whole chunks and keeps the bits already set. Hero 40 lies in word 1, bit 8,
        // and the first such call allocates 64 words; word 64 would need 128.
        if (word >= unlocked.size())
            unlocked.resize((word / VN_HERO_SET_CHUNK + 1) * VN_HERO_SET_CHUNK, 0);
        unlocked[word] |= 1u << (hero % 32);
    }

    void OnCreate(void* data) override {
        (void)data;
        FrameCreate(frameId, 0x100, VN_UNLOCK_HERO_CHILD_INTRO, CtlTextMlProc,
                    const_cast<CodedString*>(TextEncodeId(VN_HERO_TEXT_INTRO)), L"TxtIntro");
        const uint32_t points = FrameCreate(frameId, 0x100, VN_UNLOCK_HERO_CHILD_POINTS, CtlTextProc, nullptr, L"TxtPoints");
        VnHeroSetColour(points, VN_HERO_COLOUR_TITLE);
        const uint32_t cost = FrameCreate(frameId, 0x100, VN_UNLOCK_HERO_CHILD_COST, CtlTextProc, nullptr, L"TxtCost");
        FrameSetLayer(cost, 1);
        FrameCreate(frameId, 0, VN_UNLOCK_HERO_CHILD_LIST, VnHeroListProc, nullptr, L"Heroes");
        FrameCreate(frameId, 0x20100, VN_UNLOCK_HERO_CHILD_UNLOCK, UiCtlBtnProc,
                    const_cast<CodedString*>(TextEncodeId(VN_HERO_TEXT_UNLOCK)), L"BtnUnlock");
        FrameCreate(frameId, 0x20100, VN_UNLOCK_HERO_CHILD_EXIT, UiCtlBtnProc,
                    const_cast<CodedString*>(TextEncodeId(VN_HERO_TEXT_EXIT)), L"BtnExit");
        // These broadcasts are answered in VnUnlockHeroPageProc. A code missing here would not be
        // delivered to the page by broadcast.
        for (uint32_t code : {VN_HERO_UI_STAT, (uint32_t)CHAR_MSG_DIALOG_NOTICE, (uint32_t)CHAR_MSG_HEROES,
                              (uint32_t)CHAR_MSG_DIALOG_CLOSE})
            FrameRegisterBroadcast(frameId, code);
        // The three calls bring the new children into their first state: the current points, no
        // cost line and a disabled button, as nothing is selected yet.
        PointsText();
        CostText();
        RefreshButton();
    }
    void PointsText() {
        TextWordArray text;
        CtlTextSetCodedText(Child(VN_UNLOCK_HERO_CHILD_POINTS),
                            TextBufferEncode(&text, VN_HERO_TEXT_POINTS, {{TEXT_PARAM_NUM1, VnHeroPoints()}}));
    }
    void CostText() {
        const uint32_t cost = Child(VN_UNLOCK_HERO_CHILD_COST);
        // Returning early hides the line and also guards the table access that follows.
        if (!selection || !VnHeroKnown(selection)) {
            FrameShow(cost, 0);
            return;
        }
        const HeroClientData* row = ConstHeroGet(selection);
        TextWordArray text;
        if (IsUnlocked(selection)) {
            TextWordArray name;
            TextBufferEncodeId(&name, row->text[0]);
            CtlTextSetCodedText(cost, TextBufferEncode(&text, VN_HERO_TEXT_OWNED, {{TEXT_PARAM_CODED1, name.Ptr()}}));
            VnHeroSetColour(cost, VN_HERO_COLOUR_GREY);
        } else {
            // The price comes from the hero table, the same value RefreshButton compares, so the
            // warning colour and the disabled button agree.
            CtlTextSetCodedText(cost, TextBufferEncode(&text, VN_HERO_TEXT_COST, {{TEXT_PARAM_NUM1, row->value}}));
            VnHeroSetColour(cost, VnHeroPoints() < row->value ? VN_HERO_COLOUR_WARN : VN_HERO_COLOUR_PLAIN);
        }
        FrameShow(cost, 1);
        // The line is right-aligned by its measured width, so a new text needs a new layout.
        FrameInvalidateLayout(frameId);
    }
    void RefreshButton() const {
        // The order matters: the known test protects the table access at the end. The state must
        // be recomputed after every change to the selection, the pending request, the unlocked set
        // or the points.
        const bool enable = selection && VnHeroKnown(selection) && !pendingHero && !IsUnlocked(selection) &&
                            VnHeroPoints() >= ConstHeroGet(selection)->value;
        FrameEnable(Child(VN_UNLOCK_HERO_CHILD_UNLOCK), enable);
    }
    void Offers(const CharMsgHeroes* offers) {
        // A count without records cannot be walked. An offer list that is simply empty passes on
        // and changes no row.
        if (offers->count && !offers->records) {
            LogMsgA(LOG_DIAGNOSTIC, "Vendor: %u hero offers without their records", offers->count);
            return;
        }
        const uint32_t list = Child(VN_UNLOCK_HERO_CHILD_LIST);
        for (uint32_t i = 0; i < offers->count; ++i) {
            // Records lie back to back with a fixed stride of words. The cast makes the
            // multiplication run in size_t.
            const uint32_t* offer = offers->records + (size_t)i * CHAR_RECV_HERO_RECORD_WORDS;
            const uint32_t hero = offer[VN_HERO_OFFER_HERO];
            if (!VnHeroKnown(hero)) {
                LogMsgA(LOG_DIAGNOSTIC, "Vendor: offer of hero %u, which the hero table does not know; left out", hero);
                continue;
            }
            // Rows are keyed by hero id, so a second one for the same hero would be ambiguous. The
            // repeated offer is skipped entirely, and its unlocked flag is not taken over either.
            if (CtlFrameListGetItemFrameId(FrameGetChild(list, VN_HERO_LIST_CHILD_VIEW), hero)) {
                LogMsgA(LOG_DIAGNOSTIC, "Vendor: hero %u offered twice; the first offer kept", hero);
                continue;
            }
            if (offer[VN_HERO_OFFER_FLAGS] & VN_UNLOCK_HERO_FLAG_UNLOCKED)
                SetUnlocked(hero);
            FrameSendMessage(list, VN_UNLOCK_HERO_LIST_MSG_ADD, const_cast<uint32_t*>(offer), nullptr);
        }
        CostText();
        RefreshButton();
    }
    void Unlock() {
        // Both conditions are ones RefreshButton requires before it enables the button, so a
        // failure here means its state was out of date.
        ASSERT_TEXT(!pendingHero, "!m_pendingHero");
        ASSERT_TEXT(selection, "m_selection");
        // Set before sending, so that the request is already on record for any answer, and before
        // RefreshButton, which disables the button because of it.
        pendingHero = selection;
        CharCliSendPreviewSelection(pendingHero | VN_HERO_REQUEST_TAG);
        RefreshButton();
    }
    void Result(uint32_t msgId, const uint32_t* record) {
        // Word 0 of the record names the service. Answers for other services, and answers arriving
        // when no request is out, are dropped.
        if (!record || record[0] != VENDOR_SERVICE_UNLOCK_HERO || !pendingHero)
            return;
        // The answer carries no hero that is read here, so it is taken to concern the pending one
        // and not the current selection, which may have moved on.
        const uint32_t hero = pendingHero;
        // Cleared on success and failure alike, and before RefreshButton runs, which would
        // otherwise keep the button disabled.
        pendingHero = 0;
        // For this service the close message means success, and the page stays open. The page's
        // set and the row's flag are both updated before the cost line and button are recomputed.
        if (msgId == CHAR_MSG_DIALOG_CLOSE) {
            SetUnlocked(hero);
            FrameSendMessage(Child(VN_UNLOCK_HERO_CHILD_LIST), VN_UNLOCK_HERO_LIST_MSG_MARK_UNLOCKED,
                             reinterpret_cast<void*>((uintptr_t)hero), nullptr);
            CostText();
            RefreshButton();
            return;
        }
        // After a failure the hero is still locked, so the button is enabled again if the
        // selection can be paid for, and the player may retry.
        RefreshButton();
        // The dialog uses a fixed child code, so one left from an earlier failure has to go before
        // the new one takes its place.
        if (const uint32_t old = Child(VN_UNLOCK_HERO_CHILD_ERROR))
            FrameDestroy(old);
        UiErrorCreateDialog(frameId, VN_UNLOCK_HERO_CHILD_ERROR,
                            TextEncodeId(VnTransactionErrorText(VENDOR_SERVICE_UNLOCK_HERO, record[1])), false, false);
    }
    void OnNotify(void* data) override {
        if (FrameIsDestroying(frameId))
            return;
        const auto* notify = static_cast<const FrameMsgNotify*>(data);
        switch (notify->childCode) {
        case VN_UNLOCK_HERO_CHILD_LIST:
            if (notify->notifyId == VN_HERO_LIST_NOTIFY_SELECTION) {
                // The hero id travels in the pointer value, and 0 means the selection was cleared.
                // It must be stored before the two updates, which both read it.
                selection = (uint32_t)(uintptr_t)notify->param;
                RefreshButton();
                CostText();
            } else if (notify->notifyId == VN_HERO_LIST_NOTIFY_ACTIVATE) {
                // Activating a row presses the unlock button instead of calling Unlock directly,
                // so the request takes the same path as a click.
                FrameSendMessage(Child(VN_UNLOCK_HERO_CHILD_UNLOCK), CTL_BTN_MSG_CLICK, nullptr, nullptr);
            }
            break;
        case VN_UNLOCK_HERO_CHILD_UNLOCK:
            if (notify->notifyId == CTL_BTN_NOTIFY_CLICKED)
                Unlock();
            break;
        case VN_UNLOCK_HERO_CHILD_EXIT:
            if (notify->notifyId == CTL_BTN_NOTIFY_CLICKED)
                FrameNotifyParent(frameId, VENDOR_NOTIFY_CLOSE, nullptr, nullptr);
            break;
        default:
            break;
        }
    }
    void OnLayout(void* data) override {
        const auto& msg = *static_cast<const FrameMsgLayout*>(data);
        const float width = msg.clientWidth;
        const float line = FrameGetTextHeight(frameId);
        float top = msg.clientHeight;
        const uint32_t intro = Child(VN_UNLOCK_HERO_CHILD_INTRO);
        const FrameSize introSize = FrameMeasure(intro, {width, 0});
        FrameSetRect(intro, {0, top - introSize.height}, {width, introSize.height});
        top -= introSize.height + line;
        const uint32_t points = Child(VN_UNLOCK_HERO_CHILD_POINTS);
        const FrameSize pointsSize = FrameMeasure(points, {width, 0});
        FrameSetRect(points, {width - pointsSize.width, top - pointsSize.height}, pointsSize);
        top -= pointsSize.height + line;
        const uint32_t exit = Child(VN_UNLOCK_HERO_CHILD_EXIT);
        const uint32_t unlock = Child(VN_UNLOCK_HERO_CHILD_UNLOCK);
        FrameSize exitSize = FrameMeasure(exit, {width, 0});
        FrameSize unlockSize = FrameMeasure(unlock, {width, 0});
        // Short labels still give buttons of at least 100; longer ones keep their measured width.
        exitSize.width = exitSize.width < VN_HERO_BUTTON_MIN_WIDTH ? VN_HERO_BUTTON_MIN_WIDTH : exitSize.width;
        unlockSize.width = unlockSize.width < VN_HERO_BUTTON_MIN_WIDTH ? VN_HERO_BUTTON_MIN_WIDTH : unlockSize.width;
        FrameSetRect(exit, {width - exitSize.width, 0}, exitSize);
        FrameSetRect(unlock, {width - exitSize.width - unlockSize.width, 0}, unlockSize);
        float bottom = (exitSize.height > unlockSize.height ? exitSize.height : unlockSize.height) + line / 2;
        const uint32_t cost = Child(VN_UNLOCK_HERO_CHILD_COST);
        const FrameSize costSize = FrameMeasure(cost, {width, 0});
        FrameSetRect(cost, {width - costSize.width, bottom}, costSize);
        bottom += costSize.height + line;
        FrameSetRect(Child(VN_UNLOCK_HERO_CHILD_LIST), {0, bottom}, {width, top > bottom ? top - bottom : 0});
    }
};

}  // namespace

// Copies the needed words out of the record, so the result does not depend on the record's
// lifetime. The price is taken from the hero table, 0 for an unknown hero, and flag bits other
// than the unlocked one are dropped. The profession is passed on unchecked, so its users test the
// range.
VnUnlockHeroDef VnUnlockHeroDefOf(const uint32_t* offer) {
    VnUnlockHeroDef def = {};
    def.hero = offer[VN_HERO_OFFER_HERO];
    def.profession = offer[VN_HERO_OFFER_PROFESSION];
    def.files[0] = offer[VN_HERO_OFFER_FILES];
    def.files[1] = offer[VN_HERO_OFFER_FILES + 1];
    def.cost = VnHeroKnown(def.hero) ? ConstHeroGet(def.hero)->value : 0;
    def.flags = offer[VN_HERO_OFFER_FLAGS] & VN_UNLOCK_HERO_FLAG_UNLOCKED;
    return def;
}

// Gives the allocated size of the page's set, not the number of unlocked heroes: one unlocked hero
// in the first chunk already yields 64. It stays 0 if the frame does not answer the message.
size_t IVnUnlockHeroSetWords(uint32_t pageFrameId) {
    uint32_t words = 0;
    FrameSendMessage(pageFrameId, VN_UNLOCK_HERO_MSG_SET_WORDS, nullptr, &words);
    return words;
}

// Makes the list procedure, which is local to this file, available to other code.
int VnUnlockHeroListProc(const FrameMsgHdr* hdr, void* param, void* out) {
    return VnHeroListProc(hdr, param, out);
}

// Broadcasts handled here return 0 and direct messages return 1. Everything else goes to the
// instance handler, which reaches the page's methods for creation, layout and notifications.
int VnUnlockHeroPageProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case CHAR_MSG_DIALOG_NOTICE:
    case CHAR_MSG_DIALOG_CLOSE:
        static_cast<VnUnlockHeroPage*>(UiCtlInstanceFromMsg(hdr))->Result(hdr->msgId,
                                                                            static_cast<const uint32_t*>(param));
        return 0;
    case CHAR_MSG_HEROES:
        if (param)
            static_cast<VnUnlockHeroPage*>(UiCtlInstanceFromMsg(hdr))->Offers(static_cast<const CharMsgHeroes*>(param));
        return 0;
    case VN_HERO_UI_STAT:
        // Only the points matter here. The balance text, the cost colour and the button all depend
        // on them, so they are updated together.
        if ((uint32_t)(uintptr_t)param == VN_HERO_STAT_POINTS) {
            auto* page = static_cast<VnUnlockHeroPage*>(UiCtlInstanceFromMsg(hdr));
            page->PointsText();
            page->CostText();
            page->RefreshButton();
        }
        return 0;
    case VN_UNLOCK_HERO_MSG_SET_WORDS:
        if (out)
            *static_cast<uint32_t*>(out) =
                (uint32_t)static_cast<VnUnlockHeroPage*>(UiCtlInstanceFromMsg(hdr))->unlocked.size();
        return 1;
    // Accepted without any work: the page's state changes only through its broadcasts and its
    // children's notifications.
    case VENDOR_MSG_REFRESH:
        return 1;
    default:
        break;
    }
    return UiCtlInstanceRun<VnUnlockHeroPage>(hdr, param, out);
}
