// The string cache and the asynchronous decode.
//
// A decode collects the leaf segments of its coded string, asks the cache
// for their strings and, as each arrives, substitutes it level by level
// (a segment whose nested strings are all resolved becomes a leaf and its
// own string is asked for next). When nothing is pending the fix-up pass
// makes the finished text and the result function gets it.
//
// Strings live in string files of the data archive, one list of files per
// language; a missing file is asked for once through the download function
// and polled until it appears. Parsed strings stay in memory, least recently
// used first, and are swept a minute after their last use.
#include <cstring>

#include "base/crypt/cptapi.h"
#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/text/text_int.h"

namespace {

const TextTestHooks* s_files = &g_textFileAccess;

// Characters of packed indices 0 (the terminator) to 31.
const wchar_t s_packedChars[] = L"\0" L"0123456stnrum()[]<>%#/:-'\" ,.!\n";
static_assert(sizeof(s_packedChars) / sizeof(wchar_t) == 33);

uint64_t StringKeyValue(uint32_t textId, uint32_t language) {
    return (uint64_t)language << 32 | textId;
}

TextStringRecord* FindString(TextCache& cache, uint32_t textId, uint32_t language) {
    return cache.stringHash.Find(TextStringKey(StringKeyValue(textId, language)));
}

TextStringRecord* NewString(TextCache& cache, uint32_t textId, uint32_t language) {
    auto* record = new (MEM_ALLOC(sizeof(TextStringRecord), 0)) TextStringRecord();
    record->SetValue(StringKeyValue(textId, language));
    record->textId = textId;
    record->language = language;
    record->pendingArray.SetChunkSize(64);
    record->data = nullptr;
    record->lastUse = cache.now;
    cache.stringHash.Add(record, record->GetHash());
    return record;
}

void FreeString(TextStringRecord* record) {
    record->hashLink.Unlink();
    record->readyLink.Unlink();
    MemFree(record->data);
    record->~TextStringRecord();
    MemFree(record);
}

void Touch(TextCache& cache, TextStringRecord* record) {
    record->lastUse = cache.now;
    cache.stringHash.LinkFull(record, LIST_LINK_BEFORE, nullptr);
}

void Release(TextContext* context, TextDecodeRequest* request);
void CompleteString(TextContext* context, TextStringRecord* record);

// Asks the cache for a string on behalf of a request; counts one pending
// string. A text id beyond the language's files cannot be decoded: it fails
// the request instead (coded strings may come from a server).
void RequestString(TextContext* context, TextDecodeRequest* request, uint32_t textId) {
    TextCache& cache = context->cache;
    const uint32_t language = request->language;
    ASSERT_TEXT(language < LANGUAGES, "language < arrsize(m_fileArray)");
    ASSERT_TEXT(cache.stringsPerFile, "m_stringsPerFile");
    const uint64_t files = cache.fileArray[language].Count();
    if ((uint64_t)textId >= cache.stringsPerFile * files) {
        LogMsg(LOG_DIAGNOSTIC, L"Text string %u is beyond the string files of language %u", textId,
               language);
        request->failed = 1;
        return;
    }
    TextStringRecord* record = FindString(cache, textId, language);
    if (!record)
        record = NewString(cache, textId, language);
    Touch(cache, record);
    ++request->pendingCount;
    record->pendingArray.Add(request);
    if (record->data) {
        cache.readyList.Link(record, LIST_LINK_BEFORE, nullptr);
    } else {
        TextFileRecord* file = cache.fileArray[language][textId / cache.stringsPerFile];
        cache.pendingFiles.Link(file, LIST_LINK_BEFORE, nullptr);
    }
}

void RequestCollected(TextContext* context, TextDecodeRequest* request) {
    // The ids are copied out: a request may collect again while these are
    // being asked for (a string already in memory does not complete here).
    for (unsigned i = 0; i < context->decodeIdArray.Count(); ++i)
        RequestString(context, request, context->decodeIdArray[i]);
    context->decodeIdArray.SetCount(0, 0);
}

// Turns a record's data into characters in the context's text array.
const wchar_t* StringText(TextContext* context, const uint8_t* data, uint64_t key) {
    StringHeader header;
    memcpy(&header, data, sizeof(header));
    ASSERT_TEXT(header.bytes >= sizeof(StringHeader), "data->bytes >= sizeof(StringHeader)");
    const unsigned bytes = header.bytes - (unsigned)sizeof(StringHeader);
    const uint8_t* body = data + sizeof(StringHeader);
    if (key) {
        uint8_t keyBytes[8];
        for (unsigned i = 0; i < 8; ++i)
            keyBytes[i] = (uint8_t)(key >> (8 * i));
        TArray<uint8_t> derived;
        CryptKeyDerive(CRYPT_RC4, 0, 8, keyBytes, &derived);
        HCryptKey cipher = CryptKeyCreate(CRYPT_RC4, derived.Count(), derived.Ptr());
        CryptKeyProcess(cipher, &context->byteArray, bytes, body);
        HandleClose(cipher);
    } else {
        context->byteArray.SetCount(0, bytes);
        if (bytes)
            memcpy(context->byteArray.Ptr(), body, bytes);
    }
    ITextDecodeChars(header, context->byteArray.Ptr(), bytes, &context->textArray);
    return context->textArray.Ptr();
}

// The "Invalid string:" report of a text that cannot be used.
void LogInvalidString(const wchar_t* text, unsigned count) {
    LogMsg(LOG_DIAGNOSTIC, L"Invalid string:");
    ITextDumpUnits(text, text + count);
}

void StringStep(TextContext* context, TextDecodeRequest* request, uint32_t textId,
                const uint8_t* data) {
    if (!request->failed) {
        TextWordArray& source = request->buffer[request->currBuffer];
        request->currBuffer ^= 1;
        TextWordArray& dest = request->buffer[request->currBuffer];
        dest.SetCount(0, 0);
        const wchar_t* sourceTerm = source.Ptr() + source.Count();
        ASSERT_TEXT(CParser::Validate(source.Ptr(), sourceTerm, true) == sourceTerm,
                    "CParser::Validate(sourceBuffer.Ptr(), sourceBuffer.Term(), true ) == sourceBuffer.Term()");
        const uint64_t key = CParser::FindKey(source.Ptr(), sourceTerm, textId);
        const wchar_t* text = StringText(context, data, key);
        // A unit below 10 cannot stand in a literal run: corrupt file data or
        // a key that deciphers into garbage.
        const unsigned length = StrLen(text);
        bool usable = true;
        for (unsigned i = 0; i < length; ++i) {
            if (text[i] < STRING_CHAR_FIRST)
                usable = false;
        }
        if (!usable) {
            LogInvalidString(text, length);
            request->failed = 1;
            request->currBuffer ^= 1;
        } else {
            ASSERT_TEXT(!context->decodeIdArray.Count(), "!context->decodeIdArray.Count()");
            CParser::Substitute(source.Ptr(), sourceTerm, textId, text, &dest, &context->decodeIdArray);
            const wchar_t* destTerm = dest.Ptr() + dest.Count();
            ASSERT_TEXT(CParser::Validate(dest.Ptr(), destTerm, true) == destTerm,
                        "CParser::Validate(destBuffer.Ptr(), destBuffer.Term(), true ) == destBuffer.Term()");
            RequestCollected(context, request);
        }
    }
    Release(context, request);
}

void Release(TextContext* context, TextDecodeRequest* request) {
    ASSERT_TEXT(request->pendingCount, "m_pendingCount");
    if (--request->pendingCount)
        return;
    const wchar_t* text = L"";
    if (!request->failed) {
        TextWordArray& source = request->buffer[request->currBuffer];
        request->currBuffer ^= 1;
        TextWordArray& dest = request->buffer[request->currBuffer];
        dest.SetCount(0, 0);
        TextFixup(&dest, source.Ptr(), request->language, request->playerFemale != 0);
        ASSERT_TEXT(dest.Count(), "dest->Count()");
        ASSERT_TEXT(!dest.Top(), "!*dest->Top()");
        text = dest.Ptr();
        for (const wchar_t* p = text; *p; ++p) {
            if (*p < 32 && *p != L'\n') {
                LogInvalidString(text, dest.Count() - 1);
                text = L"";
                break;
            }
        }
    }
    // The callback may start or cancel decodes of its own: the request is
    // out of the hash before it, and reused only after it (text lies in the
    // request's buffer).
    request->hashLink.Unlink();
    if (request->resultFunc)
        request->resultFunc(request->param, text);
    context->freeRequests.Link(request, LIST_LINK_BEFORE, nullptr);
}

// Every waiting request gets the string, last first.
void CompleteString(TextContext* context, TextStringRecord* record) {
    record->readyLink.Unlink();
    // A result function may start a decode, whose update sweeps: the record
    // is fresh, so it outlives this loop.
    Touch(context->cache, record);
    TArray<TextDecodeRequest*> waiting;
    waiting.SetChunkSize(64);
    // Requests that ask for this string again while it completes wait in the
    // record's own array and are completed from the ready list.
    for (unsigned i = 0; i < record->pendingArray.Count(); ++i)
        waiting.Add(record->pendingArray[i]);
    record->pendingArray.SetAlloc(0, 0);
    for (unsigned i = waiting.Count(); i-- > 0;)
        StringStep(context, waiting[i], record->textId, record->data);
}

void Store(TextCache& cache, uint32_t language, uint32_t textId, const uint8_t* data, unsigned bytes) {
    TextStringRecord* record = FindString(cache, textId, language);
    if (!record) {
        if (bytes < 7)
            return;
        record = NewString(cache, textId, language);
    }
    Touch(cache, record);
    if (record->data)
        return;
    ASSERT_TEXT(bytes, "data->bytes");
    record->data = (uint8_t*)MemAllocCopy(data, bytes, 0, __FILE__, __LINE__);
}

// Parses a loaded string file. Returns the id of the first string it does
// not supply (its end id when it supplies all): the first bad record (bad
// set), or the first string past the end of the language's last file.
uint32_t ParseFile(TextCache& cache, TextFileRecord* file, const uint8_t* data, unsigned bytes,
                   uint32_t strCount, bool* bad) {
    *bad = false;
    unsigned p = 0;
    for (uint32_t textId = file->firstId; textId < file->endId; ++textId) {
        // The last file of a language ends after the last string the client
        // knows; any other file that ends early is short.
        if (p == bytes && p && textId >= strCount)
            return textId;
        StringHeader header;
        bool good = bytes - p >= sizeof(StringHeader);
        if (good) {
            memcpy(&header, data + p, sizeof(header));
            good = header.bytes >= sizeof(StringHeader) && header.bytes <= bytes - p &&
                   header.bitsPerChar >= 1 && header.bitsPerChar <= 16;
        }
        if (!good) {
            *bad = true;
            return textId;
        }
        Store(cache, file->language, textId, data + p, header.bytes);
        p += header.bytes;
    }
    return file->endId;
}

// The one line of a damaged string file: the language and string, and the
// file (its archive file id, or its path) with the record's place in it.
void LogBadRecord(const TextFileRecord* file, uint32_t textId) {
    wchar_t idText[16];
    const wchar_t* name = file->path;
    if (const uint32_t fileId = s_files->fileId(file->path)) {
        StrPrintf(idText, sizeof(idText) / sizeof(idText[0]), L"%#08x", fileId);
        name = idText;
    }
    LogMsg(LOG_DIAGNOSTIC, L"Invalid text string file data at language %u string %u (file %s, record %u)",
           file->language, textId, name, textId - file->firstId);
}

// A string that its file cannot supply: every request waiting for it ends
// with the empty text. The record goes (nothing waits for it and it has no
// data, which would stop the sweep); a later request for the string makes a
// new one and parses the file again.
void FailString(TextContext* context, TextStringRecord* record) {
    TArray<TextDecodeRequest*> waiting;
    waiting.SetChunkSize(64);
    for (unsigned i = 0; i < record->pendingArray.Count(); ++i)
        waiting.Add(record->pendingArray[i]);
    FreeString(record);
    for (unsigned i = waiting.Count(); i-- > 0;) {
        waiting[i]->failed = 1;
        Release(context, waiting[i]);
    }
}

void FileStep(TextContext* context, TextFileRecord* file, uint32_t elapsed) {
    TextCache& cache = context->cache;
    const uint32_t old = file->waited;
    file->waited = old + elapsed;
    const uint32_t crossed = old ^ file->waited;
    if (old && !(old <= 256 ? crossed >> 5 : crossed >> 7))
        return;
    const uint32_t fileId = s_files->fileId(file->path);
    if (fileId && !file->downloadRequested) {
        file->downloadRequested = 1;
        ASSERT_TEXT(cache.downloadFunc, "m_downloadFunc");
        cache.downloadFunc(fileId);
    }
    if (!file->file) {
        file->file = s_files->open(file->path);
        if (!file->file)
            return;
    }
    if (!s_files->isLoaded(file->file))
        return;
    unsigned bytes = 0;
    const void* data = s_files->lock(file->file, &bytes);
    bool bad = false;
    const uint32_t suppliedEnd =
        ParseFile(cache, file, static_cast<const uint8_t*>(data), data ? bytes : 0, context->strCount, &bad);
    s_files->unlock(file->file, data);
    s_files->close(file->file);
    file->file = nullptr;
    file->waited = 0;
    file->pendingLink.Unlink();
    if (bad)
        LogBadRecord(file, suppliedEnd);
    // Every stored string of the file completes its requests, also after a
    // bad record. The requests for strings the file does not supply (from a
    // bad record on, or past the end of the last file) end with the empty
    // text: a damaged file holds up no text for ever.
    for (uint32_t textId = file->firstId; textId < file->endId; ++textId) {
        TextStringRecord* record = FindString(cache, textId, file->language);
        if (!record || !record->pendingArray.Count())
            continue;
        if (record->data) {
            CompleteString(context, record);
        } else if (textId >= suppliedEnd) {
            if (!bad)
                LogMsg(LOG_DIAGNOSTIC, L"Text string %u of language %u is past the end of its string file",
                       textId, file->language);
            FailString(context, record);
        }
    }
}

void Sweep(TextCache& cache) {
    unsigned freed = 0;
    while (freed < TEXT_SWEEP_MAX) {
        TextStringRecord* record = cache.stringHash.Head();
        if (!record || !record->data || record->pendingArray.Count() ||
            cache.now - record->lastUse <= TEXT_SWEEP_AGE_MS)
            break;
        FreeString(record);
        ++freed;
    }
}

void Update(TextContext* context, uint32_t elapsed) {
    TextCache& cache = context->cache;
    cache.now += elapsed;
    Sweep(cache);
    // A parse completes decodes, whose result functions may start decodes
    // that update again: the files to look at are taken first, and one that
    // such an update already parsed is passed over. File records live as
    // long as the context.
    TArray<TextFileRecord*>& files = context->updateFiles;
    const unsigned first = files.Count();
    for (TextFileRecord* file = cache.pendingFiles.Head(); file; file = cache.pendingFiles.Next(file))
        files.Add(file);
    for (unsigned i = first; i < files.Count(); ++i) {
        if (files[i]->pendingLink.IsLinked())
            FileStep(context, files[i], elapsed);
    }
    files.SetCount(0, first);
    while (TextStringRecord* record = cache.readyList.Head())
        CompleteString(context, record);
}

}  // namespace

void ITextInitCache(TextContext* context) {
    context->cache.stringHash.Init(HASH_LINK_OFFSET(TextStringRecord, hashLink), 8);
    context->requestHash.Init(HASH_LINK_OFFSET(TextDecodeRequest, hashLink), 8);
}

void ITextDestroyCache(TextContext* context) {
    TextCache& cache = context->cache;
    while (TextStringRecord* record = cache.stringHash.Head())
        FreeString(record);
    for (unsigned language = 0; language < LANGUAGES; ++language) {
        for (unsigned i = 0; i < cache.fileArray[language].Count(); ++i) {
            TextFileRecord* file = cache.fileArray[language][i];
            if (file->file)
                s_files->close(file->file);
            file->pendingLink.Unlink();
            MemFree(file->path);
            file->~TextFileRecord();
            MemFree(file);
        }
    }
    for (auto* list : {&context->activeRequests, &context->freeRequests}) {
        while (TextDecodeRequest* request = list->Head()) {
            request->hashLink.Unlink();
            request->link.Unlink();
            request->~TextDecodeRequest();
            MemFree(request);
        }
    }
}

void ITextDecodeChars(const StringHeader& header, const uint8_t* data, unsigned bytes,
                      TArray<wchar_t>* text) {
    text->SetCount(0, 0);
    if (header.charBase == 0 && header.bitsPerChar == 16 && !(bytes & 1)) {
        text->SetCount(0, bytes / 2 + 1);
        for (unsigned i = 0; i < bytes / 2; ++i)
            (*text)[i] = (wchar_t)(data[2 * i] | data[2 * i + 1] << 8);
        (*text)[bytes / 2] = 0;
        return;
    }
    const unsigned width = header.bitsPerChar;
    ASSERT(width >= 1 && width <= 16);
    const unsigned count = (unsigned)((uint64_t)bytes * 8 / width) + 1;
    text->SetCount(0, count);
    uint32_t held = 0;
    unsigned heldBits = 0;
    unsigned next = 0;
    for (unsigned i = 0; i < count; ++i) {
        while (heldBits < width) {
            held |= (uint32_t)(next < bytes ? data[next] : 0) << heldBits;
            ++next;
            heldBits += 8;
        }
        const unsigned index = held & ((1u << width) - 1);
        held >>= width;
        heldBits -= width;
        (*text)[i] = index < 32 ? s_packedChars[index] : (wchar_t)(header.charBase + index - 32);
    }
    // The last index may come from padding bits a writer left set.
    (*text)[count - 1] = 0;
}

void TextSetTestHooks(const TextTestHooks* hooks) {
    s_files = hooks ? hooks : &g_textFileAccess;
}

void TextSetDownloadFunc(TextDownloadFunc downloadFunc, uint32_t stringsPerFile) {
    TextCache& cache = ITextGetContext()->cache;
    cache.downloadFunc = downloadFunc;
    cache.stringsPerFile = stringsPerFile;
}

void TextSetLanguageFiles(unsigned language, unsigned fileCount, const wchar_t* const* filePaths) {
    TextCache& cache = ITextGetContext()->cache;
    ASSERT(language < LANGUAGES);
    ASSERT_TEXT(!cache.fileArray[language].Count(), "!m_fileArray[language].Count()");
    ASSERT_TEXT(cache.stringsPerFile, "m_stringsPerFile");
    for (unsigned i = 0; i < fileCount; ++i) {
        auto* file = new (MEM_ALLOC(sizeof(TextFileRecord), MEM_FLAG_ZERO)) TextFileRecord();
        const unsigned chars = StrLen(filePaths[i]) + 1;
        file->path = (wchar_t*)MemAllocCopy(filePaths[i], chars * sizeof(wchar_t), 0, __FILE__, __LINE__);
        file->language = language;
        file->firstId = i * cache.stringsPerFile;
        file->endId = (i + 1) * cache.stringsPerFile;
        cache.fileArray[language].Add(file);
    }
}

TextDecodeRequest* TextDecode(const CodedString* codedString, TextResultFunc resultFunc, void* param) {
    ASSERT(codedString);
    ASSERT(resultFunc);
    ASSERT_TEXT(IsValueWord(codedString[0]), "(codedString[0] & ~WORD_BIT_MORE) >= WORD_VALUE_BASE");
    TextContext* context = ITextGetContext();

    TextDecodeRequest* request = context->freeRequests.Head();
    if (!request) {
        request = new (MEM_ALLOC(sizeof(TextDecodeRequest), MEM_FLAG_ZERO)) TextDecodeRequest();
        request->buffer[0].SetChunkSize(TEXT_BUFFER_GROWTH);
        request->buffer[1].SetChunkSize(TEXT_BUFFER_GROWTH);
    }
    context->activeRequests.Link(request, LIST_LINK_BEFORE, nullptr);
    request->resultFunc = resultFunc;
    request->param = param;
    request->SetValue((uintptr_t)resultFunc ^ (uintptr_t)param);
    context->requestHash.Add(request, request->GetHash());

    ASSERT_TEXT(!request->pendingCount, "!m_pendingCount");
    request->currBuffer = 0;
    request->buffer[0].SetCount(0, 0);
    ITextAppend(&request->buffer[0], codedString, StrLen(codedString) + 1);
    const wchar_t* term = request->buffer[0].Ptr() + request->buffer[0].Count();
    ASSERT_TEXT(CParser::Validate(request->buffer[0].Ptr(), term, true) == term,
                "CParser::Validate(m_buffer[0].Ptr(), m_buffer[0].Term(), true ) == m_buffer[0].Term()");
    request->buffer[1].SetCount(0, 0);
    request->language = context->language;
    request->playerFemale = context->playerFemale;
    request->failed = 0;
    request->pendingCount = 1;

    ASSERT_TEXT(!context->decodeIdArray.Count(), "!context->decodeIdArray.Count()");
    CParser::CollectLeafIds(request->buffer[0].Ptr(), term, &context->decodeIdArray);
    ASSERT_TEXT(context->decodeIdArray.Count(), "context->decodeIdArray.Count()");
    RequestCollected(context, request);

    Update(context, 0);
    Release(context, request);
    return request;
}

void TextDecodeCancel(TextResultFunc resultFunc, void* param) {
    TextContext* context = ITextGetContext();
    const TextRequestKey key((uintptr_t)resultFunc ^ (uintptr_t)param);
    for (;;) {
        TextDecodeRequest* request = context->requestHash.FindMatch(
            key.GetHash(), [resultFunc, param](const TextDecodeRequest* r) {
                return r->resultFunc == resultFunc && r->param == param;
            });
        if (!request)
            break;
        request->hashLink.Unlink();
        request->resultFunc = nullptr;
        request->param = nullptr;
        ASSERT_TEXT(!request->hashLink.IsLinked(), "!m_hashLink.IsLinked()");
        if (!request->pendingCount)
            context->freeRequests.Link(request, LIST_LINK_BEFORE, nullptr);
    }
}

void TextUpdate(uint32_t elapsedMs) {
    Update(ITextGetContext(), elapsedMs);
}
