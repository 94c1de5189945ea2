// The template store: one text file per build template below the user data
// folder, with folder and template records found by name. Names come from
// the user, from chat links and from the disk: each is cleaned and must stay
// below its type's folder before any folder or file is made.
#include <cstring>
#include <cwchar>
#include <cwctype>

#include "base/os/osfile.h"
#include "base/os/oserr.h"
#include "base/os/ospath.h"
#include "base/rtl/log.h"
#include "base/services/bitio.h"
#include "game/account/accountcli_int.h"
#include "game/const/constskill.h"

namespace {

// Keeps build templates in memory as records found by name or by id, and reads and writes them as
// text files below a folder per template type. Loading a type scans the disk for names alone; a
// file's content is decoded on the first request and then cached in its record. A name passes
// CleanName and FilePath before a file is read, written or deleted. Records and folders have
// separate id managers, and each id must be freed together with its map entry. Changes are
// broadcast with the template's id, or with the type once a load is done.
constexpr uint32_t MSG_TEMPLATE_ADDED = 0x10000002;
constexpr uint32_t MSG_TEMPLATE_REMOVED = 0x10000003;
constexpr uint32_t MSG_TEMPLATES_LOADED = 0x10000004;
constexpr uint32_t MSG_TEMPLATE_CHANGED = 0x10000005;

constexpr unsigned FOLDER_CHARS = 260;
constexpr unsigned NAME_CHARS = 259;
constexpr uint32_t MAX_FILE_BYTES = 4096;
const wchar_t EXTENSION[] = L".txt";

const wchar_t* const s_directory[ACCOUNT_TEMPLATE_TYPES] = {L"Templates\\Skills",
                                                            L"Templates\\Equipment"};

// State per type. A load moves from the first to the last, and an unload goes back to the first,
// which is the one state that lets a load run.
enum : uint32_t { STATE_UNLOADED = 0, STATE_LOADING = 1, STATE_LOADED = 2 };

// Holds the data of one template type behind an untyped interface, so that GetData and Save can
// copy it by size. The data starts as zeros, and a first word of zero tells GetData that nothing
// is cached yet.
template <class T>
class TTemplateRecord : public AccountTemplateRecord {
public:
    uint32_t* Data() override { return reinterpret_cast<uint32_t*>(&m_data); }
    unsigned DataBytes() const override { return sizeof(m_data); }

private:
    T m_data = {};
};

AccountTemplateStore& Store() {
    return IAccountCliGetContext()->templates;
}

// The number itself travels in the pointer, so receivers of template messages must cast it back
// and not follow it.
void* Param(uint32_t value) {
    return reinterpret_cast<void*>((uintptr_t)value);
}

std::wstring Lower(const std::wstring& text) {
    std::wstring out(text);
    for (wchar_t& c : out)
        c = (wchar_t)towlower((wint_t)c);
    return out;
}

// The name "PvP\Axe" in store 0 with type 1 gives "pvp\axe|01". Names that differ only in case
// share a key, and CleanName drops '|', so a name cannot run into the digits behind it.
std::wstring TemplateKey(const std::wstring& name, uint32_t store, uint32_t type) {
    return Lower(name) + L'|' + (wchar_t)(L'0' + store) + (wchar_t)(L'0' + type);
}

std::wstring DirKey(const std::wstring& name, uint32_t type) {
    return Lower(name) + L'|' + (wchar_t)(L'0' + type);
}

// Returns the folder without a closing backslash; FilePath and Relative count on that when they
// add their own separator.
std::wstring Folder(uint32_t type) {
    wchar_t base[FOLDER_CHARS] = {};
    IAccountUserDataPath(base, FOLDER_CHARS);
    base[FOLDER_CHARS - 1] = 0;
    std::wstring folder(base);
    if (!folder.empty() && folder.back() != L'\\')
        folder += L'\\';
    return folder + s_directory[type];
}

bool IsDropped(wchar_t c) {
    // The test for control characters comes first and also catches 0, which wcschr would otherwise
    // find as the end of the list.
    return c < 0x20 || wcschr(L".*:/<>|\"?", c) != nullptr;
}

// The name cleaning of the store; false when nothing is left. Backslashes
// separate folders: leading and repeated ones and empty segments go, so the
// name is a plain relative path.
bool CleanName(const wchar_t* in, std::wstring* out) {
    out->clear();
    while (*in && *in <= L' ')
        ++in;
    while (*in == L'.')
        ++in;
    // The limit counts the characters kept, not those read. For "..\..\x" the dots are dropped and
    // both backslashes are skipped while the output is empty, which leaves "x".
    for (; *in && out->size() < NAME_CHARS; ++in) {
        if (IsDropped(*in))
            continue;
        if (*in == L'\\' && (out->empty() || out->back() == L'\\'))
            continue;
        out->push_back(*in);
    }
    while (!out->empty() && (out->back() <= L' ' || out->back() == L'\\'))
        out->pop_back();
    return !out->empty();
}

// The file of a cleaned name, when it lies below the type's folder.
bool FilePath(uint32_t type, const std::wstring& name, std::wstring* path) {
    const std::wstring folder = Folder(type);
    // Refuses names that did not come through CleanName: one with a dot, colon, slash, leading
    // backslash or empty segment could point outside the folder.
    if (name.empty() || name[0] == L'\\' || name.find(L"\\\\") != std::wstring::npos ||
        name.find_first_of(L":/.") != std::wstring::npos)
        return false;
    *path = folder + L'\\' + name + EXTENSION;
    // The length must leave room for the terminator within PATH_CHARS.
    if (path->size() >= PATH_CHARS || path->compare(0, folder.size() + 1, folder + L'\\') != 0)
        return false;
    return true;
}

AccountTemplateRecord* NewRecord(uint32_t type) {
    if (type == ACCOUNT_TEMPLATE_TYPE_SKILL)
        return new TTemplateRecord<AccountTemplateDataSkill>;
    return new TTemplateRecord<AccountTemplateDataEquip>;
}

AccountTemplateRecord* FindTemplate(const std::wstring& name, uint32_t store, uint32_t type) {
    AccountTemplateStore& s = Store();
    auto at = s.templates.find(TemplateKey(name, store, type));
    return at == s.templates.end() ? nullptr : at->second.get();
}

// The key must be free, as the map entry takes ownership and would delete a record already there
// while its id was still in use. Both callers look the name up with FindTemplate first.
AccountTemplateRecord* AddTemplate(const std::wstring& name, uint32_t store, uint32_t type) {
    AccountTemplateStore& s = Store();
    AccountTemplateRecord* record = NewRecord(type);
    record->name = name;
    record->store = store;
    record->type = type;
    record->id = s.m_templateIdManager.New(record);
    s.templates[TemplateKey(name, store, type)].reset(record);
    return record;
}

void RemoveTemplate(AccountTemplateStore& s, AccountTemplateRecord* record) {
    // The id is copied because erasing the map entry deletes the record. The message goes out
    // last, so receivers find the template already gone and its id freed. The caller's record
    // pointer is dead afterwards.
    const uint32_t id = record->id;
    s.m_templateIdManager.Free(id);
    s.templates.erase(TemplateKey(record->name, record->store, record->type));
    IAccountPost(MSG_TEMPLATE_REMOVED, Param(id));
}

AccountTemplateRecord* Record(uint32_t templateId) {
    AccountTemplateStore& s = Store();
    ASSERT_TEXT(s.m_templateIdManager.Validate(templateId),
                "m_templateIdManager.Validate(templateId)");
    return s.m_templateIdManager.Get(templateId);
}

// The path below the folder of a found entry, without the folder.
bool Relative(const std::wstring& folder, const wchar_t* path, std::wstring* relative) {
    // Skips the folder and the one separator after it: with a folder of 20 characters, a path of
    // 25 gives a relative name of 4. The folder itself, with nothing below it, is refused.
    const size_t skip = folder.size() + 1;
    if (wcsncmp(path, folder.c_str(), folder.size()) != 0 || wcslen(path) <= skip)
        return false;
    relative->assign(path + skip);
    return true;
}

void ScanFolders(uint32_t type) {
    AccountTemplateStore& s = Store();
    const std::wstring folder = Folder(type);
    TArray<PathFindEntry> entries;
    PathFindFiles(&entries, (folder + L"\\*").c_str(), PATH_FIND_DIRECTORIES | PATH_FIND_RECURSE);
    for (unsigned i = 0; i < entries.Count(); ++i) {
        std::wstring relative, name;
        if (!Relative(folder, entries[i].path, &relative) || !CleanName(relative.c_str(), &name))
            continue;
        // Two folders on disk can clean to the same name, as "a.b" and "ab" do. The first one
        // found keeps the entry and the id.
        std::unique_ptr<AccountTemplateDir>& slot = s.dirs[DirKey(name, type)];
        if (slot)
            continue;
        slot.reset(new AccountTemplateDir);
        slot->name = name;
        slot->type = type;
        slot->id = s.m_templateDirIdManager.New(slot.get());
    }
}

void ScanFiles(uint32_t type) {
    const std::wstring folder = Folder(type);
    TArray<PathFindEntry> entries;
    PathFindFiles(&entries, (folder + L"\\*").c_str(), PATH_FIND_FILES | PATH_FIND_RECURSE);
    const size_t extChars = wcslen(EXTENSION);
    for (unsigned i = 0; i < entries.Count(); ++i) {
        std::wstring relative, name;
        // The extension is compared in lower case, so "AXE.TXT" is accepted, while a file called
        // just ".txt" has no name left and is skipped.
        if (!Relative(folder, entries[i].path, &relative) || relative.size() <= extChars ||
            Lower(relative.substr(relative.size() - extChars)) != EXTENSION)
            continue;
        // The extension has to go before the cleaning, which would drop only its dot and turn
        // "axe.txt" into "axetxt".
        relative.resize(relative.size() - extChars);
        if (!CleanName(relative.c_str(), &name) ||
            FindTemplate(name, ACCOUNT_TEMPLATE_STORE_LOCAL, type))
            continue;
        AddTemplate(name, ACCOUNT_TEMPLATE_STORE_LOCAL, type);
    }
}

// Loads and caches a template's data; false with the error when it fails.
bool GetData(AccountTemplateRecord* record, void* out, uint32_t* error) {
    ASSERT(error);
    *error = ACCOUNT_TEMPLATE_ERROR_NONE;
    uint32_t* data = record->Data();
    // A non-zero first word means the data was decoded or saved before, so the file is not read
    // again. The caller's buffer must hold DataBytes() bytes.
    if (data[0]) {
        memcpy(out, data, record->DataBytes());
        return true;
    }
    // Only local templates have a file to fall back on; one from another store must already carry
    // its data.
    ASSERT_TEXT(ACCOUNT_TEMPLATE_STORE_LOCAL == record->store,
                "ACCOUNT_TEMPLATE_STORE_LOCAL == record->store");
    std::wstring path;
    TArray<uint8_t> text;
    if (!FilePath(record->type, record->name, &path) ||
        OsReadWholeFile(path.c_str(), MAX_FILE_BYTES, &text) != OS_FILE_OK) {
        *error = ACCOUNT_TEMPLATE_ERROR_FILE;
        return false;
    }
    TArray<uint8_t> bits;
    AccountTemplateTextToBitsN(&bits, reinterpret_cast<const char*>(text.Ptr()), text.Count());
    CBitReader reader;
    reader.InitArray(bits);
    bool valid;
    if (record->type == ACCOUNT_TEMPLATE_TYPE_SKILL) {
        auto* skill = reinterpret_cast<AccountTemplateDataSkill*>(data);
        valid = AccountTemplateDecodeSkill(skill, &reader);
        if (valid) {
            // Skill ids whose useClass is not 1 are emptied in the cached copy; the file keeps
            // them. Empty slots are passed over before the lookup.
            for (uint32_t& id : skill->skill) {
                if (id && ConstSkillGet(id)->useClass != 1)
                    id = 0;
            }
        }
    } else {
        valid = AccountTemplateDecodeEquip(reinterpret_cast<AccountTemplateDataEquip*>(data),
                                           &reader);
    }
    if (!valid) {
        // A failed decode may have filled part of the record. Zeroing it keeps the first word at
        // 0, so the next call reads the file again instead of returning the partial data.
        memset(data, 0, record->DataBytes());
        *error = ACCOUNT_TEMPLATE_ERROR_CODE;
        return false;
    }
    memcpy(out, data, record->DataBytes());
    return true;
}

// Makes every folder along a file's path (the root is skipped).
void CreateFolders(const std::wstring& path) {
    // Parents are made before their children. In "C:\Data\Templates\Skills\axe.txt" the backslash
    // at index 2 is passed over, and the next one gives "C:\Data". The file name has no backslash
    // after it, so no folder is made for it. Results are ignored here; a missing folder shows up
    // when Save fails to write.
    for (size_t at = path.find(L'\\'); at != std::wstring::npos; at = path.find(L'\\', at + 1)) {
        if (at < 3)
            continue;
        PathCreateDirectory(path.substr(0, at).c_str(), 0);
    }
}

// Returns the template's id, or 0 with the error set. The name is checked before the disk is
// touched, and the store changes only after the file is written, so a failure leaves the records
// as they were.
uint32_t Save(uint32_t type, uint32_t store, const wchar_t* name, const void* data,
              bool overwrite, uint32_t* error) {
    ASSERT_TEXT(store < ACCOUNT_TEMPLATE_STORES, "store < ACCOUNT_TEMPLATE_STORES");
    ASSERT(name);
    ASSERT(error);
    *error = ACCOUNT_TEMPLATE_ERROR_NONE;
    std::wstring clean, path;
    if (!CleanName(name, &clean) || !FilePath(type, clean, &path)) {
        LogMsgA(LOG_WARNING, "Templates: a name was refused (empty or outside the folder)");
        *error = ACCOUNT_TEMPLATE_ERROR_NAME;
        return 0;
    }
    TArray<uint8_t> bytes;
    CBitWriter writer;
    writer.Init(&bytes);
    if (type == ACCOUNT_TEMPLATE_TYPE_SKILL)
        AccountTemplateWriteSkill(&writer, *static_cast<const AccountTemplateDataSkill*>(data));
    else
        AccountTemplateWriteEquip(&writer, *static_cast<const AccountTemplateDataEquip*>(data));
    // Must come before the bytes are turned into text, so that the last bits written are in the
    // array.
    writer.Flush();
    std::string text;
    AccountTemplateBitsToText(&text, bytes.Ptr(), bytes.Count());

    CreateFolders(path);
    if ((!overwrite && PathIsFile(path.c_str())) ||
        OsWriteWholeFile(path.c_str(), text.data(), (uint32_t)text.size()) != OS_FILE_OK) {
        *error = ACCOUNT_TEMPLATE_ERROR_FILE;
        return 0;
    }

    AccountTemplateRecord* record = FindTemplate(clean, store, type);
    const bool added = !record;
    if (added)
        record = AddTemplate(clean, store, type);
    // Fills the cache as well, so a later GetData can answer without reading the file just
    // written.
    memcpy(record->Data(), data, record->DataBytes());
    IAccountPost(added ? MSG_TEMPLATE_ADDED : MSG_TEMPLATE_CHANGED, Param(record->id));
    return record->id;
}

// Whether name holds filter with no backslash after its first occurrence.
// Directly in the folder: the name begins with the folder's path and has no
// backslash after it.
bool InDir(const std::wstring& name, const wchar_t* filterPath) {
    // The filter is a path prefix: "pvp\" takes "PvP\Axe" but not "PvP\Old\Axe", and an empty
    // filter takes the names at the top level. Lower keeps the length, so the filter's size is
    // also a valid position in the original name.
    const std::wstring lowerFilter = Lower(filterPath);
    if (Lower(name).compare(0, lowerFilter.size(), lowerFilter) != 0)
        return false;
    return name.find(L'\\', lowerFilter.size()) == std::wstring::npos;
}

}  // namespace

void IAccountTemplateStoreClear(AccountTemplateStore* s) {
    // Takes the first entry anew in each round, so no iterator is held across the broadcast. The
    // record is moved out of the map and lives until the round ends, which keeps its id readable
    // for the message.
    while (!s->templates.empty()) {
        auto at = s->templates.begin();
        std::unique_ptr<AccountTemplateRecord> record = std::move(at->second);
        s->m_templateIdManager.Free(record->id);
        s->templates.erase(at);
        IAccountPost(MSG_TEMPLATE_REMOVED, Param(record->id));
    }
    for (auto& dir : s->dirs)
        s->m_templateDirIdManager.Free(dir.second->id);
    s->dirs.clear();
}

// Does nothing if the type is loading or loaded; to pick up files added on disk since then, unload
// it first. The message carries the type, not a template id.
void AccountCliTemplateLoad(uint32_t type) {
    AccountTemplateStore& s = Store();
    ASSERT_TEXT(type < ACCOUNT_TEMPLATE_TYPES, "type < arrsize(m_state)");
    if (s.m_state[type] != STATE_UNLOADED)
        return;
    s.m_state[type] = STATE_LOADING;
    ScanFolders(type);
    ScanFiles(type);
    s.m_state[type] = STATE_LOADED;
    IAccountPost(MSG_TEMPLATES_LOADED, Param(type));
}

bool AccountCliTemplateIsReady(uint32_t type) {
    ASSERT_TEXT(type < ACCOUNT_TEMPLATE_TYPES, "type < ACCOUNT_TEMPLATE_TYPES");
    return Store().m_state[type] == STATE_LOADED;
}

void AccountCliTemplateUnload(uint32_t type) {
    ASSERT_TEXT(type < ACCOUNT_TEMPLATE_TYPES, "type < ACCOUNT_TEMPLATE_TYPES");
    AccountTemplateStore& s = Store();
    for (auto at = s.dirs.begin(); at != s.dirs.end();) {
        if (at->second->type == type) {
            s.m_templateDirIdManager.Free(at->second->id);
            at = s.dirs.erase(at);
        } else {
            ++at;
        }
    }
    // Walks the ids rather than the map, because RemoveTemplate erases map entries along the way.
    // Templates of other stores are kept.
    for (uint32_t id = 1; id <= s.m_templateIdManager.Limit(); ++id) {
        AccountTemplateRecord* record = s.m_templateIdManager.Get(id);
        if (record && record->type == type && record->store == ACCOUNT_TEMPLATE_STORE_LOCAL)
            RemoveTemplate(s, record);
    }
    // Set last, so a receiver of the removal messages that asks for a load gets no new scan in the
    // middle of the unload.
    s.m_state[type] = STATE_UNLOADED;
}

// Start with 0 and pass the last id back in. With matches at ids 1 and 4, the calls give 1, then
// 4, then false with the id back at 0. The id passed in must still be valid, so fetch the next one
// before deleting the current one.
bool AccountCliTemplateNext(uint32_t type, uint32_t store, uint32_t* templateId) {
    ASSERT(templateId);
    AccountTemplateStore& s = Store();
    if (*templateId) {
        const AccountTemplateRecord* start = Record(*templateId);
        ASSERT(start->type == type && start->store == store);
    }
    for (uint32_t id = *templateId + 1; id <= s.m_templateIdManager.Limit(); ++id) {
        const AccountTemplateRecord* record = s.m_templateIdManager.Get(id);
        // Freed ids below the limit have no record and are passed over.
        if (record && record->type == type && record->store == store) {
            *templateId = id;
            return true;
        }
    }
    *templateId = 0;
    return false;
}

bool AccountCliTemplateNextInDir(uint32_t type, const wchar_t* filterPath, uint32_t* templateId) {
    ASSERT(templateId);
    ASSERT(filterPath);
    // Steps through the local templates until one lies directly in the folder. When none is left,
    // AccountCliTemplateNext has already set the id back to 0.
    while (AccountCliTemplateNext(type, ACCOUNT_TEMPLATE_STORE_LOCAL, templateId)) {
        if (InDir(Record(*templateId)->name, filterPath))
            return true;
    }
    return false;
}

// Follows the same pattern as AccountCliTemplateNext, but with folder ids, which are separate from
// template ids.
bool AccountCliTemplateDirNext(uint32_t type, const wchar_t* filterPath, uint32_t* dirId) {
    ASSERT(dirId);
    ASSERT(filterPath);
    AccountTemplateStore& s = Store();
    if (*dirId)
        ASSERT_TEXT(s.m_templateDirIdManager.Validate(*dirId),
                    "m_templateDirIdManager.Validate(dirId)");
    for (uint32_t id = *dirId + 1; id <= s.m_templateDirIdManager.Limit(); ++id) {
        const AccountTemplateDir* dir = s.m_templateDirIdManager.Get(id);
        if (dir && dir->type == type && InDir(dir->name, filterPath)) {
            *dirId = id;
            return true;
        }
    }
    *dirId = 0;
    return false;
}

// Returns the whole path below the type's folder, unlike AccountCliTemplateGetName. The pointer
// belongs to the folder's entry and dies when the type is unloaded.
const wchar_t* AccountCliTemplateDirGetName(uint32_t dirId) {
    AccountTemplateStore& s = Store();
    ASSERT_TEXT(s.m_templateDirIdManager.Validate(dirId), "m_templateDirIdManager.Validate(dirId)");
    return s.m_templateDirIdManager.Get(dirId)->name.c_str();
}

const wchar_t* AccountCliTemplateGetName(uint32_t templateId) {
    const std::wstring& name = Record(templateId)->name;
    const size_t at = name.rfind(L'\\');
    // Gives the last segment only: for "pvp\Axe" the backslash is at 3 and the result starts at 4,
    // "Axe". The text belongs to the record.
    return name.c_str() + (at == std::wstring::npos ? 0 : at + 1);
}

uint32_t AccountCliTemplateGetStore(uint32_t templateId) {
    return Record(templateId)->store;
}

uint32_t AccountCliTemplateGetType(uint32_t templateId) {
    return Record(templateId)->type;
}

void AccountCliTemplateGetFolder(uint32_t type, wchar_t* pathOut) {
    ASSERT_TEXT(type < ACCOUNT_TEMPLATE_TYPES, "type < ACCOUNT_TEMPLATE_TYPES");
    ASSERT(pathOut);
    const std::wstring folder = Folder(type);
    // The caller's buffer needs FOLDER_CHARS characters; a longer path is cut to leave room for
    // the terminator.
    const size_t chars = folder.size() < FOLDER_CHARS - 1 ? folder.size() : FOLDER_CHARS - 1;
    wmemcpy(pathOut, folder.c_str(), chars);
    pathOut[chars] = 0;
}

bool AccountCliTemplateGetSkill(uint32_t templateId, AccountTemplateDataSkill* data,
                                uint32_t* error) {
    AccountTemplateRecord* record = Record(templateId);
    // GetData copies as many bytes as the record's own type has, so a template of the other type
    // would not match the caller's struct.
    ASSERT_TEXT(ACCOUNT_TEMPLATE_TYPE_SKILL == record->type,
                "ACCOUNT_TEMPLATE_TYPE_SKILL == recordBase->type");
    ASSERT(data);
    return GetData(record, data, error);
}

bool AccountCliTemplateGetEquip(uint32_t templateId, AccountTemplateDataEquip* data,
                                uint32_t* error) {
    AccountTemplateRecord* record = Record(templateId);
    ASSERT_TEXT(record->type == ACCOUNT_TEMPLATE_TYPE_EQUIP,
                "recordBase->type == ACCOUNT_TEMPLATE_TYPE_EQUIP");
    ASSERT(data);
    return GetData(record, data, error);
}

uint32_t AccountCliTemplateSaveSkill(uint32_t store, const wchar_t* name,
                                     const AccountTemplateDataSkill& data, uint32_t* error) {
    return Save(ACCOUNT_TEMPLATE_TYPE_SKILL, store, name, &data, true, error);
}

uint32_t AccountCliTemplateSaveEquip(uint32_t store, const wchar_t* name,
                                     const AccountTemplateDataEquip& data, uint32_t* error) {
    return Save(ACCOUNT_TEMPLATE_TYPE_EQUIP, store, name, &data, true, error);
}

bool AccountCliTemplateRename(uint32_t templateId, const wchar_t* newName, uint32_t* error) {
    ASSERT(newName);
    ASSERT(templateId);
    AccountTemplateRecord* record = Record(templateId);
    // Has room for either type, since GetData copies by the record's size.
    union {
        AccountTemplateDataSkill skill;
        AccountTemplateDataEquip equip;
    } data;
    if (!GetData(record, &data, error))
        return false;
    // The data is saved under the new name before the old template is deleted, so a failed save
    // keeps the old one. Overwriting is off, so a name whose file already exists is refused. The
    // renamed template has its own id, and templateId is no longer valid after success.
    if (!Save(record->type, record->store, newName, &data, false, error))
        return false;
    return AccountCliTemplateDelete(templateId, error);
}

bool AccountCliTemplateDelete(uint32_t templateId, uint32_t* error) {
    ASSERT(error);
    AccountTemplateRecord* record = Record(templateId);
    *error = ACCOUNT_TEMPLATE_ERROR_NONE;
    if (record->store == ACCOUNT_TEMPLATE_STORE_LOCAL) {
        std::wstring path;
        // A file that is already gone counts as deleted. If the deletion fails, the record stays,
        // so the store still matches the disk.
        if (FilePath(record->type, record->name, &path) && PathIsFile(path.c_str()) &&
            !PathDeleteFile(path.c_str())) {
            *error = ACCOUNT_TEMPLATE_ERROR_FILE;
            return false;
        }
    }
    RemoveTemplate(Store(), record);
    return true;
}

uint32_t AccountCliTemplateDecode(const wchar_t* templateCode, AccountTemplateDataSkill* skillData,
                                  AccountTemplateDataEquip* equipData) {
    ASSERT(templateCode);
    ASSERT(skillData && equipData);
    std::string narrow;
    // Characters from 0x80 up become spaces, because a plain cast would keep only the low byte and
    // could turn them into code letters: 0x141 would become 0x41, 'A'.
    for (const wchar_t* c = templateCode; *c; ++c)
        narrow.push_back(*c < 0x80 ? (char)*c : ' ');
    TArray<uint8_t> bits;
    AccountTemplateTextToBitsN(&bits, narrow.c_str(), (unsigned)narrow.size());
    CBitReader reader;
    reader.InitArray(bits);
    const uint32_t kind = AccountTemplateDecode(&reader, skillData, equipData);
    // Both outputs are zeroed so that a caller does not see the partial result of a failed decode.
    if (kind == ACCOUNT_TEMPLATE_DECODE_INVALID) {
        memset(skillData, 0, sizeof(*skillData));
        memset(equipData, 0, sizeof(*equipData));
    }
    return kind;
}
