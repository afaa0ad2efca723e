// The filter graph manager (CLSID_FilterGraph, built in): what a host
// application and the tests build graphs with. It holds filters, connects
// pins directly (no intelligent connect), reconnects pins on request, runs,
// pauses and stops the graph downstream first, hands the filters a system
// reference clock and queues the events the filters send through
// IMediaEventSink for IMediaEvent::GetEvent.
//
// Interfaces: IFilterGraph, IGraphBuilder, IFilterGraph2, IMediaControl,
// IMediaEventSink, IMediaEvent, IMediaEventEx, IMediaFilter (a start time
// and a reference clock of the host's choosing). Reconnections that a filter
// asks for while a connection is being made run once that connection call
// has returned, as on the original platform, where they run on another thread.
#pragma once

#include "platform/dshow.h"

// A new filter graph manager with one reference.
HRESULT VgCreateFilterGraph(IFilterGraph2** graph);
