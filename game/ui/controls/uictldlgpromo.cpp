/*
 * Picks one promotion for the account and draws, sizes and lays out its panel. On creation the
 * account's masks and product values run through an ordered table, and the first row that holds
 * gives the kind, which sets the texts. No background is painted until a style word arrives by
 * FRAME_MSG_EX; its bits then come before the kind for texts, art, size and layout. Kind and style
 * live in the frame's instance, and painting can change the kind, so later measuring and layout
 * may see another one.
 */
#include "game/ui/controls/uictldlgpromo.h"

#include "base/os/oserr.h"
#include "base/rtl/file.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlinstance.h"
#include "engine/controls/ctllayout.h"
#include "engine/text/text.h"
#include "game/const/constaccount.h"
#include "game/net/cli/gcapi.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/controls/uictldlgpromo_int.h"

namespace {

// --- The promotion table ----------------------------------------------------

struct Exclusion {
    uint32_t productId;
    uint32_t minimum;
};

// One rule of the table. The conditions that are filled in must all hold together, and a zero mask
// or product id means no condition. Alternatives are written as further rows with the same kind:
// 17 stands three times, once for each of the access bits 0x1, 0x2 and 0x4.
struct PromoRow {
    uint32_t kind;
    uint64_t owned;           // at least one set in the access mask
    uint64_t feature;         // at least one set in the feature mask
    uint64_t missing;         // at least one clear in the access mask
    uint64_t featureMissing;  // at least one clear in the feature mask
    uint32_t product;         // its value must be non-zero
    Exclusion excluded[4];    // skipped when any value reaches its minimum
};

constexpr uint64_t FEATURE_BIT_33 = 1ull << 33;

// Row order is priority, since the search stops at the first row that holds. With access 0x7,
// feature 0x23f80 and product 91 at 2, rows 0 to 5 fail on their masks, rows 6 to 8 are excluded
// by product 91, and row 9 gives kind 61. Moving a row changes both the choice and the row index
// handed to callers.
const PromoRow PROMO_TABLE[] = {
    {31, 0, 0, 0x1, 0x3f80, 0, {}},
    {14, 0, 0, 0x4, 0, 0, {}},
    {7, 0, 0, 0x2, 0, 0, {}},
    {17, 0x1, 0, 0, 0x20000, 0, {}},
    {17, 0x2, 0, 0, 0x20000, 0, {}},
    {17, 0x4, 0, 0, 0x20000, 0, {}},
    {87, 0x1, 0, 0, 0, 0, {{91, 2}}},
    {87, 0x2, 0, 0, 0, 0, {{91, 2}}},
    {87, 0x4, 0, 0, 0, 0, {{91, 2}}},
    {61, 0x1, 0, 0, 0, 0, {{90, 2}}},
    {61, 0x2, 0, 0, 0, 0, {{90, 2}}},
    {61, 0x4, 0, 0, 0, 0, {{90, 2}}},
    {58, 0x1, 0, 0, 0, 0, {{91, 2}}},
    {58, 0x2, 0, 0, 0, 0, {{91, 2}}},
    {58, 0x4, 0, 0, 0, 0, {{91, 2}}},
    {62, 0x1, 0, 0, 0, 0, {{93, 1}}},
    {62, 0x2, 0, 0, 0, 0, {{93, 1}}},
    {62, 0x4, 0, 0, 0, 0, {{93, 1}}},
    {19, 0x1, 0, 0, 0, 0, {{1, 5}}},
    {19, 0x2, 0, 0, 0, 0, {{1, 5}}},
    {19, 0x4, 0, 0, 0, 0, {{1, 5}}},
    {56, 0x1, 0, 0, FEATURE_BIT_33, 0, {}},
    {56, 0x2, 0, 0, FEATURE_BIT_33, 0, {}},
    {56, 0x4, 0, 0, FEATURE_BIT_33, 0, {}},
    {49, 0x1, 0, 0, 0, 0, {{28, 1}, {15, 1}, {17, 1}, {18, 1}}},
    {49, 0x2, 0, 0, 0, 0, {{28, 1}, {15, 1}, {17, 1}, {18, 1}}},
    {49, 0x4, 0, 0, 0, 0, {{28, 1}, {15, 1}, {17, 1}, {18, 1}}},
    {50, 0x1, 0, 0, 0, 0, {{29, 1}, {15, 1}}},
    {50, 0, 0, 0, 0, 27, {{29, 1}, {15, 1}}},
    {51, 0x2, 0, 0, 0, 0, {{30, 1}, {17, 1}}},
    {51, 0, 0, 0, 0, 27, {{30, 1}, {17, 1}}},
    {52, 0x4, 0, 0, 0, 0, {{31, 1}, {18, 1}}},
    {52, 0, 0, 0, 0, 27, {{31, 1}, {18, 1}}},
    {53, 0, 0x20000, 0, 0, 0, {{32, 1}}},
    {53, 0, 0, 0, 0, 27, {{32, 1}}},
};
// The search loop runs to UI_PROMO_TABLE_ROWS and also returns that number for "no row", so the
// constant must follow every row added or removed.
static_assert(sizeof(PROMO_TABLE) / sizeof(PROMO_TABLE[0]) == UI_PROMO_TABLE_ROWS, "promotion rows");

// Ids outside 1 to UI_PROMO_PRODUCTS read as 0 instead of indexing past the array, so a row naming
// such an id sees a product without a value.
uint32_t ProductValue(const UiPromoAccount& account, uint32_t id) {
    return id >= 1 && id <= UI_PROMO_PRODUCTS ? account.productValue[id] : 0;
}

bool RowHolds(const PromoRow& row, const UiPromoAccount& account) {
    if (row.owned && !(account.access & row.owned))
        return false;
    if (row.feature && !(account.feature & row.feature))
        return false;
    // Fails only when every bit of the mask is set; a single clear bit is enough to pass. For row
    // 0, feature 0x3f00 against 0x3f80 leaves 0x80 clear, so the same test on the feature mask
    // lets the row through.
    if (row.missing && (account.access & row.missing) == row.missing)
        return false;
    if (row.featureMissing && (account.feature & row.featureMissing) == row.featureMissing)
        return false;
    if (row.product && !ProductValue(account, row.product))
        return false;
    for (const Exclusion& e : row.excluded) {
        // Unused slots are zero-filled. Without the productId test they would compare value 0 with
        // minimum 0 and exclude every row that has a free slot.
        if (e.productId && ProductValue(account, e.productId) >= e.minimum)
            return false;
    }
    return true;
}

// --- Texts and art ----------------------------------------------------------

struct KindRange {
    uint32_t first, last;
};

bool InRange(uint32_t kind, KindRange range) {
    return kind >= range.first && kind <= range.last;
}

struct KindText {
    KindRange kinds;
    uint32_t title, text;
};

// Ranges include both ends. Kinds 7, 14 and 87 have no row because IUiCtlPromoKindTexts answers
// them before it searches here. A text of 0 leaves the second child as it is.
const KindText KIND_TEXTS[] = {
    {{17, 17}, 82399, 0},     {{19, 19}, 82394, 82397}, {{31, 31}, 82398, 0},
    {{49, 53}, 82393, 82396}, {{56, 56}, 82392, 82395}, {{58, 58}, 87710, 82396},
    {{61, 61}, 87712, 82396}, {{62, 62}, 87711, 82396}, {{64, 66}, 88927, 88925},
    {{68, 69}, 89043, 0},     {{71, 72}, 90032, 0},     {{90, 91}, 96311, 0},
    {{93, 94}, 97696, 0},
};

constexpr uint32_t TEXT_STORE_PRODUCT = 81805;
constexpr uint32_t TEXT_DEFAULT = 33141;
constexpr uint32_t TEXT_EMPTY = 1;
constexpr uint32_t TEXT_BUTTON = 60;

// The margin is the strip cut from the left and from the right of a 256 wide picture; the full
// height is used.
struct KindArt {
    KindRange kinds;
    uint32_t fileId;
    uint32_t margin;
};

const KindArt KIND_ART[] = {
    {{7, 7}, 344374, 48},    {{14, 14}, 344376, 48},  {{17, 17}, 344378, 48},  {{19, 19}, 344382, 48},
    {{31, 31}, 344372, 48},  {{49, 53}, 344380, 48},  {{56, 56}, 344370, 48},  {{58, 58}, 350614, 48},
    {{61, 61}, 350610, 48},  {{62, 62}, 350612, 48},  {{64, 66}, 353692, 48},  {{68, 69}, 354845, 6},
    {{71, 72}, 357496, 6},   {{74, 75}, 361131, 6},   {{83, 83}, 365006, 6},   {{87, 87}, 369091, 6},
    {{90, 91}, 371690, 6},
};
constexpr uint32_t ART_DEFAULT = 344384;
constexpr uint32_t MARGIN_DEFAULT = 20;

// Style bits, in the order the background tests them.
enum : uint32_t {
    STYLE_WIDE = 0x4,
    STYLE_0x100 = 0x100,
    STYLE_KIND_87 = 0x800,
    STYLE_KIND_68 = 0x1000,
    STYLE_KIND_61 = 0x2000,
};
// Has every bit set, so it must be compared for before any bit is tested, or it would pass as
// STYLE_WIDE and every other style.
constexpr uint32_t STYLE_NONE = 0xffffffffu;
constexpr uint64_t FEATURE_0x20000 = 0x20000;

struct StyleArt {
    uint32_t bit;
    uint32_t fileId;  // 0: the kind table (after setting the kind)
    uint32_t kind;
    bool onlyWithoutFeature;
};

// The first row with a matching bit wins, so the order matters and is not numeric. Bit 0x100
// stands twice: ahead of 0x80 while feature 0x20000 is clear, behind it otherwise. Style 0x180
// therefore gives 353692 without the feature and 368342 with it. STYLE_WIDE has no row, as
// IUiCtlPromoArt handles it first.
const StyleArt STYLE_ART[] = {
    {0x20, 357496, 0, false},     {0x8, 350610, 0, false},     {0x40, 361131, 0, false},
    {0x40000, 373559, 0, false},  {0x100, 353692, 0, true},    {0x80, 368342, 0, false},
    {0x80000, 375814, 0, false},  {0x100, 353692, 0, false},   {0x200, 365006, 0, false},
    {0x800, 0, 87, false},        {0x1000, 0, 68, false},      {0x2000, 0, 61, false},
    {0x4000, 369579, 0, false},   {0x8000, 369577, 0, false},  {0x10000, 369573, 0, false},
    {0x20000, 371690, 0, false},
};

uint32_t KindMargin(uint32_t kind) {
    switch (kind) {
    case 68: case 69: case 71: case 72: case 87: case 90: case 91:
        return 6;
    case UI_PROMO_KIND_DEFAULT:
        return MARGIN_DEFAULT;
    default:
        return 48;
    }
}

// Cuts the same margin from both sides, so the visible part stays centred: margin 48 gives x 48
// and width 160, margin 6 gives width 244. A kind without a row gets the default picture with
// margin 20, hence width 216.
UiPromoArt KindArtOf(uint32_t kind) {
    uint32_t fileId = ART_DEFAULT;
    uint32_t margin = MARGIN_DEFAULT;
    for (const KindArt& art : KIND_ART) {
        if (InRange(kind, art.kinds)) {
            fileId = art.fileId;
            margin = art.margin;
            break;
        }
    }
    return UiPromoArt{fileId, 256, (float)margin, 0, (float)(256 - 2 * margin), 256};
}

// Message 70's texts per style bit, tested in the background's order.
struct StyleText {
    uint32_t bit;
    uint32_t title, text;
    bool swapped;
};

// Searched from the top until one bit matches. TEXT_EMPTY is sent to the child like any other id,
// so it replaces the text of an earlier style, which an id of 0 in SetTexts would not do.
const StyleText STYLE_TEXTS[] = {
    {0x4, 78771, 78769, false},      {0x20, 90032, TEXT_EMPTY, false},  {0x8, 88095, TEXT_EMPTY, false},
    {0x40, 92292, TEXT_EMPTY, false}, {0x40000, 97696, TEXT_EMPTY, false}, {0x100, 92305, TEXT_EMPTY, false},
    {0x80, 92301, TEXT_EMPTY, false}, {0x80000, 97847, TEXT_EMPTY, false}, {0x200, 93070, TEXT_EMPTY, false},
    {0x800, 88094, 94065, true},      {0x1000, 88094, TEXT_EMPTY, true},   {0x2000, 88094, 88093, true},
    {0x4000, 94706, 94707, true},     {0x8000, 94706, 94707, true},        {0x10000, 94706, 94707, true},
    {0x20000, 96311, TEXT_EMPTY, false},
};

// Text styles of the two texts, and the children's look.
constexpr int32_t TEXT_STYLE_LARGE = 9;
constexpr int32_t TEXT_STYLE_SMALL = 7;
constexpr uint32_t TEXT_EFFECTS = 8;
constexpr uint32_t STYLES_TEXT = 0x4300;
constexpr uint32_t STYLES_BUTTON = 0x220100;
constexpr uint32_t BUTTON_CLASS_FLAGS = 2;

// Paint.
constexpr uint32_t PAINT_LAYER = 1;
constexpr uint32_t ART_MATERIAL = 7;
constexpr uint32_t ART_STAGE_FLAGS = 18;

// Layout margins and placement flags.
constexpr float MARGIN_EDGE = 15;
constexpr float MARGIN_WIDE_LEFT = 20;
constexpr float MARGIN_WIDE_TOP = 110;
constexpr uint32_t PLACE_DEFAULT = 0x103;
constexpr uint32_t PLACE_TOP = 0x112;

// State of one panel, created and destroyed with its frame. The kind is chosen at creation and may
// be replaced while painting; the style changes only by FRAME_MSG_EX.
struct UiCtlDlgPromoInstance {
    uint32_t frameId;
    Ui::CLayout layout;
    uint32_t kind;
    uint32_t style;
    uint32_t lastArt;
};

void SetTextStyles(uint32_t frameId, bool swapped) {
    const uint32_t title = FrameGetChild(frameId, UI_CTL_PROMO_CHILD_TITLE);
    const uint32_t text = FrameGetChild(frameId, UI_CTL_PROMO_CHILD_TEXT);
    FrameSetTextStyle(title, swapped ? TEXT_STYLE_SMALL : TEXT_STYLE_LARGE);
    FrameSetTextStyle(text, swapped ? TEXT_STYLE_LARGE : TEXT_STYLE_SMALL);
}

// An id of 0 leaves that child untouched, which lets the creation code set title and text in
// separate calls.
void SetTexts(uint32_t frameId, uint32_t title, uint32_t text) {
    if (title)
        CtlTextSetCodedText(FrameGetChild(frameId, UI_CTL_PROMO_CHILD_TITLE), TextEncodeId(title));
    if (text)
        CtlTextSetCodedText(FrameGetChild(frameId, UI_CTL_PROMO_CHILD_TEXT), TextEncodeId(text));
}

uint32_t UiCtlDlgPromoMakeText(uint32_t frameId, uint32_t code, const wchar_t* name, int32_t textStyle) {
    const uint32_t child = FrameCreate(frameId, STYLES_TEXT, code, CtlTextProc, nullptr, name);
    FrameSetTextStyle(child, textStyle);
    const uint32_t effects = TEXT_EFFECTS;
    CtlMsgSend75(child, reinterpret_cast<const void*>((uintptr_t)effects));
    const GrColor white = {0xffffffffu};
    CtlTextSetColor(child, &white);
    return child;
}

// Takes a snapshot of the account. Entry 0 of the product values stays 0 because product ids start
// at 1.
UiPromoAccount ReadAccount() {
    UiPromoAccount account{};
    account.access = GcApiGetAccessMask(1);
    account.feature = GcApiGetFeatureMask(1);
    for (uint32_t id = 1; id <= UI_PROMO_PRODUCTS; ++id)
        account.productValue[id] = GcApiGetProductValue(id);
    return account;
}

// Chooses the kind first, since the texts depend on it, and creates both text children before
// styling or filling them, because those steps find them by child code. The account is read only
// here, so later changes to it do not pick another kind for an existing panel.
void UiCtlDlgPromoOnCreate(const FrameMsgHdr* hdr) {
    UiCtlDlgPromoInstance* obj = CtlInstanceCreate<UiCtlDlgPromoInstance>(hdr);
    obj->frameId = hdr->frameId;
    obj->style = STYLE_NONE;
    obj->lastArt = 0;
    obj->layout.SetFrame(hdr->frameId);
    uint32_t row = 0;
    obj->kind = IUiCtlPromoPickKind(ReadAccount(), &row);
    const UiPromoTexts texts = IUiCtlPromoKindTexts(obj->kind);
    UiCtlDlgPromoMakeText(hdr->frameId, UI_CTL_PROMO_CHILD_TITLE, L"Title", TEXT_STYLE_LARGE);
    UiCtlDlgPromoMakeText(hdr->frameId, UI_CTL_PROMO_CHILD_TEXT, L"Text", TEXT_STYLE_SMALL);
    SetTextStyles(hdr->frameId, texts.swapped);
    const uint32_t title = FrameGetChild(hdr->frameId, UI_CTL_PROMO_CHILD_TITLE);
    // For these kinds the title is a text with a parameter, filled with the name from the store
    // row whose id is the kind itself.
    if (texts.storeName) {
        const StoreData* store = ConstStoreGet(obj->kind);
        CtlTextSetCodedText(title, TextEncode(texts.title, {{TEXT_PARAM_CODED1, TextEncodeId(store->nameText)}}));
    } else {
        SetTexts(hdr->frameId, texts.title, 0);
    }
    SetTexts(hdr->frameId, 0, texts.text);
    const uint32_t button =
        FrameCreate(hdr->frameId, STYLES_BUTTON, UI_CTL_PROMO_CHILD_BUTTON, UiCtlBtnProc, nullptr, L"BtnPurchase");
    CtlBtnSetCodedText(button, TextEncodeId(TEXT_BUTTON));
    FrameSubclass(button, UiCtlBtnProc, BUTTON_CLASS_FLAGS);
}

void OnPaint(UiCtlDlgPromoInstance* obj, const FrameMsgPaint* paint) {
    // The layers value is a bit mask, so layer 1 is tested as bit 0x2. Other layers, and a panel
    // without a style, add no art.
    if (obj->style == STYLE_NONE || !(paint->layers & (1u << PAINT_LAYER)))
        return;
    uint32_t kind = obj->kind;
    const UiPromoArt art = IUiCtlPromoArt(obj->style, &kind, GcApiGetFeatureMask(1));
    // The style may have forced a kind: after painting style 0x800 the panel keeps kind 87, also
    // for later measuring and for FRAME_MSG_EX + 1.
    obj->kind = kind;
    wchar_t path[3];
    if (!FileIdToPath(art.fileId, path))
        return;
    // Recorded only once the file id has given a path, so a failed lookup keeps the previous
    // value.
    obj->lastArt = art.fileId;
    FrameAddArt(obj->frameId, paint->clientRect, path, FrameDims{art.artSide, art.artSide},
                FramePoint{art.texX, art.texY}, FramePoint{art.texWidth, art.texHeight}, ART_MATERIAL,
                ART_STAGE_FLAGS, PAINT_LAYER, nullptr);
}

// Stores the style and shows the texts of its first matching bit. Style 0 and STYLE_NONE match
// nothing and leave the current texts standing. Both invalidations run in every case, because art
// and placement depend on the style even when the texts stay.
void OnStyle(UiCtlDlgPromoInstance* obj, uint32_t style) {
    obj->style = style;
    for (const StyleText& t : STYLE_TEXTS) {
        if (style != STYLE_NONE && (style & t.bit)) {
            SetTextStyles(obj->frameId, t.swapped);
            CtlTextSetCodedText(FrameGetChild(obj->frameId, UI_CTL_PROMO_CHILD_TITLE), TextEncodeId(t.title));
            CtlTextSetCodedText(FrameGetChild(obj->frameId, UI_CTL_PROMO_CHILD_TEXT), TextEncodeId(t.text));
            break;
        }
    }
    FrameInvalidate(obj->frameId);
    FrameInvalidateLayout(obj->frameId);
}

// Tells whether some bit of the style brings its own art and with it a fixed size. Rows without a
// file id do not count: they only force a kind, so style 0x800 alone answers false and is measured
// by kind.
bool InFirstStyleTable(uint32_t style) {
    if (style == STYLE_NONE)
        return false;
    if (style & STYLE_WIDE)
        return true;
    for (const StyleArt& s : STYLE_ART) {
        if ((style & s.bit) && s.fileId)
            return true;
    }
    return false;
}

// The caller passes the same rectangle by pointer to one call after another, so each placement
// starts from what the one before left in it. The order of calls is part of the layout.
void Place(uint32_t child, uint32_t flags, FrameRect* margins) {
    FrameMarginsParams params{};
    FrameMarginsPlace(child, flags, margins, &params);
}

// Places the children in one of three ways: wide style, picture kinds with the texts at the top,
// or button first and then the texts. The first two return without placing the button.
void UiCtlDlgPromoOnLayout(const UiCtlDlgPromoInstance* obj, const FrameMsgLayout* layout) {
    FrameRect margins = layout->frameRect;
    // The frame rectangle grows upward: y1 is the top.
    margins.y0 += MARGIN_EDGE;
    margins.y1 -= MARGIN_EDGE;
    const uint32_t title = FrameGetChild(obj->frameId, UI_CTL_PROMO_CHILD_TITLE);
    const uint32_t text = FrameGetChild(obj->frameId, UI_CTL_PROMO_CHILD_TEXT);
    const uint32_t button = FrameGetChild(obj->frameId, UI_CTL_PROMO_CHILD_BUTTON);
    // No style is laid out like style 0, so the kind decides the placement until a style word
    // arrives.
    const uint32_t style = obj->style == STYLE_NONE ? 0 : obj->style;
    if (style & STYLE_WIDE) {
        margins.x0 += MARGIN_WIDE_LEFT;
        margins.x1 -= MARGIN_EDGE;
        // Comes on top of the edge margin already taken: a top of 392 becomes 377 and then 267.
        margins.y1 -= MARGIN_WIDE_TOP;
        Place(title, PLACE_TOP, &margins);
        Place(text, PLACE_TOP, &margins);
        return;
    }
    margins.x0 += MARGIN_EDGE;
    if (style & STYLE_0x100)
        margins.y1 -= MARGIN_EDGE;
    uint32_t textFlags = PLACE_DEFAULT;
    bool textFirst = false;
    // The kind matters only without style bits; any bit set skips this choice and uses the default
    // flags with the title first.
    if (!style) {
        switch (obj->kind) {
        case 7: case 14: case 17: case 19: case 31: case 56:
            Place(title, PLACE_TOP, &margins);
            Place(text, PLACE_TOP, &margins);
            return;
        default:
            // For kinds 49 to 53 the text is placed before the title, and both use the top flags.
            if (obj->kind >= 49 && obj->kind <= 53) {
                textFlags = PLACE_TOP;
                textFirst = true;
            }
            break;
        }
    }
    Place(button, PLACE_DEFAULT, &margins);
    // Leaves half a text line free before the two texts are placed.
    margins.y1 -= FrameGetTextHeight(obj->frameId) / 2;
    Place(textFirst ? text : title, textFlags, &margins);
    Place(textFirst ? title : text, textFlags, &margins);
}

int UiCtlDlgPromoNotify(const FrameMsgHdr* hdr) {
    FrameNotifyParent(hdr->frameId, 6, nullptr, nullptr);
    return 1;
}

}  // namespace

// Returns at the first row that holds, so later rows are not looked at. The row pointer may be
// null when the caller wants only the kind.
uint32_t IUiCtlPromoPickKind(const UiPromoAccount& account, uint32_t* row) {
    for (uint32_t i = 0; i < UI_PROMO_TABLE_ROWS; ++i) {
        if (RowHolds(PROMO_TABLE[i], account)) {
            if (row)
                *row = i;
            return PROMO_TABLE[i].kind;
        }
    }
    if (row)
        *row = UI_PROMO_TABLE_ROWS;
    return UI_PROMO_KIND_DEFAULT;
}

// Handles the kinds with special flags first: 7 and 14 take a name from the store, 87 swaps the
// text styles. The rest come from the range table, and a kind found nowhere gets the default title
// and no second text.
UiPromoTexts IUiCtlPromoKindTexts(uint32_t kind) {
    if (kind == 7 || kind == 14)
        return UiPromoTexts{TEXT_STORE_PRODUCT, 0, false, true};
    if (kind == 87)
        return UiPromoTexts{94065, 82397, true, false};
    for (const KindText& t : KIND_TEXTS) {
        if (InRange(kind, t.kinds))
            return UiPromoTexts{t.title, t.text, false, false};
    }
    return UiPromoTexts{TEXT_DEFAULT, 0, false, false};
}

// Style bits are tried before the kind. The kind pointer must be valid, as it is read whenever no
// style art applies and written when a bit forces a kind.
UiPromoArt IUiCtlPromoArt(uint32_t style, uint32_t* kind, uint64_t featureMask) {
    if (style != STYLE_NONE) {
        // The wide picture is the right part of a 512 wide texture: 249 + 263 = 512.
        if (style & STYLE_WIDE)
            return UiPromoArt{347724, 512, 249, 0, 263, 392};
        for (const StyleArt& s : STYLE_ART) {
            if (!(style & s.bit))
                continue;
            if (s.onlyWithoutFeature && (featureMask & FEATURE_0x20000))
                continue;
            // Forces the kind and leaves the loop, so the kind's own art is used and later bits
            // are ignored. Style 0x6000 stops at 0x2000 and gives kind 61 with art 350610, not the
            // art of 0x4000.
            if (!s.fileId) {
                *kind = s.kind;
                break;
            }
            return UiPromoArt{s.fileId, 256, 6, 0, 244, 256};
        }
    }
    return KindArtOf(*kind);
}

// Takes the size from the wide style, then from styles with their own art, then from the kind.
// Kind 87 without such a style gives 256 - 2 * 6 = 244.
void IUiCtlPromoMeasure(uint32_t style, uint32_t kind, float* width, float* height) {
    if (style != STYLE_NONE && (style & STYLE_WIDE)) {
        *width = 263;
        *height = 392;
    } else if (InFirstStyleTable(style)) {
        *width = 244;
        *height = 256;
    } else {
        *width = (float)(256 - 2 * KindMargin(kind));
        *height = 256;
    }
}

uint32_t IUiCtlPromoKind(uint32_t frameId) {
    uint32_t kind = 0;
    FrameSendMessage(frameId, FRAME_MSG_EX + 1, nullptr, &kind);
    return kind;
}

uint32_t IUiCtlPromoLastArt(uint32_t frameId) {
    uint32_t art = 0;
    FrameSendMessage(frameId, FRAME_MSG_EX + 2, nullptr, &art);
    return art;
}

// Creation and destruction are handled before the instance is looked up, since it does not exist
// before the one and is gone after the other. Messages that end in a break still reach the default
// procedure.
int UiCtlPromoProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        UiCtlDlgPromoOnCreate(hdr);
        return FrameDefProc(hdr, param, out);
    case FRAME_MSG_DESTROY: {
        // The default handling runs first, while the instance still exists; only then is it
        // destroyed.
        const int result = FrameDefProc(hdr, param, out);
        CtlInstanceDestroy<UiCtlDlgPromoInstance>(hdr);
        return result;
    }
    default:
        break;
    }
    // Without an instance there is no state to work on, so the message gets default handling only.
    if (!hdr->param || !*hdr->param)
        return FrameDefProc(hdr, param, out);
    UiCtlDlgPromoInstance* obj = CtlInstanceFromMsg<UiCtlDlgPromoInstance>(hdr);
    ASSERT_TEXT(hdr->param == nullptr || *hdr->param != nullptr, "hdr.param == NULL || *hdr.param != NULL");
    switch (hdr->msgId) {
    case FRAME_MSG_PAINT:
        OnPaint(obj, static_cast<const FrameMsgPaint*>(param));
        break;
    case FRAME_MSG_MOUSE_DOWN:
        if (static_cast<const FrameMsgMouse*>(param)->button == 0)
            return UiCtlDlgPromoNotify(hdr);
        break;
    case FRAME_MSG_NOTIFY: {
        const auto* notify = static_cast<const FrameMsgNotify*>(param);
        // Only notification 6 of the purchase button is passed up; other notifications go to the
        // default procedure.
        if (notify->childCode == UI_CTL_PROMO_CHILD_BUTTON && notify->notifyId == 6)
            return UiCtlDlgPromoNotify(hdr);
        break;
    }
    case FRAME_MSG_LAYOUT:
        UiCtlDlgPromoOnLayout(obj, static_cast<const FrameMsgLayout*>(param));
        return 1;
    case FRAME_MSG_MEASURE: {
        // Runs before the panel writes its size, so that the panel's own width and height are the
        // ones that stand.
        FrameDefProc(hdr, param, out);
        const auto* measure = static_cast<const FrameMsgMeasure*>(param);
        IUiCtlPromoMeasure(obj->style, obj->kind, &measure->size->width, &measure->size->height);
        return 1;
    }
    case FRAME_MSG_EX:
        // The pointer parameter itself carries the style word; it is not an address to read from.
        OnStyle(obj, (uint32_t)(uintptr_t)param);
        return 1;
    case FRAME_MSG_EX + 1:
        *static_cast<uint32_t*>(out) = obj->kind;
        return 1;
    case FRAME_MSG_EX + 2:
        *static_cast<uint32_t*>(out) = obj->lastArt;
        return 1;
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}
