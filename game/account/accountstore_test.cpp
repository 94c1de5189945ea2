// The template store on real files in a temporary folder, reached through
// the user data folder seam.
#include <cstring>
#include <string>
#include <vector>

#include "base/os/osfile.h"
#include "base/os/ospath.h"
#include "base/rtl/prop.h"
#include "game/account/accountcli_int.h"
#include "testsupport/tempdir.h"
#include "testsupport/vh_test.h"

namespace {

// Set by SetUp and read by UserDataPath; it is a global because the hook gets no context argument
// to find the fixture with.
std::wstring s_userData;
// Messages in the order they were sent, each with its parameter as an integer. SetUp empties the
// list, so counts start at zero in each test.
std::vector<std::pair<uint32_t, uintptr_t>> s_accountstorePosted;

// wcsncpy writes no terminator when the source fills the space, so the last element is set by
// hand. chars must be at least 1, as chars - 1 would wrap on 0.
void UserDataPath(wchar_t* path, unsigned chars) {
    wcsncpy(path, s_userData.c_str(), chars - 1);
    path[chars - 1] = 0;
}

// The parameter is stored as a number and not dereferenced; the tests compare it with a template
// id.
void AccountstoreBroadcast(uint32_t msgId, void* param) {
    s_accountstorePosted.emplace_back(msgId, reinterpret_cast<uintptr_t>(param));
}

const AccountCliTestHooks s_accountstoreHooks = {AccountstoreBroadcast, nullptr, UserDataPath, nullptr};

// Everything but the primary profession stays zero, so a test can tell builds apart by profPrimary
// after reading them back.
AccountTemplateDataSkill Build(uint32_t primary) {
    AccountTemplateDataSkill data = {};
    data.profPrimary = primary;
    return data;
}

class AccountStoreTest : public ::testing::Test {
protected:
    AccountStoreTest() : m_dir(L"vh_account_store") {}
    // The folder path and the empty message list are in place before the hooks go in, and the old
    // context is saved before the new one replaces it.
    void SetUp() override {
        s_userData = m_dir.Path();
        s_accountstorePosted.clear();
        AccountCliSetTestHooks(&s_accountstoreHooks);
        m_previous = PropContextGet();
        m_context = PropContextCreate(PROP_CREATE_INTERACTIVE);
        PropContextSet(m_context);
    }
    // The hooks stay installed while the context is destroyed and are removed last.
    void TearDown() override {
        PropContextDestroy(m_context);
        PropContextSet(m_previous);
        AccountCliSetTestHooks(nullptr);
    }
    std::wstring SkillFolder() const { return m_dir.At(L"Templates\\Skills"); }
    void WriteFile(const std::wstring& relative, const char* text) {
        const std::wstring path = SkillFolder() + L"\\" + relative;
        // Creates each parent folder in turn. The search starts behind the temporary folder's
        // path, so for "Broken.txt" it makes Templates, then Templates\Skills, and stops, because
        // no backslash follows the file name. The result is ignored, since a second call meets
        // folders that already exist.
        for (size_t at = path.find(L'\\', m_dir.Path().size() + 1); at != std::wstring::npos;
             at = path.find(L'\\', at + 1))
            PathCreateDirectory(path.substr(0, at).c_str(), 0);
        // The length leaves out the terminator, so the file holds the bare code. A failed ASSERT
        // leaves this helper, not the test that called it.
        ASSERT_EQ(OS_FILE_OK, OsWriteWholeFile(path.c_str(), text, (uint32_t)strlen(text)));
    }
    // An id of 0 starts the walk and each call moves it on. An empty filter lists the type's top
    // folder; "Folder\" lists that folder.
    static std::vector<std::wstring> Names(const wchar_t* filter) {
        std::vector<std::wstring> names;
        uint32_t id = 0;
        while (AccountCliTemplateNextInDir(ACCOUNT_TEMPLATE_TYPE_SKILL, filter, &id))
            names.push_back(AccountCliTemplateGetName(id));
        return names;
    }
    // Walks like Names, but the folder names come back as paths from the type's folder, such as
    // "Other\Folder".
    static std::vector<std::wstring> Dirs(const wchar_t* filter) {
        std::vector<std::wstring> names;
        uint32_t id = 0;
        while (AccountCliTemplateDirNext(ACCOUNT_TEMPLATE_TYPE_SKILL, filter, &id))
            names.push_back(AccountCliTemplateDirGetName(id));
        return names;
    }
    // Gives the first template with exactly this name, case included, or 0, which no saved
    // template uses as its id in these tests.
    static uint32_t Find(const wchar_t* display) {
        uint32_t id = 0;
        while (AccountCliTemplateNext(ACCOUNT_TEMPLATE_TYPE_SKILL, 0, &id)) {
            if (!wcscmp(AccountCliTemplateGetName(id), display))
                return id;
        }
        return 0;
    }
    // Counts files at every depth below the folder, which lets a test notice a file that landed in
    // the wrong place.
    static unsigned Files(const std::wstring& folder) {
        TArray<PathFindEntry> entries;
        PathFindFiles(&entries, (folder + L"\\*").c_str(), PATH_FIND_FILES | PATH_FIND_RECURSE);
        return entries.Count();
    }

    vhtest::TempDir m_dir;
    PropContext* m_previous = nullptr;
    PropContext* m_context = nullptr;
};

TEST_F(AccountStoreTest, SavingCleansTheName) {
    uint32_t error = 0;
    // The leading space and dots, the star and the trailing space are dropped, leaving "MyBuild".
    // Error 3 accompanies success.
    const uint32_t id =
        AccountCliTemplateSaveSkill(0, L" ..My*Build ", Build(3), &error);
    EXPECT_EQ(3u, error);
    ASSERT_NE(0u, id);
    EXPECT_TRUE(PathIsFile((SkillFolder() + L"\\MyBuild.txt").c_str()));
    EXPECT_STREQ(L"MyBuild", AccountCliTemplateGetName(id));
    ASSERT_EQ(1u, s_accountstorePosted.size());
    EXPECT_EQ(0x10000002u, s_accountstorePosted[0].first);
    EXPECT_EQ(id, s_accountstorePosted[0].second);
    // The file holds the code, without terminator or line end.
    TArray<uint8_t> text;
    ASSERT_EQ(OS_FILE_OK,
              OsReadWholeFile((SkillFolder() + L"\\MyBuild.txt").c_str(), 100, &text));
    // The wide code can be narrowed character by character because its alphabet is plain ASCII.
    std::wstring code;
    AccountTemplateEncodeSkill(Build(3), &code);
    EXPECT_EQ(std::string(code.begin(), code.end()),
              std::string(text.Ptr(), text.Ptr() + text.Count()));
    // Saving again overwrites and announces a change.
    EXPECT_EQ(id, AccountCliTemplateSaveSkill(0, L"mybuild", Build(4), &error));
    // The lower-case "mybuild" found the existing record: the id is the same and the message is
    // the one for a change, not for a new template.
    EXPECT_EQ(0x10000005u, s_accountstorePosted.back().first);
    AccountTemplateDataSkill back;
    EXPECT_TRUE(AccountCliTemplateGetSkill(id, &back, &error));
    EXPECT_EQ(4u, back.profPrimary);
    // Nothing left: error 1.
    EXPECT_EQ(0u, AccountCliTemplateSaveSkill(0, L" .. *?", Build(1), &error));
    // Cleaning " .. *?" removes every character, so the save is refused with id 0.
    EXPECT_EQ(1u, error);
}

TEST_F(AccountStoreTest, SubFolderIsMadeAndListed) {
    uint32_t error = 0;
    const uint32_t id = AccountCliTemplateSaveSkill(0, L"Folder\\Team", Build(2), &error);
    ASSERT_NE(0u, id);
    EXPECT_TRUE(PathIsFile((SkillFolder() + L"\\Folder\\Team.txt").c_str()));
    EXPECT_STREQ(L"Team", AccountCliTemplateGetName(id));
    // The folder part of the saved name became the record's folder, so the filter needs it while
    // the name is just "Team".
    EXPECT_EQ(std::vector<std::wstring>{L"Team"}, Names(L"Folder\\"));
    EXPECT_TRUE(Names(L"").empty());
    // A fresh load finds the folder and the file.
    AccountCliTemplateUnload(ACCOUNT_TEMPLATE_TYPE_SKILL);
    // The unload is needed, because loading a type that is already loaded does not scan the disk
    // again.
    AccountCliTemplateLoad(ACCOUNT_TEMPLATE_TYPE_SKILL);
    EXPECT_EQ(std::vector<std::wstring>{L"Folder"}, Dirs(L""));
    // The lower-case filter shows that folders match without regard to case.
    EXPECT_EQ(std::vector<std::wstring>{L"Team"}, Names(L"folder\\"));
}

TEST_F(AccountStoreTest, AFolderOfTheSameNameDeeperDownIsAnotherFolder) {
    uint32_t error = 0;
    ASSERT_NE(0u, AccountCliTemplateSaveSkill(0, L"Folder\\Team", Build(2), &error));
    ASSERT_NE(0u, AccountCliTemplateSaveSkill(0, L"Other\\Folder\\Stranger", Build(2), &error));
    AccountCliTemplateUnload(ACCOUNT_TEMPLATE_TYPE_SKILL);
    AccountCliTemplateLoad(ACCOUNT_TEMPLATE_TYPE_SKILL);
    // A filter is matched from the type's folder down. If it matched the tail of a path,
    // "Stranger" in Other\Folder would turn up here too.
    EXPECT_EQ(std::vector<std::wstring>{L"Team"}, Names(L"Folder\\"));
    EXPECT_EQ(std::vector<std::wstring>{L"Stranger"}, Names(L"Other\\Folder\\"));
    EXPECT_EQ(std::vector<std::wstring>{L"Other\\Folder"}, Dirs(L"Other\\"));
    EXPECT_TRUE(Dirs(L"Folder\\").empty());
}

TEST_F(AccountStoreTest, RenameOntoAnExistingNameFails) {
    uint32_t error = 0;
    const uint32_t a = AccountCliTemplateSaveSkill(0, L"Alpha", Build(1), &error);
    const uint32_t b = AccountCliTemplateSaveSkill(0, L"Beta", Build(2), &error);
    // The target name is taken, so the rename must change neither record nor file: the checks
    // below find both names, two files and Beta's own content.
    EXPECT_FALSE(AccountCliTemplateRename(a, L"Beta", &error));
    EXPECT_EQ(2u, error);
    EXPECT_STREQ(L"Alpha", AccountCliTemplateGetName(a));
    EXPECT_STREQ(L"Beta", AccountCliTemplateGetName(b));
    EXPECT_EQ(2u, Files(SkillFolder()));
    AccountTemplateDataSkill data;
    EXPECT_TRUE(AccountCliTemplateGetSkill(b, &data, &error));
    EXPECT_EQ(2u, data.profPrimary);
    // To a free name: the old file and record go.
    EXPECT_TRUE(AccountCliTemplateRename(a, L"Gamma", &error));
    EXPECT_EQ(3u, error);
    EXPECT_FALSE(PathIsFile((SkillFolder() + L"\\Alpha.txt").c_str()));
    // The renamed template is looked up again by name, as the record behind the old id is gone.
    const uint32_t c = Find(L"Gamma");
    ASSERT_NE(0u, c);
    EXPECT_TRUE(AccountCliTemplateGetSkill(c, &data, &error));
    EXPECT_EQ(1u, data.profPrimary);
    EXPECT_EQ(0u, Find(L"Alpha"));
}

TEST_F(AccountStoreTest, InvalidCodeLoadsWithError0AndStaysListed) {
    // Four characters hold 24 bits, fewer than the 30 a skill code needs before its first skill,
    // so this code ends early.
    WriteFile(L"Broken.txt", "QQQQ");
    WriteFile(L"Good.txt", "OQAAAAAAAAAAAAAA");
    WriteFile(L"Other.dat", "OQAAAAAAAAAAAAAA");
    AccountCliTemplateLoad(ACCOUNT_TEMPLATE_TYPE_SKILL);
    EXPECT_TRUE(AccountCliTemplateIsReady(ACCOUNT_TEMPLATE_TYPE_SKILL));
    const uint32_t broken = Find(L"Broken");
    const uint32_t good = Find(L"Good");
    ASSERT_NE(0u, broken);
    ASSERT_NE(0u, good);
    // Two, not three: Other.dat has the wrong extension and is not listed.
    EXPECT_EQ(2u, Names(L"").size());
    AccountTemplateDataSkill data;
    // Preset to the success value so that the 0 expected below must have been written by the call.
    uint32_t error = 3;
    EXPECT_FALSE(AccountCliTemplateGetSkill(broken, &data, &error));
    EXPECT_EQ(0u, error);
    EXPECT_EQ(broken, Find(L"Broken"));
    EXPECT_TRUE(AccountCliTemplateGetSkill(good, &data, &error));
    EXPECT_EQ(3u, error);
    EXPECT_EQ(1u, data.profPrimary);
    // A missing file: error 2.
    ASSERT_TRUE(PathDeleteFile((SkillFolder() + L"\\Broken.txt").c_str()));
    // The answer changes from error 0 to error 2, so a failed decode is not remembered; the file
    // is looked for again.
    EXPECT_FALSE(AccountCliTemplateGetSkill(broken, &data, &error));
    EXPECT_EQ(2u, error);
}

TEST_F(AccountStoreTest, LoadingATypeTwiceScansOnce) {
    WriteFile(L"One.txt", "OQAAAAAAAAAAAAAA");
    AccountCliTemplateLoad(ACCOUNT_TEMPLATE_TYPE_SKILL);
    // Written between the loads; a second scan would list "Two" and send another loaded message.
    WriteFile(L"Two.txt", "OQAAAAAAAAAAAAAA");
    AccountCliTemplateLoad(ACCOUNT_TEMPLATE_TYPE_SKILL);
    EXPECT_EQ(std::vector<std::wstring>{L"One"}, Names(L""));
    unsigned loaded = 0;
    for (const auto& p : s_accountstorePosted)
        loaded += p.first == 0x10000004u;
    EXPECT_EQ(1u, loaded);
}

// Drive letters, share prefixes, parent steps and repeated separators are all reduced to plain
// folders below Templates\Skills. "..\..\Up" becomes Up.txt, and "C:\Windows\Evil" loses its
// colon.
TEST_F(AccountStoreTest, NamesStayBelowTheTypeFolder) {
    struct Case {
        const wchar_t* name;
        const wchar_t* file;  // relative to the skill folder; null: refused
    } cases[] = {
        {L"\\Lead", L"Lead.txt"},
        {L"\\\\host\\share\\Net", L"host\\share\\Net.txt"},
        {L"A\\\\\\B", L"A\\B.txt"},
        {L"C:\\Windows\\Evil", L"C\\Windows\\Evil.txt"},
        {L"..\\..\\Up", L"Up.txt"},
        {L"\\\\\\", nullptr},
        {L"Trail\\", L"Trail.txt"},
    };
    for (const Case& c : cases) {
        uint32_t error = 0;
        const uint32_t id = AccountCliTemplateSaveSkill(0, c.name, Build(1), &error);
        if (!c.file) {
            EXPECT_EQ(0u, id) << c.name;
            EXPECT_EQ(1u, error) << c.name;
            continue;
        }
        EXPECT_EQ(3u, error) << c.name;
        EXPECT_TRUE(PathIsFile((SkillFolder() + L"\\" + c.file).c_str())) << c.name;
    }
    // Nothing was written outside the type's folder.
    EXPECT_EQ(Files(m_dir.Path()), Files(SkillFolder()));
    // Seven cases, one refused, and the other six each make a file of their own.
    EXPECT_EQ(6u, Files(SkillFolder()));
}

TEST_F(AccountStoreTest, EquipmentAndDeletion) {
    AccountTemplateDataEquip equip = {};
    equip.itemCount = 1;
    equip.item[0] = {2, 30, 1, {100, 0, 0}, 5};
    uint32_t error = 0;
    const uint32_t id = AccountCliTemplateSaveEquip(0, L"Gear", equip, &error);
    ASSERT_NE(0u, id);
    EXPECT_EQ(ACCOUNT_TEMPLATE_TYPE_EQUIP, AccountCliTemplateGetType(id));
    EXPECT_TRUE(PathIsFile(m_dir.At(L"Templates\\Equipment\\Gear.txt").c_str()));
    AccountCliTemplateUnload(ACCOUNT_TEMPLATE_TYPE_EQUIP);
    AccountCliTemplateLoad(ACCOUNT_TEMPLATE_TYPE_EQUIP);
    uint32_t loaded = 0;
    // The reload may hand out another id, so the template is fetched afresh from the start of the
    // list.
    ASSERT_TRUE(AccountCliTemplateNext(ACCOUNT_TEMPLATE_TYPE_EQUIP, 0, &loaded));
    AccountTemplateDataEquip back = {};
    EXPECT_TRUE(AccountCliTemplateGetEquip(loaded, &back, &error));
    // Comparing whole structs works because both start zeroed and the decoder leaves the unused
    // items and upgrades at zero.
    EXPECT_EQ(0, memcmp(&equip, &back, sizeof(equip)));
    // Drops the messages from saving and loading, so that the count below is the deletion's alone.
    s_accountstorePosted.clear();
    EXPECT_TRUE(AccountCliTemplateDelete(loaded, &error));
    EXPECT_FALSE(PathIsFile(m_dir.At(L"Templates\\Equipment\\Gear.txt").c_str()));
    ASSERT_EQ(1u, s_accountstorePosted.size());
    EXPECT_EQ(0x10000003u, s_accountstorePosted[0].first);
    wchar_t folder[260];
    AccountCliTemplateGetFolder(ACCOUNT_TEMPLATE_TYPE_EQUIP, folder);
    EXPECT_EQ(m_dir.At(L"Templates\\Equipment"), folder);
}

}  // namespace
