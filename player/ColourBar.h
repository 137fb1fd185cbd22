#pragma once
// The colour bar beside the player's image: the palette from the coldest shown value (bottom) to
// the hottest (top), labelled at both ends and at round values in between in the chosen unit.
#include "pipeline/FrameRenderer.h"
#include "pipeline/Palette.h"
#include "player/FrameValues.h"

#include <QWidget>

namespace player {

class ColourBar : public QWidget {
    Q_OBJECT
public:
    explicit ColourBar(QWidget* parent = nullptr);

    // `table` must live while the bar shows it; null shows an empty bar.
    void SetContent(const pipeline::Palette& palette, const ValueTable* table, pipeline::DisplayRange range);
    // The labels at the top (hottest) and the bottom (coldest); empty while nothing is shown.
    QString TopText() const;
    QString BottomText() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    pipeline::Palette palette{};
    const ValueTable* table = nullptr;
    pipeline::DisplayRange range;
};

} // namespace player
