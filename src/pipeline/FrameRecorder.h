#pragma once
// The file writers the worker serves its save requests with. Each runs on the worker, with the
// frame still held (the worker releases it after the call returns), and reports and recovers
// from its own failures; none may block on the window thread.
//
// The writers read what they need from the Thread: baseFolder, width, height, timing (the stamp
// of this frame), rangeMid, rangeSpan, triggerCount, and for sequences seqPath, seqFile,
// seqFramesWritten, seqFrameTarget, seqRecording (which the sequence writer clears when the
// recording ends).
class KxBuffer;
class Thread;

class FrameRecorder {
public:
    virtual ~FrameRecorder() = default;
    // The display image (RGB8, width × height, rows top to bottom) as last rendered, with the
    // area overlay; it may come from an earlier frame when this one was not rendered.
    virtual void SaveBitmap(Thread& thread, const KxBuffer& displayBuffer) = 0;
    // Radiometric image of the received frame: from the camera's trailer (families 0, 1, 3),
    // which the writer completes in place, or composed (family 2).
    virtual void SaveImgFromTrailer(Thread& thread, KxBuffer& frame) = 0;
    virtual void SaveImgComposed(Thread& thread, KxBuffer& frame) = 0;
    // One sequence record of the received frame, while seqRecording is set and no image was
    // requested for this frame.
    virtual void AppendSeqFromTrailer(Thread& thread, KxBuffer& frame) = 0;
    virtual void AppendSeqComposed(Thread& thread, KxBuffer& frame) = 0;
    // The raw pixel rows of the received frame.
    virtual void SaveRaw(Thread& thread, const KxBuffer& frame) = 0;
};
