#include <string>
#include <vector>

#include "game/ui/game/quest/queststeps.h"
#include "testsupport/vh_test.h"

namespace {

// "o:" an open line, "d:" a done one.
void QuestStepsTestCollect(void* param, const wchar_t* line, size_t length, bool done) {
    static_cast<std::vector<std::wstring>*>(param)->push_back((done ? L"d:" : L"o:") + std::wstring(line, length));
}

std::vector<std::wstring> Split(const std::wstring& text) {
    std::vector<std::wstring> lines;
    QuestStepsSplit(text.c_str(), text.size(), QuestStepsTestCollect, &lines);
    return lines;
}

// How a steps text falls into task lines.
TEST(QuestSteps, Table) {
    const struct {
        const wchar_t* text;
        std::vector<std::wstring> lines;
    } cases[] = {
        {L"{s}First{sc}Second", {L"o:First", L"d:Second"}},
        {L"{S}First{SC}Second", {L"o:First", L"d:Second"}},
        {L"{s}First{Sc}Second", {L"o:First", L"d:Second"}},
        {L"{s}", {}},
        {L"{sc}", {}},
        {L"", {}},
        {L"no braces at all", {L"o:no braces at all"}},
        {L"Intro{s}Step", {L"o:Intro", L"o:Step"}},
        {L"{s}a{b}c", {L"o:a", L"o:{b}c"}},
        {L"{s}a{", {L"o:a", L"o:{"}},
        {L"{s}a{s", {L"o:a", L"o:{s"}},
        {L"{s}a{sc", {L"o:a", L"o:{sc"}},
        {L"{", {L"o:{"}},
        {L"{{{", {L"o:{", L"o:{", L"o:{"}},
        {L"a{s}", {L"o:a"}},
        {L"{sc}Done{s}", {L"d:Done"}},
        // A token right after a token is text of the line it opens.
        {L"{s}{sc}x", {L"o:{sc}x"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.lines, Split(c.text)) << std::wstring(c.text);
}

// The length bounds the text and a zero inside it ends it; nothing past
// either is read.
TEST(QuestSteps, StaysInsideLengthAndStopsAtZero) {
    const wchar_t text[] = L"{s}One{sc}Two";
    std::vector<std::wstring> lines;
    QuestStepsSplit(text, 8, QuestStepsTestCollect, &lines);  // "{s}One{s"
    EXPECT_EQ((std::vector<std::wstring>{L"o:One", L"o:{s"}), lines);

    const std::wstring withZero(L"{s}One\0{sc}Two", 14);
    EXPECT_EQ((std::vector<std::wstring>{L"o:One"}), Split(withZero));

    lines.clear();
    QuestStepsSplit(nullptr, 5, QuestStepsTestCollect, &lines);
    QuestStepsSplit(text, 0, QuestStepsTestCollect, &lines);
    EXPECT_TRUE(lines.empty());
}

void QuestStepsTestKeepStart(void* param, const wchar_t* line, size_t, bool) {
    static_cast<std::vector<const wchar_t*>*>(param)->push_back(line);
}

// The lines are the caller's characters, not a copy's.
TEST(QuestSteps, LinesPointIntoTheText) {
    const wchar_t text[] = {L'{', L's', L'c', L'}', L'a', L'{', L's', L'c'};  // no terminator
    std::vector<const wchar_t*> starts;
    QuestStepsSplit(text, 8, QuestStepsTestKeepStart, &starts);
    EXPECT_EQ((std::vector<const wchar_t*>{text + 4, text + 5}), starts);
}

}  // namespace
