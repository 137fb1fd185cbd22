#pragma once
// The main window's per-frame steps, called by the worker on its own thread after rendering,
// for every valid frame: EvaluateAlarm, then ShowTriggerInputs.
//
// Both run while the window thread may be waiting for the worker to end, so they must never
// block on the window thread: control updates are posted to it, never waited for.
class FrameHooks {
public:
    virtual ~FrameHooks() = default;
    virtual void EvaluateAlarm() = 0;
    virtual void ShowTriggerInputs() = 0;
};
