// Model clusters over the generated cluster files (tools/content/gen_model.py):
// which files pass, the shared texture table and the flags.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "base/os/ospath.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "engine/gr/grgeo_int.h"
#include "engine/model/mdl_int.h"
#include "engine/model/mdlfile.h"
#include "engine/model/model.h"
#include "engine/model/modelstandin.h"
#include "testsupport/logcapture.h"
#include "testsupport/vh_test.h"
#ifdef _WIN32
#include "testsupport/tempdir.h"
#endif

#ifndef VH_MODEL_DATA
#error "VH_MODEL_DATA names the folder of the generated model files"
#endif

namespace {

// Stages generated model files into a work folder, runs ModelCreateCluster over their paths and
// checks the geosets, texture indices, textures and flags it writes. A test calls Stage for each
// file and Cluster once for the whole list, then reads the fixture's vectors, which hold one entry
// per path. TearDown closes the handles left in those vectors before it flushes the model file
// cache and expects it to be empty, so a test that closes handles itself has to clear the vectors
// too.
class ModelClusterTest : public testing::Test {
protected:
    void TearDown() override {
        for (HGrGeoset g : m_geosets)
            HandleCloseSafe(g);
        for (HGrTexture t : m_textures)
            HandleCloseSafe(t);
        ModelFileFlushAll();
        EXPECT_EQ(ModelFileGetCachedCount(), 0u) << "the cluster released its geometry";
    }
    std::wstring Root() {
#ifdef _WIN32
        return m_dir.Path();
#else
        return L"mdlwork";
#endif
    }
    // Copies a generated file to folder\name under the test's folder.
    std::wstring Stage(const std::string& file, const std::wstring& folder, const std::wstring& name) {
        std::ifstream in(std::string(VH_MODEL_DATA) + "/" + file, std::ios::binary);
        EXPECT_TRUE(in.good()) << file << " (made by tools/content/gen_model.py)";
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // An empty folder means the root itself. A named folder is not created here, so the test
        // has to make it before staging into it.
        const std::wstring dir = folder.empty() ? Root() : Root() + L"\\" + folder;
        const std::wstring path = dir + L"\\" + name;
        HFile out = FileHandleOpen(path.c_str(), FILE_OPEN_WRITE);
        EXPECT_TRUE(out);
        if (out) {
            FileHandleWrite(out, bytes.data(), (unsigned)bytes.size());
            // The write is waited for before the handle closes, so the cluster finds the whole
            // file on disk; 0 means that it succeeded.
            EXPECT_EQ(FileHandleWaitWritten(out), 0u);
            HandleClose(out);
        }
        return path;
    }
    // Runs the cluster over the paths; the fixture closes what it hands out.
    uint32_t Cluster(const std::vector<std::wstring>& paths) {
        const uint32_t n = (uint32_t)paths.size();
        std::vector<const wchar_t*> names;
        for (const std::wstring& p : paths)
            names.push_back(p.c_str());
        // The old entries are overwritten, not closed. A test that runs a second cluster has to
        // close the first one's handles beforehand.
        m_geosets.assign(n, nullptr);
        m_textures.assign(n, reinterpret_cast<HGrTexture>(uintptr_t(1)));  // every entry is written
        // 99 is a value that no test expects, so an entry the call leaves alone shows up as a
        // mismatch.
        m_indices.assign(n, 99);
        m_flags.assign(n, 99);
        uint32_t count = 99;
        ModelCreateCluster(n, names.data(), m_geosets.data(), &count, m_indices.data(), m_textures.data(),
                           m_flags.data());
        return count;
    }

#ifdef _WIN32
    vhtest::TempDir m_dir{L"vh_model_cluster_test"};
#endif
    std::vector<HGrGeoset> m_geosets;
    std::vector<HGrTexture> m_textures;
    std::vector<uint32_t> m_indices, m_flags;
};

TEST_F(ModelClusterTest, TexturesAreSharedWithinAFolderInEitherCase) {
    const std::wstring a1 = Stage("cluster.mdl", L"", L"a1.mdl");
    const std::wstring a2 = Stage("cluster_upper.mdl", L"", L"A2.MDL");
    const uint32_t count = Cluster({a1, a2});
    EXPECT_EQ(count, 1u);
    ASSERT_TRUE(m_geosets[0]);
    ASSERT_TRUE(m_geosets[1]);
    // Both models point at texture 0, which is why the count is 1 and the second texture slot
    // stays null although there are two paths.
    EXPECT_EQ(m_indices[0], 0u);
    EXPECT_EQ(m_indices[1], 0u);
    EXPECT_TRUE(m_textures[0]);
    EXPECT_EQ(m_textures[1], nullptr);
    // The square's four corners and six indices, as the file holds them.
    const CIGrGeoset* g = IGrGeosetFromHandle(m_geosets[0]);
    EXPECT_EQ(g->m_data->m_vertexCount, 4u);
    EXPECT_EQ(m_flags[0], 0u) << "no class flag 0x1000, positions only";
}

TEST_F(ModelClusterTest, SameNamesInTwoFoldersGiveTwoTextures) {
    // Folders of the same length, so that only their names differ.
    const std::wstring a = Stage("cluster.mdl", L"", L"one.mdl");
    const std::wstring b = Stage("cluster.mdl", L"", L"two.mdl");
    // The same file in a sub-folder: another folder, another texture.
    const std::wstring sub = Root() + L"\\sub";
    // Stage opens its target for writing inside this folder, so the folder has to exist first.
    ASSERT_EQ(PathCreateDirectory(sub.c_str(), 0), 0u);
    const std::wstring c = Stage("cluster_upper.mdl", L"sub", L"three.mdl");
    const uint32_t count = Cluster({a, b, c});
    EXPECT_EQ(count, 2u);
    // The first two files share texture 0 and the one in the sub-folder gets texture 1, so three
    // models need two textures.
    EXPECT_EQ(m_indices[0], 0u);
    EXPECT_EQ(m_indices[1], 0u);
    EXPECT_EQ(m_indices[2], 1u);
    EXPECT_TRUE(m_textures[0]);
    EXPECT_TRUE(m_textures[1]);
    EXPECT_EQ(m_textures[2], nullptr) << "entries from textureCount on are null";
}

TEST_F(ModelClusterTest, OnlySimpleFilesPass) {
    struct Case {
        const char* file;
        bool accepted;
        unsigned refusedLines;
        unsigned cullingLines;
    } cases[] = {
        {"cluster.mdl", true, 0, 0},
        {"clusterbin.mdl", true, 0, 0},       // binary material: no layered checks
        {"clusterculled.mdl", true, 0, 1},    // accepted with a note
        {"clusterop.mdl", false, 1, 0},       // texture operation other than 7
        {"part.mdl", false, 1, 0},            // two geosets
        {"simple.mdl", false, 1, 0},          // a material without a texture layer
        {"missing.mdl", false, 0, 0},
    };
    for (const Case& c : cases) {
        // The missing file is not staged, so its path leads to nothing. It is refused like the
        // others but is expected to log neither of the two lines.
        const std::wstring path = c.file == std::string("missing.mdl")
                                      ? Root() + L"\\missing.mdl"
                                      : Stage(c.file, L"", std::wstring(c.file, c.file + strlen(c.file)));
        // The capture starts after staging and lasts for one round, so the counts belong to this
        // file's cluster call alone.
        vhtest::LogCapture log;
        Cluster({path});
        EXPECT_EQ(m_geosets[0] != nullptr, c.accepted) << c.file;
        // A refused file still gets index 0 instead of keeping the preset 99.
        EXPECT_EQ(m_indices[0], 0u) << c.file;
        EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"Model: GetClusterInfo failed on '" + path + L"' (undefined)"),
                  c.refusedLines)
            << c.file;
        EXPECT_EQ(log.Count(LOG_WARNING, L"ClusterModel '" + path + L"' doesn't use GR_MATERIAL_DISABLE_CULLING"),
                  c.cullingLines)
            << c.file;
        // The next round's Cluster call would overwrite these handles. The loops close copies, so
        // the vectors are cleared below to keep TearDown from closing the same handles again.
        for (HGrGeoset g : m_geosets)
            HandleCloseSafe(g);
        for (HGrTexture t : m_textures)
            HandleCloseSafe(t);
        m_geosets.clear();
        m_textures.clear();
    }
}

}  // namespace
