// The generated rows of the account content list (actedcontentdata.cpp,
// written by tools/tables/gen_rule_tables.py).
#pragma once

#include "game/ui/account/actedit.h"

constexpr uint32_t ACT_ED_CONTENT_TABLE0_ROWS = 45;
extern const ActEdContentRow ActEdContentTable0[ACT_ED_CONTENT_TABLE0_ROWS];
