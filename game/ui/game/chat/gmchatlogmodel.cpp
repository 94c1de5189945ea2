// The chat log's lines: item reuse, visibility, fading and scrolling.
#include <algorithm>
#include <cmath>

#include "base/rtl/log.h"
#include "game/ui/game/chat/gmchatlog.h"

namespace {

// Models the log's lines without any frames: a ring of up to CHAT_LOG_SIZE lines, where a line's
// index is its code, kept beside the scroll position and the height of the shown lines. Add fills
// the ring and then reuses the item at m_head. Tick marks lines whose time has run out, and
// Opacity works out a running fade from the clock when asked. A change to what is shown must also
// update m_contentHeight, which Add does by adjusting it and the other methods by calling Recount.
constexpr uint32_t CHAT_LOG_NEVER_SHOWN_TYPE = 7;

bool ChatLogTypeFiltered(uint32_t commType, uint32_t filteredTypes) {
    // A 32-bit shift by 32 or more is undefined, so larger types count as unfiltered.
    return commType < 32 && ((filteredTypes >> commType) & 1);
}

}  // namespace

CGmChatLog::CGmChatLog(float viewHeight) : m_viewHeight(viewHeight) {
    m_lines.reserve(CHAT_LOG_SIZE);
}

CGmChatLog::Line& CGmChatLog::At(uint32_t code) {
    ASSERT_TEXT(code < m_lines.size(), "itemFrameId");
    return m_lines[code];
}

const CGmChatLog::Line& CGmChatLog::At(uint32_t code) const {
    ASSERT_TEXT(code < m_lines.size(), "itemFrameId");
    return m_lines[code];
}

uint32_t CGmChatLog::CodeAt(uint32_t place) const {
    ASSERT_TEXT(place < m_lines.size(), "place < m_itemCount");
    // While the ring fills, m_head is 0 and place equals code. After two reuses in a full ring of
    // 512, m_head is 2 and place 511 gives (2 + 511) % 512 = 1.
    return (m_head + place) % (uint32_t)m_lines.size();
}

void CGmChatLog::Recount() {
    m_contentHeight = 0;
    for (const Line& line : m_lines) {
        if (line.shown)
            m_contentHeight += line.height;
    }
    m_scroll = std::min(m_scroll, ScrollMax());
}

float CGmChatLog::ScrollMax() const {
    return std::max(0.0f, ContentHeight() - m_viewHeight);
}

void CGmChatLog::ScrollTo(float pos) {
    m_scroll = std::clamp(pos, 0.0f, ScrollMax());
}

uint32_t CGmChatLog::TopLine() const {
    float y = 0;
    for (uint32_t place = 0; place < m_lines.size(); ++place) {
        const uint32_t code = CodeAt(place);
        const Line& line = m_lines[code];
        if (!line.shown)
            continue;
        // A line that ends exactly at m_scroll is out of view, hence the strict comparison.
        if (y + line.height > m_scroll)
            return code;
        y += line.height;
    }
    return CHAT_LOG_SIZE;
}

uint32_t CGmChatLog::Add(uint32_t commType, bool restored, bool empty, float height, uint32_t nowMs,
                         uint32_t filteredTypes) {
    if (commType == CHAT_LOG_NEVER_SHOWN_TYPE)
        return CHAT_LOG_SIZE;
    // Measured before the ring changes, because the new line would move the end. Content that fits
    // the view counts as being at the end.
    const float oldMax = ScrollMax();
    const bool hadRange = ContentHeight() > m_viewHeight;
    const bool wasAtEnd = !hadRange || m_scroll >= oldMax;
    uint32_t code;
    if (m_lines.size() < CHAT_LOG_SIZE) {
        code = (uint32_t)m_lines.size();
        m_lines.push_back({});
    } else {
        code = m_head;
        m_head = (m_head + 1) % CHAT_LOG_SIZE;
        const Line& oldest = m_lines[code];
        // Losing the oldest line pulls the content up, so the view moves with it by whole pixels:
        // five lines of 18.4 move it by 90, not 92.
        if (m_filterBar && oldest.shown && !wasAtEnd)
            m_scroll = std::max(0.0f, m_scroll - std::round(oldest.height));
    }
    ASSERT_TEXT(m_lines.size() <= CHAT_LOG_SIZE, "m_itemCount <= CHAT_LOG_SIZE");
    Line& line = m_lines[code];
    if (line.shown)
        m_contentHeight -= line.height;
    line.commType = commType;
    line.height = height;
    line.empty = empty;
    line.shown = !empty && !ChatLogTypeFiltered(commType, filteredTypes);
    line.faded = false;
    line.fading = false;
    line.opacity = restored ? 0.0f : 1.0f;
    line.dueMs = nowMs + GM_CHAT_LINE_FADE_DELAY_MS;
    line.timerRunning = true;
    if (line.shown)
        m_contentHeight += height;
    // Summed afresh once a round of the items, so that rounding cannot creep.
    if (code == CHAT_LOG_SIZE - 1) {
        // Recount clamps the scroll position; it is put back so that the choice below decides it.
        const float scroll = m_scroll;
        Recount();
        m_scroll = scroll;
    }
    // The newest line is followed unless the player scrolled up.
    if (!m_filterBar || wasAtEnd)
        m_scroll = ScrollMax();
    else
        m_scroll = std::min(m_scroll, ScrollMax());
    return code;
}

void CGmChatLog::Tick(uint32_t nowMs) {
    for (Line& line : m_lines) {
        // The signed difference stays right across a clock wrap while the two times are less than
        // 2^31 ms apart.
        if (!line.timerRunning || (int32_t)(nowMs - line.dueMs) < 0)
            continue;
        line.timerRunning = false;
        line.faded = true;
        if (!m_filterBar) {
            line.fading = true;
            // Counted from the due time, so a late Tick does not prolong the fade.
            line.fadeStartMs = line.dueMs;
        }
    }
}

void CGmChatLog::ShowUnlessFiltered(Line* line, uint32_t filteredTypes, bool needUnfaded) {
    line->shown = !line->empty && !ChatLogTypeFiltered(line->commType, filteredTypes) &&
                  !(needUnfaded && line->faded);
}

void CGmChatLog::SetFilterBar(bool shown, uint32_t filteredTypes) {
    m_filterBar = shown;
    for (Line& line : m_lines) {
        if (shown) {
            line.fading = false;
            line.opacity = 1.0f;
        }
        ShowUnlessFiltered(&line, filteredTypes, !shown);
    }
    Recount();
}

// Unlike closing the bar, a filter change also brings back lines that have faded.
void CGmChatLog::FiltersChanged(uint32_t filteredTypes) {
    for (Line& line : m_lines) {
        line.fading = false;
        line.opacity = 1.0f;
        ShowUnlessFiltered(&line, filteredTypes, false);
    }
    Recount();
}

void CGmChatLog::MarkEmpty(uint32_t code) {
    Line& line = At(code);
    // Remembered so that later filter changes keep the line hidden.
    line.empty = true;
    line.shown = false;
    Recount();
}

bool CGmChatLog::IsShown(uint32_t code) const {
    return At(code).shown;
}

bool CGmChatLog::IsFaded(uint32_t code) const {
    return At(code).faded;
}

uint32_t CGmChatLog::CommTypeOf(uint32_t code) const {
    return At(code).commType;
}

float CGmChatLog::Opacity(uint32_t code, uint32_t nowMs) const {
    const Line& line = At(code);
    if (!line.fading)
        return line.opacity;
    const uint32_t elapsed = nowMs - line.fadeStartMs;
    if ((int32_t)elapsed < 0)
        return 1.0f;
    if (elapsed >= GM_CHAT_LINE_FADE_MS)
        return 0.0f;
    // With a fade of 2500 ms, 1250 ms elapsed gives 0.5.
    return 1.0f - (float)elapsed / (float)GM_CHAT_LINE_FADE_MS;
}
