#pragma once
// The device finder.
#include "kx/KxDeviceInfo.h"
#include "kx/KxWnd.h"

#include <functional>
#include <memory>
#include <vector>

// Lists the cameras found with their kind, address, vendor, model and manufacturer information.
// ShowModal returns OK with a selection, Cancelled when closed without one, and
// InvalidSelection (code 1) for a camera that cannot be used from this computer.
class KxDeviceFinderWnd : public KxWnd {
public:
    KxDeviceFinderWnd();
    ~KxDeviceFinderWnd() override;
    KxResult ShowModal(QWidget* owner = nullptr) override;
    // The chosen camera (owned by the finder), or nullptr.
    const KxDeviceInfo* GetSelected() const;
    // Replaces discovery (KxSystem::Find) with another source of cameras, e.g. a list the caller has.
    using Discovery = std::function<std::vector<std::unique_ptr<KxDeviceInfo>>()>;
    void SetDiscovery(Discovery discovery);

protected:
    QWidget* CreateWidget(QWidget* parent) override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};
