// Naming the graphics layer's files in log lines.

#include "engine/gr/grfileread.h"

std::wstring IGrFileLogName(const std::wstring& name) {
    FileRef ref;
    FileRefInit(&ref, name.c_str());
    return ref.Str();
}
