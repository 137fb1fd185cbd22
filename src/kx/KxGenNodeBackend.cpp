#include "kx/KxGenNodeBackend.h"

KxGenNodeBackend::~KxGenNodeBackend() = default;

void KxGenNodeBackend::RegisterSink(KxGenParameter* node, KxGenEventSink* sink)
{
    std::lock_guard lock(sinksMutex);
    auto& list = sinks[node];
    for (KxGenEventSink* s : list)
        if (s == sink)
            return;
    list.push_back(sink);
}

bool KxGenNodeBackend::UnregisterSink(KxGenParameter* node, KxGenEventSink* sink)
{
    // Wait for a delivery in progress on another thread, so that the sink is not called after this returns.
    std::lock_guard delivery(deliveryMutex);
    std::lock_guard lock(sinksMutex);
    auto it = sinks.find(node);
    if (it == sinks.end())
        return false;
    auto& list = it->second;
    for (auto s = list.begin(); s != list.end(); ++s) {
        if (*s == sink) {
            list.erase(s);
            if (list.empty())
                sinks.erase(it);
            return true;
        }
    }
    return false;
}

bool KxGenNodeBackend::HasSinks() const
{
    std::lock_guard lock(sinksMutex);
    return !sinks.empty();
}

bool KxGenNodeBackend::HasSinks(KxGenParameter* node) const
{
    std::lock_guard lock(sinksMutex);
    return sinks.count(node) != 0;
}

void KxGenNodeBackend::Notify(KxGenParameter* node)
{
    std::lock_guard delivery(deliveryMutex);
    std::vector<KxGenEventSink*> targets;
    {
        std::lock_guard lock(sinksMutex);
        auto it = sinks.find(node);
        if (it == sinks.end())
            return;
        targets = it->second;
    }
    for (KxGenEventSink* sink : targets) {
        // A sink unregistered by an earlier callback of this delivery is skipped.
        bool stillRegistered = false;
        {
            std::lock_guard lock(sinksMutex);
            auto it = sinks.find(node);
            if (it != sinks.end())
                for (KxGenEventSink* s : it->second)
                    stillRegistered |= (s == sink);
        }
        if (stillRegistered)
            sink->OnParameterChanged(node);
    }
}

void KxGenNodeBackend::NotifyByName(const std::string& name)
{
    if (!lookup)
        return;
    if (KxGenParameter* node = lookup(name))
        Notify(node);
}
