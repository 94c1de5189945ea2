// The book reader: the window that shows a book item of the player's
// inventory (bookreader), the flipping book of kind 0 with its page turner
// (bookflip), its sheets, page holders and fold art (booksheet), and the
// book's art, skins and buttons (bookart). The reader asks the item client
// for everything it shows and sends the book actions through it (item
// messages 99 to 101). Game thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"
#include "engine/gr/gr.h"
#include "game/const/constitem.h"

// ---------------------------------------------------------------------------
// Book data.

// Page index of the contents page; the pages of a book count from 1.
constexpr uint32_t PAGE_INDEX_TOC = 0;
// The item definition of pages that no item carries.
constexpr uint32_t BOOK_PAGE_ITEM_DEF_NONE = 0xFFFFFFFF;
// Pages of one book at most (bits of the page mask).
constexpr uint32_t BOOK_PAGES_MAX = 18;

// Kinds of presentation (a row's bookType); 4 marks an empty row.
enum : uint32_t {
    BOOK_KIND_FLIP = 0,
    BOOK_KIND_SCROLL = 1,
    BOOK_KIND_SLOT_DIALOG = 2,
    BOOK_KIND_LETTER = 3,
    BOOK_KINDS = 4,
};

// Row flags.
enum : uint32_t {
    BOOK_FLAG_ACTION = 0x2,  // the pages offer the book action button
};

// Page definition flags.
enum : uint32_t {
    BOOK_PAGE_FLAG_COMPOSITE = 0x1,  // fileId names a composite whose UI texture is shown
    BOOK_PAGE_FLAG_ICON = 0x2,       // the picture is a 64 x 64 icon
    BOOK_PAGE_FLAG_REMOVABLE = 0x4,  // the page may be taken out of the book
};

// What the reader keeps of the open book (s_context; zero-filled, book
// ITEM_BOOKS and kind BOOK_KINDS while none is open).
struct BookDefCopy {
    uint32_t flags;
    uint32_t coverFile;
    uint32_t captionText;
    uint32_t bookType;
    uint32_t pageCount;  // page definitions + 1 (the contents page)
    uint32_t pageMask;   // bit i: page i + 1 is present
};
struct BookContext {
    uint32_t itemId;
    uint32_t book;
    BookDefCopy bookDef;
};
static_assert(sizeof(BookContext) == 32);

// One page as the book frames show it (BookGetPageInfo).
struct BookPageInfo {
    uint32_t pageIndex;
    uint32_t heldItem;  // first carried item with the page's item definition, 0 none
    uint32_t present;
    const wchar_t* title;         // coded texts of the item client, null when none
    const wchar_t* titleMissing;
    const wchar_t* body;
    const wchar_t* cipherText;
    const ItemBookPage* pageDef;  // null for the contents page
};

// The context lives as long as the reader frame. Create asserts
// "!s_context"; Destroy and Get assert "s_context".
void BookContextCreate();
void BookContextDestroy();
BookContext* BookContextGet();

// The open book's page definitions (the contents page not counted).
uint32_t BookGetPageCount();
// Asserts "pageIndex < context->bookDef.pageCount".
void BookGetPageInfo(uint32_t pageIndex, BookPageInfo* info);
// Text 71972 for the contents page; the missing title of a missing page
// that has one; else the title.
const wchar_t* BookGetPageTitle(const BookPageInfo& info);
// The book item's name (coded).
const wchar_t* BookGetTitle();
// The first carried item with the page's item definition; 0 for the
// contents page, for pages no item carries, or when none is carried.
uint32_t BookFindPageItem(uint32_t pageIndex);
// The page index (page field + 1) of the first page definition of the open
// book whose item definition is the item's; -1 when none.
int32_t BookGetItemPage(uint32_t itemId);

// ---------------------------------------------------------------------------
// The reader: child 10 of the game view ("Book", popup), its book frame
// (child 0) chosen by the book's kind.

constexpr uint32_t BOOK_READER_CHILD_CODE = 10;
constexpr uint32_t BOOK_CHILD_FRAME = 0;

// Messages of the reader and of the book frames.
enum : uint32_t {
    // To the reader: param const uint32_t[2] {book item, sound file id}.
    BOOK_MSG_OPEN = 70,
    // To a book frame: open at the start / the page set changed / refresh.
    BOOK_FRAME_MSG_OPEN = 70,
    BOOK_FRAME_MSG_PAGES_CHANGED = 71,
    BOOK_FRAME_MSG_REFRESH = 72,
};

// Notifications of a book frame to the reader (param: the page index).
enum : uint32_t {
    BOOK_NOTIFY_CLOSE = 6,
    BOOK_NOTIFY_ACTION = 7,
    BOOK_NOTIFY_REMOVE_PAGE = 8,
    BOOK_NOTIFY_INSERT_PAGE = 9,
};

// Sound files of the reader's sounds.
enum : uint32_t {
    BOOK_SOUND_TURN_CANCEL = 332785,
    BOOK_SOUND_TURN = 332789,
    BOOK_SOUND_RIFFLE = 332791,
};

int BookProc(const FrameMsgHdr* hdr, void* param, void* out);
// What the game view does on the item client's ITEM_UI_BOOK_OPEN {item,
// sound}: makes the reader under gmView when it is missing and sends it
// BOOK_MSG_OPEN. Returns the reader.
uint32_t BookOpenInGameView(uint32_t gmView, const uint32_t words[2]);

// The book frames by kind.
int BookFlipProc(const FrameMsgHdr* hdr, void* param, void* out);
int BookScrollProc(const FrameMsgHdr* hdr, void* param, void* out);
int BookSlotDlgProc(const FrameMsgHdr* hdr, void* param, void* out);
int BookLetterProc(const FrameMsgHdr* hdr, void* param, void* out);
// The scroll book's cipher contents page (BOOK_PAGE_MSG_SET with an
// inclusive BookTocRange) and its page slot (BOOK_PAGE_SLOT_MSG_SET with
// the page as a value). The page asks its holder which item is selected
// (BOOK_CIPHER_NOTIFY_SELECTED, out int32_t: 0 any, -1 none) and tells it
// when the slot's item was dragged away; the slot asks the page the same
// (BOOK_PAGE_SLOT_NOTIFY_ASK) and tells it when its drag was dropped.
enum : uint32_t {
    BOOK_PAGE_SLOT_MSG_SET = 70,
    BOOK_PAGE_SLOT_NOTIFY_DROPPED = 6,
    BOOK_PAGE_SLOT_NOTIFY_ASK = 7,
    BOOK_CIPHER_NOTIFY_SELECTED = 9,
    BOOK_CIPHER_NOTIFY_DRAGGED_AWAY = 10,
};
int BookCipherPageProc(const FrameMsgHdr* hdr, void* param, void* out);

// The scroll book's state (BOOK_SCROLL_MSG_GET_STATE, out BookScrollState*)
// and its page view (BOOK_PAGE_MSG_SET with the page; BOOK_SCROLL_PAGE_MSG_ENABLE
// with non-null enables its remove button, which notifies
// BOOK_SCROLL_PAGE_NOTIFY_REMOVE).
struct BookScrollState {
    uint32_t open = 1;       // 1 while unrolled or unrolling
    int32_t selected = -1;   // the item dropped on the scroll, -1 none
    uint32_t page = 0;       // the page shown, 0 the cipher page
    float smoothTime = 1.0f;
    float value = 1.0f;      // unrolled fraction
    float target = 1.0f;
    float velocity = 0;
};
constexpr uint32_t BOOK_SCROLL_MSG_GET_STATE = 0x7FFFFFFE;
constexpr uint32_t BOOK_SCROLL_PAGE_MSG_ENABLE = 73;
constexpr uint32_t BOOK_SCROLL_PAGE_NOTIFY_REMOVE = 9;
int BookScrollPageProc(const FrameMsgHdr* hdr, void* param, void* out);
int BookPageSlotProc(const FrameMsgHdr* hdr, void* param, void* out);

// The slot dialog's grid and slots: BOOK_SLOT_MSG_FILL fills the grid (no
// parameter) or a slot (its page as a value).
constexpr uint32_t BOOK_SLOT_MSG_FILL = 70;
int BookSlotGridProc(const FrameMsgHdr* hdr, void* param, void* out);
int BookSlotProc(const FrameMsgHdr* hdr, void* param, void* out);
// Drag types: a page taken out of a book, an inventory item (its first word
// the item id); the dialog's answer to an item that carries a missing page.
enum : uint32_t {
    BOOK_DRAG_PAGE = 1,
    BOOK_DRAG_ITEM = 5,
    BOOK_SLOT_DROP_ACCEPTED = 3,
};
struct BookPageDrag {
    uint32_t bookItem;
    uint32_t page;  // zero-based
};
// The letter's sheet: BOOK_PAGE_MSG_SET with the page shows its body.
int BookLetterPageProc(const FrameMsgHdr* hdr, void* param, void* out);

// ---------------------------------------------------------------------------
// The flipping book's page turner.

constexpr float BOOK_WIDTH = 512;
constexpr float BOOK_HEIGHT = 450;
constexpr float BOOK_HALF_WIDTH = 256;

// Hit regions in book coordinates (y up), tested in order.
enum : uint32_t {
    PAGE_ELEMENT_CORNER_LOWER_LEFT = 0,
    PAGE_ELEMENT_CORNER_LOWER_RIGHT = 1,
    PAGE_ELEMENT_CORNER_UPPER_LEFT = 2,
    PAGE_ELEMENT_CORNER_UPPER_RIGHT = 3,
    PAGE_ELEMENT_HALF_LEFT = 4,
    PAGE_ELEMENT_HALF_RIGHT = 5,
    PAGE_ELEMENTS = 6,  // none
};

enum : uint32_t {
    BOOK_SIDE_BACKWARD = 0,
    BOOK_SIDE_FORWARD = 1,
    BOOK_SIDE_NONE = 2,
};

struct BookSheetState {
    uint32_t resting;  // 1: the sheet lies underneath
    int32_t page;      // -1 empty
};

struct BookTurner {
    float smoothTime = 0.15f;
    float position = 0;
    float target = 0;
    float velocity = 0;
    uint32_t flags = 0;  // bit 0: every chained leaf plays the turn sound
    uint32_t side = BOOK_SIDE_NONE;
    uint32_t grabbed = PAGE_ELEMENTS;
    float downX = 0, downY = 0;
    uint32_t downTime = 0;
    int32_t turningPage = -1;
    uint32_t m_pageCount = 0;
    int32_t m_pageFront = -1;
    int32_t m_pageTarget = -1;
    BookSheetState sheet[2] = {{1, -1}, {0, -1}};
};

uint32_t BookFlipHitTest(FramePoint point);
// The turner's steps; the sounds they play go through the book's sound seam.
void BookFlipperUpdate(BookTurner* turner, float dt);
void BookFlipperGoto(BookTurner* turner, int32_t page, bool jump);
void BookFlipperGotoNear(BookTurner* turner, int32_t page);
void BookFlipperJump(BookTurner* turner, int32_t page);
// Mouse steps of the primary button at a point in book coordinates, at a
// time in ms.
void BookFlipperMouseDown(BookTurner* turner, FramePoint point, uint32_t nowMs);
void BookFlipperMouseMove(BookTurner* turner, FramePoint point);
void BookFlipperMouseUp(BookTurner* turner, FramePoint point, uint32_t nowMs);
// The turner of a flipping book frame (asserts the frame's class), which
// answers BOOK_FLIP_MSG_GET_TURNER with it.
constexpr uint32_t BOOK_FLIP_MSG_GET_TURNER = 0x7FFFFFFE;
BookTurner* BookFlipGetTurner(uint32_t flipFrame);

// Messages of the flipping book's children.
enum : uint32_t {
    BOOK_SHEET_MSG_TURN = 70,   // param: const BookSheetTurn*
    BOOK_SHEET_MSG_PAGE = 71,   // param: the page as a value (int32_t; -1 empty)
    BOOK_HOLDER_MSG_SET_CONTENT = 0x7FFFFFFF,  // param: const BookHolderContent*
    BOOK_FOLD_MSG_MIRROR = 70,  // param: the flag as a value
    BOOK_PAGE_MSG_SET = 72,     // to a half: the page index; to a contents half: const BookTocRange*
};

// Notifications of a sheet to the flipping book.
enum : uint32_t {
    BOOK_SHEET_NOTIFY_ACTION = 6,
    BOOK_SHEET_NOTIFY_INSERT = 9,      // param: page index
    BOOK_SHEET_NOTIFY_REMOVE = 10,     // param: page index
    BOOK_SHEET_NOTIFY_TOC_INSERT = 12, // param: page index
    BOOK_SHEET_NOTIFY_GOTO = 13,       // param: page index
};

// Notifications of a page half or a contents half to its holder (forwarded
// to the sheet).
enum : uint32_t {
    BOOK_PAGE_NOTIFY_INSERT = 6,
    BOOK_PAGE_NOTIFY_ACTION = 7,  // a half; a contents half: go to the entry's page
    BOOK_PAGE_NOTIFY_REMOVE = 8,
};

struct BookSheetTurn {
    float position;
    uint32_t resting;
    uint32_t side;
};
struct BookHolderContent {
    uint32_t styles;
    FrameProc proc;
    const void* createParam;
};
// A contents half's range of pages [first, term) and side (0 left).
struct BookTocRange {
    uint32_t first;
    uint32_t term;
    uint32_t side;
};

// Sheet children.
enum : uint32_t {
    BOOK_SHEET_CHILD_LEFT = 0,
    BOOK_SHEET_CHILD_RIGHT = 1,
    BOOK_SHEET_CHILD_FOLD_A = 2,
    BOOK_SHEET_CHILD_FOLD_B = 3,
    BOOK_SHEET_CHILD_TOC_LEFT = 4,
    BOOK_SHEET_CHILD_TOC_RIGHT = 5,
};
// Flipping book children.
enum : uint32_t {
    BOOK_FLIP_CHILD_SHEET_0 = 0,
    BOOK_FLIP_CHILD_SHEET_1 = 1,
    BOOK_FLIP_CHILD_CLOSE = 2,
    BOOK_FLIP_CHILD_TOC = 3,
};

int BookSheetProc(const FrameMsgHdr* hdr, void* param, void* out);
int BookPageHolderProc(const FrameMsgHdr* hdr, void* param, void* out);
int BookFoldArtAProc(const FrameMsgHdr* hdr, void* param, void* out);
int BookFoldArtBProc(const FrameMsgHdr* hdr, void* param, void* out);
// The paper under every half page: its art and margins by book kind, mode
// (side) and plain (a left page without a picture).
enum : uint32_t {
    BOOK_PAPER_LEFT = 0,
    BOOK_PAPER_RIGHT = 1,
    BOOK_PAPER_NONE = 2,
};
enum : uint32_t {
    BOOK_PAPER_MSG_PLAIN = 70,  // param: 0 or 1 as a value
    BOOK_PAPER_MSG_MODE = 71,   // param: BOOK_PAPER_* as a value
    BOOK_RIGHT_MSG_MISSING = 70,  // to a right half: param non-null while the page is missing
};
int BookPagePaperProc(const FrameMsgHdr* hdr, void* param, void* out);
// The paper's art (-1 none) and margins.
int32_t BookPagePaperArt(uint32_t kind, uint32_t mode, uint32_t plain);
FrameInsets BookPagePaperInsets(uint32_t kind, uint32_t mode);

// Children of the halves.
enum : uint32_t {
    BOOK_RIGHT_CHILD_INSERT = 0,
    BOOK_RIGHT_CHILD_BOX = 1,
    BOOK_RIGHT_CHILD_MISSING = 2,
    BOOK_RIGHT_CHILD_BODY = 3,
    BOOK_RIGHT_CHILD_INSERT_TEXT = 4,
    BOOK_RIGHT_CHILD_TITLE = 5,
    BOOK_RIGHT_CHILD_MISSING_TEXT = 6,
    BOOK_RIGHT_CHILD_NUMBER = 7,
};

// The item image of page pictures and covers.
struct BookItemImage {
    uint32_t fromFile;  // 1: an image file, 0: a composite's UI texture
    uint32_t fileId;
    uint32_t size;      // 0: a 64 x 64 icon, 1: a large picture
    uint32_t grey;
};
constexpr uint32_t BOOK_ITEM_IMAGE_MSG_SET = 70;  // param: const BookItemImage*
int BookItemImageProc(const FrameMsgHdr* hdr, void* param, void* out);

// The page halves and the contents half that the holders carry.
int BookLeftPageProc(const FrameMsgHdr* hdr, void* param, void* out);
int BookRightPageProc(const FrameMsgHdr* hdr, void* param, void* out);
int BookTocPageProc(const FrameMsgHdr* hdr, void* param, void* out);
// An entry of a contents half: BOOK_TOC_ENTRY_MSG_SET with its page as a
// value fills it.
constexpr uint32_t BOOK_TOC_ENTRY_MSG_SET = 70;
int BookTocEntryProc(const FrameMsgHdr* hdr, void* param, void* out);
// A contents half's entry list (the frame list in its view).
enum : uint32_t {
    BOOK_TOC_CHILD_COVER_FRAME = 1,
    BOOK_TOC_CHILD_LIST_VIEW = 2,
    BOOK_TOC_CHILD_CAPTION_FRAME = 3,
};

// ---------------------------------------------------------------------------
// Art, skins and buttons.

constexpr uint32_t ART_FILES = 11;
enum : uint32_t {
    BOOK_ART_SCROLL_PAPER = 0,
    BOOK_ART_SCROLL_END = 1,
    BOOK_ART_SLOT_FRAME = 2,
    BOOK_ART_LEFT_PICTURE = 3,
    BOOK_ART_LEFT_PLAIN = 4,
    BOOK_ART_MISSING_PAGE = 5,
    BOOK_ART_RIGHT = 6,
    BOOK_ART_LETTER = 7,
    BOOK_ART_FOLD_A = 8,
    BOOK_ART_FOLD_B = 9,
    BOOK_ART_CORNER = 10,
};

struct BookArtFile {
    uint32_t width, height;
    uint32_t kindMask;  // bit k: loaded for book kind k
    uint32_t fileId;
};
const BookArtFile& BookArtGetFile(uint32_t art);  // asserts "file < ART_FILES"

// The art manager: the materials of the arts of one book kind.
void BookArtLoad(uint32_t kind);
void BookArtRelease();
bool BookArtIsLoaded();
// A new reference to the art's material (the caller closes it). Asserts
// "s_artManager", "file < arrsize(m_materials)", "m_materials[file]".
HGrMaterial BookArtGetMaterial(uint32_t art);
// Whether the manager holds the art (false without a manager).
bool BookArtHas(uint32_t art);
FrameDims BookArtGetDims(uint32_t art);
// Draws the art's material over the rectangle into a content layer, mirrored
// left to right when asked (the book's seam sees each call).
void BookArtAddMaterial(uint32_t frameId, const FrameRect& rect, uint32_t art, bool mirrored, uint32_t layer);
// The same with the texture's region scaled (uvSize from the top-left).
void BookArtAddMaterialScaled(uint32_t frameId, const FrameRect& rect, uint32_t art, FramePoint uvSize,
                              uint32_t layer);
// The page corner in content layer 1 of a half's rectangle.
void BookArtAddCorner(uint32_t frameId, bool mirrored, const FrameRect& rect);

// Skins.
int BookCaptionProc(const FrameMsgHdr* hdr, void* param, void* out);
int BookHeadingProc(const FrameMsgHdr* hdr, void* param, void* out);
int BookBodyMlProc(const FrameMsgHdr* hdr, void* param, void* out);
int BookBodyTextProc(const FrameMsgHdr* hdr, void* param, void* out);
int BookViewProc(const FrameMsgHdr* hdr, void* param, void* out);
int BookScrollBarProc(const FrameMsgHdr* hdr, void* param, void* out);

// The close (style BOOK_BTN_STYLE_CLOSE) and contents buttons.
enum : uint32_t {
    BOOK_BTN_STYLE_CLOSE = 0x800000,
    BOOK_BTN_STYLE_TOC = 0x1000000,
};
int BookBtnProc(const FrameMsgHdr* hdr, void* param, void* out);
// The cell a book button shows.
uint32_t BookBtnCell(bool disabled, bool pushed, bool hover);

// The state icon of page entries.
enum : uint32_t {
    BOOK_STATE_MSG_SET_STATE = 81,  // param: 0, 1, 2 fixed; 3 follow the button
    BOOK_STATE_MSG_SET_ROW = 82,    // param: row; 5 none
};
enum : uint32_t {
    BOOK_STATE_FOLLOW = 3,
    BOOK_STATE_ROW_INSERT_SCROLL = 2,
    BOOK_STATE_ROW_PRESENT = 3,
    BOOK_STATE_ROW_INSERT = 4,
    BOOK_STATE_ROW_NONE = 5,
};
int BookStateBtnProc(const FrameMsgHdr* hdr, void* param, void* out);
// The state icon's cell, or -1 for none.
int32_t BookStateBtnCell(uint32_t state, uint32_t row, bool disabled, bool pushed, bool hover);
