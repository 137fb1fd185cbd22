#pragma once
// The main window's per-frame steps, called by the worker on its own thread after rendering,
// for every valid frame: EvaluateAlarm, then ShowTriggerInputs. Each is handed the worker whose
// live values (centre and area values, trigger counts and levels) it reads.
//
// Both run while the window thread may be waiting for the worker to end, so they must never
// block on the window thread: control updates are posted to it, never waited for. Nor may they
// stop or destroy the worker they run on: only its owner, on another thread, does that.
class Thread;

class FrameHooks {
public:
    virtual ~FrameHooks() = default;
    virtual void EvaluateAlarm(const Thread& worker) = 0;
    virtual void ShowTriggerInputs(const Thread& worker) = 0;
};
