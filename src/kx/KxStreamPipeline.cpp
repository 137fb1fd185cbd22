#include "kx/KxStreamPipeline.h"

#include "kx/KxStreamImpl.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <set>

namespace {

// A frame buffer of the pipeline. It keeps one reference to its Aravis buffer for its whole life
// and, while it is not queued to the stream, the reference the stream gives back on a pop.
class PipelineBuffer : public KxBuffer {
public:
    explicit PipelineBuffer(std::uint32_t bytes)
    {
        arv = arv_buffer_new_full(bytes, nullptr, this, nullptr);
        Attach(nullptr, bytes, 0);
    }
    ~PipelineBuffer() override
    {
        if (queuedRefHeld)
            g_object_unref(arv);
        g_object_unref(arv);
    }

    // Takes the frame that Aravis filled.
    void Fill()
    {
        size_t bytes = 0;
        auto* p = static_cast<std::uint8_t*>(const_cast<void*>(arv_buffer_get_data(arv, &bytes)));
        std::uint32_t acquired = 0;
        if (arv_buffer_get_status(arv) == ARV_BUFFER_STATUS_SUCCESS ||
            arv_buffer_get_status(arv) == ARV_BUFFER_STATUS_MISSING_PACKETS)
            acquired = static_cast<std::uint32_t>(bytes);
        const std::uint32_t capacity = GetSize();
        Attach(p, capacity, std::min(acquired, capacity));
        blockId = arv_buffer_get_frame_id(arv);
        timestamp = arv_buffer_get_timestamp(arv);
        // Aravis gives a buffer's image geometry only for a complete frame with an image part (and
        // complains when asked otherwise). A frame with packets missing keeps the geometry this buffer
        // last carried, which is the stream's (buffers are replaced when it changes); any other frame
        // carries none.
        const ArvBufferStatus status = arv_buffer_get_status(arv);
        if (status == ARV_BUFFER_STATUS_SUCCESS && HasImagePart(arv)) {
            const gint w = arv_buffer_get_image_width(arv), h = arv_buffer_get_image_height(arv);
            SetImage(
                std::uint32_t(std::max(w, 0)), std::uint32_t(std::max(h, 0)), arv_buffer_get_image_pixel_format(arv));
        } else if (status != ARV_BUFFER_STATUS_MISSING_PACKETS) {
            SetImage(0, 0, 0);
        }
    }

    static bool HasImagePart(ArvBuffer* buffer)
    {
        const ArvBufferPayloadType payload = arv_buffer_get_payload_type(buffer);
        if (arv_buffer_get_n_parts(buffer) == 0 ||
            (payload != ARV_BUFFER_PAYLOAD_TYPE_IMAGE && payload != ARV_BUFFER_PAYLOAD_TYPE_EXTENDED_CHUNK_DATA &&
                payload != ARV_BUFFER_PAYLOAD_TYPE_MULTIPART))
            return false;
        const ArvBufferPartDataType type = arv_buffer_get_part_data_type(buffer, 0);
        return type >= ARV_BUFFER_PART_DATA_TYPE_2D_IMAGE && type <= ARV_BUFFER_PART_DATA_TYPE_CONFIDENCE_MAP;
    }

    ArvBuffer* arv = nullptr;
    bool queuedRefHeld = false; // we hold the reference that queuing hands to the stream
};

} // namespace

struct KxStreamPipeline::Impl {
    KxStream* stream = nullptr;
    // Guards every member below.
    mutable std::mutex mutex;
    bool started = false;
    std::vector<std::unique_ptr<PipelineBuffer>> buffers; // the current set
    std::set<PipelineBuffer*> outstanding;                // retrieved, not released yet
    std::vector<std::unique_ptr<PipelineBuffer>> retired; // older sets still held by the caller
    std::function<void()> handOverHook;

    KxStream::Impl* StreamImpl() const { return stream ? stream->GetImpl() : nullptr; }
    bool IsCurrent(PipelineBuffer* b) const
    {
        for (const auto& p : buffers)
            if (p.get() == b)
                return true;
        return false;
    }
    // Hands a buffer to the stream. Call with the stream's use lock held.
    void Queue(KxStream::Impl* s, PipelineBuffer* b)
    {
        g_object_ref(b->arv); // the reference the stream takes over
        if (b->queuedRefHeld) {
            g_object_unref(b->arv);
            b->queuedRefHeld = false;
        }
        std::lock_guard lock(s->core->mutex);
        arv_stream_push_buffer(s->stream, b->arv);
    }
};

KxStreamPipeline::KxStreamPipeline(KxStream* stream) : impl(std::make_unique<Impl>())
{
    impl->stream = stream;
}

KxStreamPipeline::~KxStreamPipeline()
{
    Stop().Report("Pipeline stop");
}

KxResult KxStreamPipeline::Start()
{
    KxStream::Impl* s = impl->StreamImpl();
    if (!s || !s->open)
        return {KxResult::Failed, "Stream not open"};
    std::lock_guard lock(impl->mutex);
    if (impl->started)
        return KxResult::OK();
    const std::uint32_t bufferSize = GetBufferSize();
    const std::uint32_t bufferCount = GetBufferCount();
    if (bufferSize == 0)
        return {KxResult::Failed, "Buffer size not set"};

    // A new size or count takes a new set of buffers; those the caller still holds retire.
    const bool reshape = impl->buffers.size() != bufferCount ||
        (!impl->buffers.empty() && impl->buffers.front()->GetSize() != bufferSize);
    if (reshape) {
        for (auto& b : impl->buffers)
            if (impl->outstanding.count(b.get()))
                impl->retired.push_back(std::move(b));
        impl->buffers.clear();
        for (std::uint32_t i = 0; i < bufferCount; ++i)
            impl->buffers.push_back(std::make_unique<PipelineBuffer>(bufferSize));
    }

    std::shared_lock use(s->useMutex);
    if (!s->stream)
        return {KxResult::Failed, "Stream closed"};
    {
        std::lock_guard core(s->core->mutex);
        if (!s->threadRunning) {
            arv_stream_start_thread(s->stream);
            s->threadRunning = true;
        }
    }
    for (auto& b : impl->buffers)
        if (!impl->outstanding.count(b.get()))
            impl->Queue(s, b.get());
    impl->started = true;
    return KxResult::OK();
}

KxResult KxStreamPipeline::Stop()
{
    {
        std::lock_guard lock(impl->mutex);
        if (!impl->started)
            return KxResult::OK();
        impl->started = false;
    }
    KxStream::Impl* s = impl->StreamImpl();
    if (!s)
        return KxResult::OK();
    // Waits for a retrieval in progress to leave the stream, then takes every queued buffer back:
    // stopping Aravis's receiving thread drops the references it held.
    std::unique_lock use(s->useMutex);
    std::lock_guard core(s->core->mutex);
    if (s->stream && s->threadRunning) {
        arv_stream_stop_thread(s->stream, TRUE);
        s->threadRunning = false;
    }
    return KxResult::OK();
}

bool KxStreamPipeline::IsStarted() const
{
    std::lock_guard lock(impl->mutex);
    return impl->started;
}

KxResult KxStreamPipeline::Reset()
{
    KxStream::Impl* s = impl->StreamImpl();
    if (!s)
        return {KxResult::Failed, "No stream"};
    std::lock_guard lock(impl->mutex);
    std::shared_lock use(s->useMutex);
    if (!s->stream)
        return {KxResult::Failed, "Stream closed"};
    // Filled buffers waiting for retrieval go back to the stream empty.
    for (;;) {
        ArvBuffer* b = nullptr;
        {
            std::lock_guard core(s->core->mutex);
            b = arv_stream_try_pop_buffer(s->stream);
        }
        if (!b)
            break;
        auto* pb = static_cast<PipelineBuffer*>(const_cast<void*>(arv_buffer_get_user_data(b)));
        if (pb && impl->IsCurrent(pb) && impl->started) {
            pb->queuedRefHeld = true;
            impl->Queue(s, pb);
        } else {
            g_object_unref(b);
        }
    }
    return KxResult::OK();
}

KxResult KxStreamPipeline::RetrieveNextBuffer(KxBuffer** buffer, std::uint32_t timeoutMs, KxResult* operationResult)
{
    if (!buffer)
        return {KxResult::Failed, "No place for the buffer"};
    *buffer = nullptr;
    KxStream::Impl* s = impl->StreamImpl();
    if (!s)
        return {KxResult::Failed, "No stream"};
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    const std::uint64_t aborts = s->aborts;
    for (;;) {
        // The pop and the hand-over are one step under the pipeline's lock: a Stop and Start (a
        // resize) in between would queue the popped buffer to the stream again while the caller
        // gets it. Start, Stop and Reset wait at most one slice for it.
        std::lock_guard lock(impl->mutex);
        if (!impl->started)
            return {KxResult::Failed, "Pipeline not started"};
        if (s->aborts != aborts)
            return {KxResult::Cancelled, "Queued buffers aborted"};
        // Waits in short slices so that Stop, Close and AbortQueuedBuffers take effect at once.
        const auto now = Clock::now();
        const auto remaining = std::chrono::duration_cast<std::chrono::microseconds>(deadline - now);
        const auto slice = std::clamp<std::int64_t>(remaining.count(), 0, 20000);
        ArvBuffer* b = nullptr;
        {
            std::shared_lock use(s->useMutex);
            if (!s->stream)
                return {KxResult::Failed, "Stream closed"};
            b = slice > 0 ? arv_stream_timeout_pop_buffer(s->stream, guint64(slice))
                          : arv_stream_try_pop_buffer(s->stream);
        }
        if (!b) {
            if (Clock::now() >= deadline)
                return {KxResult::Timeout, "No frame within " + std::to_string(timeoutMs) + " ms"};
            continue;
        }
        if (impl->handOverHook)
            impl->handOverHook();
        auto* pb = static_cast<PipelineBuffer*>(const_cast<void*>(arv_buffer_get_user_data(b)));
        if (!pb || !impl->IsCurrent(pb)) {
            g_object_unref(b); // a buffer of an older set
            continue;
        }
        pb->queuedRefHeld = true;
        pb->Fill();
        impl->outstanding.insert(pb);
        *buffer = pb;
        if (operationResult) {
            const ArvBufferStatus status = arv_buffer_get_status(b);
            *operationResult = status == ARV_BUFFER_STATUS_SUCCESS
                ? KxResult::OK()
                : KxResult(KxResult::InvalidFrame, "Broken frame (status " + std::to_string(int(status)) + ")");
        }
        return KxResult::OK();
    }
}

void KxStreamPipeline::SetHandOverHook(std::function<void()> hook)
{
    std::lock_guard lock(impl->mutex);
    impl->handOverHook = std::move(hook);
}

KxResult KxStreamPipeline::ReleaseBuffer(KxBuffer* buffer)
{
    if (!buffer)
        return {KxResult::Failed, "No buffer"};
    auto* pb = static_cast<PipelineBuffer*>(buffer);
    std::lock_guard lock(impl->mutex);
    if (!impl->outstanding.erase(pb))
        return {KxResult::NotFound, "Buffer not retrieved from this pipeline"};
    if (!impl->IsCurrent(pb)) {
        auto it = std::find_if(impl->retired.begin(), impl->retired.end(), [&](auto& r) { return r.get() == pb; });
        if (it != impl->retired.end())
            impl->retired.erase(it);
        return KxResult::OK();
    }
    if (impl->started) {
        KxStream::Impl* s = impl->StreamImpl();
        std::shared_lock use(s->useMutex);
        if (s->stream)
            impl->Queue(s, pb);
    }
    return KxResult::OK();
}
