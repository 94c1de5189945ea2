// Forms: reading them from profiles, applying them, and where they put the
// controls.
#include "base/rtl/file.h"
#include "engine/frame/frame_test.h"
#include "testsupport/logcapture.h"
#ifdef _WIN32
#include "testsupport/archivefixture.h"
#endif

namespace frametest {
namespace {

class FrameFormTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        IFrameSetScreenMetrics({1024, 768}, 1.0f);
        IFrameFormReset();
        FrameLayoutPass();
    }

    void TearDown() override {
        FrameTest::TearDown();
        IFrameFormReset();
    }

    // Loads forms given as "[Section]" and "key=v,v,..." lines.
    static void Load(const std::vector<std::wstring>& lines) {
        HProfile profile = ProfileCreate();
        std::wstring section;
        for (const std::wstring& line : lines) {
            if (line[0] == L'[') {
                section = line.substr(1, line.size() - 2);
                continue;
            }
            const size_t eq = line.find(L'=');
            const std::wstring key = line.substr(0, eq);
            // Split by hand: the native build's wide streams are not usable.
            const std::wstring values = line.substr(eq + 1);
            unsigned index = 0;
            size_t start = 0;
            while (start <= values.size()) {
                size_t end = values.find(L',', start);
                if (end == std::wstring::npos)
                    end = values.size();
                const std::wstring value = values.substr(start, end - start);
                ProfileSetString(profile, section.c_str(), key.c_str(), value.c_str(), index++);
                start = end + 1;
            }
        }
        IFrameLoadFormsFromProfile(profile);
        HandleClose(profile);
    }

    // A container of the given client size at (left, bottom) under the root.
    static uint32_t Container(float w, float h, float left = 0, float bottom = 0) {
        const uint32_t id = FrameCreate(0, 0, 0, TraceProc<1>, nullptr, nullptr);
        FrameSetRect(id, {left, bottom}, {w, h});
        return id;
    }

    static uint32_t Named(uint32_t parent, const wchar_t* name, uint32_t code = 0) {
        return FrameCreate(parent, 0, code, TraceProc<1>, nullptr, name);
    }

    static FrameRect Rect(uint32_t id) { return FrameFromId(id)->geometry.frameRect; }
};

TEST_F(FrameFormTest, ControlsKeepTheirDistancesFromTheirEdges) {
    struct Case {
        const wchar_t* control;  // x,y,w,h,letters in a form of DefSize 400,300
        FrameSize parent;
        float left, top;         // top-down from the parent's top-left corner
        FrameSize size;
    };
    const Case cases[] = {
        // Bottom-left: keeps its 256 units from the bottom edge.
        {L"10,20,80,24,LB", {500, 350}, 10, 70, {80, 24}},
        // Left and right: stretches with the parent, at least 1 wide.
        {L"0,0,100,10,LRT", {500, 300}, 0, 0, {200, 10}},
        {L"0,0,100,10,lrt", {200, 300}, 0, 0, {1, 10}},
        // Neither edge: keeps its offset from the centre.
        {L"100,0,50,10,T", {600, 300}, 200, 0, {50, 10}},
        // Right and top.
        {L"300,20,80,24,RT", {500, 350}, 400, 20, {80, 24}},
        // Unknown letters anchor to nothing.
        {L"100,0,50,10,TXQ", {600, 300}, 200, 0, {50, 10}},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(index);
        const std::wstring form = L"Form" + std::to_wstring(index++);
        Load({L"[" + form + L"]", L"DefSize=400,300", std::wstring(L"Ctl=") + c.control});
        const uint32_t parent = Container(c.parent.width, c.parent.height);
        const uint32_t child = Named(parent, L"ctl");  // names match ignoring case
        FrameApplyForm(parent, form.c_str());
        FrameLayoutPass();
        const FrameRect r = Rect(child);
        EXPECT_FLOAT_EQ(r.x0, c.left);
        EXPECT_FLOAT_EQ(r.y1, c.parent.height - c.top);
        EXPECT_FLOAT_EQ(r.x1 - r.x0, c.size.width);
        EXPECT_FLOAT_EQ(r.y1 - r.y0, c.size.height);
        FrameDestroy(parent);
    }
}

TEST_F(FrameFormTest, ScreenControlsArePlacedOnTheScreen) {
    Load({L"[Hud]", L"Marker=10,20,80,24,SLT"});
    const uint32_t parent = Container(400, 300, 100, 100);
    const uint32_t child = Named(parent, L"Marker");
    FrameApplyForm(parent, L"Hud");
    FrameLayoutPass();
    const FrameRect r = Rect(child);
    EXPECT_FLOAT_EQ(r.x0, 10);
    EXPECT_FLOAT_EQ(r.y1, 768 - 20);
}

TEST_F(FrameFormTest, MinimumSizeAndDesignSizeComeFromTheForm) {
    Load({L"[Dlg]", L"DefSize=320,240", L"Ok=10,20,0,0,LT,60,22"});
    const uint32_t parent = Container(400, 300);
    const uint32_t child = Named(parent, L"Ok");
    FrameApplyForm(parent, L"Dlg");
    const FrameSize minimum = FrameGetMinSize(child);
    EXPECT_FLOAT_EQ(minimum.width, 60);
    EXPECT_FLOAT_EQ(minimum.height, 22);
    // The frame's own minimum wins where it is set.
    const FrameDims own = {70, 0};
    FrameSetMinSize(child, &own);
    EXPECT_FLOAT_EQ(FrameGetMinSize(child).width, 70);
    EXPECT_FLOAT_EQ(FrameGetMinSize(child).height, 22);
    // No size in the form: measured (nothing), raised to the minimum.
    FrameLayoutPass();
    EXPECT_FLOAT_EQ(Rect(child).x1 - Rect(child).x0, 70);
    EXPECT_FLOAT_EQ(Rect(child).y1 - Rect(child).y0, 22);
    // The container measures with the form's design size.
    const FrameSize size = FrameGetPreferredSize(parent);
    EXPECT_FLOAT_EQ(size.width, 320);
    EXPECT_FLOAT_EQ(size.height, 240);
}

TEST_F(FrameFormTest, ApplyingRepointsOnlyMatchingChildren) {
    Load({L"[A]", L"DefSize=100,100", L"One=1,1,10,10,LT"});
    Load({L"[B]", L"DefSize=100,100", L"One=5,5,10,10,LT", L"Two=7,7,10,10,LT"});
    const uint32_t parent = Container(100, 100);
    const uint32_t one = Named(parent, L"One");
    const uint32_t two = Named(parent, L"Two");
    const uint32_t other = Named(parent, L"Other");
    FrameApplyForm(parent, L"NoSuchForm");
    EXPECT_EQ(FrameFromId(parent)->formLink.formHash, 0xFFFFFFFFu);
    EXPECT_EQ(FrameFromId(one)->formLink.m_ctlSpec, -1);
    FrameApplyForm(parent, L"A");
    EXPECT_EQ(FrameFromId(one)->formLink.m_ctlSpec, 0);
    EXPECT_EQ(FrameFromId(two)->formLink.m_ctlSpec, -1);
    FrameApplyForm(parent, L"B");
    EXPECT_EQ(FrameFromId(one)->formLink.m_ctlSpec, 1);
    EXPECT_EQ(FrameFromId(two)->formLink.m_ctlSpec, 2);
    EXPECT_EQ(FrameFromId(other)->formLink.m_ctlSpec, -1);
    FrameLayoutPass();
    EXPECT_FLOAT_EQ(Rect(one).x0, 5);
}

TEST_F(FrameFormTest, MalformedFormsAreLoggedAndPlaceByDefault) {
    vhtest::LogCapture log;
    Load({L"[Trade]", L"DefSize=400,300", L"Ok=10,20,80,24,LT"});
    // The same name in other letter case is another form of the same hash.
    Load({L"[TRADE]", L"DefSize=100,100", L"Ok=90,90,8,8,LT"});
    EXPECT_EQ(log.Count(2, L"Frame: Form 'TRADE' hashes to same value as an existing form."), 1u);

    // No design size: each control that needs it is reported and still placed.
    Load({L"[NoSize]", L"Left=10,20,80,24,LT", L"Wide=10,20,80,24,LRT", L"Low=10,20,80,24,LB"});
    EXPECT_EQ(log.Count(2, L"Control 'Wide' in form 'NoSize' requires a non-zero 'DefSize' width value"), 1u);
    EXPECT_EQ(log.Count(2, L"Control 'Low' in form 'NoSize' requires a non-zero 'DefSize' height value"), 1u);
    EXPECT_EQ(log.Count(2, L"Control 'Left'"), 0u);

    // A number that does not read is reported by the profile and counts 0.
    Load({L"[Bad]", L"DefSize=400,300", L"Ok=10,abc,80,24,LT"});
    EXPECT_EQ(log.Count(2, L""), 4u);

    const uint32_t parent = Container(400, 300);
    const uint32_t ok = Named(parent, L"Ok");
    const uint32_t wide = Named(parent, L"Wide");
    FrameApplyForm(parent, L"Bad");
    FrameLayoutPass();
    EXPECT_FLOAT_EQ(Rect(ok).x0, 10);
    EXPECT_FLOAT_EQ(Rect(ok).y1, 300);
    FrameApplyForm(parent, L"trade");
    FrameApplyForm(parent, L"NoSize");
    FrameLayoutPass();
    EXPECT_FLOAT_EQ(Rect(wide).x1 - Rect(wide).x0, 80 + 400);
}

// Letters that anchor nothing are ignored and reported once per control,
// naming the form; the known letters beside them still count.
TEST_F(FrameFormTest, UnknownAnchorLettersAreLoggedOncePerControl) {
    vhtest::LogCapture log;
    Load({L"[Letters]", L"DefSize=400,300", L"Odd=10,20,80,24,LXBQ", L"Fine=10,20,80,24,l b",
          L"Digits=10,20,80,24,T9"});
    EXPECT_EQ(log.Count(2, L"Frame: Control 'Odd' in form 'Letters' has unknown anchor letters 'XQ'"), 1u);
    EXPECT_EQ(log.Count(2, L"Frame: Control 'Digits' in form 'Letters' has unknown anchor letters '9'"), 1u);
    EXPECT_EQ(log.Count(2, L"Frame: Control 'Fine'"), 0u);
    EXPECT_EQ(log.Count(2, L""), 2u);
    // Odd is anchored left and bottom: in a parent 100 higher than the
    // design it keeps its distance from the bottom edge.
    const uint32_t parent = Container(400, 400);
    const uint32_t odd = Named(parent, L"Odd");
    FrameApplyForm(parent, L"Letters");
    FrameLayoutPass();
    EXPECT_FLOAT_EQ(Rect(odd).x0, 10);
    EXPECT_FLOAT_EQ(Rect(odd).y0, 300 - 20 - 24);
}

TEST_F(FrameFormTest, MissingFileIsLoggedAndAddsNothing) {
    vhtest::LogCapture log;
    FrameLoadForms(L"no_such_forms.ini");
    EXPECT_EQ(log.Count(2, L"Frame: Failed to load form file no_such_forms.ini"), 1u);
    EXPECT_ASSERTS(FrameLoadForms(nullptr), "filename");
}

#ifdef _WIN32
// A form file of the archive is named in the log by its file id, as
// "%#08x" writes it.
TEST_F(FrameFormTest, AMissingArchiveFormFileIsNamedByItsId) {
    vhtest::DefaultArchiveEnvironment archive(L"vh_frame_form_archive");
    archive.SetUp();
    wchar_t path[3];
    ASSERT_TRUE(FileIdToPath(206255, path));
    vhtest::LogCapture log;
    FrameLoadForms(path);
    archive.TearDown();
    std::vector<std::wstring> lines;
    for (const auto& [severity, text] : log.Lines())
        if (severity == 2)
            lines.push_back(text);
    EXPECT_EQ(lines, std::vector<std::wstring>{L"Frame: Failed to load form file 0x0325af"});
}
#endif

TEST_F(FrameFormTest, FormsFromCodeRegisterOnceAndMatchByChildCode) {
    const FrameFormControl controls[] = {
        {1, 10, 20, 80, 24, FRAME_FORM_LEFT | FRAME_FORM_BOTTOM, 0, 0},
        {2, 0, 0, 100, 10, FRAME_FORM_LEFT | FRAME_FORM_RIGHT | FRAME_FORM_TOP, 0, 0},
    };
    const uint32_t first = Container(500, 350);
    const uint32_t a = Named(first, nullptr, 1);
    const uint32_t b = Named(first, nullptr, 2);
    FrameRegisterForm(first, L"Coded", {400, 300}, 2, controls);
    // A second registration under the same name keeps the first form.
    const FrameFormControl other = {1, 0, 0, 5, 5, FRAME_FORM_LEFT | FRAME_FORM_TOP, 0, 0};
    const uint32_t second = Container(500, 350);
    const uint32_t c = Named(second, nullptr, 1);
    FrameRegisterForm(second, L"coded", {10, 10}, 1, &other);
    FrameLayoutPass();
    EXPECT_FLOAT_EQ(Rect(a).x0, 10);
    EXPECT_FLOAT_EQ(Rect(a).y1, 350 - 70);
    EXPECT_FLOAT_EQ(Rect(b).x1 - Rect(b).x0, 200);
    EXPECT_FLOAT_EQ(Rect(c).x1 - Rect(c).x0, 80);
    EXPECT_ASSERTS(FrameRegisterForm(first, L"X", {1, 1}, 0, controls), "formControlCount");
}

}  // namespace
}  // namespace frametest
