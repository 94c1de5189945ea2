#include "engine/controls/ctl_test.h"
#include "engine/controls/ctllist.h"
