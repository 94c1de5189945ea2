// Model preloading: reading a model file's bloated stream ahead of its use
// and keeping a model of it, so that its geometry and skeleton stay in the
// file cache until the real model is created. At most 32 finished preloads
// are kept, the least recently requested dropped first; pending ones are
// never dropped. Game thread only.
#include "base/os/oserr.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/model/mdlfile.h"
#include "engine/model/mdlinst.h"
#include "engine/model/model.h"

#include <algorithm>
#include <list>
#include <unordered_map>
#include <vector>

namespace {

constexpr uint32_t PRELOAD_STREAM = 2;  // the bloated model file
constexpr uint32_t PRELOAD_KEEP = 32;

struct PreloadEntry {
    uint32_t fileId = 0;
    HFile file = nullptr;    // null once finished
    HModel model = nullptr;  // null while pending
};

using AgeList = std::list<PreloadEntry>;
AgeList s_age;  // least recently requested first
std::unordered_map<uint32_t, AgeList::iterator> s_table;
std::vector<uint32_t> s_pending;  // file ids in the order they were asked for

void RemovePending(uint32_t fileId) {
    s_pending.erase(std::remove(s_pending.begin(), s_pending.end(), fileId), s_pending.end());
}

// Creates the model once the file's read has completed.
void Finish(PreloadEntry* entry) {
    if (entry->model || !entry->file || !FileHandleIsLoaded(entry->file))
        return;
    wchar_t path[3];
    if (FileIdToPath(entry->fileId, path)) {
        const float origin[3] = {0, 0, 0};
        entry->model = ModelCreateSimple(path, origin);
    }
    RemovePending(entry->fileId);
    HandleClose(entry->file);
    entry->file = nullptr;
}

void Destroy(AgeList::iterator it) {
    HandleCloseSafe(it->file);
    HandleCloseSafe(it->model);
    RemovePending(it->fileId);
    s_table.erase(it->fileId);
    s_age.erase(it);
}

}  // namespace

int ModelPreload(const wchar_t* name) {
    ASSERT(name);
    const uint32_t fileId = ExtractArchiveFileId(name, nullptr);
    if (!fileId)
        return 1;
    const auto found = s_table.find(fileId);
    if (found != s_table.end()) {
        const AgeList::iterator it = found->second;
        Finish(&*it);
        s_age.splice(s_age.end(), s_age, it);
        return it->model ? 1 : 0;
    }
    wchar_t path[3];
    if (!FileIdToPath(fileId, path) || ModelFileIsCached(path) || !ArchiveHasDefault() ||
        !ArchiveFileExists(nullptr, fileId, PRELOAD_STREAM))
        return 1;
    const wchar_t streamPath[4] = {path[0], path[1], (wchar_t)(0x100 | PRELOAD_STREAM), 0};
    HFile file = FileHandleOpen(streamPath, FILE_OPEN_READ);
    if (!file)
        return 1;
    s_age.push_back(PreloadEntry{fileId, file, nullptr});
    const AgeList::iterator it = std::prev(s_age.end());
    s_table.emplace(fileId, it);
    s_pending.push_back(fileId);
    Finish(&*it);
    return it->model ? 1 : 0;
}

void ModelPreload(uint32_t fileId) {
    wchar_t path[3];
    if (fileId && FileIdToPath(fileId, path))
        ModelPreload(path);
}

void ModelPreloadUpdate() {
    const std::vector<uint32_t> pending = s_pending;
    for (uint32_t fileId : pending) {
        const auto found = s_table.find(fileId);
        if (found != s_table.end())
            Finish(&*found->second);
    }
    for (AgeList::iterator it = s_age.begin(); it != s_age.end() && s_age.size() > PRELOAD_KEEP;) {
        if (it->file) {
            ++it;
            continue;
        }
        Destroy(it++);
    }
}

void ModelPreloadShutdown() {
    while (!s_age.empty())
        Destroy(s_age.begin());
}

uint32_t ModelPreloadGetCount() {
    return (uint32_t)s_age.size();
}

bool ModelPreloadHas(uint32_t fileId, bool* pending) {
    const auto found = s_table.find(fileId);
    if (found == s_table.end())
        return false;
    if (pending)
        *pending = found->second->file != nullptr;
    return true;
}
