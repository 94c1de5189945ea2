#include "engine/sound/sndtestenv.h"
