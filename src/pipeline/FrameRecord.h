#pragma once
// What a file writer is given for one frame, so that no writer reaches into the worker: the
// received frame and everything about it that the files store, taken by the worker when it serves
// a save request. A record lives for one writer call, on the worker.
#include "kx/KxBuffer.h"
#include "radiometry/RadiometricModel.h"
#include "sys/OutputFile.h"

#include <atomic>
#include <cstdint>
#include <string>

// Wall-clock time of a frame, as the time base stamped it.
struct FrameStamp {
    std::uint64_t seconds = 0; // since 1 January 1970 UTC, plus an hour in daylight-saving time
    std::uint32_t milliseconds = 0;
    std::int16_t timezone = 0; // minutes west of UTC
};

struct FrameRecord {
    // The received frame, held until the writer returns. A trailer writer completes the trailer
    // in place.
    KxBuffer& frame;
    FrameStamp stamp;
    int width = 0;  // pixels per row
    int height = 0; // pixel rows, without the camera's trailer lines
    int family = 0;
    std::int32_t rangeMid = 0; // of the last rendered frame
    std::int32_t rangeSpan = 0;
    std::int32_t triggerCount = 0; // trigger events this worker has counted
    const std::string& folder;     // the pictures folder; files go in its "Quorvis" sub-folder
    RadiometricState model;        // constants, gain reference and object parameters at this frame
};

// A sequence recording as its writer sees it: the counters that "Save SEQ" set, the file that
// the first record opens, and the flag that the writer clears when the recording ends (target
// reached, or a file failure). The file stays open between records, so it lives with the worker.
struct SequenceRecording {
    std::atomic<bool>& recording;
    std::atomic<std::int32_t>& framesWritten;
    std::int32_t target;
    std::string& path;
    sys::OutputFile& file;
};
