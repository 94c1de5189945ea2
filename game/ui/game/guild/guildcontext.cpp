// The guild window's context: the page shown last and the collapsed
// categories, kept while the game view lives.
#include "base/os/oserr.h"
#include "game/ui/game/guild/guild.h"

namespace {

GuildContext* s_context;

}  // namespace

void GuildContextCreate() {
    ASSERT_TEXT(!s_context, "!s_context");
    s_context = new GuildContext{};
}

void GuildContextDestroy() {
    delete s_context;
    s_context = nullptr;
}

void GuildContextReset() {
    ASSERT_TEXT(s_context, "s_context");
    *s_context = GuildContext{};
}

GuildContext* GuildContextGet() {
    ASSERT_TEXT(s_context, "s_context");
    return s_context;
}
