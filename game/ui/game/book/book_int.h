// The book reader's test seam.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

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
