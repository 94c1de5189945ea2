#include "game/ui/game/agenttext/at_test.h"
