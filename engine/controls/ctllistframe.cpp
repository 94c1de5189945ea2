#include "engine/controls/ctllist.h"
