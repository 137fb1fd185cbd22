#pragma once
// Receives a notification after a node's value changed: after every write made through the node
// map, once per camera event for the features the event carries, and for polled features that
// change on their own. Called on the writer's thread, on the layer's event thread or on its polling
// thread; a read of an event's feature inside the call returns that event's value.
class KxGenParameter;

class KxGenEventSink {
public:
    virtual ~KxGenEventSink() = default;
    virtual void OnParameterChanged(KxGenParameter* parameter) = 0;
};
