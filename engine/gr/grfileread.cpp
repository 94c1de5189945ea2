// Naming the graphics layer's files in log lines.

#include "engine/gr/grfileread.h"

#include "base/rtl/str.h"

std::wstring IGrFileLogName(const std::wstring& name) {
    const uint32_t fileId = ExtractArchiveFileId(name.c_str(), nullptr);
    if (!fileId)
        return name;
    wchar_t text[16];
    StrPrintf(text, 16, L"%#08x", (unsigned)fileId);
    return text;
}
