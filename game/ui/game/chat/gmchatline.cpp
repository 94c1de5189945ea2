// The rewrite of a decoded chat-log line into markup: everything the player
// typed is written as counted quote runs, so that no typed character is read
// as a tag, and the builds named in it become links.
#include "game/ui/game/chat/gmchat.h"

namespace {

const wchar_t CHAT_LINE_QUOTE_TAG[] = L"<quote>";
constexpr size_t CHAT_LINE_QUOTE_TAG_CHARS = 7;
const wchar_t CHAT_LINE_PARAGRAPH_TAG[] = L"<p>";
constexpr size_t CHAT_LINE_PARAGRAPH_TAG_CHARS = 3;

void ChatLineAppendNumber(std::wstring* out, uint32_t value) {
    wchar_t digits[10];
    size_t count = 0;
    do {
        digits[count++] = (wchar_t)(L'0' + value % 10);
        value /= 10;
    } while (value);
    while (count)
        out->push_back(digits[--count]);
}

// Writes text as one counted quote run (nothing for an empty text).
void ChatLineAppendQuoted(std::wstring* out, const wchar_t* text, size_t count) {
    if (!count)
        return;
    out->append(L"<quote=");
    ChatLineAppendNumber(out, (uint32_t)count);
    out->push_back(L'>');
    out->append(text, count);
}

struct ChatLineScan {
    uint32_t commType;
    const GmChatLineHooks* hooks;
    std::vector<GmChatLineLink>* links;
    uint32_t nextAnchor;
    bool linksStopped;
};

// Writes one run of the player's text with its links.
void ChatLineWriteRun(ChatLineScan* scan, const std::wstring& run, std::wstring* out) {
    const bool linkable = scan->commType != 3 && scan->commType != 12;
    size_t pos = 0;
    while (linkable && !scan->linksStopped) {
        const size_t open = run.find(L'[', pos);
        if (open == std::wstring::npos)
            break;
        const size_t semicolon = run.find(L';', open + 1);
        const size_t close = semicolon == std::wstring::npos ? semicolon : run.find(L']', semicolon + 1);
        if (close == std::wstring::npos || semicolon == open + 1 || close == semicolon + 1) {
            scan->linksStopped = true;
            break;
        }
        const std::wstring code = run.substr(semicolon + 1, close - semicolon - 1);
        const int type = scan->hooks->templateType(code.c_str(), scan->hooks->context);
        if (type < 0 || type > 1) {
            scan->linksStopped = true;
            break;
        }
        std::wstring name = run.substr(open + 1, semicolon - open - 1);
        scan->hooks->filter(&name, scan->hooks->context);
        const wchar_t* disclaimer = scan->hooks->disclaimer((uint32_t)type, scan->hooks->context);

        ChatLineAppendQuoted(out, run.c_str() + pos, open - pos);
        const uint32_t anchor = scan->nextAnchor++;
        out->append(L"<a=");
        ChatLineAppendNumber(out, anchor);
        out->append(L" color=@Quest>[");
        out->append(disclaimer ? disclaimer : L"");
        out->append(L"</a><a=");
        ChatLineAppendNumber(out, anchor);
        out->append(L" color=");
        ChatLineAppendNumber(out, GmChatGetMessageColor(scan->commType));
        out->append(L"><quote=");
        ChatLineAppendNumber(out, (uint32_t)name.size());
        out->push_back(L'>');
        out->append(name);
        out->append(L"</a><a=");
        ChatLineAppendNumber(out, anchor);
        out->append(L" color=@Quest>]</a>");
        scan->links->push_back({anchor, code, name, (uint32_t)type});
        pos = close + 1;
    }
    ChatLineAppendQuoted(out, run.c_str() + pos, run.size() - pos);
}

}  // namespace

std::wstring GmChatLineRewrite(const wchar_t* decoded, uint32_t commType, const GmChatLineHooks& hooks,
                               std::vector<GmChatLineLink>* links) {
    links->clear();
    if (!decoded)
        return std::wstring();
    const std::wstring whole = decoded;
    const size_t quote = whole.find(CHAT_LINE_QUOTE_TAG);
    if (quote == std::wstring::npos)
        return whole;

    // The filter sees only what the player typed, never the markup around
    // it, so that a filtered word cannot break a tag or a run's count.
    std::wstring typed = whole.substr(quote + CHAT_LINE_QUOTE_TAG_CHARS);
    if (!typed.empty()) {
        hooks.filter(&typed, hooks.context);
        if (typed.empty())
            return std::wstring();
    }

    std::wstring out = whole.substr(0, quote);
    ChatLineScan scan = {commType, &hooks, links, 2, false};
    size_t pos = 0;
    if (commType == 11) {
        for (;;) {
            const size_t tag = typed.find(CHAT_LINE_PARAGRAPH_TAG, pos);
            if (tag == std::wstring::npos)
                break;
            ChatLineWriteRun(&scan, typed.substr(pos, tag - pos), &out);
            out.append(CHAT_LINE_PARAGRAPH_TAG);
            pos = tag + CHAT_LINE_PARAGRAPH_TAG_CHARS;
        }
    }
    ChatLineWriteRun(&scan, typed.substr(pos), &out);
    return out;
}
