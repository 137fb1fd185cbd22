// Selection, connection, acquisition control, link loss and teardown of the main window.
#include "app/QuorvisDlg.h"

#include "win/Cursor.h"

void QuorvisDlg::OnSelectConnect() {}

void QuorvisDlg::ConnectDevice(const KxDeviceInfo*) {}

void QuorvisDlg::TearDownConnection()
{
    UpdateControlStates();
}

void QuorvisDlg::StartAcquisitionThread() {}
void QuorvisDlg::StopAcquisitionThread() {}
void QuorvisDlg::StartAcquisition() {}
void QuorvisDlg::StopAcquisition() {}

void QuorvisDlg::OnDisconnect()
{
    win::WaitCursor wait;
    TearDownConnection();
}

void QuorvisDlg::OnPlay() {}
void QuorvisDlg::OnStop() {}

qintptr QuorvisDlg::OnOpenStream(quintptr, qintptr) { return 0; }
qintptr QuorvisDlg::OnCloseStream(quintptr, qintptr) { return 0; }
qintptr QuorvisDlg::OnLinkLostMsg(quintptr, qintptr) { return 0; }
qintptr QuorvisDlg::OnLinkRecovery(quintptr, qintptr) { return 0; }
qintptr QuorvisDlg::OnLinkRestoredMsg(quintptr, qintptr) { return 0; }

// The camera layer's callbacks only post to the window thread (parameter changes excepted).
void QuorvisDlg::OnParameterChanged(KxGenParameter*) {}
void QuorvisDlg::OnLinkLost(KxDevice*) { PostMessage(MSG_LINK_LOST); }
void QuorvisDlg::OnLinkRestored(KxDevice*) { PostMessage(MSG_LINK_RESTORED); }
void QuorvisDlg::OnAcquisitionStateNotify(KxAcquisitionStateManager*, int, std::uint32_t, std::uint32_t)
{
    PostMessage(MSG_ACQUISITION_STATE);
}
