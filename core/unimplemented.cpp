// Operations not written yet. Whoever implements one deletes its line here and
// defines it in the subsystem's own file. This file should end up empty.
#include "core/game_manager.h"

