/*
 * Runs the player's main window: it opens a recording, steps or plays through its frames, and
 * offers readings and exports. The slider is the hub of navigation: buttons and playback set its
 * value, its signal calls ShowFrame, and that sets current and calls Refresh. Refresh prepares the
 * value table and the display range, which UpdateArea, ShowPointer and the exports then reuse. A
 * file is indexed in chunks by a timer while the window is already in use, so the frame count can
 * grow until indexing is complete.
 */
#include "player/PlayerWindow.h"

#include "player/ColourBar.h"
#include "player/Exports.h"
#include "player/ImageView.h"
#include "player/Picture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDoubleSpinBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QSlider>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace player {
namespace {

constexpr int kUnknownPace = 100; // ms between frames whose stamps give no pace
// Records indexed when a file opens, and then at each turn of the event loop until the index is
// complete, so that a long sequence shows its first frame at once and stays responsive.
constexpr int kIndexChunk = 256;
// In ms: a longer gap between stamps is taken as no pace at all, and playback uses kUnknownPace
// instead.
constexpr int kLongestPause = 10000;

std::int64_t StampMilliseconds(const recording::RecordFrame& r)
{
    // Widened before the multiplication: 1,700,000,000 s is 1,700,000,000,000 ms, far past 32
    // bits.
    return std::int64_t(r.stampSeconds) * 1000 + r.stampMilliseconds;
}

QDoubleSpinBox* Spin(double min, double max, double value, int decimals, double step, const QString& suffix)
{
    auto* s = new QDoubleSpinBox;
    // Range and decimals come before the value, because setValue clamps to the one and rounds to
    // the other.
    s->setRange(min, max);
    s->setDecimals(decimals);
    s->setSingleStep(step);
    s->setValue(value);
    s->setSuffix(suffix);
    return s;
}

} // namespace

PlayerWindow::PlayerWindow(QWidget* parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Quorvis Player"));
    setAcceptDrops(true);

    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    message = new QLabel;
    message->setWordWrap(true);
    message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    message->hide();
    layout->addWidget(message);

    auto* middle = new QHBoxLayout;
    view = new ImageView;
    bar = new ColourBar;
    middle->addWidget(view, 1);
    middle->addWidget(bar);
    middle->addWidget(BuildSidePanel());
    layout->addLayout(middle, 1);
    layout->addWidget(BuildTransport());
    setCentralWidget(central);

    pointerLabel = new QLabel;
    statusBar()->addWidget(pointerLabel, 1);
    playTimer = new QTimer(this);
    // Single shot, because the delay differs from frame to frame: PlayNext starts it again with
    // the pace to the following frame.
    playTimer->setSingleShot(true);
    connect(playTimer, &QTimer::timeout, this, &PlayerWindow::PlayNext);
    indexTimer = new QTimer(this);
    indexTimer->setSingleShot(true);
    // An interval of 0 fires once the pending events are handled, so input and painting get their
    // turn between two chunks.
    indexTimer->setInterval(0);
    connect(indexTimer, &QTimer::timeout, this, &PlayerWindow::IndexMore);
    connect(view, &ImageView::PointerMoved, this, &PlayerWindow::ShowPointer);
    // The remembered pixel is forgotten too, or the next Refresh would write the readout again.
    connect(view, &ImageView::PointerLeft, this, [this] {
        pointer.reset();
        pointerLabel->clear();
    });
    // A changed rectangle needs only its own statistics; the image and the table stay as they are.
    connect(view, &ImageView::AreaChanged, this, [this] { UpdateArea(); });
    BuildMenus();
    ShowFrame(-1);
    resize(1000, 640);
}

PlayerWindow::~PlayerWindow() = default;

void PlayerWindow::BuildMenus()
{
    QMenu* fileMenu = menuBar()->addMenu(QStringLiteral("&File"));
    fileMenu->addAction(QStringLiteral("&Open…"), QKeySequence::Open, this, &PlayerWindow::OpenDialog);
    fileMenu->addSeparator();
    // The text given here both selects the format in ExportFrame and becomes the suffix of the
    // suggested file name.
    fileMenu->addAction(QStringLiteral("Export frame as &CSV…"), this, [this] { ExportFrame(QStringLiteral("csv")); });
    fileMenu->addAction(
        QStringLiteral("Export frame as 16-bit &TIFF…"), this, [this] { ExportFrame(QStringLiteral("tiff")); });
    fileMenu->addAction(
        QStringLiteral("Export &picture as PNG…"), this, [this] { ExportFrame(QStringLiteral("png")); });
    fileMenu->addAction(QStringLiteral("Export sequence &statistics…"), this, &PlayerWindow::ExportStatistics);
    fileMenu->addSeparator();
    fileMenu->addAction(QStringLiteral("&Quit"), QKeySequence::Quit, this, &QWidget::close);
}

QWidget* PlayerWindow::BuildSidePanel()
{
    auto* panel = new QWidget;
    panel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    auto* layout = new QVBoxLayout(panel);
    auto* display = new QFormLayout;
    paletteBox = new QComboBox;
    // The rows must stay in the order of the palette indices, since Refresh and ExportFrame pass
    // the row number to PaletteForIndex.
    paletteBox->addItems({QStringLiteral("Grey"), QStringLiteral("Iron"), QStringLiteral("Rainbow")});
    paletteBox->setCurrentIndex(pipeline::PaletteIron);
    unitBox = new QComboBox;
    // Each row carries its Unit code as data, which Refresh and SetUnit go by; the starting choice
    // below is by row, 1 being °C.
    unitBox->addItem(QStringLiteral("Signal"), int(Unit::Signal));
    unitBox->addItem(QStringLiteral("°C"), int(Unit::Celsius));
    unitBox->addItem(QStringLiteral("°F"), int(Unit::Fahrenheit));
    unitBox->addItem(QStringLiteral("K"), int(Unit::Kelvin));
    unitBox->setCurrentIndex(1);
    holdRange = new QCheckBox(QStringLiteral("Hold range"));
    display->addRow(QStringLiteral("Palette"), paletteBox);
    display->addRow(QStringLiteral("Unit"), unitBox);
    display->addRow(QString(), holdRange);
    layout->addLayout(display);

    auto* readouts = new QGroupBox(QStringLiteral("Readings"));
    auto* r = new QFormLayout(readouts);
    hotLabel = new QLabel;
    coldLabel = new QLabel;
    areaLabel = new QLabel;
    areaLabel->setWordWrap(true);
    r->addRow(QStringLiteral("Hot"), hotLabel);
    r->addRow(QStringLiteral("Cold"), coldLabel);
    r->addRow(QStringLiteral("Rectangle"), areaLabel);
    layout->addWidget(readouts);

    objectBox = new QGroupBox(QStringLiteral("Object parameters"));
    objectBox->setCheckable(true);
    objectBox->setChecked(false);
    objectBox->setToolTip(QStringLiteral("Recompute temperatures with these parameters instead of the record's own"));
    auto* o = new QFormLayout(objectBox);
    emissivity = Spin(0.01, 1.0, 1.0, 2, 0.01, QString());
    reflected = Spin(-100.0, 1000.0, 20.0, 1, 1.0, QStringLiteral(" °C"));
    distance = Spin(0.0, 10000.0, 0.0, 1, 0.5, QStringLiteral(" m"));
    atmosphere = Spin(-50.0, 100.0, 20.0, 1, 1.0, QStringLiteral(" °C"));
    humidity = Spin(0.0, 100.0, 50.0, 0, 5.0, QStringLiteral(" %"));
    o->addRow(QStringLiteral("Emissivity"), emissivity);
    o->addRow(QStringLiteral("Reflected"), reflected);
    o->addRow(QStringLiteral("Distance"), distance);
    o->addRow(QStringLiteral("Atmosphere"), atmosphere);
    o->addRow(QStringLiteral("Humidity"), humidity);
    layout->addWidget(objectBox);
    layout->addStretch(1);

    // Connected after the starting values are set, so that filling the panel does not call
    // Refresh.
    connect(paletteBox, &QComboBox::currentIndexChanged, this, [this] { Refresh(); });
    connect(unitBox, &QComboBox::currentIndexChanged, this, [this] { Refresh(); });
    connect(holdRange, &QCheckBox::toggled, this, [this] { Refresh(); });
    connect(objectBox, &QGroupBox::toggled, this, [this] { Refresh(); });
    for (QDoubleSpinBox* s : {emissivity, reflected, distance, atmosphere, humidity})
        connect(s, &QDoubleSpinBox::valueChanged, this, [this] { Refresh(); });
    return panel;
}

QWidget* PlayerWindow::BuildTransport()
{
    auto* transport = new QWidget;
    auto* layout = new QHBoxLayout(transport);
    layout->setContentsMargins(0, 0, 0, 0);
    backButton = new QPushButton(style()->standardIcon(QStyle::SP_MediaSeekBackward), QString());
    backButton->setToolTip(QStringLiteral("Previous frame"));
    playButton = new QPushButton(style()->standardIcon(QStyle::SP_MediaPlay), QString());
    playButton->setToolTip(QStringLiteral("Play at the recorded pace"));
    forwardButton = new QPushButton(style()->standardIcon(QStyle::SP_MediaSeekForward), QString());
    forwardButton->setToolTip(QStringLiteral("Next frame"));
    slider = new QSlider(Qt::Horizontal);
    frameLabel = new QLabel;
    stampLabel = new QLabel;
    triggerLabel = new QLabel;
    for (QWidget* w : std::initializer_list<QWidget*>{
             backButton, playButton, forwardButton, slider, frameLabel, stampLabel, triggerLabel})
        layout->addWidget(w, w == slider ? 1 : 0);
    // The buttons move the slider rather than call ShowFrame. The slider clamps the value, and
    // sends no signal when it does not change, so stepping past either end does nothing.
    connect(backButton, &QPushButton::clicked, this, [this] { slider->setValue(current - 1); });
    connect(forwardButton, &QPushButton::clicked, this, [this] { slider->setValue(current + 1); });
    connect(playButton, &QPushButton::clicked, this, &PlayerWindow::TogglePlay);
    connect(slider, &QSlider::valueChanged, this, [this](int v) { ShowFrame(v); });
    return transport;
}

bool PlayerWindow::Open(const QString& path)
{
    playTimer->stop();
    indexTimer->stop();
    // The current file stays shown when the new one is refused.
    auto opened = std::make_unique<RecordFile>();
    // Only the first chunk is indexed here; IndexedMore at the end starts the timer for the rest.
    if (!opened->Open(path, kIndexChunk)) {
        ShowMessage(opened->Message(), true);
        return false;
    }
    file = std::move(opened);
    range = {}; // a held range is taken anew from the new file's first frame
    setWindowTitle(QStringLiteral("%1 – Quorvis Player").arg(QFileInfo(path).fileName()));
    ShowMessage({}, false);
    view->SetArea({});
    current = -1;
    // Blocked to the end of the function, so that the new range and value do not show a frame by
    // themselves. ShowFrame is called directly, since a slider already at 0 would not signal
    // anyway.
    const QSignalBlocker block(slider);
    slider->setRange(0, file->Count() - 1);
    slider->setValue(0);
    ShowFrame(0);
    // Comes after the message was cleared, so that a damage warning for a short file, indexed in
    // one go, remains.
    IndexedMore();
    return true;
}

void PlayerWindow::IndexMore()
{
    file->IndexMore(kIndexChunk);
    IndexedMore();
}

// Brings slider, buttons and frame label in line with the frames indexed so far. Open, the index
// timer and ExportStatistics call it after indexing.
void PlayerWindow::IndexedMore()
{
    {
        const QSignalBlocker block(slider);
        slider->setRange(0, file->Count() - 1);
    }
    for (QWidget* w : std::initializer_list<QWidget*>{slider, playButton, backButton, forwardButton})
        w->setEnabled(file->Count() > 1);
    frameLabel->setText(FrameText());
    if (file->Indexed()) {
        if (file->Damaged())
            ShowMessage(file->Message(), true);
    } else {
        indexTimer->start();
    }
}

QString PlayerWindow::FrameText() const
{
    QString text = QStringLiteral("Frame %1 / %2").arg(current + 1).arg(file->Count());
    if (!file->Indexed())
        text += QStringLiteral(" (indexing…)");
    return text;
}

void PlayerWindow::ShowMessage(const QString& text, bool problem)
{
    message->setText(text);
    message->setStyleSheet(
        problem ? QStringLiteral("QLabel { background: #fff3c4; color: #5a4300; padding: 6px; }") : QString());
    // An empty text hides the label, which is how callers clear a message.
    message->setVisible(!text.isEmpty());
}

QString PlayerWindow::MessageText() const
{
    return message->isVisible() || !message->text().isEmpty() ? message->text() : QString();
}

Conversion PlayerWindow::CurrentConversion() const
{
    if (!objectBox->isChecked())
        return {};
    // The temperatures go in as kelvin and the humidity as a fraction: 20 °C becomes 293.15, 50 %
    // becomes 0.5.
    ObjectParameters o;
    o.emissivity = emissivity->value();
    o.reflectedTemperature = ToKelvin(reflected->value(), TemperatureUnit::Celsius);
    o.objectDistance = distance->value();
    o.atmosphericTemperature = ToKelvin(atmosphere->value(), TemperatureUnit::Celsius);
    o.relativeHumidity = humidity->value() / 100.0;
    return Conversion{o};
}

// An index outside the file, -1 included, clears the view and leaves current at -1, which the
// other methods test before they ask for a frame.
void PlayerWindow::ShowFrame(int index)
{
    const bool have = file->IsOpen() && index >= 0 && index < file->Count();
    for (QWidget* w : std::initializer_list<QWidget*>{slider, playButton, backButton, forwardButton})
        w->setEnabled(have && file->Count() > 1);
    if (!have) {
        current = -1;
        view->SetImage({});
        view->SetMarkers({});
        bar->SetContent(pipeline::IronPalette(), nullptr, {});
        frameLabel->setText(QStringLiteral("No file: open one or drop it here"));
        stampLabel->clear();
        triggerLabel->clear();
        return;
    }
    current = index;
    // Matters when the call did not come from the slider; blocked, as its signal would call
    // ShowFrame again.
    if (slider->value() != index) {
        const QSignalBlocker block(slider);
        slider->setValue(index);
    }
    const recording::RecordFrame& fields = file->Fields(index);
    frameLabel->setText(FrameText());
    stampLabel->setText(StampText());
    // The qualifier is needed: inside the class the plain name finds the member TriggerText, which
    // only reads the label.
    triggerLabel->setText(player::TriggerText(fields));
    Refresh();
}

// Gives the record's local time and the seconds since the first frame. A zone of -60 adds an hour
// to the stored seconds, and formatting as UTC keeps this computer's own zone out of it.
QString PlayerWindow::StampText() const
{
    if (current < 0)
        return {};
    const recording::RecordFrame& r = file->Fields(current);
    if (!r.hasConstants)
        return QStringLiteral("no time stamp");
    // The stored seconds are UTC plus the daylight-saving hour, the zone in minutes west of UTC:
    // the recording's local time is the seconds less the zone.
    const QDateTime local =
        QDateTime::fromSecsSinceEpoch(std::int64_t(r.stampSeconds) - 60 * std::int64_t(r.stampTimezone), Qt::UTC);
    const double since = double(StampMilliseconds(r) - StampMilliseconds(file->Fields(0))) / 1000.0;
    return QStringLiteral("%1.%2 (+%3 s)")
        .arg(local.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")))
        .arg(r.stampMilliseconds % 1000, 3, 10, QLatin1Char('0'))
        .arg(since, 0, 'f', 3);
}

QString PlayerWindow::TriggerText() const
{
    return triggerLabel->text();
}

// Recomputes the view from the current frame and the side panel's settings. The order matters: the
// table is built first, as the bar, the statistics, the rectangle and the pointer readout read
// from it.
void PlayerWindow::Refresh()
{
    if (current < 0)
        return;
    const recording::RecordFrame* frame = file->Frame(current);
    // The picture, table and readings of the last good frame stay as they were.
    if (!frame) {
        ShowMessage(
            QStringLiteral("Frame %1 no longer reads: the file changed since it was opened.").arg(current + 1), true);
        return;
    }
    const Unit unit = Unit(unitBox->currentData().toInt());
    table.Prepare(*frame, unit, CurrentConversion());
    // The range is in raw signals, so a held one keeps the same colours when the unit or the
    // object parameters change; only the labels follow. A default range stands for none taken yet.
    if (!holdRange->isChecked() || range == pipeline::DisplayRange{})
        range = AutoRange(*frame);
    const pipeline::Palette& palette = *pipeline::PaletteForIndex(std::max(0, paletteBox->currentIndex()));
    view->SetImage(RenderFrame(*frame, range, palette));
    bar->SetContent(palette, &table, range);

    const Statistics s = Measure(*frame, table);
    const QString suffix = UnitSuffix(unit).isEmpty() ? QString() : QLatin1Char(' ') + UnitSuffix(unit);
    hotLabel->setText(FormatValue(s.max, unit) + suffix);
    coldLabel->setText(FormatValue(s.min, unit) + suffix);
    // Without a single value the extremes are NaN, shown as a dash, and the two positions mean
    // nothing.
    if (s.count > 0) {
        view->SetMarkers({{s.hot, FormatValue(s.max, unit) + suffix, QColor(255, 80, 60)},
            {s.cold, FormatValue(s.min, unit) + suffix, QColor(80, 160, 255)}});
    } else {
        view->SetMarkers({});
    }
    UpdateArea();
    // A still mouse sends no event, yet the value under it may have changed with the frame or the
    // unit.
    if (pointer)
        ShowPointer(*pointer);
}

void PlayerWindow::UpdateArea()
{
    const QRect area = view->Area();
    const recording::RecordFrame* frame = current >= 0 ? file->Frame(current) : nullptr;
    if (area.isEmpty() || !frame) {
        areaLabel->setText(QStringLiteral("draw one on the image"));
        return;
    }
    const Unit unit = table.GetUnit();
    const Statistics s = Measure(*frame, table, area);
    // Size and corner are those of the rectangle as drawn, while Measure counts only what lies
    // inside the frame. The trim removes the space left when signal has no suffix.
    areaLabel->setText(
        QStringLiteral("%1×%2 at (%3, %4)\nmin %5  max %6  avg %7 %8")
            .arg(area.width())
            .arg(area.height())
            .arg(area.left())
            .arg(area.top())
            .arg(FormatValue(s.min, unit), FormatValue(s.max, unit), FormatValue(s.average, unit), UnitSuffix(unit))
            .trimmed());
}

QString PlayerWindow::AreaText() const
{
    return areaLabel->text();
}

void PlayerWindow::ShowPointer(QPoint pixel)
{
    // Kept even when this frame does not hold the pixel, as after a change from a larger frame, so
    // that Refresh tries it again on the next one.
    pointer = pixel;
    const recording::RecordFrame* frame = current >= 0 ? file->Frame(current) : nullptr;
    if (!frame || pixel.x() >= frame->width || pixel.y() >= frame->height) {
        pointerLabel->clear();
        return;
    }
    // Pixels lie row by row: x 5, y 2 in a frame 320 wide is index 645.
    const std::uint16_t signal = frame->pixels[std::size_t(pixel.y()) * std::size_t(frame->width) + pixel.x()];
    const Unit unit = table.GetUnit();
    QString text = QStringLiteral("x %1, y %2: %3").arg(pixel.x()).arg(pixel.y()).arg(FormatValue(table[signal], unit));
    if (unit != Unit::Signal)
        text += QLatin1Char(' ') + UnitSuffix(unit) + QStringLiteral("  (signal %1)").arg(signal);
    pointerLabel->setText(text);
}

QString PlayerWindow::PointerText() const
{
    return pointerLabel->text();
}

void PlayerWindow::SetUnit(Unit unit)
{
    unitBox->setCurrentIndex(unitBox->findData(int(unit)));
}

void PlayerWindow::SetPalette(int index)
{
    paletteBox->setCurrentIndex(index);
}

// The delay is the difference between the stamps of next and of the frame before it: 1.000 s and
// 1.033 s give 33 ms. Stamps that are equal, run backward or lie more than 10 s apart give 100 ms.
int PlayerWindow::PaceTo(int next) const
{
    if (current < 0 || next <= 0 || next >= file->Count())
        return kUnknownPace;
    const std::int64_t d = StampMilliseconds(file->Fields(next)) - StampMilliseconds(file->Fields(next - 1));
    return d > 0 && d <= kLongestPause ? int(d) : kUnknownPace;
}

bool PlayerWindow::Playing() const
{
    return playTimer->isActive();
}

void PlayerWindow::TogglePlay()
{
    if (playTimer->isActive()) {
        playTimer->stop();
    } else if (file->Count() > 1) {
        // Play at the last frame starts over. The slider's signal runs at once, so current is
        // already 0 when the pace is looked up.
        if (current >= file->Count() - 1)
            slider->setValue(0);
        playTimer->start(PaceTo(current + 1));
    }
    playButton->setIcon(style()->standardIcon(Playing() ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay));
}

void PlayerWindow::PlayNext()
{
    if (current + 1 < file->Count()) {
        slider->setValue(current + 1);
        // By now current has moved on. At the last frame the timer is not started again, so
        // Playing turns false and the icon goes back to play.
        if (current + 1 < file->Count())
            playTimer->start(PaceTo(current + 1));
    }
    playButton->setIcon(style()->standardIcon(Playing() ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay));
}

void PlayerWindow::OpenDialog()
{
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Open a radiometric image or sequence"),
        QString(), QStringLiteral("Radiometric files (*.seq *.img);;All files (*)"));
    if (!path.isEmpty())
        Open(path);
}

void PlayerWindow::ExportFrame(const QString& kind)
{
    const recording::RecordFrame* frame = current >= 0 ? file->Frame(current) : nullptr;
    if (!frame)
        return;
    const QString filter = kind == QLatin1String("csv") ? QStringLiteral("CSV (*.csv)")
        : kind == QLatin1String("tiff")                 ? QStringLiteral("TIFF (*.tiff *.tif)")
                                                        : QStringLiteral("PNG (*.png)");
    // Frame 3 of run.seq is offered as run_3.csv; only the last suffix of the recording's name is
    // dropped.
    const QString base = QFileInfo(file->Path()).completeBaseName() + QStringLiteral("_%1.").arg(current + 1) + kind;
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Export frame"), base, filter);
    if (path.isEmpty())
        return;
    QString error;
    bool ok = false;
    // The three differ in what they are given: CSV the table's values in the chosen unit, TIFF the
    // frame without table or range, PNG the picture with the palette and range on view.
    if (kind == QLatin1String("csv"))
        ok = WriteValuesCsv(*frame, table, path, error);
    else if (kind == QLatin1String("tiff"))
        ok = WriteRawTiff(*frame, path, error);
    else
        ok = WritePng(PictureWithColourBar(
                          *frame, table, range, *pipeline::PaletteForIndex(std::max(0, paletteBox->currentIndex()))),
            path, error);
    ShowMessage(ok ? QString() : error, !ok);
    if (ok)
        statusBar()->showMessage(QStringLiteral("Exported %1").arg(path), 5000);
}

void PlayerWindow::ExportStatistics()
{
    if (!file->IsOpen())
        return;
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Export sequence statistics"),
        QFileInfo(file->Path()).completeBaseName() + QStringLiteral("_stats.csv"), QStringLiteral("CSV (*.csv)"));
    if (path.isEmpty())
        return;
    // Runs until IndexMore reports the end, because the last frame number below must be the final
    // one; IndexedMore then brings the controls up to date.
    while (!file->IndexMore(kIndexChunk)) { }
    IndexedMore();
    QString error;
    const int shown = current;
    const bool ok = WriteSequenceStatistics(*file, 0, file->Count() - 1, table.GetUnit(), CurrentConversion(),
        view->Area(), path, error, [this](int done, int total) {
            statusBar()->showMessage(QStringLiteral("Exporting frame %1 of %2").arg(done).arg(total));
        });
    file->Frame(shown); // the shown frame decoded again for the readings
    ShowMessage(ok ? QString() : error, !ok);
    if (ok)
        statusBar()->showMessage(QStringLiteral("Exported %1").arg(path), 5000);
}

void PlayerWindow::dragEnterEvent(QDragEnterEvent* event)
{
    const auto urls = event->mimeData()->urls();
    // Qt delivers the drop only if the entering drag was accepted. Of several files only the first
    // counts.
    if (!urls.isEmpty() && urls.first().isLocalFile())
        event->acceptProposedAction();
}

void PlayerWindow::dropEvent(QDropEvent* event)
{
    const auto urls = event->mimeData()->urls();
    if (!urls.isEmpty() && urls.first().isLocalFile()) {
        Open(urls.first().toLocalFile());
        event->acceptProposedAction();
    }
}

} // namespace player
