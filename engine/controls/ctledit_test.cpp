#include "engine/controls/ctl_test.h"
