// The coded-string parser: validation, the walks that find leaf segments
// and keys, and the substitution of a string's text for its segments.
#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/text/text_int.h"

namespace {

// Token names: StrHashI of the five characters after the opening "%".
struct TokenName {
    // Exactly the five characters that TokenKind hashes, closing "%" included. A name of another
    // length would not be found.
    const wchar_t* name;
    unsigned kind;
};
const TokenName s_tokenNames[] = {
    {L"num1%", 1}, {L"num2%", 2}, {L"num3%", 3}, {L"num4%", 4}, {L"num5%", 5},
    {L"num6%", 6}, {L"str1%", 7}, {L"str2%", 8}, {L"str3%", 9},
};

// Hashes of s_tokenNames by the same index, computed once at the first lookup. The 9 here and in
// TokenKind must grow together with that table.
struct TokenHashes {
    TokenHashes() {
        for (unsigned i = 0; i < 9; ++i)
            hash[i] = StrHashI(s_tokenNames[i].name);
    }
    uint32_t hash[9];
};

// Returns 1 to 6 for the number tokens, 7 to 9 for the string tokens and 0 for anything else. The
// name need not be terminated after its five characters.
unsigned TokenKind(const wchar_t* name) {
    static const TokenHashes s_hashes;
    const uint32_t hash = StrHashI(name, 5);
    for (unsigned i = 0; i < 9; ++i) {
        if (s_hashes.hash[i] == hash)
            return s_tokenNames[i].kind;
    }
    return 0;
}

// A fault of the validator: fatal in strict mode, after the dump.
const wchar_t* Fault(bool strict, const char* rule, const wchar_t* start, const wchar_t* term) {
    // Without strict the caller just gets null. With strict, an operation in progress has its
    // whole string dumped through its debug fields, otherwise the range under validation is
    // dumped.
    if (strict) {
        TextContext* context = ITextGetContext();
        if (context->parserDebugDataStart) {
            CParser::DumpDebugData();
        } else {
            LogMsg(LOG_DIAGNOSTIC, L"Text parser data string:");
            ITextDumpUnits(start, term);
            LogMsg(LOG_DIAGNOSTIC, L"");
        }
        ASSERT_TEXT(false, rule);
    }
    return nullptr;
}

// Sets the parser's debug fields for one top-level operation.
class DebugScope {
public:
    // The fields belong to one operation at a time, so scopes must not nest. That is why
    // SubstituteString calls CollectString and not CollectLeafIds, whose own scope would trip
    // these asserts.
    DebugScope(const wchar_t* start, const wchar_t* term, uint32_t id, const wchar_t* text)
        : m_context(ITextGetContext()) {
        ASSERT_TEXT(!m_context->parserDebugDataStart, "!context->parserDebugDataStart");
        ASSERT_TEXT(!m_context->parserDebugDataTerm, "!context->parserDebugDataTerm");
        m_context->parserDebugDataStart = start;
        m_context->parserDebugDataTerm = term;
        m_context->parserDebugSubstituteId = id;
        m_context->parserDebugSubstituteText = text;
    }
    ~DebugScope() {
        m_context->parserDebugDataStart = nullptr;
        m_context->parserDebugDataTerm = nullptr;
        m_context->parserDebugSubstituteId = 0;
        m_context->parserDebugSubstituteText = nullptr;
    }
    // A copy's destructor would clear the fields while the operation still runs.
    DebugScope(const DebugScope&) = delete;
    DebugScope& operator=(const DebugScope&) = delete;

private:
    TextContext* m_context;
};

// Walk helpers over strings that passed strict validation.
const wchar_t* SkipValue(const wchar_t* p) {
    // A value is at least one word: each word with WORD_BIT_MORE has a successor, and the first
    // one without it is the last. There is no bound here, so the string must have passed Validate.
    while (*p++ & WORD_BIT_MORE) {
    }
    return p;
}

// Past a literal run's or literal parameter's TERM_INTERMEDIATE.
const wchar_t* SkipLiteral(const wchar_t* p) {
    // Stopping at the first TERM_INTERMEDIATE is enough, since Validate refuses characters below
    // STRING_CHAR_FIRST inside a run.
    while (*p++ != TERM_INTERMEDIATE) {
    }
    return p;
}

// Past a segment's text id and key.
const wchar_t* SkipHeader(const wchar_t* p, uint32_t* textId, uint64_t* key, const wchar_t* term) {
    p = CParser::ReadValue(p, term, textId);
    *key = 0;
    // The key is optional and is recognised only by this bit on its first word. A segment without
    // one reports key 0.
    if (*p & WORD_BIT_MORE)
        p = CParser::ReadValue64(p, term, key);
    return p;
}

// Declared early because a coded parameter holds a whole string, so SkipPayload and SkipString
// call each other. Validate's nesting limit bounds the recursion.
const wchar_t* SkipString(const wchar_t* p);

// Past the payload of a parameter whose marker was just read.
const wchar_t* SkipPayload(unsigned marker, const wchar_t* p) {
    if (IsParamSegment(marker))
        return SkipString(p);
    if (IsParamLiteral(marker))
        return SkipLiteral(p);
    return SkipValue(p);
}

// Past a nested (or top-level) string's end word.
const wchar_t* SkipString(const wchar_t* p) {
    for (;;) {
        const wchar_t w = *p;
        if (w == TERM_FINAL || w == TERM_INTERMEDIATE)
            return p + 1;
        if (w == CONCAT_LITERAL) {
            p = SkipLiteral(p + 1);
            continue;
        }
        if (w == CONCAT_CODED)
            ++p;
        p = SkipValue(p);
        if (*p & WORD_BIT_MORE)
            p = SkipValue(p);
        // Words up to CONCAT_LITERAL are structure words and end the parameter list. They are left
        // for the outer loop to handle.
        while (*p > CONCAT_LITERAL) {
            const unsigned marker = *p++;
            p = SkipPayload(marker, p);
        }
    }
}

// Appends the id of each leaf segment, that is, one whose coded parameters hold no segment.
// Literal runs do not count as segments. If segment 10 has a parameter holding segment 20, only 20
// is added. An id that occurs twice is added twice.
const wchar_t* CollectString(const wchar_t* p, const wchar_t* term, TArray<uint32_t>* ids,
                             bool* callerNotLeaf) {
    for (;;) {
        const wchar_t w = *p;
        if (w == TERM_FINAL || w == TERM_INTERMEDIATE)
            return p + 1;
        if (w == CONCAT_LITERAL) {
            p = SkipLiteral(p + 1);
            continue;
        }
        if (w == CONCAT_CODED)
            ++p;
        // Any segment found here, leaf or not, means the segment owning this string is no leaf.
        // The top-level call has no owner and passes null.
        if (callerNotLeaf)
            *callerNotLeaf = true;
        uint32_t textId;
        uint64_t key;
        p = SkipHeader(p, &textId, &key, term);
        bool notLeaf = false;
        while (*p > CONCAT_LITERAL) {
            const unsigned marker = *p++;
            if (IsParamSegment(marker))
                p = CollectString(p, term, ids, &notLeaf);
            else
                p = SkipPayload(marker, p);
        }
        if (!notLeaf)
            ids->Add(textId);
    }
}

// Visits a segment before its parameters and overwrites the result at each match, so the last
// match in reading order wins, even one without a key, which sets 0.
const wchar_t* FindKeyString(const wchar_t* p, const wchar_t* term, uint32_t wanted,
                             uint64_t* result) {
    for (;;) {
        const wchar_t w = *p;
        if (w == TERM_FINAL || w == TERM_INTERMEDIATE)
            return p + 1;
        if (w == CONCAT_LITERAL) {
            p = SkipLiteral(p + 1);
            continue;
        }
        if (w == CONCAT_CODED)
            ++p;
        uint32_t textId;
        uint64_t key;
        p = SkipHeader(p, &textId, &key, term);
        if (textId == wanted)
            *result = key;
        while (*p > CONCAT_LITERAL) {
            const unsigned marker = *p++;
            if (IsParamSegment(marker))
                p = FindKeyString(p, term, wanted, result);
            else
                p = SkipPayload(marker, p);
        }
    }
}

// The arguments that stay the same through the recursion. ids is both scratch space for the leaf
// test and the list of segments that have become leaves.
struct Substitution {
    const wchar_t* term;
    uint32_t textId;
    const wchar_t* text;
    TextWordArray* out;
    TArray<uint32_t>* ids;
};

void Copy(TextWordArray* out, const wchar_t* from, const wchar_t* to) {
    ITextAppend(out, from, (unsigned)(to - from));
}

// Copies one string to the output, end word included, with matching leaf segments replaced. It
// sets remains if a segment was kept and substituted if one was replaced, and never clears either,
// so a caller can gather both over several parameters.
const wchar_t* SubstituteString(const Substitution& s, const wchar_t* p, bool* remains,
                                bool* substituted) {
    for (;;) {
        const wchar_t w = *p;
        if (w == TERM_FINAL || w == TERM_INTERMEDIATE) {
            s.out->Add(w);
            return p + 1;
        }
        if (w == CONCAT_LITERAL) {
            const wchar_t* end = SkipLiteral(p + 1);
            Copy(s.out, p, end);
            p = end;
            continue;
        }
        const wchar_t* segment = p;
        if (w == CONCAT_CODED)
            ++p;
        uint32_t textId;
        uint64_t key;
        const wchar_t* params = SkipHeader(p, &textId, &key, s.term);

        bool target = textId == s.textId;
        if (target) {
            // Only a leaf is a target: no coded parameter may hold a segment.
            const unsigned before = s.ids->Count();
            for (const wchar_t* q = params; *q > CONCAT_LITERAL && target;) {
                const unsigned marker = *q++;
                if (IsParamSegment(marker)) {
                    q = CollectString(q, s.term, s.ids, nullptr);
                    // CollectString adds at least one id whenever a string holds a segment, so
                    // growth means this is no leaf. Those ids served only the test and are not
                    // results.
                    if (s.ids->Count() > before) {
                        target = false;
                        s.ids->SetCount(0, before);
                    }
                } else {
                    q = SkipPayload(marker, q);
                }
            }
        }

        if (target) {
            // The text goes out as a literal run, so the output is again a coded string that can
            // be parsed in a later pass. SubstituteParams writes no delimiters itself.
            s.out->Add(CONCAT_LITERAL);
            p = CParser::SubstituteParams(params, s.term, s.text, s.out);
            s.out->Add(TERM_INTERMEDIATE);
            *substituted = true;
            continue;
        }

        *remains = true;
        // Copies the header unchanged, including a leading CONCAT_CODED, which separates this
        // segment from the parameters of the one before.
        Copy(s.out, segment, params);
        p = params;
        bool childRemains = false;
        bool childSubstituted = false;
        while (*p > CONCAT_LITERAL) {
            const unsigned marker = *p++;
            s.out->Add((wchar_t)marker);
            if (IsParamSegment(marker)) {
                p = SubstituteString(s, p, &childRemains, &childSubstituted);
            } else {
                const wchar_t* end = SkipPayload(marker, p);
                Copy(s.out, p, end);
                p = end;
            }
        }
        // The segment has just become a leaf. If 10 holds only 20 and 20 is replaced, 10 is added;
        // if another parameter still holds 30, it is not. A segment that was a leaf already has
        // childSubstituted false and is not reported.
        if (!childRemains && childSubstituted)
            s.ids->Add(textId);
    }
}

// The parameter of a token kind: the first whose marker is 0x100 + kind, or
// for the string tokens 0x100 + kind + 3; null when none.
const wchar_t* FindParam(const wchar_t* p, unsigned kind, unsigned* marker) {
    while (*p > CONCAT_LITERAL) {
        const unsigned m = *p++;
        // For kind 7, "%str1%", this accepts marker 0x107 or 0x10A; for kind 9, 0x109 or 0x10C.
        // The two ranges do not overlap, so a marker belongs to one token.
        if (m == WORD_VALUE_BASE + kind ||
            (kind >= TEXT_PARAM_STR1 && kind <= TEXT_PARAM_STR3 &&
             m == WORD_VALUE_BASE + kind + 3)) {
            *marker = m;
            return p;
        }
        p = SkipPayload(m, p);
    }
    return nullptr;
}

void WriteParam(unsigned marker, const wchar_t* p, const wchar_t* term, TextWordArray* out) {
    if (IsParamLiteral(marker)) {
        for (; *p != TERM_INTERMEDIATE; ++p)
            out->Add(*p);
    } else if (IsParamSegment(marker)) {
        // A nested string must consist of literal runs only by now, which the leaf rule in
        // SubstituteString ensures. The runs are joined without their delimiters.
        while (*p != TERM_INTERMEDIATE) {
            ASSERT_TEXT(*p == CONCAT_LITERAL, "*data == CONCAT_LITERAL");
            for (++p; *p != TERM_INTERMEDIATE; ++p)
                out->Add(*p);
            ++p;
        }
    } else {
        ASSERT_TEXT(IsParamNumeric(marker), "IsParamNumeric(checkData)");
        uint32_t value;
        CParser::ReadValue(p, term, &value);
        CParser::WriteNumber(value, out);
    }
}

}  // namespace

void ITextDumpUnits(const wchar_t* start, const wchar_t* term) {
    // Eight units of four hex digits and a space, plus the terminator. Each print overwrites the
    // terminator of the one before.
    wchar_t line[8 * 5 + 1];
    unsigned used = 0;
    unsigned inLine = 0;
    for (const wchar_t* p = start; p < term; ++p) {
        StrPrintf(line + used, 6, L"%04x ", (unsigned)(uint16_t)*p);
        used += 5;
        if (++inLine == 8) {
            LogMsg(LOG_DIAGNOSTIC, L"%s", line);
            used = inLine = 0;
        }
    }
    if (inLine)
        LogMsg(LOG_DIAGNOSTIC, L"%s", line);
}

namespace CParser {

// Checks one string in a single loop, with depth in place of recursion. ITEM expects a literal
// run, a segment or an end word, SEGMENT reads an id and optional key, and PARAMS reads markers
// with their payloads. Returns the position past the end word, or null on a fault. The walks above
// rely on this check, since most of their steps have no bounds test.
const wchar_t* Validate(const wchar_t* start, const wchar_t* term, bool strict) {
    enum { ITEM, SEGMENT, PARAMS } state = ITEM;
    unsigned depth = 0;
    const wchar_t* p = start;
    for (;;) {
        if (p >= term)
            return Fault(strict, "data < term", start, term);
        const unsigned w = *p;
        if (state == ITEM) {
            if (w == TERM_FINAL) {
                // TERM_FINAL must be the very last word and cannot close a nested string.
                // TERM_INTERMEDIATE is the opposite: another word must follow it.
                if (p + 1 != term)
                    return Fault(strict, "data + 1 == term", start, term);
                if (depth)
                    return Fault(strict, "data < term", start, term);
                return p + 1;
            }
            if (w == TERM_INTERMEDIATE) {
                if (p + 1 >= term)
                    return Fault(strict, "data + 1 < term", start, term);
                // At depth 0 this ends the whole string. Deeper, it ends a coded parameter, and
                // the outer segment may have more parameters.
                if (!depth)
                    return p + 1;
                --depth;
                ++p;
                state = PARAMS;
            } else if (w == CONCAT_LITERAL) {
                for (++p;; ++p) {
                    if (p >= term)
                        return Fault(strict, "data < term", start, term);
                    if (*p == TERM_INTERMEDIATE)
                        break;
                    if (*p < STRING_CHAR_FIRST)
                        return Fault(strict, "(*data == TERM_INTERMEDIATE) || (*data >= STRING_CHAR_FIRST)",
                                     start, term);
                }
                ++p;
            } else {
                if (w == CONCAT_CODED)
                    ++p;
                // Any other word is taken as the start of a text id and is not consumed, so that
                // the next state checks it.
                state = SEGMENT;
            }
        } else if (state == SEGMENT) {
            // The text id, then a key when the next word says "more".
            for (int value = 0; value < 2; ++value) {
                for (;;) {
                    if (p >= term)
                        return Fault(strict, "data < term", start, term);
                    if (!IsValueWord(*p))
                        return Fault(strict, "(*data & ~WORD_BIT_MORE) >= WORD_VALUE_BASE", start, term);
                    if (!(*p++ & WORD_BIT_MORE))
                        break;
                }
                // Running out of data right after the id is not handled here; the check at the top
                // of the loop reports it.
                if (p >= term || !(*p & WORD_BIT_MORE))
                    break;
            }
            state = PARAMS;
        } else {
            // The structure word is not consumed, because ITEM has to read it again.
            if (w <= CONCAT_LITERAL) {
                state = ITEM;
            } else if (IsParamSegment(w)) {
                if (++depth > TEXT_MAX_NESTING)
                    return Fault(strict, "depth <= TEXT_MAX_NESTING", start, term);
                ++p;
                state = ITEM;
            } else if (!IsParam(w)) {
                return Fault(strict, "IsParam(data)", start, term);
            } else if (IsParamLiteral(w)) {
                for (++p;; ++p) {
                    if (p >= term)
                        return Fault(strict, "data < term", start, term);
                    if (*p == TERM_INTERMEDIATE)
                        break;
                    if (*p < STRING_CHAR_FIRST)
                        return Fault(strict, "(*data == TERM_INTERMEDIATE) || (*data >= STRING_CHAR_FIRST)",
                                     start, term);
                }
                ++p;
            } else {
                for (++p;;) {
                    if (p >= term)
                        return Fault(strict, "data < term", start, term);
                    if (!IsValueWord(*p))
                        return Fault(strict, "(*data & ~WORD_BIT_MORE) >= WORD_VALUE_BASE", start, term);
                    if (!(*p++ & WORD_BIT_MORE))
                        break;
                }
            }
        }
    }
}

const wchar_t* ReadValue(const wchar_t* data, const wchar_t* term, uint32_t* value) {
    uint64_t wide;
    // Keeps the low 32 bits of a longer value.
    data = ReadValue64(data, term, &wide);
    *value = (uint32_t)wide;
    return data;
}

const wchar_t* ReadValue64(const wchar_t* data, const wchar_t* term, uint64_t* value) {
    uint64_t result = 0;
    for (;;) {
        ASSERT_TEXT(data < term, "data < term");
        const unsigned word = *data++;
        ASSERT_TEXT(IsValueWord(word), "(value & ~WORD_BIT_MORE) >= WORD_VALUE_BASE");
        // The most significant digit comes first. A single word 0x105 gives 5; two words with
        // digits 1 and 2 give WORD_VALUE_RADIX + 2. Values beyond 64 bits wrap.
        result = result * WORD_VALUE_RADIX + ((word & ~WORD_BIT_MORE) - WORD_VALUE_BASE);
        if (!(word & WORD_BIT_MORE))
            break;
    }
    *value = result;
    return data;
}

// Appends to idArray without clearing it. The string must have passed Validate.
void CollectLeafIds(const wchar_t* codedString, const wchar_t* term, TArray<uint32_t>* idArray) {
    DebugScope scope(codedString, term, 0, nullptr);
    CollectString(codedString, term, idArray, nullptr);
}

uint64_t FindKey(const wchar_t* codedString, const wchar_t* term, uint32_t textId) {
    DebugScope scope(codedString, term, 0, nullptr);
    // Stays 0 when no segment has the id, so the result does not tell that case from a segment
    // without a key.
    uint64_t key = 0;
    FindKeyString(codedString, term, textId, &key);
    return key;
}

// Replaces every leaf segment with this id in one pass and appends the result to destination.
// idArray must start empty; afterwards it lists the segments that became leaves and can be
// substituted next. Returns the position past the source's end word.
const wchar_t* Substitute(const wchar_t* source, const wchar_t* term, uint32_t textId,
                          const wchar_t* text, TextWordArray* destination,
                          TArray<uint32_t>* idArray) {
    DebugScope scope(source, term, textId, text);
    ASSERT(!idArray->Count());
    const Substitution s = {term, textId, text, destination, idArray};
    bool remains = false;
    bool substituted = false;
    return SubstituteString(s, source, &remains, &substituted);
}

// Expands the tokens of text from the segment's parameters and returns the position after those
// parameters. "50%% of %num1%" with the value 7 gives "50% of 7[plur]". A token that is unknown or
// has no matching parameter writes nothing.
const wchar_t* SubstituteParams(const wchar_t* parameters, const wchar_t* term,
                                const wchar_t* text, TextWordArray* destination) {
    const wchar_t* t = text;
    while (*t) {
        if (*t != L'%') {
            destination->Add(*t++);
            continue;
        }
        const unsigned kind = TokenKind(t + 1);
        if (t[1] == L'%') {
            destination->Add(L'%');
            t += 2;
            continue;
        }
        const wchar_t* close = t + 1;
        while (*close && *close != L'%')
            ++close;
        // A "%" that is never closed ends the output here, and the rest of the text is not
        // written.
        if (!*close)
            break;
        t = close + 1;
        if (!kind)
            continue;
        unsigned marker;
        if (const wchar_t* payload = FindParam(parameters, kind, &marker))
            WriteParam(marker, payload, term, destination);
    }
    // The segment's end word.
    const wchar_t* p = parameters;
    // A separate walk is needed because the text may use parameters in any order, repeat them or
    // leave them out.
    while (*p > CONCAT_LITERAL) {
        const unsigned marker = *p++;
        p = SkipPayload(marker, p);
    }
    ASSERT_TEXT(p < term, "checkData < term");
    return p;
}

void WriteNumber(uint32_t value, TextWordArray* destination) {
    // Ten digits hold the largest 32-bit value, 4294967295. The digits are produced in reverse and
    // written from the end.
    wchar_t digits[10];
    unsigned count = 0;
    uint32_t rest = value;
    // The loop body runs at least once, so 0 is written as "0[plur]".
    do {
        digits[count++] = (wchar_t)(L'0' + rest % 10);
        rest /= 10;
    } while (rest);
    while (count) {
        destination->Add(digits[--count]);
        // A separator goes wherever a multiple of three digits is still to come: 1234567 gives
        // "1[sep]234[sep]567[plur]". Testing count first keeps one from following the last digit.
        if (count && count % 3 == 0)
            ITextAppend(destination, L"[sep]", 5);
    }
    if (value == 1)
        ITextAppend(destination, L"[sing]", 6);
    else
        ITextAppend(destination, L"[plur]", 6);
}

void DumpDebugData() {
    const TextContext* context = ITextGetContext();
    // The string is skipped when its range is empty or its first word is zero. The substitute text
    // is dumped independently and is set only during Substitute.
    if (context->parserDebugDataStart && context->parserDebugDataStart < context->parserDebugDataTerm &&
        context->parserDebugDataStart[0]) {
        LogMsg(LOG_DIAGNOSTIC, L"Text parser data string:");
        ITextDumpUnits(context->parserDebugDataStart, context->parserDebugDataTerm);
        LogMsg(LOG_DIAGNOSTIC, L"");
    }
    if (const wchar_t* text = context->parserDebugSubstituteText) {
        LogMsg(LOG_DIAGNOSTIC, L"Text parser substitute string %u:", context->parserDebugSubstituteId);
        ITextDumpUnits(text, text + StrLen(text));
        LogMsg(LOG_DIAGNOSTIC, L"");
    }
}

}  // namespace CParser
