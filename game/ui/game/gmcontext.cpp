// The game-UI context.
#include "game/ui/game/gmcontext.h"

#include "base/os/oserr.h"
#include "game/ui/game/controls/gmctlsklistcontext.h"
#include "game/ui/game/gmhelpguide.h"
#include "game/ui/game/gmperson.h"

namespace {

// Keeps the one heap-allocated context that game windows share through GmContextGet.
// GmContextCreate allocates it, fills in the defaults and then creates the help guide and person
// contexts. GmContextReset puts the same defaults back in place, so pointers already handed out
// stay valid, and resets the dependent contexts too. Get and Reset need a Create first.
GmContext* s_context;

void GmContextInit(GmContext* context) {
    for (uint32_t& value : context->deckValue)
        value = 0;
    for (uint32_t& slot : context->heroCommanderSlot)
        slot = 0;
    context->heroCommanders.Truncate(0);
    context->mapZoom = 1.0f;
    context->battleType = 11;
    // Each name keeps one terminator, so its data reads as an empty C string.
    for (TArray<wchar_t>* name : {&context->battleNameA, &context->battleNameB}) {
        name->Truncate(0);
        name->Add(L'\0');
    }
    context->partySearchTab = 0;
}

}  // namespace

void GmContextCreate() {
    ASSERT_TEXT(!s_context, "!s_context");
    s_context = new GmContext();
    s_context->heroCommanders.SetChunkSize(21);
    // These entries don't last: GmContextInit below truncates the list to 0.
    s_context->heroCommanders.SetCount(7, 0);
    s_context->battleNameA.SetChunkSize(128);
    s_context->battleNameB.SetChunkSize(128);
    GmContextInit(s_context);
    HelpGuideContextCreate();
    PersonContextCreate();
}

void GmContextDestroy() {
    if (HelpGuideContextExists())
        HelpGuideContextDestroy();
    if (PersonContextExists())
        PersonContextDestroy();
    delete s_context;
    s_context = nullptr;
}

void GmContextReset() {
    ASSERT_TEXT(s_context, "s_context");
    GmContextInit(s_context);
    SkillListContextReset();
    HelpGuideContextReset();
    PersonContextReset();
}

GmContext* GmContextGet() {
    ASSERT_TEXT(s_context, "s_context");
    return s_context;
}

bool GmContextIsCreated() {
    return s_context != nullptr;
}
