#pragma once
// The file writers the worker serves its save requests with. Each runs on the worker with the
// record of the frame (the frame still held: the worker releases it after the call returns), and
// reports and recovers from its own failures; none may block on the window thread.
#include "pipeline/FrameRecord.h"

class KxBuffer;

class FrameRecorder {
public:
    virtual ~FrameRecorder() = default;
    // The display image (RGB8, width × height, rows top to bottom) as last rendered, with the
    // area overlay; it may come from an earlier frame when this one was not rendered.
    virtual void SaveBitmap(const FrameRecord& record, const KxBuffer& displayImage) = 0;
    // Radiometric image of the received frame: from the camera's trailer (families 0, 1, 3),
    // which the writer completes in place, or composed (family 2).
    virtual void SaveImgFromTrailer(const FrameRecord& record) = 0;
    virtual void SaveImgComposed(const FrameRecord& record) = 0;
    // One sequence record of the received frame, while the recording runs and no image was
    // requested for this frame.
    virtual void AppendSeqFromTrailer(const FrameRecord& record, SequenceRecording& sequence) = 0;
    virtual void AppendSeqComposed(const FrameRecord& record, SequenceRecording& sequence) = 0;
    // The raw pixel rows of the received frame.
    virtual void SaveRaw(const FrameRecord& record) = 0;
};
