// The book reader's test seam.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/book/book.h"

struct BookTestHooks {
    // A UI sound by its archive file id (UiPlaySound of the file's path).
    void (*playSound)(uint32_t fileId);
    // A sound on the controlled character (AvCharPlaySound of the file's
    // path with flags).
    void (*charSound)(uint32_t fileId, uint32_t flags);
    // The time of a mouse press (TimeGetCurrentMs).
    uint32_t (*nowMs)();
    // A managed art drawn (BookArtAddMaterial).
    void (*onArt)(uint32_t frameId, const FrameRect& rect, uint32_t art, bool mirrored, uint32_t layer);
    // A picture file loaded for an item image, with its texture flags.
    void (*onPicture)(uint32_t fileId, uint32_t textureFlags);
};
// Replaces the non-null slots; null restores every real call.
void BookSetTestHooks(const BookTestHooks* hooks);

// The seam's calls.
void BookPlaySound(uint32_t fileId);
void BookCharPlaySound(uint32_t fileId);
uint32_t BookNowMs();
void IBookArtCall(uint32_t frameId, const FrameRect& rect, uint32_t art, bool mirrored, uint32_t layer);
void IBookPictureCall(uint32_t fileId, uint32_t textureFlags);

// The controlled character's sound flags.
constexpr uint32_t BOOK_CHAR_SOUND_FLAGS = 4;
// The contents page's title text.
constexpr uint32_t BOOK_TEXT_CONTENTS = 71972;

// value held within [lo, hi].
inline float BookClamp(float value, float lo, float hi) {
    return value < lo ? lo : value > hi ? hi : value;
}

// Places a child in the margins left (FrameMarginsPlace) with its size
// inputs: 0x1 width given, 0x8 height given, 0x4 width at least (engine/frame).
inline void BookPlace(uint32_t frameId, uint32_t flags, FrameRect* margins, uint32_t inputMask = 0, float width = 0,
                      float height = 0) {
    FrameMarginsParams params = {inputMask, width, height, 0, 0, 0, 0};
    FrameMarginsPlace(frameId, flags, margins, &params);
}

// The procedure of a page on the book's paper that a contents range fills
// (T::Fill with the BookTocRange of BOOK_PAGE_MSG_SET).
template <typename T>
int BookRangePageRun(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO:
        *static_cast<const FrameMsgClassInfo*>(param)->baseProc = BookPagePaperProc;
        return 0;
    case BOOK_PAGE_MSG_SET:
        if (param)
            static_cast<T*>(UiCtlInstanceFromMsg(hdr))->Fill(*static_cast<const BookTocRange*>(param));
        return 1;
    default:
        return UiCtlInstanceRun<T>(hdr, param, out);
    }
}

// An entry's notification that the entry list (child listCode) passed up:
// insert (6) and go to (7) reach the page's holder with the entry's page.
// False for any other notification.
bool BookForwardEntryNotify(uint32_t frameId, const FrameMsgNotify& notify, uint32_t listCode);
