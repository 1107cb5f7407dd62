// Clock readers for the awaitables of timed routines (a routine not started by a
// scene has no clock and reads 0).
#include "platform/engine/routine.h"

#include "platform/engine/time.h"

namespace eng::detail {

double NowScaled(const Time* t) { return t ? t->time : 0; }
double NowReal(const Time* t) { return t ? t->realtime : 0; }
unsigned long FrameCount(const Time* t) { return t ? t->frameCount : 0; }

}  // namespace eng::detail
