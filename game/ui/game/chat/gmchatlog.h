// The chat log's lines without their frames: which of the 512 line items a
// new line takes, which lines show, how opaque they are over time, and where
// the view is scrolled, so that the log window only applies it. Game thread
// only (one instance per log window).
#pragma once

#include <cstdint>
#include <vector>

#include "game/ui/game/chat/gmchat.h"

constexpr uint32_t GM_CHAT_LINE_FADE_DELAY_MS = 18500;
constexpr uint32_t GM_CHAT_LINE_FADE_MS = 2500;

class CGmChatLog {
public:
    explicit CGmChatLog(float viewHeight);

    // Adds a line of a comm type (type 7 is never shown: returns
    // CHAT_LOG_SIZE and changes nothing) and returns its item code. The
    // oldest item is reused once 512 exist; while the filter bar shows and
    // the view is scrolled up, the scroll position moves up by the reused
    // line's height so that the lines in view stay put. A restored line (from
    // the store, when the log is made) starts invisible, a new one opaque;
    // both fade 18.5 s later. An empty line (nothing left to show) stays
    // hidden. filteredTypes: bit n set when comm type n is filtered.
    uint32_t Add(uint32_t commType, bool restored, bool empty, float height, uint32_t nowMs,
                 uint32_t filteredTypes);
    // Runs the lines' fade timers: a line whose time ran out is faded and,
    // while the filter bar is hidden, fades from 1 to 0 over 2.5 s.
    void Tick(uint32_t nowMs);
    // The chat window shows or hides its filter bar: shown brings every line
    // to full opacity, shown unless filtered; hidden shows only the lines
    // neither faded nor filtered. An empty line stays hidden either way.
    void SetFilterBar(bool shown, uint32_t filteredTypes);
    // The channel filters changed: every line that is not empty comes back
    // at full opacity unless its type is filtered, which hides it.
    void FiltersChanged(uint32_t filteredTypes);
    // The line's text turned out empty (the filter took it away): hidden.
    void MarkEmpty(uint32_t code);

    uint32_t Count() const { return (uint32_t)m_lines.size(); }
    // The item code at a display place (0 the oldest), place < Count().
    uint32_t CodeAt(uint32_t place) const;
    bool IsShown(uint32_t code) const;
    bool IsFaded(uint32_t code) const;
    uint32_t CommTypeOf(uint32_t code) const;
    float Opacity(uint32_t code, uint32_t nowMs) const;

    // The view: the height of the shown lines and the scroll position (0
    // the top; the end is ContentHeight - view height, or 0).
    float ContentHeight() const { return m_contentHeight; }
    float ScrollMax() const;
    float ScrollPos() const { return m_scroll; }
    void ScrollTo(float pos);
    // The item code of the line at the top of the view, or CHAT_LOG_SIZE.
    uint32_t TopLine() const;

private:
    struct Line {
        uint32_t commType;
        float height;
        bool shown;
        bool faded;
        bool empty;
        bool fading;
        float opacity;         // when not fading
        uint32_t fadeStartMs;  // when fading
        uint32_t dueMs;
        bool timerRunning;
    };
    Line& At(uint32_t code);
    const Line& At(uint32_t code) const;
    void ShowUnlessFiltered(Line* line, uint32_t filteredTypes, bool needUnfaded);
    void Recount();

    std::vector<Line> m_lines;  // by item code
    uint32_t m_head = 0;        // the code of the oldest line once all 512 exist
    float m_viewHeight;
    float m_scroll = 0;
    float m_contentHeight = 0;  // of the shown lines
    bool m_filterBar = false;
};
