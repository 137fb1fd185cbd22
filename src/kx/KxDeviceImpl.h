#pragma once
// The inside of a KxDevice, shared with the stream and the acquisition manager.
#include "kx/KxAravis.h"
#include "kx/KxDevice.h"
#include "kx/KxDeviceNodeBackend.h"
#include "kx/KxDeviceParameterArray.h"
#include "kx/KxMemoryParameterArray.h"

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
    void Poll();
    void Rebase(const std::string& name);
    void NotifyLink(bool restored);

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
    std::vector<KxGenParameter*> polledNodes; // those the camera has, found once at start
    // Guards `lastValues` (service thread and writers).
    std::mutex pollMutex;
    std::map<std::string, std::string> lastValues;

    std::thread service;
    bool stopping = false; // guarded by core->link->mutex
};
