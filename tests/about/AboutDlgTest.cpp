#include "about/AboutDlg.h"

#include <QApplication>
#include <QCursor>
#include <QLabel>

#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

std::string Text(const AboutDlg& dialog, int id)
{
    return dialog.GetItemText(id).toStdString();
}

AboutDlg::Sources Fixed(about::Discovery discovery)
{
    AboutDlg::Sources s;
    s.discover = [discovery] { return discovery; };
    s.programVersion = [] { return about::Version4{2, 5, 1, 7}; };
    s.cameraLibraryVersion = [] { return std::string("Aravis 0.8.26"); };
    return s;
}

TEST(AboutDialog, ShowsVersionsAndOneLinePerAdapter)
{
    AboutDlg dialog(Fixed({true, {{"127.0.0.1", true}, {"10.1.2.3", false}}}), nullptr);
    ASSERT_TRUE(dialog.Create());
    EXPECT_EQ(dialog.windowTitle(), "About");
    EXPECT_EQ(dialog.Template().resourceId, 144);
    EXPECT_EQ(Text(dialog, AboutDlg::IdApplicationVersion), "App version 2.5.1.7");
    EXPECT_EQ(
        Text(dialog, AboutDlg::IdSdkVersion), "The application has been built using Varnel Ostra SDK ver 4.1.6.3809");
    EXPECT_EQ(Text(dialog, AboutDlg::IdAdapters),
        "Ostra driver 0.8.26.0 activated on interface 127.0.0.1\n"
        "Ostra driver not found on interface 10.1.2.3\n");
    EXPECT_EQ(Text(dialog, AboutDlg::IdRuntime), "Running with Aravis 0.8.26 and Qt " + std::string(qVersion()));
    // The line of the supported families.
    bool families = false;
    for (const QLabel* label : dialog.findChildren<QLabel*>())
        families = families || label->text().contains("families");
    EXPECT_TRUE(families);
}

TEST(AboutDialog, NoAdaptersOrAFailedDiscovery)
{
    AboutDlg none(Fixed({true, {}}), nullptr);
    ASSERT_TRUE(none.Create());
    EXPECT_EQ(Text(none, AboutDlg::IdApplicationVersion), "App version 2.5.1.7");
    EXPECT_EQ(Text(none, AboutDlg::IdAdapters), "");

    // A failed discovery keeps the resource texts.
    AboutDlg failed(Fixed({false, {{"127.0.0.1", true}}}), nullptr);
    ASSERT_TRUE(failed.Create());
    EXPECT_EQ(Text(failed, AboutDlg::IdApplicationVersion), "Application version");
    EXPECT_EQ(Text(failed, AboutDlg::IdSdkVersion), "SDK version");
    EXPECT_EQ(Text(failed, AboutDlg::IdAdapters), "");
}

TEST(AboutDialog, WaitCursorWhileDiscoveryRuns)
{
    AboutDlg::Sources s = Fixed({true, {}});
    bool waiting = false;
    s.discover = [&] {
        waiting = QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
        return about::Discovery{true, {}};
    };
    AboutDlg dialog(s, nullptr);
    ASSERT_TRUE(dialog.Create());
    EXPECT_TRUE(waiting);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// The process's capability sets (version 3: two 32-bit words per set).
struct Capabilities {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    bool Read() { return syscall(SYS_capget, &header, data) == 0; }
    bool Write() { return syscall(SYS_capset, &header, data) == 0; }
    bool NetRaw() const { return data[0].effective & (1u << CAP_NET_RAW); }
    void SetNetRaw(bool on)
    {
        if (on)
            data[0].effective |= 1u << CAP_NET_RAW;
        else
            data[0].effective &= ~(1u << CAP_NET_RAW);
    }
};

std::string RealAdapterLines()
{
    AboutDlg dialog;
    EXPECT_TRUE(dialog.Create());
    return Text(dialog, AboutDlg::IdAdapters);
}

// The real discovery and packet-socket check: the loopback adapter is listed, "activated" while
// this process may open a packet socket (CAP_NET_RAW), "not found" once it has dropped that right.
TEST(AboutDialog, RealDiscoveryFollowsThePacketSocketRight)
{
    Capabilities caps;
    ASSERT_TRUE(caps.Read());
    const bool held = caps.NetRaw();
    std::string lines = RealAdapterLines();
    if (held)
        EXPECT_NE(lines.find(" activated on interface 127.0.0.1\n"), std::string::npos) << lines;
    else
        EXPECT_NE(lines.find("Ostra driver not found on interface 127.0.0.1\n"), std::string::npos) << lines;
    if (!held)
        return; // nothing to drop
    caps.SetNetRaw(false);
    ASSERT_TRUE(caps.Write());
    lines = RealAdapterLines();
    caps.SetNetRaw(true);
    EXPECT_TRUE(caps.Write());
    EXPECT_NE(lines.find("Ostra driver not found on interface 127.0.0.1\n"), std::string::npos) << lines;
    EXPECT_EQ(lines.find("activated"), std::string::npos) << lines;
}

} // namespace
