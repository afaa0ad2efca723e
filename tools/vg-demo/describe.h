// Texts the demo prints: error codes, media types, GUIDs, the registered
// filters and the graph.
#pragma once

#include <string>
#include "platform/dshow.h"

// "VFW_E_NOT_CONNECTED (0x80040209)" for the codes the demo meets, else the
// number alone.
std::string HresultText(HRESULT hr);
std::string GuidString(const GUID& guid);
std::string Narrow(const WCHAR* text);
// "RGB32 320x240, 30.00 frames/s" for raw video; the major type otherwise.
std::string MediaTypeText(const AM_MEDIA_TYPE& mt);

// Prints every filter the mapper finds in the registry (name, class id,
// merit, pins with their media types). False with a message in *error
// when the mapper cannot be asked.
bool PrintRegisteredFilters(std::string* error);

// Prints the filters of the graph and, for each connected output pin, the
// pin it feeds and the media type of the connection.
void PrintGraph(IFilterGraph* graph);
