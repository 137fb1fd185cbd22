#include "app/DisplayWndSink.h"

#include "kx/KxDisplayWnd.h"

void DisplayWndSink::ShowFrame(const KxBuffer& image)
{
    (void)window.Display(image, false);
}

DisplaySize DisplayWndSink::ClientSize() const
{
    const QRect r = window.GetPosition();
    return {r.width(), r.height()};
}
