#include "testsupport/vh_test.h"
