#pragma once
// The inside of a KxDevice, shared with the stream and the acquisition manager.
#include "kx/KxAravis.h"
#include "kx/KxDevice.h"
#include "kx/KxDeviceNodeBackend.h"
#include "kx/KxDeviceParameterArray.h"
#include "kx/KxEventStore.h"
#include "kx/KxMemoryParameterArray.h"
#include "kx/KxMessageChannel.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct KxDevice::Impl {
    explicit Impl(std::shared_ptr<kx::DeviceCore> core);
    ~Impl();

    void StartService(KxDevice* owner);
    void StopService();
    void ServiceLoop();
    // Reads the polled features that have sinks; true when the camera answered at least once.
    bool Poll();
    // The read once per link check that tells the camera still answers (and still has our message
    // channel); `answered`: the poll just had an answer, so only the channel is checked.
    void CheckLink(bool answered);
    void Rebase(const std::string& name);
    void NotifyLink(bool restored);
    // Opens the message channel where events serve features; says which road serves which feature.
    void OpenEvents();
    // On the channel's event thread: stores the event and notifies the features it carries.
    bool DeliverEvent(const kx::gvcp::Event& event);
    kx::RegisterAccess Registers() const;

    KxDevice* owner = nullptr;
    std::shared_ptr<kx::DeviceCore> core;
    kx::DeviceNodeBackend backend;
    kx::DeviceParameterArray parameters;
    KxMemoryParameterArray communication;
    KxString connectionIdText;

    // Guards `sinks`.
    std::mutex sinksMutex;
    std::vector<KxDeviceEventSink*> sinks;

    // Features that change on their own, read by the service thread while they have sinks.
    std::vector<std::string> polled;
    std::vector<KxGenParameter*> polledNodes; // those the camera has in registers, found once at start
    bool pollFast = false;                    // a trigger counter is among them; set once at start

    // Features on the camera's event ports and the latest event of each id; the bindings and the
    // nodes are set once at start, before any other thread runs.
    std::shared_ptr<kx::EventStore> events = std::make_shared<kx::EventStore>();
    std::map<std::string, KxGenParameter*> eventNodes;
    std::unique_ptr<kx::MessageChannel> channel;
    // Guards `lastValues` (service thread and writers).
    std::mutex pollMutex;
    std::map<std::string, std::string> lastValues;

    std::thread service;
    bool stopping = false;                  // guarded by core->link->mutex
    std::atomic<bool> stopRequested{false}; // `stopping` for the probes to poll, without the lock
    bool rescheduled = false;               // guarded by core->link->mutex: a poll interval changed
};
