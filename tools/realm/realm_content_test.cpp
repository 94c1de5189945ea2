// The test realm's content (tools/realm/make_content.py) read back the way the
// client reads it: every listed file is stored in a real archive under its
// id, as the file client stores a download, and each kind is then read from
// there by the client's own reader: the manifest by the file dependency
// table, pictures by the image readers, string files by the text module
// through the client's table of English string files, the form file by the
// frame system's form reader and the profile reader, font files by the glyph
// reader against FreeType's glyph ink (Pillow, font_reference.py), models by
// the model loader (expanded from the stored file as a download leaves it),
// the effects file by its reader, the sound profiles by the sound system and
// the sounds by the MP3 decoder.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/os/exe.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/prop.h"
#include "base/services/profile.h"
#include "engine/frame/frame.h"
#include "engine/frame/frame_int.h"
#include "engine/gr/fnt/fntglyph.h"
#include "engine/gr/grfont.h"
#include "engine/gr/grimage.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/model/amet/ametload.h"
#include "engine/model/mdlcombine.h"
#include "engine/model/mdlfile.h"
#include "engine/sound/mp3/mp3api.h"
#include "engine/sound/snd.h"
#include "engine/text/text.h"
#include "game/composite/data/cpsdata.h"
#include "game/const/const.h"
#include "game/const/constchar.h"
#include "game/const/constmission.h"
#include "net/filecli/fcdep.h"
#include "testsupport/archivefixture.h"
#include "testsupport/logcapture.h"
#include "testsupport/vh_test.h"

#include "font_reference.inc"

#ifndef VH_REALM_CONTENT
#error "VH_REALM_CONTENT names the folder make_content.py wrote"
#endif

namespace {

constexpr uint32_t MANIFEST_BASE = 4097;
constexpr uint32_t STARTUP_BASE = 1070;
constexpr uint32_t FORMS_FILE = 96337;
constexpr uint32_t LOGO_FILE = 134737;

struct Entry {
    uint32_t id;
    std::string kind;
    std::string path;
    std::string name;
    std::vector<uint8_t> bytes;
};

// The value of "key": in a line of content.json (one file a line).
std::string Field(const std::string& line, const std::string& key) {
    const size_t at = line.find("\"" + key + "\": ");
    if (at == std::string::npos)
        return {};
    size_t start = at + key.size() + 4;
    if (line[start] == '"') {
        ++start;
        return line.substr(start, line.find('"', start) - start);
    }
    return line.substr(start, line.find_first_of(",}", start) - start);
}

std::vector<uint8_t> ReadDisk(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::wstring IdPath(uint32_t fileId) {
    wchar_t path[3];
    EXPECT_TRUE(FileIdToPath(fileId, path));
    return path;
}

uint32_t Le16(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | b[at + 1] << 8;
}
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
    return Le16(b, at) | Le16(b, at + 2) << 16;
}

// The image size a file's own header gives, by its format's layout.
Coord2u HeaderSize(const Entry& e) {
    const std::vector<uint8_t>& b = e.bytes;
    const std::string ext = e.path.substr(e.path.rfind('.') + 1);
    if (ext == "atex")
        return {Le16(b, 8), Le16(b, 10)};
    if (ext == "dds")
        return {Le32(b, 16), Le32(b, 12)};
    if (ext == "bmp")
        return {Le32(b, 18), Le32(b, 22)};
    if (ext == "tga")
        return {Le16(b, 12), Le16(b, 14)};
    ADD_FAILURE() << e.path << ": no header layout";
    return {0, 0};
}

std::vector<Entry>* s_entries;
// Files the manifest names that the realm serves from the build ("served").
std::vector<uint32_t>* s_served;
std::vector<uint32_t>* s_downloads;

void RecordDownload(uint32_t fileId) {
    s_downloads->push_back(fileId);
}

struct Decoded {
    bool done = false;
    std::wstring text;
};

void Collect(void* param, const wchar_t* text) {
    Decoded* d = static_cast<Decoded*>(param);
    d->done = true;
    d->text = text;
}

class RealmContentTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        s_entries = new std::vector<Entry>;
        s_served = new std::vector<uint32_t>;
        std::ifstream json(std::string(VH_REALM_CONTENT) + "/content.json");
        ASSERT_TRUE(json) << VH_REALM_CONTENT << "/content.json";
        std::string line;
        while (std::getline(json, line)) {
            const size_t served = line.find("\"served\": [");
            if (served != std::string::npos) {
                std::istringstream ids(line.substr(served + 11, line.find(']', served) - served - 11));
                std::string id;
                while (std::getline(ids, id, ','))
                    s_served->push_back((uint32_t)std::stoul(id));
            }
            if (line.find("\"id\": ") == std::string::npos)
                continue;
            Entry e;
            e.id = (uint32_t)std::stoul(Field(line, "id"));
            e.kind = Field(line, "kind");
            e.path = Field(line, "path");
            e.name = Field(line, "name");
            e.bytes = ReadDisk(std::string(VH_REALM_CONTENT) + "/" + e.path);
            s_entries->push_back(std::move(e));
        }
    }
    static void TearDownTestSuite() {
        delete s_entries;
        s_entries = nullptr;
        delete s_served;
        s_served = nullptr;
    }

    void SetUp() override {
        m_archive.SetUp();
        for (const Entry& e : *s_entries) {
            HFile file = ArchiveOpenFile(nullptr, e.id, 0, FILE_OPEN_WRITE);
            ASSERT_TRUE(file) << e.id;
            EXPECT_TRUE(FileHandleWrite(file, e.bytes.data(), (unsigned)e.bytes.size())) << e.id;
            HandleClose(file);
        }
    }
    void TearDown() override { m_archive.TearDown(); }

    // The file as the archive gives it back.
    static std::vector<uint8_t> Stored(uint32_t fileId) {
        return vhtest::ReadAndCloseFile(FileHandleOpen(IdPath(fileId).c_str(), FILE_OPEN_READ));
    }

    static std::vector<const Entry*> OfKind(const std::string& kind) {
        std::vector<const Entry*> out;
        for (const Entry& e : *s_entries)
            if (e.kind == kind)
                out.push_back(&e);
        return out;
    }

    vhtest::DefaultArchiveEnvironment m_archive{L"vh_realm_content"};
};

TEST_F(RealmContentTest, TheListHoldsEveryKindOnceAndTheArchiveKeepsEachFile) {
    std::set<uint32_t> ids;
    std::map<std::string, unsigned> kinds;
    for (const Entry& e : *s_entries) {
        EXPECT_TRUE(ids.insert(e.id).second) << "file " << e.id << " listed twice";
        EXPECT_FALSE(e.bytes.empty()) << e.path;
        ++kinds[e.kind];
        EXPECT_EQ(Stored(e.id), e.bytes) << e.path;
    }
    for (const char* kind :
         {"manifest", "startup", "form", "strings", "texture", "image", "font", "composite", "model",
          "effects", "profile", "sound"})
        EXPECT_GT(kinds[kind], 0u) << kind;
    EXPECT_EQ(kinds["manifest"], 1u);
    EXPECT_EQ(kinds["form"], 1u);
    EXPECT_EQ(kinds["composite"], 1u);
    EXPECT_EQ(kinds["effects"], 1u);
    EXPECT_EQ(kinds.size(), 12u) << "a kind without a reader in this test";
}

// The pre-game scene's models and the characters' composite parts load
// from their archive ids as the scene and the character selection load
// them: the loader expands each stored file into its bloated form and
// parses geometry and skeleton without a log line; the scene model holds the
// character spot (action point 36543), and the bones place every action
// point; the characters' skeletons are skeletons for parts, so that the part
// geometry attaches to them, and the part geometry has no lights.
TEST_F(RealmContentTest, SceneModelsExpandAndLoadFromTheArchive) {
    const auto models = OfKind("model");
    ASSERT_EQ(models.size(), 9u + 27u) << "the scene's nine models, the characters' 21 parts and their items' six";
    bool spot = false;
    vhtest::LogCapture log;
    for (const Entry* e : models) {
        SCOPED_TRACE(e->path);
        ModelGeometry* geom = nullptr;
        ModelSkeleton* skel = nullptr;
        ModelFileLoad(IdPath(e->id).c_str(), &geom, &skel, nullptr);
        ASSERT_TRUE(geom && skel);
        ModelFileAddRef(geom);
        ModelFileAddRef(skel);
        EXPECT_TRUE(skel->IsValid());
        EXPECT_FALSE(geom->m_geosets.empty());
        if (e->name.find("character part: skeleton") == 0) {
            EXPECT_TRUE(skel->m_flags & MODEL_SKELETON_FLAG_COMPOSITED) << "not a skeleton for parts";
        }
        if (e->name.find("character part: geometry") == 0) {
            EXPECT_EQ(geom->m_lightCount, 0u) << "a part with lights is left out of the figure";
        }
        // The pose places a skeleton's action points only through the bones
        // that count them (bits 8-12 of a bone's flags); a point no bone
        // counts keeps no position.
        uint32_t placed = 0;
        for (uint32_t flags : skel->m_boneFlags)
            placed += (flags >> 8) & 0x1F;
        EXPECT_EQ(placed, skel->m_actionPointCount) << "action points the bones place";
        for (uint32_t i = 0; i < skel->m_actionPointCount && 24 * (i + 1) <= skel->m_actionPoints.size(); ++i) {
            uint32_t key = 0;
            memcpy(&key, &skel->m_actionPoints[24 * i], 4);
            spot = spot || (e->id == 301007 && key == 36543);
        }
        ModelFileRelease(geom, false);
        ModelFileRelease(skel, false);
    }
    ModelFileFlushAll();
    EXPECT_TRUE(spot) << "the scene model's character spot";
    for (const auto& line : log.Lines())
        ADD_FAILURE() << "logged: " << std::string(line.second.begin(), line.second.end());
}

// Each character part's geometry joins a figure on a character skeleton as
// the composite combine makes one: none is left out ("part ... left out of
// the combine"), and the combined geometry holds the parts' vertices.
TEST_F(RealmContentTest, CharacterPartsCombineOnTheirSkeleton) {
    std::vector<const Entry*> parts;
    const Entry* skeletonFile = nullptr;
    for (const Entry* e : OfKind("model")) {
        if (e->name.find("character part: geometry") == 0)
            parts.push_back(e);
        else if (!skeletonFile && e->name.find("character part: skeleton") == 0)
            skeletonFile = e;
    }
    ASSERT_TRUE(skeletonFile);
    ASSERT_FALSE(parts.empty());
    vhtest::LogCapture log;
    for (const Entry* e : parts) {
        SCOPED_TRACE(e->path);
        ModelGeometry* skelGeom = nullptr;
        ModelSkeleton* skel = nullptr;
        ModelFileLoad(IdPath(skeletonFile->id).c_str(), &skelGeom, &skel, nullptr);
        ModelGeometry* part = nullptr;
        ModelSkeleton* partSkel = nullptr;
        ModelFileLoad(IdPath(e->id).c_str(), &part, &partSkel, nullptr);
        ASSERT_TRUE(skel && part);
        ModelFileAddRef(skelGeom);
        ModelFileAddRef(skel);
        ModelFileAddRef(part);
        ModelFileAddRef(partSkel);
        ModelGeometry combined{L""};
        uint32_t partFlags = 0xDEAD;
        MdlCombineGeometry(&combined, 1, &part, skel, nullptr, &partFlags);
        EXPECT_NE(partFlags, 0u) << "the part was left out of the combine";
        uint32_t vertices = 0, partVertices = 0;
        for (const ModelGeoset& g : combined.m_geosets)
            vertices += g.vertexCount;
        for (const ModelGeoset& g : part->m_geosets)
            partVertices += g.vertexCount;
        EXPECT_EQ(vertices, partVertices);
        ModelFileRelease(part, false);
        ModelFileRelease(partSkel, false);
        ModelFileRelease(skelGeom, false);
        ModelFileRelease(skel, false);
        ModelFileFlushAll();
    }
    for (const auto& line : log.Lines())
        ADD_FAILURE() << "logged: " << std::string(line.second.begin(), line.second.end());
}

// The effects file passes the effects reader's checks; the sound category
// and reverb init files load into the sound system; each sound decodes as
// MP3 to at least a second of samples.
TEST_F(RealmContentTest, EffectsProfilesAndSoundsReadBack) {
    const auto effects = OfKind("effects");
    ASSERT_EQ(effects.size(), 1u);
    EXPECT_EQ(effects[0]->id, 206255u);
    ModelEffectTable table;
    const uint8_t* header = nullptr;
    EXPECT_TRUE(ModelEffectsRead(IdPath(effects[0]->id).c_str(), &table, &header));
    EXPECT_TRUE(header);

    vhtest::LogCapture log;
    std::set<uint32_t> profiles;
    for (const Entry* e : OfKind("profile"))
        profiles.insert(e->id);
    EXPECT_EQ(profiles, (std::set<uint32_t>{175191, 175192}));
    EXPECT_TRUE(SndLoadCategories(IdPath(175192).c_str()));
    EXPECT_TRUE(SndLoadEnvironments(IdPath(175191).c_str()));
    for (const auto& line : log.Lines())
        ADD_FAILURE() << "logged: " << std::string(line.second.begin(), line.second.end());

    const auto sounds = OfKind("sound");
    ASSERT_EQ(sounds.size(), 3u);
    Mp3Startup();
    for (const Entry* e : sounds) {
        SCOPED_TRACE(e->path);
        const std::vector<uint8_t> file = Stored(e->id);
        std::vector<uint8_t> frame(MP3_FRAME_PCM_BYTES_MAX);
        Mp3Stream* stream = new Mp3Stream;
        SndWaveFormat format{};
        ASSERT_TRUE(Mp3Open(stream, file.data(), (uint32_t)file.size(), &format));
        size_t pcm = 0;
        for (;;) {
            uint8_t* dst = frame.data();
            uint32_t left = (uint32_t)frame.size();
            if (Mp3Decode(stream, &dst, &left) <= 0)
                break;
            pcm += frame.size() - left;
        }
        delete stream;
        EXPECT_GE(pcm, (size_t)format.samplesPerSec * format.channels * 2) << "under a second";
    }
}

// The composite data file loads from its archive id as the client loads it
// at start-up: three races, and part lists for the professions.
TEST_F(RealmContentTest, TheCompositeDataLoadsFromTheArchive) {
    const auto composites = OfKind("composite");
    ASSERT_EQ(composites.size(), 1u);
    EXPECT_EQ(composites[0]->id, COMPOSITE_DATA_FILE_ID);
    CompositeDataLoad(composites[0]->id);
    EXPECT_EQ(CompositeDataGetRaceCount(), 3u);
    uint32_t items = 0, count = 0;
    CompositeDataGetItems(&items);
    EXPECT_GT(items, 1u);
    EXPECT_TRUE(CompositeDataGetIds(3, 0, 1, &count));
    EXPECT_GT(count, 0u);
    CompositeDataFree();
}

// The manifest loads, names each file as its own base, and the start-up
// list's first base expands to every file, each once, the base itself last:
// the files of the content and those the realm serves from the build (the
// login client library, which the network start reads right after the
// start-up download).
TEST_F(RealmContentTest, TheManifestExpandsTheStartUpBaseToTheWholeRealm) {
    const std::vector<uint8_t> manifest = Stored(MANIFEST_BASE);
    FcFilePairArray pairs;
    ASSERT_EQ(FcDepParsePairs((unsigned)manifest.size(), manifest.data(), &pairs), (unsigned)FCDEP_OK);
    std::set<uint32_t> listed(s_served->begin(), s_served->end()), recorded;
    EXPECT_EQ(listed, std::set<uint32_t>{376457}) << "the login client library";
    for (const Entry& e : *s_entries)
        listed.insert(e.id);
    for (unsigned i = 0; i < pairs.Count(); ++i) {
        EXPECT_EQ(pairs[i].fileId, pairs[i].baseId);
        recorded.insert(pairs[i].baseId);
    }
    EXPECT_EQ(recorded, listed);

    vhtest::LogCapture log;
    ASSERT_EQ(FcDepLoad((unsigned)manifest.size(), manifest.data()), (unsigned)FCDEP_OK);
    FcFilePairArray request;
    request.Add({0, STARTUP_BASE});
    FcDepSortContext* context = nullptr;
    FcDepExpand(&request, &context, false);
    FcDepSortFree(context);
    FcDepFreeAll();
    EXPECT_TRUE(log.Lines().empty()) << log.Lines().front().second;
    std::set<uint32_t> fetched;
    for (unsigned i = 0; i < request.Count(); ++i)
        EXPECT_TRUE(fetched.insert(request[i].baseId).second) << request[i].baseId;
    ASSERT_GT(request.Count(), 0u);
    EXPECT_EQ(request[request.Count() - 1].baseId, STARTUP_BASE);
    std::set<uint32_t> expected = listed;
    expected.erase(MANIFEST_BASE);
    EXPECT_EQ(fetched, expected);
}

// Every picture decodes from its archive id to the size its header gives;
// the engine's own texture files come back block-compressed.
TEST_F(RealmContentTest, PicturesDecodeFromTheArchive) {
    unsigned pictures = 0;
    for (const std::string kind : {"texture", "image"}) {
        for (const Entry* e : OfKind(kind)) {
            void** bits = nullptr;
            uint32_t format = 0, levels = 0;
            Coord2u dims = {0, 0};
            ASSERT_EQ(GrImageLoadFile(IdPath(e->id).c_str(), &bits, nullptr, &format, &dims, &levels), 1)
                << e->path;
            const Coord2u header = HeaderSize(*e);
            EXPECT_EQ(dims.x, header.x) << e->path;
            EXPECT_EQ(dims.y, header.y) << e->path;
            EXPECT_GT(dims.x * dims.y, 0u) << e->path;
            EXPECT_GE(levels, 1u) << e->path;
            if (kind == "texture") {
                EXPECT_EQ(format, (uint32_t)GR_FORMAT_DXT1) << e->path;
            }
            if (e->id == LOGO_FILE) {
                EXPECT_TRUE(dims.x == 512 && dims.y == 128);
            }
            GrImageFree(bits);
            ++pictures;
        }
    }
    EXPECT_GT(pictures, 80u);
}

// The client's own table of English string files finds the texts in the
// realm's files, read from the archive: the login path's texts as shown,
// the others naming their id.
TEST_F(RealmContentTest, EveryEnglishTextDecodesThroughTheClientsFileTable) {
    PropContext* context = PropContextCreate(PROP_CREATE_INTERACTIVE);
    PropContextSet(context);
    std::vector<uint32_t> downloads;
    s_downloads = &downloads;
    TextSetDownloadFunc(RecordDownload, 1024);
    TextSetLanguageFiles(0, CONST_TEXT_FILES, ConstTextGetFileIds(0));
    TextSetLanguage(0);
    TextSetStringCount(CONST_TEXT_STRING_COUNT, nullptr);

    std::vector<std::pair<uint32_t, std::wstring>> cases = {
        {52, L"Varnholt"}, {171, L"Account Name"}, {172, L"Password"}, {173, L"Log In"},
        // The message-of-the-day panel's announcements: the winter entry of
        // the seasonal calendar and one text of each weekly rotation.
        {99859, L"Winter Festival"}, {99860, L"Snow and gifts in every town until January 2."},
        {100069, L"Caravan Week"}, {100057, L"Exploration Week"},
        // The character selection's info panel: the professions, chapters
        // and maps of the realm's characters through the client's own
        // tables (a chapter name once read as a generated skill's text).
        {ConstCharGetProfessionName(0), L"No profession"}, {ConstCharGetProfessionName(1), L"Knight"},
        {ConstCharGetProfessionName(3), L"Priest"}, {ConstCharGetProfessionName(10), L"Reaper"},
        {ConstChapterGetName(0), L"The Realm"}, {ConstChapterGetName(1), L"The Northern Marches"},
        {ConstChapterGetName(3), L"The Ember Wastes"}, {ConstChapterGetShortName(2), L"Coast"},
        {ConstCharGetProfessionName(7), L"Shadowblade"}, {ConstCharGetProfessionName(8), L"Spiritbinder"},
        {ConstMissionGet(100)->nameText, L"Thorngate"},
    };
    // The first and last text of a few files (the text cache parses a whole
    // file on its first miss, which takes tens of milliseconds under Wine:
    // tools/realm/check_content.py reads every file).
    for (uint32_t file : {0u, 3u, 4u, 50u, 97u}) {
        const uint32_t first = file * 1024;
        const uint32_t last = std::min(first + 1023, CONST_TEXT_STRING_COUNT - 1);
        for (uint32_t id : {first, last})
            cases.push_back({id, L"Text " + std::to_wstring(id)});
    }
    vhtest::LogCapture log;
    // Every decode at once; the text module reads a waiting file at its
    // next poll.
    std::vector<Decoded> decoded(cases.size());
    for (size_t i = 0; i < cases.size(); ++i)
        TextDecode(TextEncodeId(cases[i].first), Collect, &decoded[i]);
    const auto allDone = [&decoded] {
        return std::all_of(decoded.begin(), decoded.end(), [](const Decoded& d) { return d.done; });
    };
    for (int pass = 0; pass < 2000 && !allDone(); ++pass) {
        TextUpdate(40);
        if (!allDone())
            ThreadSleep(1);
    }
    for (size_t i = 0; i < cases.size(); ++i) {
        ASSERT_TRUE(decoded[i].done) << "text " << cases[i].first;
        EXPECT_EQ(decoded[i].text, cases[i].second) << "text " << cases[i].first;
    }
    // The module asks the download for each file it opens (the download
    // knows what the archive holds); never for a file the table does not name.
    const wchar_t* const* english = ConstTextGetFileIds(0);
    for (uint32_t fileId : downloads)
        EXPECT_TRUE(std::any_of(english, english + CONST_TEXT_FILES, [fileId](const wchar_t* path) {
            return ExtractArchiveFileId(path, nullptr) == fileId;
        })) << fileId;
    EXPECT_EQ(log.Count(2, L""), 0u);
    PropContextDestroy(context);
}

// The form file loads without a complaint of the form reader, and the
// profile reader finds every screen's form with its design size.
TEST_F(RealmContentTest, TheFormFileLoadsAndNamesTheLandedScreens) {
    IFrameFormReset();
    {
        vhtest::LogCapture log;
        FrameLoadForms(IdPath(FORMS_FILE).c_str());
        EXPECT_TRUE(log.Lines().empty()) << log.Lines().front().second;
    }
    IFrameFormReset();

    HProfile profile = ProfileCreate();
    ASSERT_TRUE(ProfileAddFile(profile, IdPath(FORMS_FILE).c_str()));
    for (const wchar_t* form : {L"UiRoot", L"UiPregame", L"ActFrLogin", L"ActDlgLogin", L"ActCtlLogin",
                                L"ActDlgAuth", L"UiCtlGroupHeader"}) {
        EXPECT_GT(ProfileGetUnsigned(profile, form, L"DefSize", 0, 0), 0u) << form;
        EXPECT_GT(ProfileGetUnsigned(profile, form, L"DefSize", 0, 1), 0u) << form;
    }
    EXPECT_EQ(ProfileGetUnsigned(profile, L"UiPregame", L"ActFrLogin", 0, 2), 1024u);
    EXPECT_EQ(std::wstring(ProfileGetString(profile, L"UiPregame", L"ActFrLogin", L"", 4)), L"LRTB");
    EXPECT_EQ(ProfileGetUnsigned(profile, L"ActCtlLogin", L"EditPassword", 0, 3), 24u);
    HandleClose(profile);
}

// The chart font parses into one glyph per character of its range, each
// with pixels inside its 7-pixel cell.
TEST_F(RealmContentTest, TheChartFontParsesIntoAGlyphPerCharacter) {
    const uint32_t fileId = 111770, first = 40, end = 63;
    const std::vector<uint8_t> data = Stored(fileId);
    ASSERT_FALSE(data.empty());
    FntGlyphHash table;
    ASSERT_TRUE(FntGlyphParseRange(data.data(), (uint32_t)data.size(), first, end, 0, &table));
    EXPECT_EQ(table.Count(), end - first);
    for (uint32_t ch = first; ch < end; ++ch) {
        const FntGlyph* g = table.Find(ch);
        ASSERT_TRUE(g) << ch;
        uint32_t w = 0, h = 0;
        g->GetSize(data.data(), (uint32_t)data.size(), &w, &h);
        EXPECT_GT(w, 0u) << ch;
        EXPECT_TRUE(h > 0 && h <= 7) << ch << " is " << h << " high";
    }
}

// Every font file the client's font rows name is in the realm, and the
// client's glyph reader finds in it, from the archive, a glyph for each
// character of the row's range with the ink FreeType gives that character
// at the row's size (Pillow's reading, font_reference.py): its width,
// height and top row in the row's cell; a character without ink is one
// blank pixel.
TEST_F(RealmContentTest, InterfaceFontsHoldEachCharactersInkAsPillowDrawsIt) {
    std::map<std::pair<uint32_t, uint32_t>, const FontGlyphRef*> want;
    for (const FontGlyphRef& g : FONT_GLYPHS)
        want[{g.fileId, g.ch}] = &g;
    std::set<uint32_t> realmFonts;
    for (const Entry* e : OfKind("font"))
        realmFonts.insert(e->id);
    realmFonts.erase(111770);

    const ConstFontRange* ranges = ConstFontGetCharRanges();
    std::set<uint32_t> checked;
    for (uint32_t i = 0; i < CONST_FONTS; ++i) {
        const ConstFontRow* row = ConstFontGet(i);
        for (uint32_t f = 0; f < row->fileCount; ++f) {
            const uint32_t fileId = ExtractArchiveFileId(row->files[f], nullptr);
            if (!checked.insert(fileId).second)
                continue;
            SCOPED_TRACE("font file " + std::to_string(fileId));
            EXPECT_TRUE(realmFonts.count(fileId)) << "not in the realm";
            const std::vector<uint8_t> data = Stored(fileId);
            ASSERT_FALSE(data.empty());
            const ConstFontRange range = ranges[row->ranges[f]];
            FntGlyphHash table;
            ASSERT_TRUE(
                FntGlyphParseRange(data.data(), (uint32_t)data.size(), range.first, range.end, f, &table));
            EXPECT_EQ(table.Count(), range.end - range.first);
            uint32_t wrong = 0;
            for (uint32_t ch = range.first; ch < range.end; ++ch) {
                const FntGlyph* g = table.Find(ch);
                const auto ref = want.find({fileId, ch});
                ASSERT_TRUE(g && ref != want.end()) << ch;
                FntRle reader;
                ASSERT_TRUE(reader.Open(data.data() + g->m_offset, data.data() + data.size())) << ch;
                const FontGlyphRef& r = *ref->second;
                const bool blank = !r.width;
                uint32_t ink = 0, level = 0;
                while (reader.ReadPixel(&level))
                    ink += level ? 1 : 0;
                const bool same = blank ? (reader.m_width == 1 && reader.m_height == 1 && !ink)
                                        : (reader.m_width == r.width && reader.m_height == r.height &&
                                           reader.m_yOffset == r.top && ink > 0);
                EXPECT_TRUE(same || ++wrong > 3)
                    << "U+" << std::hex << ch << std::dec << ": " << reader.m_width << " x " << reader.m_height
                    << " at row " << reader.m_yOffset << ", FreeType " << r.width << " x " << r.height
                    << " at row " << r.top;
                EXPECT_LE(reader.m_yOffset + reader.m_height, row->height) << "U+" << std::hex << ch;
            }
            EXPECT_EQ(wrong, 0u);
        }
    }
    EXPECT_EQ(checked, realmFonts) << "the realm holds the files the rows name";
    EXPECT_EQ(checked.size(), 72u);
}

// The English font set as the UI sets it up: every row defined in the
// frame system from the client's font rows, and each font of set 0 at each
// scale step, created by the frame system from the archive, finds a glyph
// for a character of each of its ranges, at the row's pixel height, without
// a failed range.
TEST_F(RealmContentTest, EveryEnglishFontFindsItsGlyphsThroughTheFrameSystem) {
    PropContext* context = PropContextCreate(PROP_CREATE_INTERACTIVE);
    PropContextSet(context);
    IFrameFontReset();
    const ConstFontRange* charRanges = ConstFontGetCharRanges();
    for (uint32_t i = 0; i < CONST_FONTS; ++i) {
        const ConstFontRow* row = ConstFontGet(i);
        FrameFontRange ranges[CONST_FONT_FILES] = {};
        for (uint32_t f = 0; f < row->fileCount; ++f)
            ranges[f] = {charRanges[row->ranges[f]].first, charRanges[row->ranges[f]].end};
        FrameDefineFont(row->fontSet, row->scale, row->fontIndex, row->flags, FrameDims{row->width, row->height},
                        row->fileCount, row->files, ranges);
    }
    // A character of each Latin range, Greek and Cyrillic.
    const wchar_t text[] = L"Log In \x00e9\x00c5 \x0141\x0151 \x03a9\x03bb \x0416\x044f";
    const uint32_t length = (uint32_t)std::size(text) - 1;
    vhtest::LogCapture log;
    unsigned fonts = 0;
    for (int32_t step = 0; step < 3; ++step) {
        IFrameSetScaleStep(step);
        FrameFlushFonts();
        for (uint32_t i = 0; i < CONST_FONTS; ++i) {
            const ConstFontRow* row = ConstFontGet(i);
            if (row->fontSet != 0 || row->scale != (uint32_t)step)
                continue;
            SCOPED_TRACE("step " + std::to_string(step) + ", font " + std::to_string(row->fontIndex));
            HGrFont font = nullptr;
            float height = 0;
            FrameGetFont(row->fontIndex, &font, &height, nullptr);
            ASSERT_TRUE(font);
            EXPECT_EQ(height, (float)row->height * FrameGetPixelSize());
            int32_t glyphX[std::size(text)] = {};
            EXPECT_GT(IGrFontLayout(font, text, length, 0, glyphX), 0u);
            for (uint32_t c = 0; c < length; ++c) {
                if (text[c] != L' ') {
                    EXPECT_GE(glyphX[c], 0) << "no glyph for U+" << std::hex << (unsigned)text[c];
                }
            }
            for (uint32_t f = 0; f < row->fileCount; ++f)
                EXPECT_EQ(IGrFontGetRangeState(font, f), (uint32_t)GR_FONT_RANGE_LOADED) << "range " << f;
            HandleClose(font);
            ++fonts;
        }
    }
    EXPECT_EQ(fonts, 24u);
    EXPECT_EQ(log.Count(2, L"Failed to load font range"), 0u);
    FrameFlushFonts();
    IFrameFontReset();
    PropContextDestroy(context);
}

}  // namespace
