#pragma once
// The player's main window: opens an image or sequence (file dialog, command line, drag and drop),
// shows each frame with the viewer's palettes and an automatic or held range beside its colour
// bar, the value under the pointer, the hot and cold spots and a drawn rectangle's statistics,
// plays a sequence at its recorded pace or frame by frame, and exports what it shows. Everything
// it computes comes from the core (RecordFile, ValueTable, Measure, the pictures and exports).
#include "pipeline/FrameRenderer.h"
#include "player/FrameValues.h"
#include "player/RecordFile.h"

#include <QMainWindow>

#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QSlider;
class QTimer;

namespace player {

class ColourBar;
class ImageView;

class PlayerWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit PlayerWindow(QWidget* parent = nullptr);
    ~PlayerWindow() override;

    // Opens a file; on a refusal the window keeps what it showed and says why.
    bool Open(const QString& path);

    // What the window shows, for its tests.
    int CurrentFrame() const { return current; }
    QSlider* FrameSlider() const { return slider; }
    ColourBar* Bar() const { return bar; }
    ImageView* View() const { return view; }
    QString PointerText() const;
    QString MessageText() const;
    QString AreaText() const;
    QString StampText() const;
    QString TriggerText() const;
    bool Playing() const;
    void SetUnit(Unit unit);
    void SetPalette(int index);
    // Milliseconds until the next frame at the recorded pace (100 where the stamps give none).
    int PaceTo(int next) const;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void BuildMenus();
    QWidget* BuildSidePanel();
    QWidget* BuildTransport();
    void ShowFrame(int index);
    void IndexMore();   // one more part of the file's index
    void IndexedMore(); // the slider and messages after the index grew
    QString FrameText() const;
    void Refresh(); // re-renders the current frame with the current settings
    void ShowPointer(QPoint pixel);
    void UpdateArea();
    void ShowMessage(const QString& text, bool problem);
    void TogglePlay();
    void PlayNext();
    Conversion CurrentConversion() const;
    void OpenDialog();
    void ExportFrame(const QString& kind);
    void ExportStatistics();

    std::unique_ptr<RecordFile> file = std::make_unique<RecordFile>();
    ValueTable table;
    int current = -1;
    pipeline::DisplayRange range;
    std::optional<QPoint> pointer;

    QLabel* message = nullptr;
    ImageView* view = nullptr;
    ColourBar* bar = nullptr;
    QComboBox* paletteBox = nullptr;
    QComboBox* unitBox = nullptr;
    QCheckBox* holdRange = nullptr;
    QGroupBox* objectBox = nullptr;
    QDoubleSpinBox* emissivity = nullptr;
    QDoubleSpinBox* reflected = nullptr;
    QDoubleSpinBox* distance = nullptr;
    QDoubleSpinBox* atmosphere = nullptr;
    QDoubleSpinBox* humidity = nullptr;
    QLabel* hotLabel = nullptr;
    QLabel* coldLabel = nullptr;
    QLabel* areaLabel = nullptr;
    QLabel* pointerLabel = nullptr;
    QSlider* slider = nullptr;
    QPushButton* playButton = nullptr;
    QPushButton* backButton = nullptr;
    QPushButton* forwardButton = nullptr;
    QLabel* frameLabel = nullptr;
    QLabel* stampLabel = nullptr;
    QLabel* triggerLabel = nullptr;
    QTimer* playTimer = nullptr;
    QTimer* indexTimer = nullptr;
};

} // namespace player
