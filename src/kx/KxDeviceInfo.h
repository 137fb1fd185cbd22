#pragma once
// Description of a camera found by discovery.
#include "kx/KxString.h"

#include <cstdint>
#include <utility>

class KxDeviceInfo {
public:
    enum Type : int { GEV = 0, U3V = 3 };
    virtual ~KxDeviceInfo() = default;

    int GetType() const { return type; }
    // The text that opens the camera and its stream: for GigE Vision the camera's IP address.
    const KxString& GetConnectionID() const { return connectionId; }
    const KxString& GetVendor() const { return vendor; }
    const KxString& GetModel() const { return model; }
    const KxString& GetSerialNumber() const { return serial; }
    const KxString& GetManufacturerInfo() const { return manufacturerInfo; }
    const KxString& GetUserDefinedName() const { return userName; }
    // GigE Vision: address, MAC and the local interface through which it answered; empty otherwise.
    const KxString& GetAddress() const { return address; }
    const KxString& GetMACAddress() const { return mac; }
    const KxString& GetInterfaceAddress() const { return interfaceAddress; }
    // Whether this computer can reach the camera (GigE Vision: same subnet as the answering interface).
    bool IsReachable() const { return reachable; }

    KxDeviceInfo(int type, KxString connectionId) : type(type), connectionId(std::move(connectionId)) { }
    KxString vendor, model, serial, manufacturerInfo, userName, address, mac, interfaceAddress;
    bool reachable = true;

protected:
    int type;
    KxString connectionId;
};
