// The chat log's dump file: "ChatDumps\vhNNN.txt" in the user data folder,
// UTF-16 (little-endian, no byte-order mark) with CR LF line ends. The one
// part of the chat that touches the file system; no part of the file's name
// comes from chat text.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "base/rtl/log.h"
#include "game/comm/comm_int.h"

namespace fs = std::filesystem;

bool IChatDumpWrite(const wchar_t* text, std::wstring* path) {
    path->clear();
    wchar_t base[1024] = {};
    ICommServices().userDataPath(base, 1024);
    std::wstring folder = base;
    if (!folder.empty() && folder.back() != L'\\' && folder.back() != L'/')
        folder += L'\\';
    folder += L"ChatDumps";
    std::error_code error;
    fs::create_directories(fs::path(folder), error);
    if (!fs::is_directory(fs::path(folder), error)) {
        LogMsgA(LOG_WARNING, "Chat dump: the folder ChatDumps cannot be made: %s", error.message().c_str());
        return false;
    }
    std::vector<std::wstring> names;
    for (fs::directory_iterator it(fs::path(folder), error), end; !error && it != end; it.increment(error))
        names.push_back(it->path().filename().wstring());
    uint32_t number = 0;
    if (!IChatDumpPickName(names, &number)) {
        IChatDumpShowFull(folder.c_str());
        return false;
    }
    wchar_t file[16];
    swprintf(file, 16, L"vh%03u.txt", number);
    const std::wstring full = folder + L"\\" + file;

    std::vector<char> bytes;
    auto put = [&bytes](wchar_t c) {
        bytes.push_back((char)(c & 0xFF));
        bytes.push_back((char)((c >> 8) & 0xFF));
    };
    for (const wchar_t* at = text; *at; ++at) {
        if (*at == L'\n')
            put(L'\r');
        put(*at);
    }
    put(0);
    std::ofstream out(fs::path(full), std::ios::binary | std::ios::trunc);
    if (out)
        out.write(bytes.data(), (std::streamsize)bytes.size());
    out.close();
    if (!out) {
        LogMsgA(LOG_WARNING, "Chat dump: writing %ls failed", full.c_str());
        return false;
    }
    *path = full;
    return true;
}
