#pragma once
// The parameter browser.
#include "kx/KxGenParameterArray.h"
#include "kx/KxWnd.h"

#include <memory>

// A tree of a node map's categories with live values that the operator can edit.
class KxGenBrowserWnd : public KxWnd {
public:
    KxGenBrowserWnd();
    ~KxGenBrowserWnd() override;
    KxResult SetGenParameterArray(KxGenParameterArray* parameters);

protected:
    QWidget* CreateWidget(QWidget* parent) override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};
