// The hero flag control's rules: which button lies under a point of the
// ring, the buttons' images and tooltip, and the selection of the flag being
// placed by clicks, drops, world clicks and hot keys (a second press within
// 0.2 s clears a placed flag).
#include <cmath>
#include <limits>

#include "game/ui/game/compass/cp_int.h"

namespace {

// Keeps one selection in m_state, with COMPASS_AI_NONE for nothing, and turns it into commands
// through the callbacks of m_world. A click or an expired key timer sets it; a drop, a world click
// or a world point sends its position and resets it. Hover state is kept apart and feeds just the
// images and the tooltip. A hot key waits in m_keyFlag until the timer or a second press decides
// what it means.
constexpr float CP_FLAGS_RING_IN2 = 0.129150390625f;   // 0.359375 squared
constexpr float CP_FLAGS_RING_OUT2 = 0.234619140625f;  // 0.484375 squared
// The buttons by c = u / |(u, v)|, open bounds: 0-3 and the clear button.
constexpr float CP_FLAGS_BOUNDS[6] = {-0.520667f, -0.251113f, 0.0528229f, 0.337979f, 0.619561f, 0.887481f};
constexpr uint32_t CP_FLAGS_IMAGE_UNAVAILABLE = 20;
constexpr uint32_t CP_FLAGS_IMAGE_HOVER_ACTIVE = 12;
constexpr uint32_t CP_FLAGS_IMAGE_HOVER = 4;
constexpr uint32_t CP_FLAGS_IMAGE_SELECTED = 16;
constexpr uint32_t CP_FLAGS_IMAGE_PLACED = 8;
constexpr uint32_t CP_FLAGS_IMAGE_CLEAR = 24;
constexpr uint32_t CP_FLAGS_IMAGE_CLEAR_HOVER = 25;
constexpr uint32_t CP_FLAGS_IMAGE_CLEAR_NONE = 26;
constexpr uint32_t CP_FLAGS_TIP_NONE = 7;

}  // namespace

// At 256 x 256, a point with u = 0.084 and v = -0.4115 has q = 0.1764, inside the ring, and c =
// 0.2, which lies between bounds 2 and 3 and gives button 2. A point exactly on a bound belongs to
// no button.
uint32_t CompassFlagButtonAt(float w, float h, MathVec2 point, bool anyPlaced) {
    // Written as negated comparisons so that NaN sizes are refused along with zero and negative
    // ones.
    if (!(w > 0) || !(h > 0))
        return COMPASS_AI_NONE;
    const float u = point.x / w - 0.5f, v = point.y / h - 0.5f;
    const float q = u * u + v * v;
    if (!(q > CP_FLAGS_RING_IN2 && q < CP_FLAGS_RING_OUT2 && v < 0))
        return COMPASS_AI_NONE;
    // The ring test above has already ruled out q = 0, so the division is sound.
    const float c = u / std::sqrt(q);
    for (uint32_t b = 0; b < 5; ++b) {
        if (c > CP_FLAGS_BOUNDS[b] && c < CP_FLAGS_BOUNDS[b + 1]) {
            if (b < COMPASS_AI_BUTTONS)
                return b;
            return anyPlaced ? COMPASS_AI_CLEAR_BUTTON : COMPASS_AI_NONE;
        }
    }
    return COMPASS_AI_NONE;
}

bool CompassFlagControl::AnyPlaced() const {
    for (uint32_t flag = 0; flag < COMPASS_AI_FLAGS; ++flag) {
        if (m_world->placed(flag))
            return true;
    }
    return false;
}

// The order of the tests is the priority: unavailable, hovered, selected, placed, plain. Button 1
// gives 21, then 13 or 5, then 17, 9 and 1, so a flag both placed and selected shows the selected
// image.
uint32_t CompassFlagControl::ButtonImage(uint32_t i) const {
    if (!m_world->available(i))
        return i + CP_FLAGS_IMAGE_UNAVAILABLE;
    const bool placed = m_world->placed(i);
    if (i == m_hover)
        return i + (placed || i == m_state ? CP_FLAGS_IMAGE_HOVER_ACTIVE : CP_FLAGS_IMAGE_HOVER);
    if (i == m_state)
        return i + CP_FLAGS_IMAGE_SELECTED;
    return i + (placed ? CP_FLAGS_IMAGE_PLACED : 0);
}

uint32_t CompassFlagControl::ClearImage() const {
    if (!AnyPlaced())
        return CP_FLAGS_IMAGE_CLEAR_NONE;
    return m_hoverClear ? CP_FLAGS_IMAGE_CLEAR_HOVER : CP_FLAGS_IMAGE_CLEAR;
}

uint32_t CompassFlagControl::TipIndex() const {
    if (m_hoverClear)
        return 0;
    if (m_hover >= COMPASS_AI_BUTTONS)
        return CP_FLAGS_TIP_NONE;
    if (m_world->placed(m_hover))
        return 1;
    if (m_hover == 0)
        return m_world->canFormParty() ? 3 : 2;
    // Buttons 1 to 3 give 4 to 6; button 0 took 2 or 3 above.
    return 3 + m_hover;
}

// Returns true just when the hover changed. An unavailable button, or the clear button with no
// flag placed, counts as no hover and so also ends an earlier one.
bool CompassFlagControl::Hover(uint32_t button) {
    uint32_t hover = COMPASS_AI_NONE;
    bool clear = false;
    if (button < COMPASS_AI_BUTTONS && m_world->available(button))
        hover = button;
    else if (button == COMPASS_AI_CLEAR_BUTTON && AnyPlaced())
        clear = true;
    if (hover == m_hover && clear == m_hoverClear)
        return false;
    m_hover = hover;
    m_hoverClear = clear;
    return true;
}

// A flag is removed by sending it to infinite coordinates. COMPASS_AI_NONE stands for all flags,
// and those not placed get no command. The selection is left to the caller.
void CompassFlagControl::Clear(uint32_t flag) {
    const float inf = std::numeric_limits<float>::infinity();
    for (uint32_t f = 0; f < COMPASS_AI_FLAGS; ++f) {
        if ((flag == COMPASS_AI_NONE || f == flag) && m_world->placed(f))
            m_world->send(f, inf, inf, 0);
    }
}

void CompassFlagControl::Select(uint32_t button) {
    // A drag is requested only when a selection starts from nothing; switching from one flag to
    // another keeps the drag already running.
    if (m_state == COMPASS_AI_NONE && button != COMPASS_AI_NONE)
        m_pendingDrag = true;
    m_state = button;
}

// Unlike a bare reset of m_state, this also cancels the drag.
void CompassFlagControl::End() {
    m_state = COMPASS_AI_NONE;
    m_world->dragCancel();
}

void CompassFlagControl::MouseUp(uint32_t button) {
    // A click overrides a waiting hot key; otherwise the timer could later change the selection
    // the click made.
    m_keyFlag = COMPASS_AI_NONE;
    m_world->keyTimer(false);
    if (Blocked(button)) {
        m_state = COMPASS_AI_NONE;
    } else if (button == COMPASS_AI_CLEAR_BUTTON) {
        Clear(COMPASS_AI_NONE);
        m_state = COMPASS_AI_NONE;
    } else if (button >= COMPASS_AI_BUTTONS) {
        End();
    } else {
        Select(button);
    }
}

// The order of the branches matters: a double click is handled before the button's own toggle, and
// a marker wins over the disc point because it gives the exact position. With neither marker nor
// disc the placing ends without a command.
void CompassFlagControl::Drop(uint32_t button, bool doubleClick, const MathVec2* marker, const MathVec2* disc) {
    if (Blocked(button)) {
        m_state = COMPASS_AI_NONE;
    } else if (doubleClick) {
        Clear(button < COMPASS_AI_BUTTONS ? button : COMPASS_AI_NONE);
        m_state = COMPASS_AI_NONE;
    } else if (button == COMPASS_AI_CLEAR_BUTTON) {
        Clear(COMPASS_AI_NONE);
        m_state = COMPASS_AI_NONE;
    } else if (button < COMPASS_AI_BUTTONS) {
        if (button == m_state)
            m_state = COMPASS_AI_NONE;
        else
            Select(button);
    } else if (marker) {
        if (m_state != COMPASS_AI_NONE)
            m_world->send(m_state, marker->x, marker->y, 0);
        m_state = COMPASS_AI_NONE;
    } else {
        if (disc && m_state != COMPASS_AI_NONE)
            m_world->send(m_state, disc->x, disc->y, 0);
        m_state = COMPASS_AI_NONE;
    }
}

// Returns whether the click was taken. With a flag selected, even a miss is taken and ends the
// placing, but sends nothing.
bool CompassFlagControl::WorldClick(bool hit, float x, float y, uint32_t plane) {
    if (m_state == COMPASS_AI_NONE)
        return false;
    if (hit)
        m_world->send(m_state, x, y, plane);
    m_state = COMPASS_AI_NONE;
    return true;
}

void CompassFlagControl::WorldPoint(float x, float y) {
    if (m_state == COMPASS_AI_NONE)
        return;
    m_world->send(m_state, x, y, 0);
    m_state = COMPASS_AI_NONE;
}

void CompassFlagControl::HotKey(uint32_t flag) {
    // An index past the flags means cancel: it stops the timer and ends a selection if there is
    // one.
    if (flag >= COMPASS_AI_FLAGS) {
        m_world->keyTimer(false);
        if (m_state != COMPASS_AI_NONE) {
            End();
            m_keyFlag = COMPASS_AI_NONE;
        }
        return;
    }
    if (!m_world->available(flag))
        return;
    m_world->keyTimer(false);
    // The first press just starts the timer. Pressing a different flag within the time replaces
    // the waiting one, which is then never selected.
    if (m_keyFlag != flag) {
        m_world->keyTimer(true);
        m_keyFlag = flag;
        return;
    }
    // A second press within the time.
    if (m_world->placed(flag)) {
        Clear(flag);
        End();
    }
    m_keyFlag = COMPASS_AI_NONE;
}

// A single press toggles: flag 2 is selected on the first expiry and deselected on the next.
// m_keyFlag is reset last because both branches depend on it.
void CompassFlagControl::KeyTimerExpired() {
    if (m_state == m_keyFlag)
        End();
    else
        Select(m_keyFlag);
    m_keyFlag = COMPASS_AI_NONE;
}

void CompassFlagControl::ClearAllCommand() {
    Clear(COMPASS_AI_NONE);
    End();
}

void CompassFlagControl::DragEnded(bool accepted) {
    // The drag is already over here, so the selection is dropped without a call to dragCancel.
    if (!accepted)
        m_state = COMPASS_AI_NONE;
}
