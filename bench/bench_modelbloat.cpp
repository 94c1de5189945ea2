// Model expansion: the generated stored character of about 5,000 vertices
// and 60 bones (tools/content/gen_model.py, stored_character.smdl) that merges two
// animation files (one naming a third), expanded into its bloated streams in
// a temporary archive, beside a plain copy of its stored bytes.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/os/exe.h"
#include "base/rtl/file.h"
#include "base/rtl/path.h"
#include "bench/bench.h"
#include "engine/model/mdlbloat.h"
#include "testsupport/tempdir.h"

namespace {

// Measures how fast ModelDecompress expands one stored character, against a memcpy of the same
// stored bytes. Names and archive ids come from stored.list in the folder StoredFolder picks. A
// temporary archive is made the default, the listed animation files are stored and expanded in it,
// and only then is the character stored and timed. Both comparisons share the lambdas and the
// check, so an animation that fails to expand fails them both.
std::string StoredFolder() {
    if (const char* folder = getenv("VH_BENCH_MODELS"))
        return folder;
    wchar_t program[260];
    PathGetProgramDirectory(program, 260);
    std::wstring wide = std::wstring(program) + L"..\\engine\\model\\modeldata";
    return std::string(wide.begin(), wide.end());
}

// A file that can't be opened gives an empty vector, which is how the benchmark notices a missing
// character.
std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Store(uint32_t fileId, const std::vector<uint8_t>& bytes) {
    HFile file = ArchiveOpenFile(nullptr, fileId, 0, FILE_OPEN_WRITE);
    if (!file)
        return;
    FileHandleWrite(file, bytes.data(), (unsigned)bytes.size());
    HandleClose(file);
}

}  // namespace

BENCH(model_bloat) {
    const std::string folder = StoredFolder();
    const std::vector<uint8_t> listText = ReadFile(folder + "\\stored.list");
    std::istringstream list(std::string(listText.begin(), listText.end()));
    std::vector<std::pair<std::string, uint32_t>> files;
    std::string key;
    long long value;
    // Reads name and id pairs until the text ends or an id isn't a number. The long long holds an
    // id such as 3000000000 before the cast to 32 bits.
    while (list >> key >> value)
        if (key.rfind("stored_", 0) == 0)
            files.push_back({key, (uint32_t)value});
    std::vector<uint8_t> character;
    uint32_t characterId = 0;
    for (const auto& f : files) {
        if (f.first == "stored_character.smdl") {
            character = ReadFile(folder + "\\" + f.first);
            characterId = f.second;
        }
    }
    if (character.empty()) {
        BenchReport("stored_character.smdl missing (run tools/content/gen_model.py)", 0, "");
        return;
    }
    ExeApiInitialize();
    vhtest::TempDir dir(L"vh_bench_modelbloat");
    HArchive archive = ArchiveOpen((dir.Path() + L"\\data.vha").c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE);
    if (!archive) {
        BenchReport("archive could not be created", 0, "");
        return;
    }
    ArchiveSetDefault(archive);
    // The animation files, stored and expanded, as the download leaves them.
    bool ready = true;
    for (const auto& f : files) {
        if (f.first.find("anim") == std::string::npos)
            continue;
        const std::vector<uint8_t> stored = ReadFile(folder + "\\" + f.first);
        Store(f.second, stored);
        // The &= still makes the call after an earlier failure, and one failure keeps ready false.
        ready &= ModelDecompress(f.second, (unsigned)stored.size(), stored.data(), nullptr);
    }
    Store(characterId, character);
    std::vector<uint8_t> copy(character.size());
    bool expanded = ready;
    auto expand = [&] {
        expanded &= ModelDecompress(characterId, (unsigned)character.size(), character.data(), nullptr);
    };
    auto plainCopy = [&] {
        memcpy(copy.data(), character.data(), character.size());
        BenchKeep(copy);
    };
    const auto same = [&] {
        // copy starts zero-filled, so the memcmp relies on plainCopy having run.
        return expanded && ArchiveFileExists(nullptr, characterId, 2) &&
               memcmp(copy.data(), character.data(), character.size()) == 0;
    };
    // The rate counts stored bytes, not expanded ones: a file of 250,000 bytes adds 0.25 MB per
    // pass.
    BenchCompare("stored character: ModelDecompress (5,000 vertices, 60 bones, 2 animation files)",
                 "memcpy of the stored bytes", BenchRate("MB/s", (double)character.size() / 1e6), expand,
                 plainCopy, same);
    BenchCompare("stored character: models expanded", "memcpy of the stored bytes",
                 BenchRate("models/s", 1), expand, plainCopy, same);
    // Cleared before the handle is closed, so the default never names a closed archive.
    ArchiveSetDefault(nullptr);
    HandleClose(archive);
}
