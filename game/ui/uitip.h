// The tool tip procedures that game windows give the frame system's tool
// tip service for their controls: a tip of a fixed coded text, and a tip
// whose text a content object builds and keeps up to date. Both draw inside
// the game's tooltip frame (UiCtlTipProc), their base. Game thread only.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/frame/frame.h"
#include "engine/text/text.h"

// The content of a factory tip; it lives exactly as long as its tip frame.
class UiTipContent {
public:
    virtual ~UiTipContent() = default;
    // The tip's coded text, valid until the next call or the destruction.
    virtual const CodedString* GetText() = 0;
    // Sees every message of the tip frame; true when the text must be
    // built again.
    virtual bool OnMessage(const FrameMsgHdr* hdr, void* param, void* out) = 0;
    // Appends the UI broadcast codes whose arrival may change the text.
    virtual void GetBroadcasts(TArray<uint32_t>* codes) = 0;
};

// The create parameter of UiTipFactoryProc: the factory gets the whole
// record (a caller puts what the content needs after this header) and
// returns a content object made with new.
struct UiTipFactoryParam;
using UiTipFactory = UiTipContent* (*)(const UiTipFactoryParam* record);
struct UiTipFactoryParam {
    UiTipFactory factory;
};

enum : uint32_t {
    UI_TIP_CHILD_TEXT = 0,
    // Width limits of the text: style 0x1000 (wins), style 0x2000, neither.
    UI_TIP_STYLE_NARROW = 0x1000,
    UI_TIP_STYLE_WIDE = 0x2000,
};

// Create parameter: the coded text (required).
int UiTipProc(const FrameMsgHdr* hdr, void* param, void* out);
// Create parameter: a UiTipFactoryParam with its factory (both required).
int UiTipFactoryProc(const FrameMsgHdr* hdr, void* param, void* out);

// The width limit of a tip frame's text for its styles.
float UiTipWidthLimit(uint32_t styles);
