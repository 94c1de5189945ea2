// The text context, its scratch buffers and the coded-string encoder.
#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "engine/text/text_int.h"

namespace {

// Serves as the create procedure of the text property slot and is also called by ITextGetContext
// when the slot is empty. The constructor runs in place on MEM_ALLOC memory, so DestroyContext
// pairs an explicit destructor call with MemFree.
void* CreateContext() {
    auto* context = new (MEM_ALLOC(sizeof(TextContext), MEM_FLAG_ZERO)) TextContext();
    context->decodeIdArray.SetChunkSize(64);
    context->textArray.SetChunkSize(128);
    context->spanArray.SetChunkSize(16);
    ITextInitCache(context);
    return context;
}

// The cache goes first, while the context still stands, then the buffers, and last the context
// that holds both lists. A buffer sits in just one of the two lists, so none is freed twice.
void DestroyContext(void* state) {
    auto* context = static_cast<TextContext*>(state);
    ITextDestroyCache(context);
    for (unsigned i = 0; i < context->inUse.Count(); ++i) {
        context->inUse[i]->~TextBuffer();
        MemFree(context->inUse[i]);
    }
    for (unsigned i = 0; i < context->freeBuffers.Count(); ++i) {
        context->freeBuffers[i]->~TextBuffer();
        MemFree(context->freeBuffers[i]);
    }
    context->~TextContext();
    MemFree(context);
}

const int s_createSlot = PropSetCreateProc(PROP_SLOT_TEXT, CreateContext);
const int s_destroySlot = PropSetDestroyProc(PROP_SLOT_TEXT, DestroyContext);

// Checks a result with the strict validator.
void CheckValid(const TextWordArray& words) {
    // Validate returns the position where it stopped, so only a return equal to the end proves
    // that the whole array is one well-formed string, end word included.
    ASSERT_TEXT(CParser::Validate(words.Ptr(), words.Ptr() + words.Count(), true) ==
                    words.Ptr() + words.Count(),
                "CParser::Validate(buffer->Ptr(), buffer->Term(), true ) == buffer->Term()");
}

// An existing string of the Append calls: empty, or valid.
void CheckExisting(const CodedString* existing) {
    if (!existing[0])
        return;
    const wchar_t* term = existing + StrLen(existing) + 1;
    ASSERT_TEXT(CParser::Validate(existing, term, true) == term,
                "!existing[0] || (CParser::Validate(existing, existingTerm, true ) == existingTerm)");
}

// An empty string is refused here, unlike in CheckExisting: with nothing to append, FinishSegment
// would meet the CONCAT_CODED written by BeginSegment as the last word, or an empty buffer.
void CheckCodedArgument(const CodedString* codedString) {
    ASSERT(codedString);
    ASSERT(codedString[0]);
    const wchar_t* term = codedString + StrLen(codedString) + 1;
    ASSERT_TEXT(CParser::Validate(codedString, term, true) == term,
                "CParser::Validate(codedString, codedString + StrLen(codedString) + 1, true )");
}

// Encoding step 1: a non-empty target's TERM_FINAL becomes CONCAT_CODED.
void BeginSegment(TextWordArray* buffer) {
    if (!buffer->Count())
        return;
    ASSERT_TEXT(buffer->Top() == TERM_FINAL, "*buffer->Top() == TERM_FINAL");
    buffer->Top() = CONCAT_CODED;
}

// One bit per text id, 32 ids to a word: id 37 is bit 5 of word 1. Without a table no id counts as
// encrypted, and the test against strCount comes before the read so that the index stays inside
// the table.
bool IsEncrypted(const TextContext* context, uint32_t textId) {
    return context->encryptedBits && textId < context->strCount &&
           (context->encryptedBits[textId / 32] >> (textId % 32) & 1);
}

// Puts a backslash before brackets and backslashes, so a[b] is stored as a\[b\]. The fix-up pass
// then takes them as plain characters of the parameter and not as the start of a tag.
void WriteEscaped(const wchar_t* text, TextWordArray* buffer) {
    for (; *text; ++text) {
        if (*text == L'[' || *text == L'\\' || *text == L']')
            buffer->Add(L'\\');
        buffer->Add(*text);
    }
}

// Writes a marker, WORD_VALUE_BASE plus the kind, before each payload. Strings need
// TERM_INTERMEDIATE to show their end; a number ends at its first word without WORD_BIT_MORE, so
// {1, 5} is just 0x0101, 0x0105. A kind of TEXT_PARAM_END stops the list even when entries follow
// it.
void WriteParams(TextParams params, TextWordArray* buffer) {
    for (const TextParam& param : params) {
        if (param.kind == TEXT_PARAM_END)
            break;
        ASSERT(param.kind <= TEXT_PARAM_LATE3);
        buffer->Add((wchar_t)(WORD_VALUE_BASE + param.kind));
        if (param.kind >= TEXT_PARAM_STR1 && param.kind <= TEXT_PARAM_STR3) {
            ASSERT_TEXT(param.text, "string");
            WriteEscaped(param.text, buffer);
            buffer->Add(TERM_INTERMEDIATE);
        } else if (param.kind >= TEXT_PARAM_CODED1 && param.kind <= TEXT_PARAM_CODED3) {
            ASSERT_TEXT(param.text, "codedString");
            ITextAppend(buffer, param.text, StrLen(param.text));
            buffer->Add(TERM_INTERMEDIATE);
        } else {
            ITextWriteValue(param.value, buffer);
        }
    }
}

// Encoding step 5.
void FinishSegment(TextWordArray* buffer) {
    ASSERT_TEXT(buffer->Count(), "m_buffer->Count()");
    ASSERT_TEXT(buffer->Top() != TERM_FINAL, "*m_buffer->Top() != TERM_FINAL");
    ASSERT_TEXT(buffer->Top() != CONCAT_CODED, "*m_buffer->Top() != CONCAT_CODED");
    ASSERT_TEXT(buffer->Top() != CONCAT_LITERAL, "*m_buffer->Top() != CONCAT_LITERAL");
    buffer->Add(TERM_FINAL);
    CheckValid(*buffer);
}

void EncodeSegment(TextContext* context, TextWordArray* buffer, uint32_t textId,
                   TextParams params) {
    BeginSegment(buffer);
    if (IsEncrypted(context, textId)) {
        LogMsg(LOG_DIAGNOSTIC,
               L"Text: Encoding encrypted string (%u). Check this string's security field.",
               textId);
        // Id 0 takes the place of an encrypted id, but the parameters are still written: id 4 with
        // {1, 1} gives 0x0100, 0x0101, 0x0101, 0x0000. The log call comes first because it reports
        // the id asked for.
        textId = 0;
    }
    ITextWriteValue(textId, buffer);
    WriteParams(params, buffer);
    FinishSegment(buffer);
}

// codedString must not point into buffer: BeginSegment overwrites the terminator there before
// StrLen measures the string.
void AppendCoded(TextWordArray* buffer, const CodedString* codedString) {
    CheckCodedArgument(codedString);
    BeginSegment(buffer);
    ITextAppend(buffer, codedString, StrLen(codedString));
    FinishSegment(buffer);
}

// The buffer stays in use until TextReleaseBuffers, so several results can live side by side, such
// as a coded string passed as a parameter of the next call. A recycled buffer still holds its
// former words, hence the reset.
TextWordArray* NewScratch(TextContext* context) {
    TextWordArray* words = &TextBufferAlloc(context)->words;
    words->SetCount(0, 0);
    return words;
}

// TextEncodeLiteral's rewrite of one (valid) string up to and including its
// end word.
struct LiteralRewrite {
    unsigned firstKind;
    unsigned lastKind;
    TextResolveFunc resolveFunc;
    TextWordArray* out;
};

// Copies one string to out, calling itself for nested strings, and returns the position after the
// end word. The copying loops stop at end words, not at term, so the caller must have validated
// the input.
const wchar_t* RewriteLiteral(const LiteralRewrite& rw, const wchar_t* p, const wchar_t* term) {
    for (;;) {
        const wchar_t w = *p;
        if (w == TERM_FINAL || w == TERM_INTERMEDIATE) {
            rw.out->Add(w);
            return p + 1;
        }
        if (w == CONCAT_LITERAL) {
            do {
                rw.out->Add(*p);
            } while (*p++ != TERM_INTERMEDIATE);
            continue;
        }
        if (w == CONCAT_CODED)
            rw.out->Add(*p++);
        // Text id and key.
        while (*p & WORD_BIT_MORE)
            rw.out->Add(*p++);
        rw.out->Add(*p++);
        // A set WORD_BIT_MORE right after the id means a key; a parameter marker has that bit
        // clear.
        if (*p & WORD_BIT_MORE) {
            while (*p & WORD_BIT_MORE)
                rw.out->Add(*p++);
            rw.out->Add(*p++);
        }
        // Parameters up to the segment's end word.
        while (*p > CONCAT_LITERAL) {
            const unsigned marker = *p++;
            const unsigned kind = marker - WORD_VALUE_BASE;
            if (IsParamSegment(marker)) {
                rw.out->Add((wchar_t)marker);
                p = RewriteLiteral(rw, p, term);
            } else if (IsParamLiteral(marker)) {
                rw.out->Add((wchar_t)marker);
                do {
                    rw.out->Add(*p);
                } while (*p++ != TERM_INTERMEDIATE);
            } else if (kind >= rw.firstKind && kind <= rw.lastKind) {
                uint32_t value;
                p = CParser::ReadValue(p, term, &value);
                const CodedString* resolved = rw.resolveFunc(value);
                if (resolved) {
                    // The new kind keeps the slot: with firstKind 13, a resolved kind 14 becomes
                    // TEXT_PARAM_CODED1 + 1. An unresolved one becomes an empty literal string of
                    // kind TEXT_PARAM_STR1 + 1, so the parameter does not vanish.
                    rw.out->Add((wchar_t)(WORD_VALUE_BASE + TEXT_PARAM_CODED1 + kind - rw.firstKind));
                    for (; *resolved; ++resolved)
                        rw.out->Add(*resolved);
                } else {
                    rw.out->Add((wchar_t)(WORD_VALUE_BASE + TEXT_PARAM_STR1 + kind - rw.firstKind));
                }
                rw.out->Add(TERM_INTERMEDIATE);
            } else {
                rw.out->Add((wchar_t)marker);
                while (*p & WORD_BIT_MORE)
                    rw.out->Add(*p++);
                rw.out->Add(*p++);
            }
        }
    }
}

}  // namespace

TextContext* ITextGetContext() {
    auto* context = static_cast<TextContext*>(PropGet(PROP_SLOT_TEXT));
    if (!context) {
        context = static_cast<TextContext*>(CreateContext());
        PropSet(PROP_SLOT_TEXT, context);
    }
    return context;
}

TextBuffer* TextBufferAlloc(TextContext* context) {
    TextBuffer* buffer;
    if (context->freeBuffers.Count()) {
        buffer = context->freeBuffers.Pop();
    } else {
        buffer = new (MEM_ALLOC(sizeof(TextBuffer), 0)) TextBuffer();
        buffer->words.SetChunkSize(TEXT_BUFFER_GROWTH);
    }
    context->inUse.Add(buffer);
    return buffer;
}

// Ends the life of the strings returned from scratch buffers, since those buffers may be handed
// out again. Idle buffers beyond the limit are freed from the front of the list: with 20 released,
// none idle before and a limit of 16, 4 are freed.
void TextReleaseBuffers() {
    TextContext* context = ITextGetContext();
    for (unsigned i = 0; i < context->inUse.Count(); ++i)
        context->freeBuffers.Add(context->inUse[i]);
    context->inUse.SetCount(0, 0);
    while (context->freeBuffers.Count() > TEXT_MAX_FREE_BUFFERS) {
        TextBuffer* buffer = context->freeBuffers[0];
        context->freeBuffers.DeleteOrdered(0);
        buffer->~TextBuffer();
        MemFree(buffer);
    }
}

// Writes the digits of value in base WORD_VALUE_RADIX, highest first, with WORD_BIT_MORE on all
// but the last. 100298 is 3 * 0x7F00 + 0x0ACA and becomes 0x8103, 0x0BCA.
void ITextWriteValue(uint64_t value, TextWordArray* destination) {
    // Five digits hold any 64-bit value, as 0x7F00 to the fifth power exceeds 2 to the 64th; the
    // do loop makes sure that 0 still yields one digit.
    wchar_t digits[5];
    unsigned count = 0;
    do {
        digits[count++] = (wchar_t)(value % WORD_VALUE_RADIX);
        value /= WORD_VALUE_RADIX;
    } while (value);
    while (count > 1)
        destination->Add((wchar_t)(WORD_BIT_MORE + WORD_VALUE_BASE + digits[--count]));
    destination->Add((wchar_t)(WORD_VALUE_BASE + digits[0]));
}

const CodedString* TextEncodeId(uint32_t textId) {
    return TextEncode(textId, {});
}

const CodedString* TextEncode(uint32_t textId, TextParams params) {
    TextContext* context = ITextGetContext();
    TextWordArray* words = NewScratch(context);
    EncodeSegment(context, words, textId, params);
    return words->Ptr();
}

// Keeps the id and key words as they stand and attaches new parameters; whatever followed the key
// in codedString is not read.
const CodedString* TextEncodeFromCoded(const CodedString* codedString, TextParams params) {
    ASSERT(codedString);
    TextWordArray* words = NewScratch(ITextGetContext());
    const wchar_t* p = codedString;
    for (;;) {
        ASSERT_TEXT(IsValueWord(*p), "(value & ~WORD_BIT_MORE) >= WORD_VALUE_BASE");
        words->Add(*p);
        if (!(*p++ & WORD_BIT_MORE))
            break;
    }
    if (*p & WORD_BIT_MORE) {
        for (;;) {
            ASSERT_TEXT(IsValueWord(*p), "(value & ~WORD_BIT_MORE) >= WORD_VALUE_BASE");
            words->Add(*p);
            if (!(*p++ & WORD_BIT_MORE))
                break;
        }
    }
    WriteParams(params, words);
    FinishSegment(words);
    return words->Ptr();
}

const CodedString* TextAppendId(const CodedString* existing, uint32_t textId) {
    return TextAppend(existing, textId, {});
}

const CodedString* TextAppend(const CodedString* existing, uint32_t textId, TextParams params) {
    ASSERT(existing);
    CheckExisting(existing);
    TextContext* context = ITextGetContext();
    TextWordArray* words = NewScratch(context);
    ITextAppend(words, existing, StrLen(existing));
    words->Add(TERM_FINAL);
    // An empty existing string still gets CONCAT_CODED: the result says
    // "more follows" even with nothing before it.
    EncodeSegment(context, words, textId, params);
    return words->Ptr();
}

const CodedString* TextConcat(const CodedString* existing, const CodedString* codedString) {
    ASSERT(existing);
    CheckExisting(existing);
    TextWordArray* words = NewScratch(ITextGetContext());
    ITextAppend(words, existing, StrLen(existing));
    words->Add(TERM_FINAL);
    AppendCoded(words, codedString);
    return words->Ptr();
}

const CodedString* TextBufferEncodeId(TextWordArray* buffer, uint32_t textId) {
    return TextBufferEncode(buffer, textId, {});
}

const CodedString* TextBufferEncode(TextWordArray* buffer, uint32_t textId, TextParams params) {
    ASSERT(buffer);
    buffer->SetCount(0, 0);
    EncodeSegment(ITextGetContext(), buffer, textId, params);
    return buffer->Ptr();
}

const CodedString* TextBufferAppendId(TextWordArray* buffer, uint32_t textId) {
    return TextBufferAppend(buffer, textId, {});
}

// The caller's buffer must be empty or hold a finished string; FinishSegment leaves it that way,
// so appends can follow one another.
const CodedString* TextBufferAppend(TextWordArray* buffer, uint32_t textId, TextParams params) {
    ASSERT(buffer);
    ASSERT_TEXT(!buffer->Count() || CParser::Validate(buffer->Ptr(), buffer->Ptr() + buffer->Count(),
                                                      true) == buffer->Ptr() + buffer->Count(),
                "!buffer->Count() || (CParser::Validate(buffer->Ptr(), buffer->Term(), true ) == buffer->Term())");
    EncodeSegment(ITextGetContext(), buffer, textId, params);
    return buffer->Ptr();
}

const CodedString* TextBufferAppendCoded(TextWordArray* buffer, const CodedString* codedString) {
    ASSERT(buffer);
    ASSERT_TEXT(!buffer->Count() || CParser::Validate(buffer->Ptr(), buffer->Ptr() + buffer->Count(),
                                                      true) == buffer->Ptr() + buffer->Count(),
                "!buffer->Count() || (CParser::Validate(buffer->Ptr(), buffer->Term(), true ) == buffer->Term())");
    AppendCoded(buffer, codedString);
    return buffer->Ptr();
}

// Replaces number parameters of the given kinds with strings from resolveFunc. Bad input and a bad
// result both end in the coded string of id 0, so the caller gets a valid string either way.
const CodedString* TextEncodeLiteral(const CodedString* codedString, unsigned firstKind,
                                     unsigned lastKind, TextResolveFunc resolveFunc) {
    ASSERT(codedString);
    ASSERT(resolveFunc);
    // Three kinds at most, because there are three literal and three coded string slots to put the
    // answers in.
    ASSERT(firstKind <= lastKind && lastKind - firstKind < 3);
    ASSERT(IsParamNumeric(WORD_VALUE_BASE + firstKind) && IsParamNumeric(WORD_VALUE_BASE + lastKind));
    TextContext* context = ITextGetContext();
    TextWordArray* words = NewScratch(context);
    const wchar_t* term = codedString + StrLen(codedString) + 1;
    // The input comes from a server: it is walked only once it is known valid.
    if (CParser::Validate(codedString, term, false) == term) {
        const LiteralRewrite rw = {firstKind, lastKind, resolveFunc, words};
        RewriteLiteral(rw, codedString, term);
        // The resolver's strings are copied unchecked, so the result has to pass the validator
        // too. Neither check is strict, as a failure has its own fallback below.
        if (CParser::Validate(words->Ptr(), words->Ptr() + words->Count(), false) ==
            words->Ptr() + words->Count())
            return words->Ptr();
    }
    // The partial rewrite must go first, or BeginSegment would treat it as an earlier segment.
    words->SetCount(0, 0);
    EncodeSegment(context, words, 0, {});
    return words->Ptr();
}

// Demands a value word at the start, which the validator alone does not: {CONCAT_CODED, 0x0104,
// 0x0000} passes Validate but is refused here, as is the empty string.
bool TextValidateCoded(const CodedString* codedString) {
    ASSERT(codedString);
    if (!IsValueWord(codedString[0]))
        return false;
    const wchar_t* term = codedString + StrLen(codedString) + 1;
    return CParser::Validate(codedString, term, false) == term;
}

void TextSetLanguage(unsigned language) {
    ASSERT(language < LANGUAGES);
    ITextGetContext()->language = language;
}

unsigned TextGetLanguage() {
    return ITextGetContext()->language;
}

void TextSetPlayerFemale(bool female) {
    ITextGetContext()->playerFemale = female ? 1 : 0;
}

// Once the count is not zero, it may be set again only to the same number. The table is not
// copied, so it must outlive its use by IsEncrypted and hold a bit for each id below count.
void TextSetStringCount(uint32_t count, const uint32_t* encryptedBits) {
    TextContext* context = ITextGetContext();
    ASSERT_TEXT(!context->strCount || context->strCount == count,
                "!context->strCount || (context->strCount == count)");
    context->strCount = count;
    context->encryptedBits = encryptedBits;
}
