/*
 * Saves a frame as a bitmap, a one-record image, part of a sequence or bare pixel rows. For
 * records, Prepare assembles everything in memory, from model constants or from the camera's
 * trailer, before a file is created, and WriteTo then puts the pieces out in file order. Most of
 * those pieces are views of the frame's buffer, so the frame must stay alive and unchanged until
 * they are written. A sequence lives across calls in the caller's SequenceRecording, whose open
 * file and frame count decide whether a call starts a file or appends. Failures reach the caller
 * through the notices, not through return values.
 */
#include "recording/RecordingWriter.h"

#include "kx/KxBufferWriter.h"
#include "recording/RecordingFiles.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>

namespace recording {
namespace {

constexpr const char* kRefusedFrame = "the frame does not hold a complete record";

// Zero stands for dimensions that are not positive, and callers test for it. A 640 × 480 frame
// gives 614400.
std::uint64_t ImageBytes(const FrameRecord& record)
{
    if (record.width <= 0 || record.height <= 0)
        return 0;
    return std::uint64_t(record.width) * std::uint64_t(record.height) * 2;
}

// A composed record needs the image in its 16-bit geometry, 32-bit offsets and the frame.
bool CanCompose(const FrameRecord& record)
{
    const std::uint64_t bytes = ImageBytes(record);
    // The acquired-size test also protects Prepare, where taking the first ImageBytes of a shorter
    // span would be undefined.
    return bytes > 0 && record.width <= 0xFFFF && record.height <= 0xFFFF &&
        kComposedPixelOffset + kGeometrySize + bytes <= std::numeric_limits<std::uint32_t>::max() &&
        record.frame.GetAcquiredSize() >= bytes && record.frame.GetDataPointer() != nullptr;
}

// The bytes are writable although the record is const: CompleteTrailer patches the trailer inside
// the frame's own buffer.
std::span<std::uint8_t> FrameBytes(const FrameRecord& record)
{
    return {record.frame.GetDataPointer(), record.frame.GetAcquiredSize()};
}

// Writes the pieces in order; the first failure ends the writing.
sys::FileResult WriteAll(sys::OutputFile& file, std::initializer_list<std::span<const std::uint8_t>> pieces)
{
    for (const auto& piece : pieces) {
        const sys::FileResult r = file.Write(piece.data(), piece.size());
        if (r != sys::FileResult::Ok)
            return r;
    }
    return sys::FileResult::Ok;
}

// One record of a frame, prepared before any file is touched: the composed head, or the completed
// trailer, and the pixel bytes that follow the geometry.
struct PreparedRecord {
    std::vector<std::uint8_t> composedHead;
    TrailerPieces trailer;
    bool fromTrailer = false;
    // A view of the frame, like the trailer's header, index and camera-data spans; only
    // composedHead and the trailer's geometry hold their own bytes.
    std::span<const std::uint8_t> pixels;

    // The order must match the offsets in the index, which place the camera-data blocks after the
    // index and the pixel block last. The number of camera-data blocks varies, so they are written
    // in a loop, with r carrying the first failure past the remaining steps.
    sys::FileResult WriteTo(sys::OutputFile& file) const
    {
        if (!fromTrailer)
            return WriteAll(file, {composedHead, pixels});
        sys::FileResult r = WriteAll(file, {trailer.header, trailer.index});
        for (const auto& block : trailer.cameraData) {
            if (r == sys::FileResult::Ok)
                r = file.Write(block.data(), block.size());
        }
        if (r == sys::FileResult::Ok)
            r = WriteAll(file, {trailer.geometry, pixels});
        return r;
    }
};

// An empty result means the frame was refused, and no file has been touched by then. The trailer
// path changes the frame's bytes; the composed path only reads them.
std::optional<PreparedRecord> Prepare(const FrameRecord& record, RecordKind kind, bool fromTrailer)
{
    PreparedRecord prepared;
    prepared.fromTrailer = fromTrailer;
    const std::span<std::uint8_t> frame = FrameBytes(record);
    if (!fromTrailer) {
        if (!CanCompose(record))
            return std::nullopt;
        prepared.composedHead = ComposeRecordHead(
            record.width, record.height, kind, ComposedTermsOf(record.model, record.family), FieldsOf(record));
        // An image keeps everything received; a sequence record exactly what its index announces.
        prepared.pixels = kind == RecordKind::Image ? frame : frame.first(std::size_t(ImageBytes(record)));
        return prepared;
    }
    if (!frame.data())
        return std::nullopt;
    // An image announces the whole buffer (trailer lines included) and holds what was received; a
    // sequence record announces and holds the pixel rows.
    const std::uint64_t announced = kind == RecordKind::Image ? record.frame.GetSize() : ImageBytes(record);
    // The plan refuses a frame too short for its pixel rows, which keeps the first() call below
    // within the span.
    const auto plan = PlanTrailer(frame, record.width, record.height, announced);
    if (!plan)
        return std::nullopt;
    const std::uint32_t receivedHeight = record.frame.GetImage()->GetHeight();
    // For a buffer of 484 rows around a 480-row image, an image record stores 484 and a sequence
    // record 480. The received height is capped because a plain cast would turn 65540 into 4.
    const std::uint16_t heightField = kind == RecordKind::Image
        ? static_cast<std::uint16_t>(std::min<std::uint32_t>(receivedHeight, 0xFFFF))
        : static_cast<std::uint16_t>(record.height);
    prepared.trailer = CompleteTrailer(frame, *plan, heightField, FieldsOf(record));
    // For an image this span takes in the whole received frame, so the trailer completed just
    // above is also written, in its completed form, behind the pixel rows.
    prepared.pixels = kind == RecordKind::Image ? frame : frame.first(std::size_t(ImageBytes(record)));
    return prepared;
}

// Closes and removes a file that could not be completed.
void Discard(sys::OutputFile& file)
{
    // Copied first, so that the removal does not depend on what closing does to the file's stored
    // path.
    const std::string path = file.Path();
    (void)file.Close();
    if (!path.empty())
        (void)sys::RemoveFile(path);
}

} // namespace

FrameFields FieldsOf(const FrameRecord& record)
{
    FrameFields f;
    f.stampSeconds = static_cast<std::uint32_t>(record.stamp.seconds);
    f.stampMilliseconds = record.stamp.milliseconds;
    f.stampTimezone = record.stamp.timezone;
    f.rangeMid = record.rangeMid;
    f.rangeSpan = record.rangeSpan;
    f.triggerCount = record.triggerCount;
    return f;
}

// Family 2 passes R and O through; any other family folds its gain and offset into them. With R =
// 16000, J1 = 0.5 and J0 = 100, the record carries R = 8000 and O = 100. The product is rounded
// first because SaturatingInt32 truncates: 7999.6 would otherwise become 7999.
PlanckTerms ComposedTermsOf(const RadiometricState& model, int family)
{
    const PlanckConstants& p = model.planck;
    const GainReference& g = model.gainReference;
    if (family == 2)
        return ComposePlanckTerms(p.R, p.B, p.F, p.O, g.first, g.second);
    // Gain-offset form: S = J1 × W + J0, so R / ((S − J0) / J1) = R·J1 / (S − J0).
    return ComposePlanckTerms(SaturatingInt32(std::round(p.R * p.J1)), p.B, p.F, p.J0, g.first, g.second);
}

RecordingWriter::RecordingWriter(Notices notices, Clock clock) : notices(std::move(notices)), clock(std::move(clock))
{
}

std::string RecordingWriter::Stem() const
{
    // Without a clock the system's local time is used. A sequence asks for a stem only when its
    // file is created, so its name carries the time of the start.
    return StampedStem(clock ? clock() : sys::ReadLocalTime());
}

void RecordingWriter::Stopped(sys::FileResult result) const
{
    if (!notices.recordingStopped)
        return;
    notices.recordingStopped(result == sys::FileResult::DiskFull ? "disk full" : sys::FileResultText(result));
}

void RecordingWriter::SaveBitmap(const FrameRecord& record, const KxBuffer& displayImage)
{
    const std::string folder = RecordingFolder(record.folder);
    sys::OutputFile reserved;
    std::string path;
    // Begins as a failure, so a file that cannot be created takes the same reporting path below as
    // a bitmap that cannot be stored.
    KxResult result(KxResult::Failed, "Cannot create a bitmap file in " + folder);
    if (CreateNewFile(folder, Stem(), "bmp", reserved, path) == sys::FileResult::Ok) {
        // Written through the descriptor that created the name: never opened by name again.
        result = KxBufferWriter().Store(displayImage, reserved, KxString(path), KxBufferWriter::Bitmap);
        if (result.IsFailure())
            (void)sys::RemoveFile(path);
    }
    if (result.IsFailure() && notices.bitmapFailed)
        notices.bitmapFailed(result.GetCodeString().GetUnicode());
}

void RecordingWriter::SaveImgFromTrailer(const FrameRecord& record)
{
    SaveImage(record, Source::Trailer);
}

void RecordingWriter::SaveImgComposed(const FrameRecord& record)
{
    SaveImage(record, Source::Composed);
}

void RecordingWriter::AppendSeqFromTrailer(const FrameRecord& record, SequenceRecording& sequence)
{
    AppendSequence(record, sequence, Source::Trailer);
}

void RecordingWriter::AppendSeqComposed(const FrameRecord& record, SequenceRecording& sequence)
{
    AppendSequence(record, sequence, Source::Composed);
}

void RecordingWriter::SaveImage(const FrameRecord& record, Source source)
{
    const auto prepared = Prepare(record, RecordKind::Image, source == Source::Trailer);
    if (!prepared) {
        if (notices.recordingStopped)
            notices.recordingStopped(kRefusedFrame);
        return;
    }
    sys::OutputFile file;
    std::string path;
    sys::FileResult r = CreateNewFile(RecordingFolder(record.folder), Stem(), "img", file, path);
    if (r == sys::FileResult::Ok) {
        r = prepared->WriteTo(file);
        // Closing counts as part of the writing: if it fails, the image is discarded and reported
        // like a failed write.
        if (r == sys::FileResult::Ok)
            r = file.Close();
        if (r != sys::FileResult::Ok)
            Discard(file);
    }
    if (r != sys::FileResult::Ok)
        Stopped(r);
}

void RecordingWriter::AppendSequence(const FrameRecord& record, SequenceRecording& sequence, Source source)
{
    // A count of zero starts a new file even while an older one is still open; that one is closed
    // further down before the new name is created.
    const bool starting = sequence.framesWritten.load() == 0 || !sequence.file.IsOpen();
    // Ends the sequence on a failure. The count and the flag are reset before the notice goes out,
    // so a callback already sees the recording as ended. A refused frame has no file result and
    // passes its own text; when no callback is set, Stopped returns at once.
    const auto end = [&](sys::FileResult why, const char* reason) {
        sequence.framesWritten.store(0);
        sequence.recording.store(false);
        if (reason && notices.recordingStopped)
            notices.recordingStopped(reason);
        else
            Stopped(why);
    };

    // The frame is checked before a file is created, so a refused first frame leaves none.
    const auto prepared = Prepare(record, RecordKind::Sequence, source == Source::Trailer);
    if (!prepared) {
        (void)sequence.file.Close(); // the records so far stay
        end(sys::FileResult::Ok, kRefusedFrame);
        return;
    }
    if (starting) {
        (void)sequence.file.Close();
        const sys::FileResult opened =
            CreateNewFile(RecordingFolder(record.folder), Stem(), "seq", sequence.file, sequence.path);
        if (opened != sys::FileResult::Ok) {
            end(opened, nullptr);
            return;
        }
    }

    // The end of the last complete record, or 0 in a new file. After three composed 640 × 480
    // records of 616668 bytes it is 1850004, and a failed fourth write is cut back to that size.
    // If the cut fails too, the whole file is removed.
    const std::uint64_t recordStart = sequence.file.Position();
    const sys::FileResult written = prepared->WriteTo(sequence.file);
    if (written != sys::FileResult::Ok) {
        // Cut back to the last complete record; a file without one is removed.
        if (recordStart == 0 || sequence.file.Truncate(recordStart) != sys::FileResult::Ok)
            Discard(sequence.file);
        else
            (void)sequence.file.Close();
        end(written, nullptr);
        return;
    }
    const std::int32_t count = sequence.framesWritten.load() + 1;
    sequence.framesWritten.store(count);
    // A normal finish leaves the final count in framesWritten, whereas a failure resets it to
    // zero. A target of 1 or less closes the file after its first record.
    if (count >= sequence.target) {
        const sys::FileResult closed = sequence.file.Close();
        sequence.recording.store(false);
        if (closed != sys::FileResult::Ok)
            Stopped(closed);
    }
}

// Writes the pixel rows alone, with no header and no trailer lines, in the byte order in which
// they were received. Prepare is not involved, so the size and pointer checks are made here.
void RecordingWriter::SaveRaw(const FrameRecord& record)
{
    const std::uint64_t bytes = ImageBytes(record);
    if (bytes == 0 || record.frame.GetAcquiredSize() < bytes || !record.frame.GetDataPointer()) {
        if (notices.recordingStopped)
            notices.recordingStopped(kRefusedFrame);
        return;
    }
    sys::OutputFile file;
    std::string path;
    sys::FileResult r = CreateNewFile(RecordingFolder(record.folder), Stem(), "raw", file, path);
    if (r == sys::FileResult::Ok) {
        r = file.Write(record.frame.GetDataPointer(), std::size_t(bytes));
        if (r == sys::FileResult::Ok)
            r = file.Close();
        if (r != sys::FileResult::Ok)
            Discard(file);
    }
    if (r != sys::FileResult::Ok)
        Stopped(r);
}

} // namespace recording
