// The feat row's tip: a large medal, the map, the result line and the
// members' names flowed into lines with small bullets between them.
#include <algorithm>

#include "base/os/oserr.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/text/text.h"
#include "game/const/constmission.h"
#include "game/mission/missioncli.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/feat/feat_int.h"

namespace {

// Fills, measures and lays out the tip of one feat row. Creation finds the row's record through
// MissionCliFeatGet and makes child frames under known codes; without a record no children are
// made, and the layout and measure steps stop when they miss one. Both steps run the names through
// FeatDetailFlow, which measures the labels and leaves the arithmetic to FeatDetailFlowNames, so
// the height asked for follows the same rules as the placement. The medal images are file state,
// held from class registration to unregistration.
constexpr uint32_t FEAT_DETAIL_TEXT_STYLES = 0x80300;
constexpr uint32_t FEAT_DETAIL_LABEL_STYLE_BIT = 0x80000;
constexpr uint32_t FEAT_DETAIL_MEDAL_ART = 193163;
constexpr uint32_t FEAT_DETAIL_MEDALS = 4;
constexpr uint32_t FEAT_DETAIL_TEXT_NAME = 8;
constexpr uint32_t FEAT_DETAIL_TEXT_RESULT = 34034;
constexpr uint32_t FEAT_DETAIL_TEXT_PLACE = 27505;
constexpr uint32_t FEAT_DETAIL_TEXT_EMPTY = 1;
constexpr uintptr_t FEAT_DETAIL_BULLET_IMAGE = 1;
constexpr uint32_t FEAT_DETAIL_BULLET_MSG = 74;
constexpr float FEAT_DETAIL_BULLET = 7;
constexpr float FEAT_DETAIL_NAME_GAP = 2;
constexpr float FEAT_DETAIL_MIN_WIDTH = 224;
// The 64 units of image width given to FrameImageListLoad plus the 4 that OnLayout leaves beside
// the medal; the three belong together.
constexpr float FEAT_DETAIL_MEDAL_WIDTH = 68;
constexpr float FEAT_DETAIL_MIN_HEIGHT = 96;

HFrameImageList s_featMedalImageList;

int FeatDetailNameLabelProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO: {
        const auto* info = static_cast<const FrameMsgClassInfo*>(param);
        *info->baseProc = CtlTextProc;
        if (info->styles)
            *info->styles |= FEAT_DETAIL_LABEL_STYLE_BIT;
        return 0;
    }
    case FRAME_MSG_GET_INSETS:
        *static_cast<FrameInsets*>(out) = FrameInsets{2, 4, 2, 4};
        return 1;
    default:
        return FrameDefProc(hdr, param, out);
    }
}

int FeatDetailBulletProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO:
        *static_cast<const FrameMsgClassInfo*>(param)->baseProc = UiCtlBulletProc;
        return 0;
    case FRAME_MSG_GET_INSETS:
        *static_cast<FrameInsets*>(out) = FrameInsets{0, 0, 0, 0};
        return 1;
    default:
        return FrameDefProc(hdr, param, out);
    }
}

// Flows the names' frames from (x0, top) within x1; places them (and shows
// or hides the bullets) when place is set. The height the lines take.
float FeatDetailFlow(uint32_t frameId, float x0, float x1, float top, bool place) {
    FeatDetailFlowItem items[FEAT_NAMES] = {};
    uint32_t count = 0;
    const FrameSize avail = {x1 - x0, 0};
    // Labels carry consecutive codes, so the first missing child ends the list; a gap in the codes
    // would drop the names behind it.
    while (count < FEAT_NAMES) {
        const uint32_t name = FrameGetChild(frameId, FEAT_DETAIL_CHILD_NAME_FIRST + count);
        if (!name)
            break;
        const FrameSize size = FrameMeasure(name, avail);
        items[count].width = size.width;
        items[count].height = size.height;
        ++count;
    }
    const float height = FeatDetailFlowNames(items, count, x0, x1, top);
    if (!place)
        return height;
    for (uint32_t i = 0; i < count; ++i) {
        FrameSetRect(FrameGetChild(frameId, FEAT_DETAIL_CHILD_NAME_FIRST + i), {items[i].x, items[i].y},
                     {items[i].width, items[i].height});
        if (!i)
            continue;
        // OnCreate puts bullet n between names n and n + 1, so name i looks for bullet i - 1: with
        // three names, names 1 and 2 use bullets 0 and 1.
        const uint32_t bullet = FrameGetChild(frameId, FEAT_DETAIL_CHILD_BULLET_FIRST + i - 1);
        ASSERT_TEXT(bullet, "currBulletFrame");
        // Set again on each placing pass, because a new width can turn a name from line start to
        // mid-line or back. A hidden bullet gets no position from the flow and keeps its old
        // rectangle.
        FrameShow(bullet, items[i].bullet);
        if (items[i].bullet)
            FrameSetRect(bullet, {items[i].bulletX, items[i].bulletY}, {FEAT_DETAIL_BULLET, FEAT_DETAIL_BULLET});
    }
    return height;
}

class FeatDetail : public UiCtlInstance {
public:
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }

    void OnCreate(void* data) override {
        const auto* record = data ? static_cast<const FeatDetailParam*>(*static_cast<void**>(data)) : nullptr;
        ASSERT_TEXT(record, "msg.createParam");
        // The tip is given just three keys, so the record is looked up now and may be missing; the
        // tip then stays without children.
        const MissionFeatDetail* entry = MissionCliFeatGet(record->board, record->category, record->place);
        if (!entry)
            return;
        // A server's count past the names the tip has codes for is cut.
        const uint32_t names = std::min(entry->subTextCount, FEAT_NAMES);
        for (uint32_t i = 0; i < names; ++i) {
            const uint32_t label = FrameCreate(frameId, FEAT_DETAIL_TEXT_STYLES, FEAT_DETAIL_CHILD_NAME_FIRST + i,
                                               FeatDetailNameLabelProc, nullptr, nullptr);
            const wchar_t* name = entry->subTexts[i] ? entry->subTexts[i] : L"";
            CtlTextSetCodedText(label, TextEncode(FEAT_DETAIL_TEXT_NAME, {{TEXT_PARAM_STR1, name}}));
            if (i + 1 < names) {
                const uint32_t bullet = FrameCreate(frameId, 0, FEAT_DETAIL_CHILD_BULLET_FIRST + i, FeatDetailBulletProc,
                                                    nullptr, nullptr);
                FrameSendMessage(bullet, FEAT_DETAIL_BULLET_MSG, reinterpret_cast<void*>(FEAT_DETAIL_BULLET_IMAGE),
                                 nullptr);
            }
        }
        const uint32_t medal = FrameCreate(frameId, 0, FEAT_DETAIL_CHILD_MEDAL, CtlImageListProc, nullptr, nullptr);
        CtlImageListSetImage(medal, s_featMedalImageList, FeatDetailMedalImage(entry->index));
        const uint32_t mapId = MissionCliGetMapId();
        const uint32_t map = FrameCreate(frameId, FEAT_DETAIL_TEXT_STYLES, FEAT_DETAIL_CHILD_MAP, CtlTextProc, nullptr,
                                         nullptr);
        FrameSetTextStyle(map, 8);
        // An id outside the mission table must not reach ConstMissionGet; text 1 takes the map's
        // place then.
        CtlTextSetCodedText(map, TextEncodeId(mapId < MISSIONS ? ConstMissionGet(mapId)->nameText : FEAT_DETAIL_TEXT_EMPTY));
        // These buffers must outlive the TextEncode call below, which takes both coded parts by
        // pointer.
        TextWordArray tab, place;
        TextBufferEncodeId(&tab, FeatCategoryGetTabText(entry->featureId));
        TextBufferEncode(&place, FEAT_DETAIL_TEXT_PLACE, {{TEXT_PARAM_NUM1, entry->index + 1}});
        const uint32_t result = FrameCreate(frameId, FEAT_DETAIL_TEXT_STYLES, FEAT_DETAIL_CHILD_RESULT, CtlTextProc,
                                            nullptr, nullptr);
        FrameSetTextStyle(result, 7);
        CtlTextSetCodedText(result, TextEncode(FEAT_DETAIL_TEXT_RESULT, {{TEXT_PARAM_CODED1, tab.Ptr()},
                                                                         {TEXT_PARAM_CODED1 + 1, place.Ptr()},
                                                                         {TEXT_PARAM_NUM1, entry->word}}));
    }

    void OnLayout(void* data) override {
        const auto& msg = *static_cast<const FrameMsgLayout*>(data);
        const uint32_t medal = Child(FEAT_DETAIL_CHILD_MEDAL);
        if (!medal)
            return;
        // One rectangle is handed from step to step, so the order of the calls is the layout:
        // medal, then map, result and names.
        FrameRect margins = {0, 0, msg.clientWidth, msg.clientHeight};
        FrameMarginsPlace(medal, 0x94, &margins, nullptr);
        FrameMarginsAdvance(4, FRAME_MARGINS_LEFT, &margins);
        FrameMarginsPlace(Child(FEAT_DETAIL_CHILD_MAP), 0x114, &margins, nullptr);
        FrameMarginsAdvance(2, FRAME_MARGINS_TOP, &margins);
        FrameMarginsPlace(Child(FEAT_DETAIL_CHILD_RESULT), 0x114, &margins, nullptr);
        // One empty text line parts the result from the names; OnMeasure adds the same height.
        FrameMarginsAdvance(FrameGetTextHeight(frameId), FRAME_MARGINS_TOP, &margins);
        if (margins.x1 < margins.x0 || margins.y1 < margins.y0)
            return;
        FeatDetailFlow(frameId, margins.x0, margins.x1, margins.y1, true);
    }

    void OnMeasure(void* data) override {
        const auto& msg = *static_cast<const FrameMsgMeasure*>(data);
        const uint32_t map = Child(FEAT_DETAIL_CHILD_MAP);
        if (!map)
            return;
        const FrameSize mapSize = FrameMeasure(map, {0, 0});
        const FrameSize resultSize = FrameMeasure(Child(FEAT_DETAIL_CHILD_RESULT), {0, 0});
        // Names do not widen the tip, they wrap within this width. With a map line of 180 and a
        // result of 250, w is 250 and the tip is 250 + 68 = 318 wide.
        const float w = std::max({FEAT_DETAIL_MIN_WIDTH, mapSize.width, resultSize.width});
        const float names = FeatDetailFlow(frameId, 0, w, 0, false);
        const float text = FrameGetTextHeight(frameId) + resultSize.height + 2 + mapSize.height + names;
        *msg.size = {w + FEAT_DETAIL_MEDAL_WIDTH, std::max(FEAT_DETAIL_MIN_HEIGHT, text)};
    }
};

}  // namespace

// Greedy flow with y growing upwards, so lines go down from top. With x0 = 0, x1 = 100, top = 0,
// heights of 20 and widths of 40, 30 and 30, name 0 sits at (0, -20). Name 1 needs 42 + 30 + 9 =
// 81, fits, and lands at x = 51 behind its bullet at 42. Name 2 needs 83 + 30 + 9 = 122 and wraps
// to (0, -40), so the result is 40. No names give 0.
float FeatDetailFlowNames(FeatDetailFlowItem* names, uint32_t count, float x0, float x1, float top) {
    if (!count)
        return 0;
    float x = x0, y = top;
    names[0].x = x;
    names[0].y = y - names[0].height;
    names[0].bullet = false;
    float lowest = names[0].y;
    for (uint32_t i = 1; i < count; ++i) {
        // A wrap moves down by the height of the name just before it, not by the tallest on the
        // line.
        const float previous = names[i - 1].height;
        x += names[i - 1].width + FEAT_DETAIL_NAME_GAP;
        // An exact fit stays on the line. A name wider than the whole line is not split and gets a
        // line to itself.
        names[i].bullet = !(x1 < x + names[i].width + FEAT_DETAIL_BULLET + FEAT_DETAIL_NAME_GAP);
        if (!names[i].bullet) {
            x = x0;
            y -= previous;
        } else {
            names[i].bulletX = x;
            // Centres the bullet in the line and lifts it by one: for height 20 and y = 0, 1 - 20
            // + 6.5 = -12.5.
            names[i].bulletY = y + 1 - previous + (previous - FEAT_DETAIL_BULLET) / 2;
            x += FEAT_DETAIL_BULLET + FEAT_DETAIL_NAME_GAP;
        }
        names[i].x = x;
        names[i].y = y - names[i].height;
        lowest = std::min(lowest, names[i].y);
    }
    return top - lowest;
}

// Places 0 to 2 have images of their own; from 3 on they share image 3, so place 9 gives 3.
uint32_t FeatDetailMedalImage(uint32_t place) {
    return std::min(place, FEAT_DETAIL_MEDALS - 1);
}

int FeatDetailProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO:
        *static_cast<const FrameMsgClassInfo*>(param)->baseProc = UiCtlTipProc;
        return 0;
    case FRAME_MSG_CLASS_REGISTER: {
        ASSERT_TEXT(!s_featMedalImageList, "!s_medalImageList");
        wchar_t path[3];
        if (FileIdToPath(FEAT_DETAIL_MEDAL_ART, path))
            s_featMedalImageList = FrameImageListLoad(2, 7, 0, {64, 96}, {256, 128}, path, FEAT_DETAIL_MEDALS);
        break;
    }
    case FRAME_MSG_CLASS_UNREGISTER:
        HandleCloseSafe(s_featMedalImageList);
        // Cleared so that the assertion above holds if the class is registered again.
        s_featMedalImageList = {};
        break;
    default:
        break;
    }
    return UiCtlInstanceRun<FeatDetail>(hdr, param, out);
}
