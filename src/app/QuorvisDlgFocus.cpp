// Focus and NUC of the main window. Each action is one camera write or command; a camera without
// the feature is skipped silently.
//
// The focus buttons drive the motor from the pre-filter: a left press on "-" or "+" starts it and
// the next left release stops it. Both are consumed, so the buttons never send a click. Qt hands
// presses to disabled buttons too, so a press acts only on an enabled button with a camera; and
// the release stops the motor wherever it happens, so a pointer that slipped off the button
// cannot leave the lens running.
#include "app/QuorvisDlg.h"

using namespace res;

namespace {

constexpr std::int64_t kFocusSpeed = 50;
constexpr std::int64_t kFocusStop = 0;
constexpr std::int64_t kFocusFar = 1;  // "+"
constexpr std::int64_t kFocusNear = 2; // "-"

} // namespace

void QuorvisDlg::OnAutoFocus()
{
    if (device && IsDeviceConnected())
        device->GetParameters()->ExecuteCommand("AutoFocus").Ignore();
}

void QuorvisDlg::OnNuc()
{
    if (device && IsDeviceConnected())
        device->GetParameters()->ExecuteCommand("NUCAction").Ignore();
}

bool QuorvisDlg::OnFocusButtonPress(int buttonId)
{
    if (!IsItemEnabled(buttonId) || !device || !IsDeviceConnected())
        return true;
    KxGenParameterArray& parameters = *device->GetParameters();
    parameters.SetIntegerValue("FocusSpeed", kFocusSpeed).Ignore();
    parameters.SetEnumValue("FocusDirection", buttonId == IdFocusMinus ? kFocusNear : kFocusFar).Ignore();
    focusMotorStarted = true;
    return true;
}

bool QuorvisDlg::OnFocusButtonRelease(int buttonId)
{
    const bool onFocusButton = buttonId == IdFocusMinus || buttonId == IdFocusPlus;
    const bool stop = focusMotorStarted || (onFocusButton && IsItemEnabled(buttonId));
    focusMotorStarted = false;
    if (stop && device && IsDeviceConnected())
        device->GetParameters()->SetEnumValue("FocusDirection", kFocusStop).Ignore();
    return onFocusButton; // a release elsewhere still reaches its own window
}
