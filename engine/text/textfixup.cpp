// Grammar fix-ups: the final pass of a decode. The text is cut into spans
// (tags, markup, words, everything else), every bracketed tag is looked up
// in the fix-up table, and each tag writes what the grammar of its language
// asks for: articles by gender, number and first sound of the next word,
// plural endings, Korean particles, digit separators and female word forms.
#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/text/text_int.h"

#include "engine/text/textfixup_table.inc"

namespace {

constexpr uint32_t FIXUP_NONE = FIXUP_COUNT;

// Units from 192 up count as word units, which takes in accented Latin letters and Hangul;
// apostrophes, hyphens and spaces end a word. RemoveWord relies on the same rule as BuildSpans.
bool IsWordUnit(unsigned ch) {
    return (ch >= L'0' && ch <= L'9') || (ch >= L'A' && ch <= L'Z') || (ch >= L'a' && ch <= L'z') ||
           ch >= 192;
}

bool IsDigit(unsigned ch) {
    return ch >= L'0' && ch <= L'9';
}

// Knows lower case only, so callers pass the unit through CharToLower first. A 0, as NextWord
// gives for a missing unit, is not a vowel.
bool IsItalianVowel(unsigned ch) {
    static const wchar_t s_vowels[] = L"aeiou\u00e0\u00e4\u00e8\u00eb\u00ec\u00ef\u00f2\u00f6\u00f9\u00fc";
    for (const wchar_t* v = s_vowels; *v; ++v) {
        if (ch == (unsigned)*v)
            return true;
    }
    return false;
}

bool IsAnyOf(unsigned ch, const wchar_t* set) {
    for (; *set; ++set) {
        if (ch == (unsigned)*set)
            return true;
    }
    return false;
}

// Gender and number forms of the context tests.
enum Form { FORM_M, FORM_F, FORM_N, FORM_PM, FORM_PF, FORM_PN };

// Works over one text in a fixed order: BuildSpans cuts it, LookUpTags gives each tag its table
// row or demotes it to text, Write produces the output. The helpers read fixupData without a null
// check, so they may run only after LookUpTags. Spans point into the source, which must stay in
// place for the whole pass.
class CFixupPass {
public:
    CFixupPass(TArray<TextSpan>* spans, TextWordArray* out, const wchar_t* source, unsigned language,
               bool female)
        : m_spans(*spans), m_out(out), m_source(source), m_language(language), m_female(female) {}

    void BuildSpans();
    void LookUpTags();
    void Write();

private:
    uint32_t Fixup(unsigned j) const {
        const TextSpan& s = m_spans[j];
        return s.spanType == SPAN_TYPE_FIXUP ? s.fixupData->fixup : FIXUP_NONE;
    }
    // Ends the searches for grammar tags, so that an article sees the states of its own noun and
    // not those after the next article.
    bool IsBoundary(unsigned j) const {
        const TextSpan& s = m_spans[j];
        return s.spanType == SPAN_TYPE_FIXUP &&
               (s.fixupData->fixup == FIXUP_BREAK || s.fixupData->type == FIXUP_TYPE_ARTICLE);
    }
    bool IsNonDigitWord(unsigned j) const {
        const TextSpan& s = m_spans[j];
        return s.spanType == SPAN_TYPE_WORD && !IsDigit(*s.start);
    }

    bool PluralBehind(unsigned i) const;
    bool PluralAhead(unsigned i) const;
    Form GenderAhead(unsigned i) const;
    Form GenderNumberAhead(unsigned i) const;
    bool FoundAhead(unsigned i, uint32_t fixup) const;
    unsigned NextWord(unsigned i, unsigned* second) const;
    void DropSpace(unsigned i);

    void Put(const wchar_t* text) {
        for (; *text; ++text)
            m_out->Add(*text);
    }
    // Works on the output, not on the spans, so it also takes off endings that earlier tags have
    // added to the word. It stops at the first unit that is not part of a word or when the output
    // is empty.
    void RemoveWord() {
        while (m_out->Count() && IsWordUnit(m_out->Top()))
            m_out->Pop();
    }
    void OverrideWord(unsigned i) {
        // The tag ends with a quote (and its "]", unless the text ended
        // first); the word lies between its first quote and that one.
        const TextSpan& s = m_spans[i];
        // For [x:"Men"] the end minus 2 is the closing quote; without the bracket it is the end
        // minus 1. The copy runs from after the first quote up to there, so Men replaces the word
        // just written.
        const wchar_t* closing = s.term - (s.term[-1] == L']' ? 2 : 1);
        const wchar_t* quote = s.start;
        while (*quote != L'"')
            ++quote;
        RemoveWord();
        for (const wchar_t* p = quote + 1; p < closing; ++p)
            m_out->Add(*p);
    }

    void WriteUnits(const TextSpan& span);
    void WriteTag(unsigned i);
    void Separator(unsigned i);
    void FemaleForm(unsigned i);
    void English(unsigned i, uint32_t fixup);
    void Korean(unsigned i, uint32_t fixup);
    void French(unsigned i, uint32_t fixup);
    void FrenchLe(unsigned i);
    void German(unsigned i, uint32_t fixup);
    void Italian(unsigned i, uint32_t fixup);
    void ItalianIl(unsigned i, unsigned soundClass, Form form);
    void Spanish(unsigned i, uint32_t fixup);
    void SpanishEl(Form form);

    TArray<TextSpan>& m_spans;
    TextWordArray* m_out;
    const wchar_t* m_source;
    unsigned m_language;
    bool m_female;
    bool m_pendingEscape = false;
};

// Gives each unit a class and extends the last span while the class stays the same. A [ read as
// part of a tag starts a new span, so that [a][b] makes two tags. "[an] apple" becomes a tag, a
// space and a word.
void CFixupPass::BuildSpans() {
    unsigned escape = 0;
    bool inTag = false;
    bool inMarkup = false;
    for (const wchar_t* p = m_source; *p; ++p) {
        const unsigned ch = *p;
        uint32_t b;
        // These control units leave the escape count and the tag and markup state untouched, so an
        // escape reaches across them; WriteUnits skips them in the same way.
        if (ch == TERM_INTERMEDIATE || ch == CONCAT_LITERAL) {
            b = SPAN_TYPE_OTHER;
        } else {
            if (escape)
                --escape;
            if (ch == L'\\') {
                b = SPAN_TYPE_OTHER;
                // The count is lowered before it is tested, so 2 covers exactly one following
                // unit: in \[a the [ lowers it to 1 and is plain text, the a lowers it to 0 and is
                // a word unit. A second backslash finds 1 and is itself the escaped unit.
                if (!escape)
                    escape = 2;
            } else if (escape) {
                b = SPAN_TYPE_OTHER;
            } else if (ch == L'[' || inTag) {
                b = SPAN_TYPE_FIXUP;
                if (ch == L'[')
                    inTag = true;
                else if (ch == L']')
                    inTag = false;
            } else if (ch == L'<' || inMarkup) {
                b = SPAN_TYPE_MARKUP;
                if (ch == L'<')
                    inMarkup = true;
                else if (ch == L'>')
                    inMarkup = false;
            } else {
                b = IsWordUnit(ch) ? SPAN_TYPE_WORD : SPAN_TYPE_OTHER;
            }
        }
        if (!m_spans.Count() || m_spans.Top().spanType != b || (b == SPAN_TYPE_FIXUP && ch == L'['))
            m_spans.Add(TextSpan{p, p + 1, b, nullptr});
        else
            m_spans.Top().term = p + 1;
    }
}

void CFixupPass::LookUpTags() {
    for (unsigned i = 0; i < m_spans.Count(); ++i) {
        TextSpan& span = m_spans[i];
        if (span.spanType != SPAN_TYPE_FIXUP)
            continue;
        const wchar_t* inner = span.start + (*span.start == L'[' ? 1 : 0);
        const wchar_t* innerEnd = span.term;
        if (innerEnd > inner && innerEnd[-1] == L']')
            --innerEnd;
        uint32_t hash = 0;
        if (innerEnd - inner >= 2 && innerEnd[-1] == L'"') {
            const wchar_t* quote = inner;
            while (*quote != L'"')
                ++quote;
            // The hash covers the name up to and including the first quote, so [x:"Men"] and
            // [x:"Women"] find the same row.
            hash = StrHashI(inner, (unsigned)(quote - inner + 1));
        } else if (innerEnd > inner) {
            hash = StrHashI(inner, (unsigned)(innerEnd - inner));
        }
        // The nearest span behind that is not a tag decides, so two tags in a row after a word
        // both count as after the word. Earlier tags without a row have already become
        // SPAN_TYPE_OTHER and end the search.
        uint32_t position = FIXUP_POSITION_NOT_AFTER_WORD;
        for (unsigned j = i; j-- > 0;) {
            if (m_spans[j].spanType == SPAN_TYPE_FIXUP)
                continue;
            if (m_spans[j].spanType == SPAN_TYPE_WORD)
                position = FIXUP_POSITION_AFTER_WORD;
            break;
        }
        const TextFixupData* row = TextFixupFind(hash, m_language, position);
        // A tag without a row for the text's language borrows the one of language 0; WriteTag then
        // follows the row's language, so the English rules apply.
        if (!row && m_language != 0)
            row = TextFixupFind(hash, 0, position);
        if (!row) {
            wchar_t name[16];
            unsigned n = 0;
            for (const wchar_t* p = span.start; p < span.term && n < 15; ++p)
                name[n++] = *p;
            name[n] = 0;
            LogMsg(LOG_DIAGNOSTIC, L"Invalid text fixup %s hash %u language %u position %u", name, hash,
                   m_language, position);
            LogMsg(LOG_DIAGNOSTIC, L"in text string \"%s\"", m_source);
            // As ordinary text the tag is printed with its brackets, and the later searches pass
            // over it without touching its null fixupData.
            span.spanType = SPAN_TYPE_OTHER;
            continue;
        }
        span.fixupData = row;
    }
}

// For endings, which stand after their number tag: the nearest number tag behind decides, and a
// boundary or the start of the text means singular. Tags that carry only a gender are passed over.
bool CFixupPass::PluralBehind(unsigned i) const {
    for (unsigned j = i; j-- > 0;) {
        if (m_spans[j].spanType != SPAN_TYPE_FIXUP)
            continue;
        if (IsBoundary(j))
            return false;
        switch (Fixup(j)) {
        case FIXUP_STATE_PLURAL:
        case FIXUP_STATE_PLURAL_MASCULINE:
        case FIXUP_STATE_PLURAL_FEMININE:
        case FIXUP_STATE_PLURAL_NEUTER:
        case FIXUP_STATE_NUMBER_PLURAL:
            return true;
        case FIXUP_STATE_NUMBER_SINGULAR:
            return false;
        }
    }
    return false;
}

bool CFixupPass::PluralAhead(unsigned i) const {
    bool nonDigitWord = false;
    for (unsigned j = i + 1; j < m_spans.Count(); ++j) {
        if (IsNonDigitWord(j))
            nonDigitWord = true;
        if (m_spans[j].spanType != SPAN_TYPE_FIXUP)
            continue;
        if (IsBoundary(j))
            return false;
        switch (Fixup(j)) {
        case FIXUP_STATE_PLURAL:
        case FIXUP_STATE_PLURAL_MASCULINE:
        case FIXUP_STATE_PLURAL_FEMININE:
        case FIXUP_STATE_PLURAL_NEUTER:
            return true;
        case FIXUP_STATE_NUMBER_PLURAL:
            // This tag speaks for the noun only if no other word came first: in "[article] 5[tag]"
            // the 5 is a digit word and the result is true, in "[article] box 5[tag]" box makes it
            // false.
            return !nonDigitWord;
        case FIXUP_STATE_NUMBER_SINGULAR:
            return false;
        }
    }
    return false;
}

// Reports gender alone, so the plural tags give the singular forms; callers test for plural first.
// FORM_N also stands for no gender found, which French shows as le(la) or un(e).
Form CFixupPass::GenderAhead(unsigned i) const {
    for (unsigned j = i + 1; j < m_spans.Count(); ++j) {
        if (m_spans[j].spanType != SPAN_TYPE_FIXUP)
            continue;
        if (IsBoundary(j))
            return FORM_N;
        switch (Fixup(j)) {
        case FIXUP_STATE_MASCULINE:
        case FIXUP_STATE_PLURAL_MASCULINE:
            return FORM_M;
        case FIXUP_STATE_FEMININE:
        case FIXUP_STATE_PLURAL_FEMININE:
            return FORM_F;
        case FIXUP_STATE_NEUTER:
        case FIXUP_STATE_PLURAL_NEUTER:
            return FORM_N;
        }
    }
    return FORM_N;
}

// Joins number and gender for Italian and Spanish. The first gender tag ends the walk, so a
// separate plural tag counts only when it stands before it: plural, then masculine, gives FORM_PM.
Form CFixupPass::GenderNumberAhead(unsigned i) const {
    bool plural = false;
    bool nonDigitWord = false;
    Form form = FORM_N;
    for (unsigned j = i + 1; j < m_spans.Count(); ++j) {
        if (IsNonDigitWord(j))
            nonDigitWord = true;
        if (m_spans[j].spanType != SPAN_TYPE_FIXUP)
            continue;
        if (IsBoundary(j))
            break;
        const uint32_t fixup = Fixup(j);
        if (fixup == FIXUP_STATE_MASCULINE || fixup == FIXUP_STATE_FEMININE ||
            fixup == FIXUP_STATE_NEUTER || fixup == FIXUP_STATE_PLURAL_MASCULINE ||
            fixup == FIXUP_STATE_PLURAL_FEMININE || fixup == FIXUP_STATE_PLURAL_NEUTER) {
            form = fixup == FIXUP_STATE_MASCULINE          ? FORM_M
                   : fixup == FIXUP_STATE_FEMININE         ? FORM_F
                   : fixup == FIXUP_STATE_NEUTER           ? FORM_N
                   : fixup == FIXUP_STATE_PLURAL_MASCULINE ? FORM_PM
                   : fixup == FIXUP_STATE_PLURAL_FEMININE  ? FORM_PF
                                                           : FORM_PN;
            break;
        }
        if (fixup == FIXUP_STATE_PLURAL)
            plural = true;
        else if (fixup == FIXUP_STATE_NUMBER_PLURAL && !nonDigitWord)
            plural = true;
        else if (fixup == FIXUP_STATE_NUMBER_SINGULAR)
            plural = false;
    }
    if (plural) {
        if (form == FORM_M)
            form = FORM_PM;
        else if (form == FORM_F)
            form = FORM_PF;
        else if (form == FORM_N)
            form = FORM_PN;
    }
    return form;
}

bool CFixupPass::FoundAhead(unsigned i, uint32_t fixup) const {
    for (unsigned j = i + 1; j < m_spans.Count(); ++j) {
        if (m_spans[j].spanType != SPAN_TYPE_FIXUP)
            continue;
        if (IsBoundary(j))
            return false;
        if (Fixup(j) == fixup)
            return true;
    }
    return false;
}

// The first unit of the next word span, 0 when there is none; *second is
// its second unit (0 when the word has one unit).
unsigned CFixupPass::NextWord(unsigned i, unsigned* second) const {
    // Unlike the tag searches this one does not stop at boundaries, and digits count as a word:
    // before "8 apples" it returns the character 8.
    for (unsigned j = i + 1; j < m_spans.Count(); ++j) {
        const TextSpan& s = m_spans[j];
        if (s.spanType == SPAN_TYPE_WORD) {
            if (second)
                *second = s.start + 1 < s.term ? s.start[1] : 0;
            return s.start[0];
        }
    }
    if (second)
        *second = 0;
    return 0;
}

// Called when an article writes nothing or ends in an apostrophe, so that no gap stays behind. It
// moves the start of the following span, which works because Write has not reached it yet; one
// space at most goes, and only if it comes directly after the tag.
void CFixupPass::DropSpace(unsigned i) {
    if (i + 1 >= m_spans.Count())
        return;
    TextSpan& next = m_spans[i + 1];
    if (next.spanType == SPAN_TYPE_OTHER && next.start < next.term && *next.start == L' ')
        ++next.start;
}

// Strips the encoding: control units vanish and an escaping backslash is dropped, so \[ comes out
// as [ and a doubled backslash as one.
void CFixupPass::WriteUnits(const TextSpan& span) {
    for (const wchar_t* p = span.start; p < span.term; ++p) {
        const unsigned ch = *p;
        if (ch == TERM_INTERMEDIATE || ch == CONCAT_LITERAL)
            continue;
        ASSERT_TEXT(ch >= STRING_CHAR_FIRST, "ch >= STRING_CHAR_FIRST");
        if (ch == L'\\' && !m_pendingEscape) {
            m_pendingEscape = true;
            continue;
        }
        m_pendingEscape = false;
        m_out->Add((wchar_t)ch);
    }
}

// Looks back over words, markup and other tags to the nearest plain text. If a no-separator tag
// turns up on the way, nothing is written; a break tag ends the search.
void CFixupPass::Separator(unsigned i) {
    for (unsigned j = i; j-- > 0;) {
        const TextSpan& s = m_spans[j];
        if (s.spanType == SPAN_TYPE_FIXUP) {
            if (s.fixupData->fixup == FIXUP_STATE_NO_SEPARATOR)
                return;
            if (s.fixupData->fixup == FIXUP_BREAK)
                break;
        } else if (s.spanType == SPAN_TYPE_OTHER) {
            break;
        }
    }
    // Languages 2 to 5, which WriteTag sends to French, German, Italian and Spanish, group with a
    // point, the rest with a comma.
    m_out->Add(m_language >= 2 && m_language <= 5 ? L'.' : L',');
}

// The first on or off tag anywhere in the text, even after this one, overrules the player setting.
void CFixupPass::FemaleForm(unsigned i) {
    bool replace = m_female;
    for (unsigned j = 0; j < m_spans.Count(); ++j) {
        const uint32_t fixup = Fixup(j);
        if (fixup == FIXUP_FEMALE_OFF || fixup == FIXUP_FEMALE_ON) {
            replace = fixup == FIXUP_FEMALE_ON;
            break;
        }
    }
    if (replace)
        OverrideWord(i);
}

void CFixupPass::English(unsigned i, uint32_t fixup) {
    switch (fixup) {
    case FIXUP_ARTICLE_THE:
    case FIXUP_ARTICLE_AN:
        if (FoundAhead(i, FIXUP_STATE_PROPER) || FoundAhead(i, FIXUP_STATE_NO_ARTICLE)) {
            DropSpace(i);
        } else if (fixup == FIXUP_ARTICLE_THE) {
            Put(L"the");
        } else {
            // The next word's first unit chooses the form; 8 is in the set so that the result is
            // "an 8". With no word to go by, both forms are shown.
            const unsigned next = NextWord(i, nullptr);
            if (!next)
                Put(L"a(n)");
            else if (IsAnyOf(CharToLower((wchar_t)next), L"aeiou8"))
                Put(L"an");
            else
                Put(L"a");
        }
        break;
    case FIXUP_PLURAL_S:
        if (PluralBehind(i))
            Put(L"s");
        break;
    }
}

void CFixupPass::Korean(unsigned i, uint32_t fixup) {
    // Class 0 is a word ending in a consonant, 1 one ending in a vowel, 3 unknown. The class
    // selects the column of s_forms below; 3 maps to the column that shows both forms.
    unsigned soundClass = 3;
    for (unsigned j = i; j-- > 0;) {
        const TextSpan& s = m_spans[j];
        if (s.spanType != SPAN_TYPE_WORD)
            continue;
        // Unicode orders Hangul syllables in runs of 28 by final consonant, the first of each run
        // having none: U+AC00 gives remainder 0 and class 1, U+AC01 gives 1 and class 0. Digits
        // are classed by the sound of their Korean names.
        const unsigned last = s.term[-1];
        if (last >= 0xAC00 && last <= 0xD7A3)
            soundClass = (last - 0xAC00) % 28 ? 0 : 1;
        else if (IsAnyOf(last, L"013678"))
            soundClass = 0;
        else if (IsAnyOf(last, L"2459"))
            soundClass = 1;
        break;
    }
    static const wchar_t* const s_forms[][3] = {
        {L"\uc774", L"\uac00", L"\uc774(\uac00)"},
        {L"\uc740", L"\ub294", L"\uc740(\ub294)"},
        {L"\uc744", L"\ub97c", L"\uc744(\ub97c)"},
        {L"\uacfc", L"\uc640", L"\uacfc(\uc640)"},
        {L"\uc73c\ub85c", L"\ub85c", L"(\uc73c)\ub85c"},
    };
    const unsigned row = fixup == FIXUP_PARTICLE_I_GA      ? 0
                         : fixup == FIXUP_PARTICLE_EUN_NEUN ? 1
                         : fixup == FIXUP_PARTICLE_EUL_REUL ? 2
                         : fixup == FIXUP_PARTICLE_GWA_WA   ? 3
                                                            : 4;
    Put(s_forms[row][soundClass == 3 ? 2 : soundClass]);
}

// The order of the tests matters: les does not depend on sound or gender, and l' serves both
// genders, so gender is asked for last.
void CFixupPass::FrenchLe(unsigned i) {
    if (PluralAhead(i)) {
        Put(L"les");
        return;
    }
    const unsigned next = NextWord(i, nullptr);
    if (next && IsAnyOf(CharToLower((wchar_t)next), L"aeiouy")) {
        Put(L"l'");
        DropSpace(i);
        return;
    }
    const Form form = GenderAhead(i);
    Put(form == FORM_M ? L"le" : form == FORM_F ? L"la" : L"le(la)");
}

void CFixupPass::French(unsigned i, uint32_t fixup) {
    switch (fixup) {
    // A no-article tag outranks a proper noun, which takes the definite article, and plural comes
    // after both.
    case FIXUP_ARTICLE_UN:
        if (FoundAhead(i, FIXUP_STATE_NO_ARTICLE)) {
            DropSpace(i);
        } else if (FoundAhead(i, FIXUP_STATE_PROPER)) {
            FrenchLe(i);
        } else if (PluralAhead(i)) {
            Put(L"des");
        } else {
            const Form form = GenderAhead(i);
            Put(form == FORM_M ? L"un" : form == FORM_F ? L"une" : L"un(e)");
        }
        break;
    case FIXUP_ARTICLE_LE:
        if (FoundAhead(i, FIXUP_STATE_NO_ARTICLE))
            DropSpace(i);
        else
            FrenchLe(i);
        break;
    case FIXUP_PLURAL_S:
        if (PluralBehind(i))
            Put(L"s");
        break;
    case FIXUP_PLURAL_X:
        if (PluralBehind(i))
            Put(L"x");
        break;
    case FIXUP_PLURAL_AL:
        // journal -> journaux
        if (PluralBehind(i) && m_out->Count() && m_out->Top() == L'l') {
            m_out->Pop();
            Put(L"ux");
        }
        break;
    }
}

void CFixupPass::German(unsigned i, uint32_t fixup) {
    // {plural, m, f, n}; a null plural writes nothing and drops the space.
    struct Article {
        uint32_t fixup;
        uint32_t definite;  // the definite article a proper noun takes
        const wchar_t* forms[4];
    };
    static const Article s_articles[] = {
        {FIXUP_ARTICLE_DER, FIXUP_ARTICLE_DER, {L"die", L"der", L"die", L"das"}},
        {FIXUP_ARTICLE_DEN, FIXUP_ARTICLE_DEN, {L"die", L"den", L"die", L"das"}},
        {FIXUP_ARTICLE_DEM, FIXUP_ARTICLE_DEM, {L"den", L"dem", L"der", L"dem"}},
        {FIXUP_ARTICLE_DES, FIXUP_ARTICLE_DES, {L"der", L"des", L"der", L"des"}},
        {FIXUP_ARTICLE_EIN, FIXUP_ARTICLE_DER, {nullptr, L"ein", L"eine", L"ein"}},
        {FIXUP_ARTICLE_EINEN, FIXUP_ARTICLE_DEN, {nullptr, L"einen", L"eine", L"ein"}},
        {FIXUP_ARTICLE_EINEM, FIXUP_ARTICLE_DEM, {nullptr, L"einem", L"einer", L"einem"}},
        {FIXUP_ARTICLE_EINES, FIXUP_ARTICLE_DES, {nullptr, L"eines", L"einer", L"eines"}},
    };
    const Article* article = nullptr;
    for (const Article& a : s_articles) {
        if (a.fixup == fixup)
            article = &a;
    }
    if (!article) {
        if (PluralBehind(i)) {
            Put(fixup == FIXUP_PLURAL_E    ? L"e"
                : fixup == FIXUP_PLURAL_EN ? L"en"
                : fixup == FIXUP_PLURAL_ER ? L"er"
                : fixup == FIXUP_PLURAL_N  ? L"n"
                                           : L"s");
        }
        return;
    }
    if (FoundAhead(i, FIXUP_STATE_NO_ARTICLE)) {
        DropSpace(i);
        return;
    }
    // Only the ein rows differ in definite, so a proper noun turns einem into dem. The der rows
    // name themselves, which keeps the search stable when article changes inside the loop.
    if (article->definite != article->fixup && FoundAhead(i, FIXUP_STATE_PROPER)) {
        for (const Article& a : s_articles) {
            if (a.fixup == article->definite)
                article = &a;
        }
    }
    if (PluralAhead(i)) {
        if (article->forms[0])
            Put(article->forms[0]);
        else
            DropSpace(i);
        return;
    }
    const Form form = GenderAhead(i);
    Put(article->forms[form == FORM_M ? 1 : form == FORM_F ? 2 : 3]);
}

// Class 0 is an ordinary consonant, 1 a vowel, 2 the sounds that take lo and gli, as chosen in
// Italian. Class 3, no word ahead, has no case and writes nothing.
void CFixupPass::ItalianIl(unsigned i, unsigned soundClass, Form form) {
    switch (soundClass) {
    case 0:
        Put(form == FORM_PF ? L"le" : form == FORM_F ? L"la" : form == FORM_PM ? L"i" : L"il");
        break;
    case 1:
        if (form == FORM_PF) {
            Put(L"le");
        } else if (form == FORM_PM) {
            Put(L"gli");
        } else {
            Put(L"l'");
            DropSpace(i);
        }
        break;
    case 2:
        Put(form == FORM_PF ? L"le" : form == FORM_F ? L"la" : form == FORM_PM ? L"gli" : L"lo");
        break;
    }
}

void CFixupPass::Italian(unsigned i, uint32_t fixup) {
    if (fixup == FIXUP_ARTICLE_IL || fixup == FIXUP_ARTICLE_UN) {
        if (FoundAhead(i, FIXUP_STATE_NO_ARTICLE)) {
            DropSpace(i);
            return;
        }
        unsigned second;
        const unsigned first = CharToLower((wchar_t)NextWord(i, &second));
        second = CharToLower((wchar_t)second);
        // Examples: libro is 0, amico and hotel are 1, studente, gnomo and zio are 2. An i before
        // another vowel, as in ieri, is 2 as well, and an s counts as 2 only before a non-vowel,
        // so sole is 0.
        unsigned soundClass;
        if (!first)
            soundClass = 3;
        else if (IsItalianVowel(first) || first == L'h' || first == L'y')
            soundClass = IsAnyOf(first, L"i\u00ec\u00ef") && IsItalianVowel(second) ? 2 : 1;
        else if ((first == L'g' && second == L'n') || (first == L'p' && second == L'n') ||
                 (first == L'p' && second == L's') || (first == L's' && !IsItalianVowel(second)) ||
                 first == L'x' || first == L'z')
            soundClass = 2;
        else
            soundClass = 0;
        const Form form = GenderNumberAhead(i);
        if (fixup == FIXUP_ARTICLE_IL || FoundAhead(i, FIXUP_STATE_PROPER)) {
            ItalianIl(i, soundClass, form);
            return;
        }
        switch (soundClass) {
        case 0:
            Put(form == FORM_F ? L"una" : form == FORM_PM ? L"dei" : form == FORM_PF ? L"delle" : L"un");
            break;
        case 1:
            if (form == FORM_F) {
                Put(L"un'");
                DropSpace(i);
            } else {
                Put(form == FORM_PM ? L"degli" : form == FORM_PF ? L"delle" : L"un");
            }
            break;
        case 2:
            Put(form == FORM_F ? L"una" : form == FORM_PM ? L"degli" : form == FORM_PF ? L"delle" : L"uno");
            break;
        }
        return;
    }
    // The ending replaces the final vowel in the output: libro with FIXUP_PLURAL_I becomes libri,
    // banco with FIXUP_PLURAL_HI becomes banchi. A word that ends otherwise stays as it is.
    if (!PluralBehind(i) || !m_out->Count() || !IsItalianVowel(CharToLower(m_out->Top())))
        return;
    m_out->Pop();
    Put(fixup == FIXUP_PLURAL_E    ? L"e"
        : fixup == FIXUP_PLURAL_I  ? L"i"
        : fixup == FIXUP_PLURAL_A  ? L"a"
        : fixup == FIXUP_PLURAL_HI ? L"hi"
                                   : L"");
}

void CFixupPass::SpanishEl(Form form) {
    Put(form == FORM_PF ? L"las" : form == FORM_F ? L"la" : form == FORM_PM ? L"los" : L"el");
}

void CFixupPass::Spanish(unsigned i, uint32_t fixup) {
    switch (fixup) {
    case FIXUP_ARTICLE_EL:
    case FIXUP_ARTICLE_UN:
        if (FoundAhead(i, FIXUP_STATE_NO_ARTICLE)) {
            DropSpace(i);
        } else if (fixup == FIXUP_ARTICLE_EL || FoundAhead(i, FIXUP_STATE_PROPER)) {
            SpanishEl(GenderNumberAhead(i));
        } else {
            const Form form = GenderNumberAhead(i);
            Put(form == FORM_PF ? L"unas" : form == FORM_F ? L"una" : form == FORM_PM ? L"unos" : L"un");
        }
        break;
    case FIXUP_PLURAL_S:
    case FIXUP_PLURAL_ES:
        if (PluralBehind(i))
            Put(fixup == FIXUP_PLURAL_S ? L"s" : L"es");
        break;
    }
}

// Handles the fix-ups that share one handler first, then passes the tag on by the language of its
// table row. That can differ from the language of the text, because LookUpTags may have fallen
// back to language 0.
void CFixupPass::WriteTag(unsigned i) {
    const TextFixupData* row = m_spans[i].fixupData;
    switch (row->fixup) {
    case FIXUP_ESCAPE_LBRACKET:
        m_out->Add(L'[');
        break;
    case FIXUP_ESCAPE_RBRACKET:
        m_out->Add(L']');
        break;
    case FIXUP_ESCAPE_AUTO_DIGIT_SEPARATOR:
        Separator(i);
        break;
    case FIXUP_FORM_FEMALE:
        FemaleForm(i);
        break;
    case FIXUP_PLURAL_OVERRIDE:
    case FIXUP_PLURAL_OVERRIDE_PL:
        if (PluralBehind(i))
            OverrideWord(i);
        break;
    }
    switch (row->language) {
    case 0:
        English(i, row->fixup);
        break;
    case 1:
        Korean(i, row->fixup);
        break;
    case 2:
        French(i, row->fixup);
        break;
    case 3:
        German(i, row->fixup);
        break;
    case 4:
        Italian(i, row->fixup);
        break;
    case 5:
        Spanish(i, row->fixup);
        break;
    }
}

// Must go left to right: endings and overrides change what is already in the output, while
// DropSpace trims a span still to come.
void CFixupPass::Write() {
    for (unsigned i = 0; i < m_spans.Count(); ++i) {
        if (m_spans[i].spanType == SPAN_TYPE_FIXUP)
            WriteTag(i);
        else
            WriteUnits(m_spans[i]);
    }
    m_out->Add(0);
}

}  // namespace

// The table must be sorted by hash. The binary search finds the first row of the hash, and the
// walk from there returns the first row that fits, so the order of rows with equal hashes decides
// between them. LANGUAGE_ANY and FIXUP_POSITION_EITHER match from either side, row or argument.
const TextFixupData* TextFixupFind(uint32_t hash, uint32_t language, uint32_t position) {
    unsigned low = 0;
    unsigned high = TEXT_FIXUP_ROWS;
    while (low < high) {
        const unsigned mid = (low + high) / 2;
        if (g_textFixupTable[mid].hash < hash)
            low = mid + 1;
        else
            high = mid;
    }
    for (unsigned i = low; i < TEXT_FIXUP_ROWS && g_textFixupTable[i].hash == hash; ++i) {
        const TextFixupData& row = g_textFixupTable[i];
        if ((row.language == language || row.language == LANGUAGE_ANY || language == LANGUAGE_ANY) &&
            (row.position == position || row.position == FIXUP_POSITION_EITHER ||
             position == FIXUP_POSITION_EITHER))
            return &row;
    }
    return nullptr;
}

// Appends to destination without clearing it and ends the result with a zero. source must not
// point into destination, whose storage may move as it grows. The span array is shared scratch
// space in the context, so a call may not start inside another; the reset at the end keeps the
// assertion true for the next call.
void TextFixup(TextWordArray* destination, const wchar_t* source, unsigned language,
               bool playerFemale) {
    TextContext* context = ITextGetContext();
    ASSERT_TEXT(!context->spanArray.Count(), "!m_spanArray.Count()");
    CFixupPass pass(&context->spanArray, destination, source, language, playerFemale);
    pass.BuildSpans();
    pass.LookUpTags();
    pass.Write();
    context->spanArray.SetCount(0, 0);
}
