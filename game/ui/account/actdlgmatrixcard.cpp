// The matrix-card dialog: the card's grid with the three requested cells
// marked 1, 2 and 3, a number pad whose keys move at every layout, and the
// masked answer that only the pad fills.
#include <cstring>
#include <cwchar>
#include <new>

#include "base/os/osalloc.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctllist.h"
#include "engine/text/text.h"
#include "game/ui/account/actdlg.h"
#include "game/ui/account/actmatrixcard.h"
#include "game/ui/controls/uictl.h"

namespace {

// These ids are passed through TextEncodeId and set as coded text, unlike the pad digits and the
// cell marks, which are plain characters.
constexpr uint32_t TEXT_TITLE = 58760;
constexpr uint32_t TEXT_INSTRUCTION = 58761;
constexpr uint32_t TEXT_OK = 31;
constexpr uint32_t TEXT_CANCEL = 24;
constexpr uint32_t TEXT_CLEAR = 61655;
constexpr uint32_t STYLES_TEXT = 0x100;
constexpr uint32_t STYLES_BUTTON = 0x20100;
constexpr uint32_t STYLES_EDIT = 0x1000100;
constexpr uint32_t STYLES_PANE = 0x300;
constexpr uint32_t STYLES_KEY = 0x20000;
constexpr uint32_t STYLES_CELL_TEXT = 0x24080;  // fills the cell, centred
constexpr uint32_t CELL_CHILD_TEXT = 0;
constexpr int32_t TEXT_STYLE_TITLE = 7;
// The grid is square and holds ten cells each way, so a cell is 25.6 wide and high.
constexpr float GRID_SIDE = 256.0f;
// Used to place the column beside the grid and again in the dialog's measure, which must agree or
// the column will not fit.
constexpr float COLUMN_WIDTH = 120.0f;

// Placement flags of the dialog's margin layout.
constexpr uint32_t PLACE_TITLE = FRAME_MARGINS_ADVANCE_V | FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT;    // 276
constexpr uint32_t PLACE_GRID = FRAME_MARGINS_ADVANCE_H | FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT;     // 148
constexpr uint32_t PLACE_COLUMN = FRAME_MARGINS_ADVANCE_V | FRAME_MARGINS_LEFT | FRAME_MARGINS_BOTTOM;  // 261
constexpr uint32_t PLACE_PAD = FRAME_MARGINS_ADVANCE_V | FRAME_MARGINS_CENTER | FRAME_MARGINS_BOTTOM;   // 259

// The cells' look: a flat colour on layer 0 under the shared art on layer 1.
constexpr uint32_t CELL_ART_FILE = 282827;
constexpr uint32_t CELL_ART_TEXTURE_FLAGS = 0x20;
constexpr uint32_t CELL_ART_OP = 7;
constexpr uint32_t CELL_ART_LAYER_FLAGS = 18;
constexpr uint32_t CELL_MATERIAL_FLAGS = 992;
// Indexed by cell type, so the order must follow the ACT_MATRIX_CELL_ values. A zero entry means
// that PaintCell draws no colour layer for that type.
constexpr uint32_t CELL_COLORS[ACT_MATRIX_CELL_TYPES] = {0, 0x7F0000FF, 0x7F00FF00};

// One material shared by all cells. It is loaded when the cell class is registered and released
// when it is unregistered; if loading fails it stays null and the cells show just their colour.
HGrMaterial s_cellArt;

// The dialog's own copy of the requested cells. It is allocated in CreateDialog, kept in the
// frame's parameter slot and freed on FRAME_MSG_DESTROY.
struct ActDlgMatrixCardInstance {
    uint32_t cells[ACT_MATRIX_REQUESTED];
};

uint32_t ActDlgMatrixCardChild(uint32_t frame, uint32_t code) {
    return FrameGetChild(frame, code);
}

void Wipe(wchar_t* text, size_t chars) {
    // The buffer is not read after this, so a compiler could drop ordinary writes as useless;
    // writing through a volatile pointer keeps them.
    volatile wchar_t* p = text;
    for (size_t i = 0; i < chars; ++i)
        p[i] = 0;
}

uint32_t MakeButton(uint32_t frame, uint32_t code, uint32_t styles, const wchar_t* codedText) {
    const uint32_t button = FrameCreate(frame, styles, code, UiCtlBtnProc, nullptr, nullptr);
    CtlBtnSetCodedText(button, codedText);
    return button;
}

// ---------------------------------------------------------------------------
// Grid cells.

void LoadCellArt() {
    // A material that is already loaded is kept, since overwriting the handle would lose the first
    // one.
    if (s_cellArt)
        return;
    wchar_t path[3];
    if (!FileIdToPath(CELL_ART_FILE, path))
        return;
    HGrTexture texture = GrTextureCreateFromFile(path, CELL_ART_TEXTURE_FLAGS);
    if (!texture) {
        LogMsgA(LOG_WARNING, "Matrix card: no cell art from file %u", CELL_ART_FILE);
        return;
    }
    // There is a single layer, so the addresses of single values serve as the arrays of textures,
    // operations and layer flags. The texture handle is just needed to build the material and is
    // closed afterwards; s_cellArt is the handle that stays.
    s_cellArt = GrMaterialCreate(1, &texture, &CELL_ART_OP, &CELL_ART_LAYER_FLAGS, nullptr, nullptr,
                                 CELL_MATERIAL_FLAGS, 0);
    HandleClose(texture);
}

void ReleaseCellArt() {
    if (s_cellArt) {
        HandleClose(s_cellArt);
        // With the handle cleared, a second release does nothing and a later registration loads
        // the art again.
        s_cellArt = nullptr;
    }
}

// A cell has no allocated instance: its type is stored as a number in the frame's parameter slot
// itself. That is why the cell needs no cleanup on destroy, and why the slot must not be treated
// as a pointer.
uint32_t CellType(const FrameMsgHdr* hdr) {
    return hdr->param ? (uint32_t)(uintptr_t)*hdr->param : ACT_MATRIX_CELL_PLAIN;
}

void PaintCell(const FrameMsgHdr* hdr, const FrameMsgPaint& paint) {
    const uint32_t type = CellType(hdr);
    // Each bit in the layers mask asks for one layer, 0x1 for the colour and 0x2 for the art, so a
    // layer that was not asked for is left alone. The type is used as an index and must stay below
    // ACT_MATRIX_CELL_TYPES.
    if ((paint.layers & 0x1) && CELL_COLORS[type]) {
        const GrColor color = {CELL_COLORS[type]};
        if (HGrMaterial material = GrBuildMaterialColor(&color, CELL_MATERIAL_FLAGS, 0)) {
            FrameAddMaterial(hdr->frameId, paint.clientRect, material, {1, 1}, {0, 0}, 0, nullptr);
            // The colour material is made anew for each paint, so its handle is closed here. The
            // shared art below must stay open for the other cells.
            HandleClose(material);
        }
    }
    if ((paint.layers & 0x2) && s_cellArt)
        FrameAddMaterial(hdr->frameId, paint.clientRect, s_cellArt, {1, 1}, {0, 0}, 1, nullptr);
}

// ---------------------------------------------------------------------------
// The grid: ten rows of ten items from the top, each a tenth of the grid.

void LayoutGrid(uint32_t frameId, TArray<uint32_t>* items, const FrameMsgLayout* msg) {
    (void)frameId;
    // The item's code, not its place in the list, gives its cell. In a grid of 256 by 256, code 23
    // is row 2, column 3, and lands at x 76.8 and y 179.2. Since y grows upward, the row is
    // counted down from the client height, and row + 1 reaches the cell's lower edge.
    const float w = msg->clientWidth / ACT_MATRIX_COLUMN_COUNT;
    const float h = msg->clientHeight / ACT_MATRIX_ROW_COUNT;
    for (unsigned i = 0; i < items->Count(); ++i) {
        const uint32_t code = FrameGetCode((*items)[i]);
        const uint32_t row = code / ACT_MATRIX_COLUMN_COUNT;
        const uint32_t column = code % ACT_MATRIX_COLUMN_COUNT;
        FrameSetRect((*items)[i], {w * (float)column, msg->clientHeight - h * (float)(row + 1)}, {w, h});
    }
}

// The character travels as the message parameter itself and not as a pointer to it;
// ActMatrixCellProc reads it back the same way. An item without a frame is skipped.
void MarkCell(uint32_t grid, uint32_t item, uint32_t msg, wchar_t character) {
    if (const uint32_t cell = CtlFrameListGetItemFrameId(grid, item))
        FrameSendMessage(cell, msg, reinterpret_cast<void*>((uintptr_t)character), nullptr);
}

void CreateGrid(uint32_t grid, const uint32_t* cells) {
    // The item number becomes the code that LayoutGrid turns into a row and column, so items must
    // be numbered row by row from 0.
    for (uint32_t item = 0; item < ACT_MATRIX_ROW_COUNT * ACT_MATRIX_COLUMN_COUNT; ++item)
        CtlFrameListAddItem(grid, 0, item, ActMatrixCellProc, nullptr);
    FrameSendMessage(grid, CTL_FRAMELIST_MSG_SET_LAYOUT, reinterpret_cast<void*>(&LayoutGrid), nullptr);
    // One loop fills both headers, which works because the grid has as many rows as columns. At i
    // = 1 it sets 'A' on item 1 and '1' on item 10; at i = 9 it sets 'I' on item 9 and '9' on item
    // 90. Item 0, the corner, stays plain.
    for (uint32_t i = 1; i < ACT_MATRIX_COLUMN_COUNT; ++i) {
        MarkCell(grid, i, ACT_MATRIX_CELL_MSG_HEADER, (wchar_t)(L'A' + i - 1));
        MarkCell(grid, i * ACT_MATRIX_COLUMN_COUNT, ACT_MATRIX_CELL_MSG_HEADER, (wchar_t)(L'0' + i));
    }
    // A null pointer marks nothing. The mark is the position in the request, so cells[0] shows
    // '1'; if a cell is requested twice, the later number replaces the earlier one.
    for (uint32_t k = 0; cells && k < ACT_MATRIX_REQUESTED; ++k) {
        // The login screen checks the cells; one past the card marks nothing.
        if (cells[k] >= ACT_MATRIX_CELLS) {
            LogMsgA(LOG_DIAGNOSTIC, "Matrix card: cell %u out of range", cells[k]);
            continue;
        }
        MarkCell(grid, ActMatrixGridItem(cells[k]), ACT_MATRIX_CELL_MSG_REQUESTED, (wchar_t)(L'1' + k));
    }
}

// ---------------------------------------------------------------------------
// The number pad.

void CreatePad(uint32_t pad) {
    // Each key's child code is its digit. The pad reports that code on a click, so the code and
    // the caption must stay equal.
    for (uint32_t d = 0; d < ACT_MATRIX_PAD_DIGITS; ++d) {
        const wchar_t caption[2] = {(wchar_t)(L'0' + d), 0};
        const uint32_t key = FrameCreate(pad, STYLES_KEY, d, UiCtlBtnProc, nullptr, nullptr);
        CtlBtnSetText(key, caption);
    }
    MakeButton(pad, ACT_MATRIX_PAD_CLEAR, STYLES_KEY, TextEncodeId(TEXT_CLEAR));
}

void LayoutPad(uint32_t pad, const FrameMsgLayout& msg) {
    // New positions are drawn at each layout and not stored. Just the rectangles move: a key keeps
    // its code and caption, so a click reports the right digit wherever the key sits.
    uint32_t positions[ACT_MATRIX_PAD_DIGITS];
    ActMatrixPadShuffle(positions);
    ActMatrixKeyRect keys[ACT_MATRIX_PAD_DIGITS + 1];
    // The casts drop fractions, so a text height of 15.6 is used as 15 and the keys land on whole
    // units.
    ActMatrixPadPlace(positions, (int32_t)FrameGetTextHeight(pad), (int32_t)msg.clientHeight, keys);
    // The loop runs up to and including the clear key. ACT_MATRIX_PAD_CLEAR must therefore not
    // exceed ACT_MATRIX_PAD_DIGITS, or it would read past the end of keys.
    for (uint32_t k = 0; k <= ACT_MATRIX_PAD_CLEAR; ++k) {
        if (const uint32_t key = ActDlgMatrixCardChild(pad, k))
            FrameSetRect(key, {(float)keys[k].x, (float)keys[k].y}, {(float)keys[k].width, (float)keys[k].height});
    }
}

// ---------------------------------------------------------------------------
// The dialog.

void UpdateOk(uint32_t frame) {
    const uint32_t edit = ActDlgMatrixCardChild(frame, ACT_MATRIX_CARD_CHILD_ANSWER);
    // One character is enough to enable OK; whether the answer is complete or right is not judged
    // here.
    FrameEnable(ActDlgMatrixCardChild(frame, ACT_MATRIX_CARD_CHILD_OK), edit && CtlEditGetTextLength(edit) ? 1 : 0);
}

void CreateDialog(const FrameMsgHdr* hdr, const uint32_t* cells) {
    const uint32_t frame = hdr->frameId;
    // The instance is put in the frame's slot before any child is created, so destroying the frame
    // finds it and frees it.
    auto* p = new (MEM_ALLOC(sizeof(ActDlgMatrixCardInstance), 0)) ActDlgMatrixCardInstance{};
    *hdr->param = p;
    if (cells)
        memcpy(p->cells, cells, sizeof(p->cells));
    // The grid receives the address of the instance's copy and reads it while it is being created,
    // so the cells have to be copied first.
    FrameCreate(frame, STYLES_PANE, ACT_MATRIX_CARD_CHILD_GRID, ActMatrixGridProc, p->cells, L"Grid");
    const uint32_t title = FrameCreate(frame, STYLES_TEXT, ACT_MATRIX_CARD_CHILD_TITLE, UiCtlTextProc, nullptr,
                                       L"TxtTitle");
    CtlTextSetCodedText(title, TextEncodeId(TEXT_TITLE));
    FrameSetTextStyle(title, TEXT_STYLE_TITLE);
    const uint32_t ok = MakeButton(frame, ACT_MATRIX_CARD_CHILD_OK, STYLES_BUTTON, TextEncodeId(TEXT_OK));
    // The answer starts empty, so OK starts disabled, in line with UpdateOk.
    FrameEnable(ok, 0);
    MakeButton(frame, ACT_MATRIX_CARD_CHILD_CANCEL, STYLES_BUTTON, TextEncodeId(TEXT_CANCEL));
    const uint32_t instruction = FrameCreate(frame, STYLES_TEXT, ACT_MATRIX_CARD_CHILD_INSTRUCTION, UiCtlTextProc,
                                             nullptr, L"TxtInstruction");
    CtlTextSetCodedText(instruction, TextEncodeId(TEXT_INSTRUCTION));
    // Typed keys never reach the answer: only the pad fills it.
    const uint32_t edit = FrameCreate(frame, STYLES_EDIT, ACT_MATRIX_CARD_CHILD_ANSWER, UiCtlEditProc, nullptr,
                                      L"EditAnswer");
    CtlEditSetMaxChars(edit, (uint32_t)ACT_MATRIX_ANSWER_CHARS);
    CtlEditSetReadOnly(edit, true);
    FrameCreate(frame, STYLES_PANE, ACT_MATRIX_CARD_CHILD_PAD, ActMatrixPadProc, nullptr, L"Pad");
}

// Starts with an empty string, so the result is terminated even when the answer box does not
// exist. The buffer then holds the typed answer, and the caller must wipe it.
void AnswerText(uint32_t frame, wchar_t (&answer)[ACT_MATRIX_ANSWER_CHARS]) {
    answer[0] = 0;
    if (const uint32_t edit = ActDlgMatrixCardChild(frame, ACT_MATRIX_CARD_CHILD_ANSWER))
        CtlEditGetText(edit, answer, (uint32_t)ACT_MATRIX_ANSWER_CHARS);
}

// Returns true when the notice was handled here; false sends it on to the default handling in
// ActMatrixCardProc.
bool ActDlgMatrixCardOnNotify(uint32_t frame, const FrameMsgNotify& notify) {
    const uint32_t edit = ActDlgMatrixCardChild(frame, ACT_MATRIX_CARD_CHILD_ANSWER);
    switch (notify.childCode) {
    case ACT_MATRIX_CARD_CHILD_CANCEL:
        if (notify.notifyId != CTL_BTN_NOTIFY_CLICKED)
            return false;
        FrameNotifyParent(frame, ACT_MATRIX_CARD_NOTIFY_CANCEL, nullptr, nullptr);
        return true;
    case ACT_MATRIX_CARD_CHILD_OK: {
        if (notify.notifyId != CTL_BTN_NOTIFY_CLICKED)
            return false;
        wchar_t answer[ACT_MATRIX_ANSWER_CHARS];
        AnswerText(frame, answer);
        // The answer is copied out and the box emptied before the parent hears of it. After the
        // notice just the local buffer is touched, so the parent may react by closing the dialog.
        // It must use or copy the answer during the call, because the buffer is wiped right after.
        CtlEditSetText(edit, L"");
        UpdateOk(frame);
        FrameNotifyParent(frame, ACT_MATRIX_CARD_NOTIFY_ANSWER, answer, nullptr);
        Wipe(answer, ACT_MATRIX_ANSWER_CHARS);
        return true;
    }
    case ACT_MATRIX_CARD_CHILD_ANSWER:
        if (notify.notifyId != CTL_EDIT_NOTIFY_CHANGED)
            return false;
        UpdateOk(frame);
        return true;
    case ACT_MATRIX_CARD_CHILD_PAD:
        if (notify.notifyId == ACT_MATRIX_PAD_NOTIFY_DIGIT) {
            wchar_t answer[ACT_MATRIX_ANSWER_CHARS];
            AnswerText(frame, answer);
            // The digit comes as the notice parameter. The answer is read, extended and written
            // back as a whole; if the append refuses the digit, the box keeps what it had.
            if (ActMatrixAnswerAppend(answer, (uint32_t)(uintptr_t)notify.param))
                CtlEditSetText(edit, answer);
            Wipe(answer, ACT_MATRIX_ANSWER_CHARS);
            // OK is updated directly here and after a clear, without counting on the box to send a
            // change notice for text set by code.
            UpdateOk(frame);
            return true;
        }
        if (notify.notifyId == ACT_MATRIX_PAD_NOTIFY_CLEAR) {
            CtlEditSetText(edit, L"");
            UpdateOk(frame);
            return true;
        }
        return false;
    default:
        return false;
    }
}

// The margin layout (place) or its measure (occupied given).
void Arrange(uint32_t frame, FrameRect margins, FrameSize* occupied) {
    // One routine serves both layout and measure, so the two follow the same steps. The margins
    // are a copy that shrinks with each placed child, which makes the order of the calls below
    // part of the layout.
    const float h = FrameGetTextHeight(frame);
    auto advance = [&](float amount, uint32_t edges) {
        if (occupied)
            FrameMarginsAdvanceMeasure(amount, edges, &margins, occupied);
        else
            FrameMarginsAdvance(amount, edges, &margins);
    };
    auto place = [&](uint32_t code, uint32_t flags, float width, float height) {
        const uint32_t child = ActDlgMatrixCardChild(frame, code);
        if (!child)
            return;
        FrameMarginsParams params = {};
        // Zero means no fixed size: the mask bit stays clear and the given width or height is not
        // applied.
        if (width > 0) {
            params.inputMask |= 0x1;
            params.width = width;
        }
        if (height > 0) {
            params.inputMask |= 0x8;
            params.height = height;
        }
        if (occupied)
            FrameMarginsMeasure(child, flags, &margins, occupied, &params);
        else
            FrameMarginsPlace(child, flags, &margins, &params);
    };
    advance(h / 2, FRAME_MARGINS_TOP);
    place(ACT_MATRIX_CARD_CHILD_TITLE, PLACE_TITLE, 0, 0);
    advance(h / 2, FRAME_MARGINS_TOP);
    place(ACT_MATRIX_CARD_CHILD_GRID, PLACE_GRID, GRID_SIDE, GRID_SIDE);
    // The measure stops after the title and the grid. ActMatrixCardProc adds the width of the
    // column and its gap itself, so a change to the column below must be matched there.
    if (occupied)
        return;
    advance(h / 2, FRAME_MARGINS_LEFT);
    // The column is filled from the bottom up: Cancel lowest, then OK, a gap of half a text
    // height, the pad, the answer and the instruction on top.
    place(ACT_MATRIX_CARD_CHILD_CANCEL, PLACE_COLUMN, COLUMN_WIDTH, 0);
    place(ACT_MATRIX_CARD_CHILD_OK, PLACE_COLUMN, COLUMN_WIDTH, 0);
    advance(h / 2, FRAME_MARGINS_BOTTOM);
    place(ACT_MATRIX_CARD_CHILD_PAD, PLACE_PAD, 0, 0);
    place(ACT_MATRIX_CARD_CHILD_ANSWER, PLACE_COLUMN, COLUMN_WIDTH, 0);
    place(ACT_MATRIX_CARD_CHILD_INSTRUCTION, PLACE_COLUMN, 0, 0);
}

}  // namespace

int ActMatrixCellProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_REGISTER:
        LoadCellArt();
        return 0;
    case FRAME_MSG_CLASS_UNREGISTER:
        ReleaseCellArt();
        return 0;
    case FRAME_MSG_CREATE:
        *hdr->param = reinterpret_cast<void*>((uintptr_t)ACT_MATRIX_CELL_PLAIN);
        FrameCreate(hdr->frameId, STYLES_CELL_TEXT, CELL_CHILD_TEXT, UiCtlTextProc, nullptr, nullptr);
        return 1;
    // Both messages set the type and the caption and differ in the type alone. Marking a cell
    // again replaces both, and the invalidate is needed because the colour depends on the type.
    case ACT_MATRIX_CELL_MSG_HEADER:
    case ACT_MATRIX_CELL_MSG_REQUESTED: {
        *hdr->param = reinterpret_cast<void*>(
            (uintptr_t)(hdr->msgId == ACT_MATRIX_CELL_MSG_HEADER ? ACT_MATRIX_CELL_HEADER : ACT_MATRIX_CELL_REQUESTED));
        const wchar_t text[2] = {(wchar_t)(uintptr_t)param, 0};
        if (const uint32_t child = FrameGetChild(hdr->frameId, CELL_CHILD_TEXT))
            CtlTextSetText(child, text);
        FrameInvalidate(hdr->frameId);
        return 1;
    }
    case ACT_MATRIX_CELL_MSG_GET_TYPE:
        if (out)
            *static_cast<uint32_t*>(out) = CellType(hdr);
        return 1;
    case FRAME_MSG_PAINT:
        PaintCell(hdr, *static_cast<const FrameMsgPaint*>(param));
        // Painting goes on to the default handling after the cell's own layers are added.
        break;
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

int ActMatrixGridProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO:
        *static_cast<FrameMsgClassInfo*>(param)->baseProc = CtlFrameListProc;
        *static_cast<FrameMsgClassInfo*>(param)->baseCreateParam = nullptr;
        break;
    case FRAME_MSG_CREATE:
        // On create, param points to the creation parameter, which is itself a pointer to the
        // cells; hence the double indirection.
        CreateGrid(hdr->frameId, param ? *static_cast<const uint32_t* const*>(param) : nullptr);
        return 1;
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

int ActMatrixPadProc(const FrameMsgHdr* hdr, void* param, void* out) {
    const uint32_t id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        CreatePad(id);
        return 1;
    case FRAME_MSG_LAYOUT:
        LayoutPad(id, *static_cast<const FrameMsgLayout*>(param));
        break;
    case FRAME_MSG_MEASURE: {
        // With a text height of 16 the pad asks for 112 by 152.
        const float h = FrameGetTextHeight(id);
        *static_cast<const FrameMsgMeasure*>(param)->size = {h + 96.0f, 1.5f * h + 128.0f};
        return 1;
    }
    case FRAME_MSG_NOTIFY: {
        const auto& notify = *static_cast<const FrameMsgNotify*>(param);
        // Codes 0 up to the clear key are the pad's own buttons; other children and other notices
        // go to the default handling.
        if (notify.notifyId != CTL_BTN_NOTIFY_CLICKED || notify.childCode > ACT_MATRIX_PAD_CLEAR)
            break;
        if (notify.childCode == ACT_MATRIX_PAD_CLEAR)
            FrameNotifyParent(id, ACT_MATRIX_PAD_NOTIFY_CLEAR, reinterpret_cast<void*>((uintptr_t)ACT_MATRIX_PAD_CLEAR),
                              nullptr);
        else
            FrameNotifyParent(id, ACT_MATRIX_PAD_NOTIFY_DIGIT, reinterpret_cast<void*>((uintptr_t)notify.childCode),
                              nullptr);
        return 1;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

int ActMatrixCardProc(const FrameMsgHdr* hdr, void* param, void* out) {
    const uint32_t id = hdr->frameId;
    // The slot may hold null, before creation or after destroy, so p must be checked before use.
    auto* p = hdr->param ? static_cast<ActDlgMatrixCardInstance*>(*hdr->param) : nullptr;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO:
        *static_cast<FrameMsgClassInfo*>(param)->baseProc = CtlDefDlgProc;
        *static_cast<FrameMsgClassInfo*>(param)->baseCreateParam = nullptr;
        break;
    case FRAME_MSG_CREATE:
        CreateDialog(hdr, param ? *static_cast<const uint32_t* const*>(param) : nullptr);
        return 1;
    case FRAME_MSG_DESTROY:
        if (p) {
            // The instance is plain data with no destructor to run. The slot is cleared next, so a
            // later message finds null and not freed memory.
            MemFree(p);
            *hdr->param = nullptr;
        }
        break;
    case FRAME_MSG_NOTIFY:
        if (ActDlgMatrixCardOnNotify(id, *static_cast<const FrameMsgNotify*>(param)))
            return 1;
        break;
    case FRAME_MSG_LAYOUT: {
        // The default handling runs first and Arrange places the children after it, so the
        // dialog's own placement has the last word; the default result is still returned.
        const int result = FrameDefProc(hdr, param, out);
        const auto* layout = static_cast<const FrameMsgLayout*>(param);
        Arrange(id, {0, 0, layout->clientWidth, layout->clientHeight}, nullptr);
        return result;
    }
    case FRAME_MSG_MEASURE: {
        FrameDefProc(hdr, param, out);
        const auto* measure = static_cast<const FrameMsgMeasure*>(param);
        FrameSize size = {0, 0};
        Arrange(id, {0, 0, measure->availWidth, measure->availHeight}, &size);
        // Adds what Arrange left out of the measure. With a text height of 16, the width grows by
        // 120 for the column and 8 for the gap beside the grid, and the height by 32.
        const float h = FrameGetTextHeight(id);
        *measure->size = {size.width + COLUMN_WIDTH + h / 2, size.height + 2 * h};
        return 1;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}
