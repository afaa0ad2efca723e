// What the frame rate converter makes of a stream of equally long frames:
// every output slot that an input frame overlaps gets that frame; slots
// before it (gaps) get a copy of the previous or the current frame; a frame
// that overlaps no free slot is dropped. Counting it ahead lets the demo
// tell how many frames to expect, and which of them were repeats.
#pragma once

struct RetimingPlan {
    long out = 0;       // output frames
    long repeated = 0;  // gap frames (copies of an input frame)
    long dropped = 0;   // input frames that went nowhere
};

// `frames` input frames of `inDuration` each (100 ns units, from time 0),
// into slots of `outDuration`.
RetimingPlan PlanRetiming(long frames, double inDuration, double outDuration);
