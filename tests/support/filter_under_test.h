// The filter deliverable a test binary is built for: vg_add_filter_tests
// gives its path as VG_FILTER_SO and regsvr's as VG_REGSVR_TOOL.
#pragma once

#include "filter_graph.h"

// regsvr [/u] /s on the deliverable under test, or on another shared object;
// the tool's exit code.
inline int RunRegsvr(bool unregister)
{
    return RunRegsvrTool(VG_REGSVR_TOOL, VG_FILTER_SO, unregister);
}
inline int RunRegsvr(const char* so, bool unregister)
{
    return RunRegsvrTool(VG_REGSVR_TOOL, so, unregister);
}
