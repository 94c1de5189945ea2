// The book's art and its own control skins: the art manager that loads the
// paper, fold, corner and scroll art of one book kind as materials; the
// text skins, the scroll view and its bar in book art; the close and
// contents buttons; the state icon of page entries.
#include <cstring>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "game/ui/controls/uictl_int.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/book/book.h"
#include "game/ui/game/book/book_int.h"

namespace {

// Rows are indexed by the art id passed to BookArtGetFile, so their order must stay in step with
// those ids. Each row holds width, height, a mask of the book kinds that load it, and the file id.
// Bit n stands for kind n: the right-hand paper has bits 0 and 1 and so loads for kinds 0 and 1.
// No row has bit 2, so kind 2 loads nothing.
const BookArtFile s_bookArtFiles[ART_FILES] = {
    {256, 512, 1u << 1, 332762},                 // page paper of scroll books
    {128, 512, 1u << 1, 329763},                 // scroll end picture
    {64, 64, 1u << 1, 335309},                   // cipher page slot frame
    {256, 512, 1u << 0, 329742},                 // left-hand paper with picture
    {256, 512, 1u << 0, 329744},                 // left-hand paper, plain
    {128, 128, 1u << 0, 329765},                 // missing-page picture
    {256, 512, (1u << 0) | (1u << 1), 329746},  // right-hand paper
    {512, 512, 1u << 3, 329768},                 // letter paper
    {128, 512, 1u << 0, 332766},                 // fold art A
    {128, 512, 1u << 0, 332768},                 // fold art B
    {64, 64, 1u << 0, 332770},                   // page corner
};

// Holds one material handle per row of s_bookArtFiles, owned here. Null means that the current
// kind does not use the art or that its file gave no material. The block is zeroed rather than
// constructed, so it must stay plain data.
struct BookArtManager {
    HGrMaterial m_materials[ART_FILES];
};
// Null until BookArtLoad runs and again after BookArtRelease. There is one for the whole program,
// so only one kind's art is held at a time.
BookArtManager* s_artManager;

constexpr uint32_t BOOK_ART_TEXTURE_FLAGS = 48;
constexpr uint32_t BOOK_ART_TEXTURE_OP = 7;
constexpr uint32_t BOOK_ART_LAYER_FLAGS = 402;
constexpr uint32_t BOOK_ART_MATERIAL_FLAGS = 992;

// Scroll bar art.
constexpr uint32_t BOOK_SCROLL_THUMB_ART = 329771;
constexpr uint32_t BOOK_SCROLL_TRACK_ART = 329772;
constexpr uint32_t BOOK_SCROLL_ARROWS_ART = 329770;
// Button and state icon art.
constexpr uint32_t BOOK_BTN_CLOSE_ART = 329767;
constexpr uint32_t BOOK_BTN_TOC_ART = 332772;
constexpr uint32_t BOOK_STATE_ART = 329741;
// Five rows of three cells. It is both the count given to the image loader and the bound
// BookStateBtnCell checks.
constexpr uint32_t BOOK_STATE_CELLS = 15;
constexpr uint32_t BOOK_LIST_FORMAT = 17;
constexpr uint32_t BOOK_LIST_OP = 7;
constexpr uint32_t BOOK_LIST_STAGE = 18;

// Text styles of the skins.
constexpr int32_t BOOK_TEXT_STYLE_BODY = 12;
constexpr int32_t BOOK_TEXT_STYLE_CAPTION = 13;
constexpr int32_t BOOK_TEXT_STYLE_HEADING = 14;

// These four lists belong to the control classes, not to single frames: class registration fills
// them, each frame's drawing reads them, and class unregistration releases them.
HFrameImageList s_btnImage;
HFrameImageList s_imgListClose;
HFrameImageList s_imgListToc;
HFrameImageList s_imgList;

// The answer to FRAME_MSG_CLASS_INFO goes through the record's baseProc pointer, which is why a
// const record is enough. The skins name their base here and pass what they do not handle to
// FrameDefProc.
void BookSkinSetBase(void* param, FrameProc base) {
    *static_cast<const FrameMsgClassInfo*>(param)->baseProc = base;
}

// Returns null when the id gives no path or the file gives no texture; only the second case is
// logged. BookArtLoad stores that null, so a failed file later looks the same as art the kind does
// not use.
HGrMaterial BookArtMakeMaterial(uint32_t fileId) {
    wchar_t path[3];
    if (!FileIdToPath(fileId, path))
        return nullptr;
    HGrTexture texture = GrTextureCreateFromFile(path, BOOK_ART_TEXTURE_FLAGS);
    if (!texture) {
        LogMsgA(LOG_DIAGNOSTIC, "Book: art file %u has no texture", fileId);
        return nullptr;
    }
    const uint32_t op = BOOK_ART_TEXTURE_OP;
    const uint32_t layerFlags = BOOK_ART_LAYER_FLAGS;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, &layerFlags, nullptr, nullptr, BOOK_ART_MATERIAL_FLAGS, 0);
    // The texture handle is closed whether or not a material came back, so nothing is left open
    // here. The returned material belongs to the caller.
    HandleClose(texture);
    return material;
}

// A frame's hover, pushed and enabled state.
bool BookBtnHover(uint32_t frameId) {
    return FrameIsMouseOver(frameId) != 0;
}

// Shared body of the four text skins, which differ in base, style and mouse handling. The class
// info message ends here, while creation sets the style and still goes on to FrameDefProc.
int BookTextSkin(const FrameMsgHdr* hdr, void* param, void* out, FrameProc base, int32_t style, bool mouseThrough) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO:
        BookSkinSetBase(param, base);
        return 0;
    case FRAME_MSG_CREATE:
        FrameSetTextStyle(hdr->frameId, style);
        if (mouseThrough)
            FrameSetMouseFlags(hdr->frameId, 0, 0xFFFFFFFFu);
        break;
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

constexpr FrameSize BOOK_BTN_SIZE = {64, 36};
constexpr FrameSize BOOK_STATE_BTN_SIZE = {22, 22};

// What both book buttons answer alike: no layer rectangles or insets of the
// base button, a repaint when enabled or hovered (the message goes on), a
// fixed size. True when the message is answered with *answer.
bool BookBtnSkinAnswer(const FrameMsgHdr* hdr, void* param, FrameSize size, int* answer) {
    switch (hdr->msgId) {
    case FRAME_MSG_LAYER_RECT:
    case FRAME_MSG_GET_INSETS:
        *answer = 0;
        return true;
    // The cell is chosen at paint time from the enabled and hover state, so without this repaint
    // the old cell would stay on screen. Returning false lets the caller's switch and FrameDefProc
    // see the message too.
    case FRAME_MSG_ENABLE:
    case FRAME_MSG_MOUSE_HOVER:
        FrameInvalidate(hdr->frameId);
        return false;
    case FRAME_MSG_MEASURE: {
        const auto* measure = static_cast<const FrameMsgMeasure*>(param);
        if (measure->size)
            *measure->size = size;
        *answer = 1;
        return true;
    }
    default:
        return false;
    }
}

// Per-frame values set by the two BOOK_STATE_MSG messages. With the defaults the icon would follow
// the button, but the row has no icon, so nothing is drawn until a row is set.
class BookStateBtn : public UiCtlInstance {
public:
    uint32_t state = BOOK_STATE_FOLLOW;
    uint32_t row = BOOK_STATE_ROW_NONE;
};

}  // namespace

// ---------------------------------------------------------------------------
// The art manager.

const BookArtFile& BookArtGetFile(uint32_t art) {
    ASSERT_TEXT(art < ART_FILES, "file < ART_FILES");
    return s_bookArtFiles[art];
}

// Closes each handle before freeing the block that holds it. Clearing the pointer makes a second
// call return at once and BookArtIsLoaded answer false.
void BookArtRelease() {
    if (!s_artManager)
        return;
    for (HGrMaterial& material : s_artManager->m_materials) {
        if (material)
            HandleClose(material);
        material = nullptr;
    }
    MemFree(s_artManager);
    s_artManager = nullptr;
}

// Releases the previous kind first, so changing kind or loading the same one again leaks no
// handles. The manager exists afterwards even when no material was made, so a caller that needs a
// certain art must ask BookArtHas.
void BookArtLoad(uint32_t kind) {
    BookArtRelease();
    s_artManager = static_cast<BookArtManager*>(MEM_ALLOC(sizeof(BookArtManager), 0));
    // Null slots are what BookArtHas and BookArtRelease rely on for arts that the loop below
    // skips.
    std::memset(s_artManager, 0, sizeof(*s_artManager));
    for (uint32_t art = 0; art < ART_FILES; ++art) {
        // Shifting by the mask's width or more is undefined, so a kind of 32 or above loads
        // nothing. For kind 1 a mask of 3 gives 3 >> 1 = 1 and loads, while a mask of 1 gives 0
        // and is skipped.
        if (kind < 32 && (s_bookArtFiles[art].kindMask >> kind) & 1)
            s_artManager->m_materials[art] = BookArtMakeMaterial(s_bookArtFiles[art].fileId);
    }
}

bool BookArtIsLoaded() {
    return s_artManager != nullptr;
}

// The test to make before drawing optional art: it answers false where BookArtGetMaterial would
// assert, including with no manager or an id out of range.
bool BookArtHas(uint32_t art) {
    return s_artManager && art < ART_FILES && s_artManager->m_materials[art];
}

// Hands out a duplicate, which the caller must close; the manager keeps its own handle until
// BookArtRelease. The manager is checked before the slot is read, so each misuse trips its own
// assertion.
HGrMaterial BookArtGetMaterial(uint32_t art) {
    ASSERT_TEXT(s_artManager, "s_artManager");
    ASSERT_TEXT(art < ART_FILES, "file < arrsize(m_materials)");
    ASSERT_TEXT(s_artManager->m_materials[art], "m_materials[file]");
    return HandleDuplicate(s_artManager->m_materials[art]);
}

// The size comes from the table, not from the loaded texture, so layout can use it while no art is
// loaded.
FrameDims BookArtGetDims(uint32_t art) {
    const BookArtFile& file = BookArtGetFile(art);
    return {file.width, file.height};
}

// The art must be loaded for the current kind, since BookArtGetMaterial asserts otherwise.
// Mirroring swaps the picture by its texture coordinates: a scale of -1 with an offset of 1 turns
// u into 1 - u, so the left edge samples 1 and the right edge 0. The rectangle is the same either
// way.
void BookArtAddMaterial(uint32_t frameId, const FrameRect& rect, uint32_t art, bool mirrored, uint32_t layer) {
    HGrMaterial material = BookArtGetMaterial(art);
    IBookArtCall(frameId, rect, art, mirrored, layer);
    if (mirrored)
        FrameAddMaterial(frameId, rect, material, {-1, 1}, {1, 0}, layer, nullptr);
    else
        FrameAddMaterial(frameId, rect, material, {1, 1}, {0, 0}, layer, nullptr);
    // Closes the duplicate taken above; without it each draw would leak one handle.
    HandleClose(material);
}

// As BookArtAddMaterial, but the caller chooses how much of the texture the rectangle spans, and
// there is no mirrored form.
void BookArtAddMaterialScaled(uint32_t frameId, const FrameRect& rect, uint32_t art, FramePoint uvSize,
                              uint32_t layer) {
    HGrMaterial material = BookArtGetMaterial(art);
    IBookArtCall(frameId, rect, art, false, layer);
    FrameAddMaterial(frameId, rect, material, uvSize, {0, 0}, layer, nullptr);
    HandleClose(material);
}

// Both forms are 64 by 64 and start 2 above rect.y0. The plain one ends flush with the right edge,
// while the mirrored one reaches 4 past the left edge. In a rectangle 256 wide they span 192 to
// 256 and -4 to 60. The art is always added to layer 1, so callers do this when painting that
// layer.
void BookArtAddCorner(uint32_t frameId, bool mirrored, const FrameRect& rect) {
    const float y0 = rect.y0 + 2;
    const float y1 = rect.y0 + 66;
    if (mirrored)
        BookArtAddMaterial(frameId, {rect.x0 - 4, y0, rect.x0 + 60, y1}, BOOK_ART_CORNER, true, 1);
    else
        BookArtAddMaterial(frameId, {rect.x1 - 64, y0, rect.x1, y1}, BOOK_ART_CORNER, false, 1);
}

// ---------------------------------------------------------------------------
// Skins.

int BookCaptionProc(const FrameMsgHdr* hdr, void* param, void* out) {
    return BookTextSkin(hdr, param, out, CtlTextProc, BOOK_TEXT_STYLE_CAPTION, false);
}

int BookHeadingProc(const FrameMsgHdr* hdr, void* param, void* out) {
    return BookTextSkin(hdr, param, out, CtlTextProc, BOOK_TEXT_STYLE_HEADING, false);
}

// The one text skin that passes mouseThrough, so its mouse flags are cleared at creation.
int BookBodyMlProc(const FrameMsgHdr* hdr, void* param, void* out) {
    return BookTextSkin(hdr, param, out, CtlTextMlProc, BOOK_TEXT_STYLE_BODY, true);
}

int BookBodyTextProc(const FrameMsgHdr* hdr, void* param, void* out) {
    return BookTextSkin(hdr, param, out, CtlTextProc, BOOK_TEXT_STYLE_BODY, false);
}

int BookViewProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO:
        BookSkinSetBase(param, CtlViewProc);
        return 0;
    // Answering 1 with this proc in out is how the view gets the book's scroll bar; all other view
    // behaviour stays with the base.
    case CTL_VIEW_MSG_GET_SCROLL_PROC:
        *static_cast<FrameProc*>(out) = BookScrollBarProc;
        return 1;
    default:
        return FrameDefProc(hdr, param, out);
    }
}

// Replaces only the pictures and the metrics of the base scroll bar. Layers without book art, and
// the class messages after the list is handled, go on to FrameDefProc.
int BookScrollBarProc(const FrameMsgHdr* hdr, void* param, void* out) {
    const uint32_t id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO:
        BookSkinSetBase(param, CtlScrollProc);
        return 0;
    case FRAME_MSG_CLASS_REGISTER:
        ASSERT_TEXT(!s_btnImage, "!s_btnImage");
        // Four 16 by 16 cells fill the 64 by 16 sheet in one row.
        s_btnImage = IUiCtlImageListLoad(BOOK_LIST_FORMAT, BOOK_LIST_OP, BOOK_LIST_STAGE, {16, 16}, {64, 16},
                                         BOOK_SCROLL_ARROWS_ART, 4);
        break;
    case FRAME_MSG_CLASS_UNREGISTER:
        IUiCtlImageListRelease(&s_btnImage);
        break;
    case FRAME_MSG_LAYER_RECT: {
        const auto& record = *static_cast<const FrameMsgLayerRect*>(param);
        // Preset so that both arrows draw their plain cell if the message leaves the value alone.
        uint32_t element = CTL_SCROLL_ELEMENT_NONE;
        switch (record.layer) {
        case CTL_SCROLL_PART_INC_ARROW:
        case CTL_SCROLL_PART_DEC_ARROW:
            FrameSendMessage(id, CTL_SCROLL_MSG_GET_ELEMENT, nullptr, &element);
            // The decrease arrow uses cells 0 and 2, the increase arrow 1 and 3; the higher one is
            // used while that arrow is the bar's current element.
            IUiCtlAddImage(id, record.rect, s_btnImage,
                           record.layer == CTL_SCROLL_PART_INC_ARROW ? (element == CTL_SCROLL_ELEMENT_INC_ARROW ? 3 : 1)
                                                                     : (element == CTL_SCROLL_ELEMENT_DEC_ARROW ? 2 : 0),
                           record.flags, record.outModel);
            return 1;
        case CTL_SCROLL_PART_THUMB:
            IUiCtlAddArtWhole(id, record.rect, BOOK_SCROLL_THUMB_ART, {16, 16}, UI_CTL_ART_OP, UI_CTL_ART_STAGE,
                              record.flags, record.outModel);
            return 1;
        case CTL_SCROLL_PART_TRACK:
            IUiCtlAddThirds(id, record.rect, BOOK_SCROLL_TRACK_ART, {16, 16}, record.flags, record.outModel);
            return 1;
        default:
            break;
        }
        break;
    }
    case CTL_SCROLL_MSG_METRICS:
        *static_cast<CtlScrollMetrics*>(out) = {16, 16};
        return 1;
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

// ---------------------------------------------------------------------------
// Buttons.

uint32_t BookBtnCell(bool disabled, bool pushed, bool hover) {
    if (disabled || pushed)
        return 2;
    return hover ? 1 : 0;
}

int BookBtnProc(const FrameMsgHdr* hdr, void* param, void* out) {
    const uint32_t id = hdr->frameId;
    int answer = 0;
    // Measure, inset and layer rectangle messages end here. Enable and hover messages only cause a
    // repaint and then continue below.
    if (BookBtnSkinAnswer(hdr, param, BOOK_BTN_SIZE, &answer))
        return answer;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO:
        BookSkinSetBase(param, CtlBtnProc);
        return 0;
    case FRAME_MSG_CLASS_REGISTER:
        ASSERT_TEXT(!s_imgListClose, "!s_imgListClose");
        ASSERT_TEXT(!s_imgListToc, "!s_imgListToc");
        // Three cells of 36 in one column take 108 of the sheet's 128 height.
        s_imgListClose = IUiCtlImageListLoad(BOOK_LIST_FORMAT, BOOK_LIST_OP, BOOK_LIST_STAGE, {64, 36}, {64, 128},
                                             BOOK_BTN_CLOSE_ART, 3);
        s_imgListToc = IUiCtlImageListLoad(BOOK_LIST_FORMAT, BOOK_LIST_OP, BOOK_LIST_STAGE, {64, 36}, {64, 128},
                                           BOOK_BTN_TOC_ART, 3);
        break;
    case FRAME_MSG_CLASS_UNREGISTER:
        IUiCtlImageListRelease(&s_imgListClose);
        IUiCtlImageListRelease(&s_imgListToc);
        break;
    case FRAME_MSG_PAINT: {
        const auto* paint = static_cast<const FrameMsgPaint*>(param);
        if (paint && (paint->layers & 1)) {
            // Any button without the close style bit gets the contents art.
            const HFrameImageList list = (hdr->styles & BOOK_BTN_STYLE_CLOSE) ? s_imgListClose : s_imgListToc;
            IUiCtlAddImage(id, paint->clientRect, list,
                           BookBtnCell(!FrameIsEnabled(id), CtlBtnIsPushed(id) != 0, BookBtnHover(id)), 0, nullptr);
        }
        break;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

// A state other than BOOK_STATE_FOLLOW is used as the column as it is, so it must be 0 to 2 to
// stay in its row. Row 4 while hovered and following gives 1 + 4 * 3 = 13. Row 5 gives at least
// 15, which is out of range and returns -1 for no icon.
int32_t BookStateBtnCell(uint32_t state, uint32_t row, bool disabled, bool pushed, bool hover) {
    uint32_t s = state;
    if (s == BOOK_STATE_FOLLOW)
        s = (disabled || pushed) ? 2 : hover ? 1 : 0;
    const uint32_t cell = s + row * 3;
    return cell < BOOK_STATE_CELLS ? (int32_t)cell : -1;
}

int BookStateBtnProc(const FrameMsgHdr* hdr, void* param, void* out) {
    const uint32_t id = hdr->frameId;
    int answer = 0;
    if (BookBtnSkinAnswer(hdr, param, BOOK_STATE_BTN_SIZE, &answer))
        return answer;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO:
        BookSkinSetBase(param, CtlBtnProc);
        return 0;
    case FRAME_MSG_CLASS_REGISTER:
        ASSERT_TEXT(!s_imgList, "!s_imgList");
        // The 256 by 64 sheet has room for 8 by 2 cells of 32, of which 15 are used.
        s_imgList = IUiCtlImageListLoad(BOOK_LIST_FORMAT, BOOK_LIST_OP, BOOK_LIST_STAGE, {32, 32}, {256, 64},
                                        BOOK_STATE_ART, BOOK_STATE_CELLS);
        return FrameDefProc(hdr, param, out);
    case FRAME_MSG_CLASS_UNREGISTER:
        IUiCtlImageListRelease(&s_imgList);
        return FrameDefProc(hdr, param, out);
    case BOOK_STATE_MSG_SET_STATE:
    case BOOK_STATE_MSG_SET_ROW: {
        // The new value travels in the param pointer itself, not behind it. Both messages share
        // this code, and the id selects the field to write.
        auto* self = static_cast<BookStateBtn*>(UiCtlInstanceFromMsg(hdr));
        (hdr->msgId == BOOK_STATE_MSG_SET_STATE ? self->state : self->row) = (uint32_t)(uintptr_t)param;
        FrameInvalidate(id);
        return 1;
    }
    case FRAME_MSG_PAINT: {
        const auto* paint = static_cast<const FrameMsgPaint*>(param);
        const auto* self = static_cast<BookStateBtn*>(UiCtlInstanceFromMsg(hdr));
        if (paint && (paint->layers & 1)) {
            const int32_t cell =
                BookStateBtnCell(self->state, self->row, !FrameIsEnabled(id), CtlBtnIsPushed(id) != 0, BookBtnHover(id));
            if (cell >= 0) {
                const FrameRect& r = paint->clientRect;
                // The icon is drawn larger than its button: a 22 wide client area from 0 to 22
                // becomes -5 to 28, which is 33 wide.
                IUiCtlAddImage(id, {r.x0 - 5, r.y0 - 5, r.x1 + 6, r.y1 + 6}, s_imgList, (uint32_t)cell, 0, nullptr);
            }
        }
        break;
    }
    default:
        break;
    }
    return UiCtlInstanceRun<BookStateBtn>(hdr, param, out);
}
