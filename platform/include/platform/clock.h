// The system reference clock (CLSID_SystemClock, built in): time in 100 ns
// units from the monotonic clock, one-shot advises that set an event and
// periodic advises that release a semaphore, served by one thread per clock.
#pragma once

#include "platform/dshow.h"

// A new system clock with one reference.
HRESULT VgCreateSystemClock(IReferenceClock** clock);
