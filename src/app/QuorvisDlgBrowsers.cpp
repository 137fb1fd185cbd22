// The parameter browsers (1019, 1022, 1025): one modeless browser per node map of the connection,
// owned by the window. The teardown and a link loss with recovery close them
// (QuorvisDlgConnection.cpp).
#include "app/QuorvisDlg.h"
#include "kx/KxGenBrowserWnd.h"
#include "kx/KxStream.h"

void QuorvisDlg::OnDeviceControl()
{
    if (IsDeviceConnected())
        OpenBrowser(deviceBrowser, device->GetParameters(), KxString("GEV Device Control"));
}

void QuorvisDlg::OnCommunicationControl()
{
    if (IsDeviceConnected())
        OpenBrowser(communicationBrowser, device->GetCommunicationParameters(), KxString("Communication Control"));
}

void QuorvisDlg::OnStreamControl()
{
    if (stream)
        OpenBrowser(streamBrowser, stream->GetParameters(), KxString("Image Stream Control"));
}

void QuorvisDlg::OpenBrowser(KxGenBrowserWnd*& member, KxGenParameterArray* parameters, const KxString& title)
{
    if (member) {
        if (QWidget* window = member->GetHandle()) {
            window->raise();
            window->activateWindow();
            window->setFocus(Qt::ActiveWindowFocusReason);
            return;
        }
        // The operator closed it: a fresh browser replaces it.
        delete member;
        member = nullptr;
    }
    member = new KxGenBrowserWnd;
    member->SetTitle(title);
    member->SetGenParameterArray(parameters).Ignore();
    member->ShowModeless(this).Ignore();
}
