// The command-line parser over hostile text and response files held in
// memory: no text or file may make it fail an assertion or step outside its
// buffers, and every value it reports must be readable.
//
// Input: segments separated by the two bytes 0x01 0x01. The first is the
// command line (one character per byte); the others are the files "r0" to
// "r3", given raw (UTF-16 with either mark, or code-page text), which the
// line or other files name with "@r0" and so on.
#include <cstring>
#include <string>
#include <vector>

#include "base/os/host/hostfile.h"
#include "base/rtl/cmd.h"
#include "tools/fuzz/fuzz_input.h"

namespace {

enum : uint32_t { ID_FLAG = 1, ID_OTHER, ID_COUNT, ID_LEVEL, ID_SCALE, ID_NAME, ID_FILE, ID_REST, ID_EXACT };

const CmdArgDef DEFS[] = {
    {CMD_KIND_SWITCH | CMD_TYPE_BOOL, L"f", ID_FLAG},
    {CMD_KIND_SWITCH | CMD_TYPE_BOOL | CMD_DEFAULT_TRUE, L"windowed", ID_OTHER},
    {CMD_KIND_SWITCH | CMD_TYPE_INT, L"n", ID_COUNT},
    {CMD_KIND_SWITCH | CMD_TYPE_UNSIGNED, L"level", ID_LEVEL},
    {CMD_KIND_SWITCH | CMD_TYPE_FLOAT, L"scale", ID_SCALE},
    {CMD_KIND_SWITCH | CMD_TYPE_STRING, L"name", ID_NAME},
    {CMD_KIND_REQUIRED | CMD_TYPE_STRING, nullptr, ID_FILE},
    {CMD_KIND_OPTIONAL | CMD_TYPE_INT, nullptr, ID_REST},
    {CMD_KIND_SWITCH | CMD_TYPE_STRING | CMD_CASE_SENSITIVE, L"Exact", ID_EXACT},
};

// Reads a text to its end; the sink keeps the read from being optimised away.
volatile size_t g_sink;

size_t Length(const wchar_t* text) {
    size_t n = 0;
    while (text[n])
        ++n;
    g_sink = g_sink + n;
    return n;
}

// Accepts every other extra token, and reads each whole.
int ExtraArgument(const wchar_t* token, void* userData) {
    unsigned* count = static_cast<unsigned*>(userData);
    return (Length(token) + ++*count) & 1;
}

void Error(const wchar_t* message, unsigned code, const wchar_t* argumentText, const wchar_t* valueText, void*) {
    FUZZ_CHECK(code <= CMD_ERROR_TOO_MANY);
    FUZZ_CHECK(message && argumentText && valueText);
    Length(message);
    Length(argumentText);
    Length(valueText);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::vector<uint8_t>> segments(1);
    for (size_t i = 0; i < size; ++i) {
        if (i + 1 < size && data[i] == 1 && data[i + 1] == 1) {
            segments.emplace_back();
            ++i;
        } else {
            segments.back().push_back(data[i]);
        }
    }
    HostFileClearAll();
    for (size_t i = 1; i < segments.size() && i <= 4; ++i) {
        const wchar_t name[] = {L'r', (wchar_t)(L'0' + i - 1), 0};
        HostFileSet(name, segments[i].data(), segments[i].size());
    }
    std::vector<wchar_t> line(segments[0].begin(), segments[0].end());
    line.push_back(0);

    HCmdParser parser = CmdParserCreate(DEFS, sizeof(DEFS) / sizeof(DEFS[0]));
    unsigned extras = 0;
    CmdParse(parser, ExtraArgument, Error, line.data(), &extras);
    // A second parse keeps what the first set; the procedures may be absent.
    CmdParse(parser, nullptr, nullptr, line.data(), nullptr);
    for (uint32_t id : {ID_NAME, ID_FILE, ID_EXACT})
        Length(reinterpret_cast<const wchar_t*>(CmdGetValue(parser, id)));
    for (uint32_t id : {ID_FLAG, ID_OTHER})
        FUZZ_CHECK(CmdGetValue(parser, id) <= 1);
    CmdGetValue(parser, ID_COUNT);
    CmdGetValue(parser, ID_LEVEL);
    CmdGetValue(parser, ID_SCALE);
    CmdGetValue(parser, ID_REST);
    HandleClose(parser);
    HostFileClearAll();
    return 0;
}
