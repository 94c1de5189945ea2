// The chat log's line rewrite over hostile player text, read back by the
// markup language's typesetter: the markup it writes never draws an error
// or a warning, and the characters the typesetter shows are exactly the
// sender's and the player's (each build link as "[", its disclaimer and its
// name, "]"), so no character the player typed was read as a tag.
//
// Input: a byte for the comm type (low four bits), a byte of switches (bit 0
// builds decode, bit 1 the filter dashes "ab", bit 2 the filter blanks texts
// with "zz"), then the player's text as little-endian UTF-16 units (cut at
// the first zero).
#include <string>
#include <vector>

#include "base/rtl/log.h"
#include "engine/controls/ctltextml.h"
#include "engine/controls/ctltextml_int.h"
#include "engine/frame/frame_int.h"
#include "game/ui/game/chat/gmchat.h"
#include "testsupport/fakegr.h"
#include "tools/fuzz/fuzz_input.h"

namespace {

struct ChatFuzzSwitches {
    bool decode;
    bool dash;
    bool blank;
};

void ChatFuzzFilter(std::wstring* text, void* context) {
    const auto* switches = static_cast<const ChatFuzzSwitches*>(context);
    if (switches->blank && text->find(L"zz") != std::wstring::npos) {
        text->clear();
        return;
    }
    if (!switches->dash)
        return;
    for (size_t at; (at = text->find(L"ab")) != std::wstring::npos;)
        text->replace(at, 2, L"--");
}

int ChatFuzzType(const wchar_t* code, void* context) {
    if (!static_cast<const ChatFuzzSwitches*>(context)->decode)
        return -1;
    switch (code[0]) {
    case L'0':
        return 0;
    case L'1':
        return 1;
    case L'2':
        return 2;
    default:
        return -1;
    }
}

const wchar_t* ChatFuzzDisclaimer(uint32_t type, void*) {
    FUZZ_CHECK(type < 2);
    return type ? L"Gear: " : L"Skills: ";
}

uint32_t s_chatFuzzLogLines = 0;
void ChatFuzzLogLine(int, const wchar_t*) {
    ++s_chatFuzzLogLines;
}

void ChatFuzzSnippet(const CtlTextMl::TextState&, const FrameRect& rect, FramePoint* offset, FrameRect* out,
                     uint32_t* count, const wchar_t* text, void* context) {
    // One unbroken line: every snippet is taken whole.
    static_cast<std::wstring*>(context)->append(text, *count);
    *out = {rect.x0 + offset->x, rect.y1 - 16, rect.x0 + offset->x + 8.0f * (float)*count, rect.y1};
    offset->x += 8.0f * (float)*count;
}

// What the typesetter must show of the player's (filtered) text.
std::wstring ChatFuzzShown(const std::wstring& typed, uint32_t commType, const std::vector<GmChatLineLink>& links) {
    std::vector<std::wstring> segments;
    size_t pos = 0;
    if (commType == 11) {
        for (size_t tag; (tag = typed.find(L"<p>", pos)) != std::wstring::npos; pos = tag + 3)
            segments.push_back(typed.substr(pos, tag - pos));
    }
    segments.push_back(typed.substr(pos));
    std::wstring shown;
    size_t next = 0;
    for (const std::wstring& segment : segments) {
        size_t cursor = 0;
        while (next < links.size()) {
            const GmChatLineLink& link = links[next];
            const std::wstring written = L"[" + link.name + L";" + link.code + L"]";
            const size_t at = segment.find(written, cursor);
            if (at == std::wstring::npos)
                break;
            shown += segment.substr(cursor, at - cursor);
            shown += L"[" + std::wstring(ChatFuzzDisclaimer(link.templateType, nullptr)) + link.name + L"]";
            cursor = at + written.size();
            ++next;
        }
        shown += segment.substr(cursor);
    }
    FUZZ_CHECK(next == links.size());
    return shown;
}

void ChatFuzzStart() {
    IFrameSetScreenMetrics({1024, 768}, 1.0f);
    FrameDefineFont(0, 0, 0, 0, {8, 16}, 0, nullptr, nullptr);
    FrameDefineTextStyle(0, 0, 0, {0xffffffff}, L"Body");
    FrameGetTextStyleHeight(0);
}

}  // namespace

// The archive of this target has no images.
bool ICtlTextMlImageFileExists(uint32_t) {
    return false;
}

HGrMaterial ICtlTextMlLoadImageFileId(uint32_t) {
    return nullptr;
}

const CtlTextMlBullet& ICtlTextMlGetBullet() {
    static const CtlTextMlBullet bullet = {};
    return bullet;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool started = (ChatFuzzStart(), true);
    (void)started;
    CFuzzInput input(data, size);
    const uint32_t commType = input.Byte() & 15;
    const uint8_t bits = input.Byte();
    ChatFuzzSwitches switches = {(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0};
    std::wstring typed;
    while (input.Left() >= 2) {
        const wchar_t c = (wchar_t)input.U16();
        if (!c)
            break;
        typed.push_back(c);
    }
    const std::wstring decoded = L"<a=1>Abc</a>: <quote>" + typed;
    const GmChatLineHooks hooks = {ChatFuzzFilter, ChatFuzzType, ChatFuzzDisclaimer, &switches};
    std::vector<GmChatLineLink> links;
    const std::wstring markup = GmChatLineRewrite(decoded.c_str(), commType, hooks, &links);

    std::wstring filtered = typed;
    if (!filtered.empty())
        ChatFuzzFilter(&filtered, &switches);
    if (!typed.empty() && filtered.empty()) {
        FUZZ_CHECK(markup.empty());
        return 0;
    }
    // Bounded: the runs' counts and the links' tags are all that is added.
    FUZZ_CHECK(markup.size() <= decoded.size() + 16 * filtered.size() + 16);
    for (size_t i = 0; i < links.size(); ++i)
        FUZZ_CHECK(links[i].anchorId == i + 2 && links[i].templateType < 2);

    s_chatFuzzLogLines = 0;
    LogSinkAdd(ChatFuzzLogLine);
    CtlTextMl::TextState base = {};
    base.anchorValue = ~0u;
    base.font = -1;
    std::wstring shown;
    FrameRect bounds;
    CtlTextMl::Markup(base, 16, {0, 0, 1e9f, 1e9f}, &bounds, markup.c_str(), nullptr, 0, nullptr, ChatFuzzSnippet,
                      &shown);
    LogSinkRemove(ChatFuzzLogLine);
    FUZZ_CHECK(s_chatFuzzLogLines == 0);
    FUZZ_CHECK(shown == L"Abc: " + ChatFuzzShown(filtered, commType, links));
    vhtest::FakeGrReset();
    return 0;
}
