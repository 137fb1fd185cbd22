#pragma once
// The About dialog (144, "About"): the supported camera families, the program's version, the
// camera interface level it was built for, one line per network adapter on the fast receive path,
// and the camera library and Qt versions it runs with. Everything is gathered when the dialog
// opens, under a wait cursor while discovery runs. When discovery fails the version lines keep
// their resource texts and the adapter list stays empty.
#include "about/AboutReport.h"
#include "win/Dialog.h"

#include <functional>

class AboutDlg : public win::Dialog {
    Q_OBJECT
public:
    enum ControlId : int {
        IdAdapters = 1117,
        IdSdkVersion = 1132,
        IdApplicationVersion = 1133,
        IdRuntime = 1140,
        IdOkButton = 1,
    };
    static constexpr int kResourceId = 144;

    // Where the dialog's facts come from; tests replace them.
    struct Sources {
        std::function<about::Discovery()> discover;        // default: about::DiscoverAdapters()
        std::function<about::Version4()> programVersion;   // default: the build's version
        std::function<std::string()> cameraLibraryVersion; // default: KxSystem::GetVersion()
    };

    explicit AboutDlg(QWidget* parent = nullptr);
    AboutDlg(Sources sources, QWidget* parent);

protected:
    bool OnInitDialog() override;
    void DoDataExchange(win::DataExchange& dx) override;

private:
    Sources sources;
    QString adapters;
    QString sdkVersion;
    QString applicationVersion;
};
