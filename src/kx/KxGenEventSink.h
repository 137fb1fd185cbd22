#pragma once
// Receives a notification after a node's value changed: after every write made through the node
// map, and for polled features that change on their own. Called on the writer's thread or on the
// layer's polling thread.
class KxGenParameter;

class KxGenEventSink {
public:
    virtual ~KxGenEventSink() = default;
    virtual void OnParameterChanged(KxGenParameter* parameter) = 0;
};
