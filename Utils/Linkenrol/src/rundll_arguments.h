// The command line of the rundll entry points.
#pragma once

#include "device_entry.h"

namespace linkenrol {

// Splits a rundll command line into at most five fields: name, audio flag,
// sink, direct flag and show-page flag. A double or single quote opens a
// quoted field and the next quote of either kind closes it (an empty quoted
// field counts); blanks outside quotes separate fields. The flags are decimal
// numbers (anything else is 0); missing fields are empty texts and 0.
// `name` and `sink` (which may be null) hold kTextChars characters. E_POINTER
// for a null output other than sink; E_INVALIDARG for a null command line or
// one of kTextChars characters or more (it is refused, not cut).
HRESULT SplitRunDllArguments(LPCSTR commandLine, char* name, int* audio, char* sink, int* direct, int* showPP);

}  // namespace linkenrol
