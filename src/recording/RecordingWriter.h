#pragma once
// The file writers the worker serves its save requests with: radiometric images and sequence
// records (from the camera's trailer or composed), the bitmap of the display buffer and the raw
// pixel rows. Runs on the worker only.
//
// Files are what the operator keeps, so a writer never leaves a file that looks saved but is not:
// a frame whose trailer does not check out is refused before any file is created; an image, raw
// or bitmap file that could not be written completely is removed; a sequence that cannot take a
// record is cut back to its last complete record and closed. The notices tell the window, which
// must only post them on (the worker never waits for the window).
#include "pipeline/FrameRecorder.h"
#include "recording/RadiometricRecord.h"
#include "sys/SysTime.h"

#include <functional>
#include <string>

namespace recording {

class RecordingWriter : public FrameRecorder {
public:
    struct Notices {
        // A bitmap could not be stored: the writer's code string.
        std::function<void(const std::string& code)> bitmapFailed;
        // A file could not be completed ("disk full" or the system's reason); a sequence then ended.
        std::function<void(const std::string& reason)> recordingStopped;
    };
    // The local time that names the files; tests substitute a fixed one.
    using Clock = std::function<sys::LocalTime()>;

    explicit RecordingWriter(Notices notices = {}, Clock clock = {});

    void SaveBitmap(const FrameRecord& record, const KxBuffer& displayImage) override;
    void SaveImgFromTrailer(const FrameRecord& record) override;
    void SaveImgComposed(const FrameRecord& record) override;
    void AppendSeqFromTrailer(const FrameRecord& record, SequenceRecording& sequence) override;
    void AppendSeqComposed(const FrameRecord& record, SequenceRecording& sequence) override;
    void SaveRaw(const FrameRecord& record) override;

private:
    enum class Source { Trailer, Composed };
    void SaveImage(const FrameRecord& record, Source source);
    void AppendSequence(const FrameRecord& record, SequenceRecording& sequence, Source source);
    void Stopped(sys::FileResult result) const;
    std::string Stem() const;

    Notices notices;
    Clock clock;
};

// The record fields of a frame record, and the Planck terms a composed record of a camera of
// `family` carries: the model's constants (a gain-offset camera's R·J1 and J0 in the places of R
// and O, so that its record converts by the offset form as well).
FrameFields FieldsOf(const FrameRecord& record);
PlanckTerms ComposedTermsOf(const RadiometricState& model, int family);

} // namespace recording
