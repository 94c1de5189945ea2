// The creation download list on the root frame: where its pictures stand
// after the text, how a picture slides into a freed place frame by frame,
// the slots it never lists, and the text's fades; the edition advertisement
// and the camera help.
#include <string>

#include "base/services/url.h"
#include "engine/controls/ctl.h"
#include "engine/frame/frame.h"
#include "engine/frame/frame_int.h"
#include "engine/text/text.h"
#include "game/ui/controls/uictlweblink.h"
#include "game/ui/game/charcreate/charcreate_int.h"
#include "game/ui/uiroot_fixture_test.h"
#include "testsupport/logcapture.h"

namespace {

class CharCreateDownloadTest : public UiRootFrameTest {
protected:
    void SetUp() override {
        UiRootFrameTest::SetUp();
        if (HasFatalFailure())
            return;
        m_list = FrameCreate(m_root, 0, 44, CharCreateDownloadProc, nullptr, L"Download");
        ASSERT_TRUE(m_list);
        FrameSetRect(m_list, {100.0f, 100.0f}, {400.0f, 32.0f});
        FrameLayoutPass();
    }
    void TearDown() override {
        if (m_list && FrameIsValid(m_list))
            FrameDestroy(m_list);
        UiRootFrameTest::TearDown();
    }
    void Add(uint32_t slot) {
        FrameSendMessage(m_list, CHAR_CREATE_DOWNLOAD_MSG_ADD, reinterpret_cast<void*>((uintptr_t)slot), nullptr);
    }
    void Remove(uint32_t slot) {
        FrameSendMessage(m_list, CHAR_CREATE_DOWNLOAD_MSG_REMOVE, reinterpret_cast<void*>((uintptr_t)slot),
                         nullptr);
    }
    void Frame(float seconds) {
        FrameMsgPreRender preRender = {seconds};
        IFrameBroadcast(FRAME_MSG_PRE_RENDER, &preRender, nullptr);
    }
    uint32_t Picture(uint32_t slot) const {
        const uint32_t child = FrameGetChild(m_list, slot + 1);
        return child && !FrameIsDestroying(child) ? child : 0;
    }
    float X(uint32_t slot) const {
        FrameLayoutPass();
        FramePoint pos = {};
        FrameGetPlacement(FrameGetChild(m_list, slot + 1), &pos, nullptr, nullptr, nullptr);
        return pos.x;
    }
    // Where the first picture stands: the text's measured width and 4.
    float First() const {
        FrameSize size = {};
        FrameGetPlacement(m_list, nullptr, &size, nullptr, nullptr);
        return FrameMeasure(FrameGetChild(m_list, CHAR_CREATE_DOWNLOAD_CHILD_TEXT), size).width + 4.0f;
    }

    uint32_t m_list = 0;
};

TEST_F(CharCreateDownloadTest, PicturesStandAfterTheTextAndSlideIntoFreedPlaces) {
    const uint32_t text = FrameGetChild(m_list, CHAR_CREATE_DOWNLOAD_CHILD_TEXT);
    ASSERT_TRUE(text);
    EXPECT_EQ(FrameGetOpacity(text), 0.0f) << "hidden while nothing waits";
    for (uint32_t slot : {2u, 3u, 4u})
        Add(slot);
    const float x0 = First();
    EXPECT_FLOAT_EQ(X(2), x0);
    EXPECT_FLOAT_EQ(X(3), x0 + 28.0f);
    EXPECT_FLOAT_EQ(X(4), x0 + 56.0f);
    Frame(0.5f);
    EXPECT_FLOAT_EQ(X(4), x0 + 56.0f) << "a new entry starts at its place";

    // The middle one leaves: the third slides over the next frames.
    Remove(3);
    const struct {
        float seconds, x;
    } frames[] = {{0.25f, x0 + 56.0f - 0.25f * 28.0f}, {0.5f, x0 + 56.0f - 0.75f * 28.0f}, {0.5f, x0 + 28.0f},
                  {0.5f, x0 + 28.0f}};
    for (const auto& f : frames) {
        Frame(f.seconds);
        EXPECT_FLOAT_EQ(X(4), f.x) << f.seconds;
    }
    EXPECT_FLOAT_EQ(X(2), x0);

    // Weapons are never listed; a listed slot changes nothing.
    const uint32_t picture2 = Picture(2);
    Add(0);
    Add(1);
    Add(2);
    EXPECT_FALSE(Picture(0));
    EXPECT_FALSE(Picture(1));
    EXPECT_EQ(Picture(2), picture2);
    EXPECT_FLOAT_EQ(X(2), x0);
    EXPECT_FLOAT_EQ(X(4), x0 + 28.0f);
    // Slots 7 and 8 share slot 2's picture and line up after the others.
    Add(7);
    EXPECT_FLOAT_EQ(X(7), x0 + 56.0f);
}

TEST_F(CharCreateDownloadTest, TheTextFadesInWithTheFirstEntryAndOutAfterTheLast) {
    const uint32_t text = FrameGetChild(m_list, CHAR_CREATE_DOWNLOAD_CHILD_TEXT);
    const FrameContent& fade = FrameFromId(text)->content;
    Add(5);
    EXPECT_EQ(fade.fadeSource, 0.0f);
    EXPECT_EQ(fade.fadeTarget, 1.0f);
    EXPECT_EQ(fade.fadeSeconds, 0.5f);
    Add(6);
    Remove(5);
    EXPECT_EQ(fade.fadeTarget, 1.0f) << "one entry is left";
    Remove(6);
    EXPECT_EQ(fade.fadeSource, 1.0f);
    EXPECT_EQ(fade.fadeTarget, 0.0f);
    // The removed pictures fade out and go at the end of the fade.
    const uint32_t picture = FrameGetChild(m_list, 6 + 1);
    ASSERT_TRUE(picture);
    EXPECT_EQ(FrameFromId(picture)->content.fadeTarget, 0.0f);
    EXPECT_TRUE(FrameFromId(picture)->content.fadeFlags & FRAME_FADE_DESTROY);
}

}  // namespace

namespace {

// The chapter page's edition advertisement: each card's picture over the
// texture's left 0.7802734375, its texts and link, and OK closing it.
// The link names its page in the text language.
class CharCreateAdTest : public UiRootFrameTest {
protected:
    void SetUp() override {
        UiRootFrameTest::SetUp();
        UrlSetLanguage(0);
    }
    void TearDown() override {
        UrlResetLanguageForTest();
        UiRootFrameTest::TearDown();
    }
};

TEST_F(CharCreateAdTest, EachCardShowsItsPictureAndOkClosesIt) {
    const uint32_t files[CHAR_CREATE_AD_CARDS] = {205458, 164433, 205460};
    for (uint32_t card = 0; card < CHAR_CREATE_AD_CARDS; ++card) {
        const uint32_t ad = FrameCreate(m_root, 0, 45, CharCreateAdProc, const_cast<uint32_t*>(&card), L"Ad");
        ASSERT_TRUE(ad);
        CharCreateAdPicture picture = {};
        FrameSendMessage(ad, CHAR_CREATE_AD_MSG_GET_PICTURE, nullptr, &picture);
        EXPECT_EQ(picture.fileId, files[card]);
        EXPECT_EQ(picture.windowOrigin.x, 0.0f);
        EXPECT_EQ(picture.windowOrigin.y, 0.0f);
        EXPECT_EQ(picture.windowSize.x, 0.7802734375f);
        EXPECT_EQ(picture.windowSize.y, 1.0f);
        EXPECT_EQ(picture.imageSize.width, 1024.0f);
        EXPECT_EQ(picture.imageSize.height, 512.0f);
        EXPECT_TRUE(FrameGetChild(ad, CHAR_CREATE_AD_CHILD_TEXT));
        EXPECT_TRUE(FrameHasClass(FrameGetChild(ad, CHAR_CREATE_AD_CHILD_URL), UiCtlWebLinkProc));
        const uint32_t ok = FrameGetChild(ad, CHAR_CREATE_AD_CHILD_OK);
        ASSERT_TRUE(ok);
        FrameNotifyParent(ok, CTL_BTN_NOTIFY_CLICKED, nullptr, nullptr);
        EXPECT_TRUE(!FrameIsValid(ad) || FrameIsDestroying(ad)) << card;
    }
    // A card without a picture is the first card's, with a log line.
    vhtest::LogCapture log;
    const uint32_t card = 7;
    const uint32_t ad = FrameCreate(m_root, 0, 45, CharCreateAdProc, const_cast<uint32_t*>(&card), L"Ad");
    CharCreateAdPicture picture = {};
    FrameSendMessage(ad, CHAR_CREATE_AD_MSG_GET_PICTURE, nullptr, &picture);
    EXPECT_EQ(picture.fileId, files[0]);
    EXPECT_EQ(log.Count(LOG_WARNING, L"Creation advertisement: card 7"), 1u);
    FrameDestroy(ad);
}

}  // namespace

namespace {

// The name state shows the camera help: its text and picture.
TEST_F(CharCreateAdTest, TheCameraHelpShowsItsTextAndPicture) {
    const uint32_t help = FrameCreate(m_root, 0, 46, CharCreateCameraHelpProc, nullptr, L"CameraHelp");
    ASSERT_TRUE(help);
    const uint32_t text = FrameGetChild(help, CHAR_CREATE_CAMERA_CHILD_TEXT);
    ASSERT_TRUE(text);
    TArray<wchar_t> coded;
    CtlTextGetCodedText(text, &coded);
    EXPECT_EQ(std::wstring(coded.Ptr()), std::wstring(TextEncodeId(438)));
    EXPECT_TRUE(FrameHasClass(FrameGetChild(help, CHAR_CREATE_CAMERA_CHILD_PICTURE), CtlImgProc));
    FrameDestroy(help);
}

}  // namespace
