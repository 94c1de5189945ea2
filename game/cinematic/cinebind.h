// The cinematic client's binding to the product and the payloads of the UI
// messages it posts with texts and the one it asks the game view with.
#pragma once

#include <cstdint>

#include "game/cinematic/cinescript.h"
#include "net/msg/msgchannel.h"

// 0x1000006E: the game view fills in its camera (left at infinity when
// there is no game view).
struct CineViewCamera {
    CineVec3 eye, lookAt;
    float fov;
};
// 0x10000076: a subtitle; texts are coded text made of literal parameters.
struct CineTextPayload {
    const wchar_t* text;
    uint32_t ms;
};
// 0x10000077: a timed label of two texts.
struct CineTextPairPayload {
    const wchar_t* first;
    const wchar_t* second;
    uint32_t ms;
};

// Binds the client to the product's modules, registers the context (whose
// creation registers the cinematic agent's definition) and the game
// server's messages. Runs from a static initializer of this file.
void CineCliRegister();
// Makes the product's host the client's host again (the binding's load set
// it; a test may have set its own since). The game program calls it at its
// start, which also links the binding in.
void CineCliUseProductHost();
// The eight receive rows (for tests of their descriptions).
const MsgRecvRow* CineCliGetRecvRows(unsigned* count);
