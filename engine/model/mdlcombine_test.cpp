#include "engine/model/mdlcombine.h"
