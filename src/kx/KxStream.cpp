#include "kx/KxStream.h"

#include "kx/KxStreamGEV.h"
#include "kx/KxStreamImpl.h"
#include "sys/DebugOutput.h"

#include <fstream>
#include <limits>

namespace {

class PlainStream final : public KxStream {
public:
    explicit PlainStream(std::unique_ptr<Impl> impl) : KxStream(std::move(impl)) { }
};

class GevStream final : public KxStreamGEV {
public:
    explicit GevStream(std::unique_ptr<Impl> impl) : KxStreamGEV(std::move(impl)) { }
};

// Statistics of the stream: our node name and Aravis's counter.
const std::pair<const char*, const char*> kCounters[] = {
    {"FramesCompleted", "n_completed_buffers"},
    {"FramesFailed", "n_failures"},
    {"FramesUnderrun", "n_underruns"},
    {"FramesTimedOut", "n_timeouts"},
    {"FramesAborted", "n_aborted"},
    {"FramesMissing", "n_missing_frames"},
    {"PacketsReceived", "n_received_packets"},
    {"PacketsMissing", "n_missing_packets"},
    {"PacketsResendRequested", "n_resend_requests"},
    {"PacketsResent", "n_resent_packets"},
    {"BytesTransferred", "n_transferred_bytes"},
};

std::int64_t ReadRmemMax()
{
    std::ifstream in("/proc/sys/net/core/rmem_max");
    std::int64_t value = -1;
    in >> value;
    return in ? value : -1;
}

} // namespace

KxStream::Impl::~Impl()
{
    CloseStream();
}

void KxStream::Impl::CloseStream()
{
    std::unique_lock use(useMutex);
    if (!stream)
        return;
    // The stream's finaliser tells the camera to stop streaming, through Aravis's time-outs when
    // the camera is gone: then the release goes to a thread that nobody waits for.
    const bool answers = core->Answers();
    std::lock_guard lock(core->mutex);
    // Aravis stops its receiving thread when the stream goes and expects it running then; a
    // stopped pipeline left it stopped.
    if (!threadRunning)
        arv_stream_start_thread(stream);
    // Drops the buffers the stream still holds (the pipeline keeps its own references).
    if (answers)
        g_object_unref(stream);
    else
        kx::ReleaseLater(stream);
    threadRunning = false;
    stream = nullptr;
    open = false;
    --core->openStreams;
}

std::uint64_t KxStream::Impl::ReadInfo(const std::string& infoName)
{
    std::uint64_t value = 0;
    {
        std::lock_guard lock(core->mutex);
        if (!stream)
            return 0;
        value = arv_stream_get_info_uint64_by_name(stream, infoName.c_str());
    }
    std::lock_guard lock(baselineMutex);
    const std::uint64_t base = baseline[infoName];
    return value >= base ? value - base : 0;
}

KxStream* KxStream::CreateAndOpen(const KxString& connectionId, KxResult* result)
{
    auto fail = [&](KxResult r) -> KxStream* {
        if (result)
            *result = r;
        return nullptr;
    };
    std::shared_ptr<kx::DeviceCore> core = kx::FindDevice(connectionId.GetUnicode());
    if (!core)
        return fail({KxResult::NotFound, "No connected camera " + connectionId.GetUnicode()});
    if (!core->Answers())
        return fail({KxResult::NotConnected, "Camera " + connectionId.GetUnicode() + " not connected"});

    auto impl = std::make_unique<Impl>();
    impl->core = core;
    std::int64_t payload = 0;
    {
        std::lock_guard lock(core->mutex);
        if (!core->device)
            return fail({KxResult::NotConnected, "Camera not connected"});
        GError* error = nullptr;
        if (ARV_IS_GV_DEVICE(core->device) && !core->packetSizeSettled)
            core->SettlePacketSize(0).Report("Packet size");
        // Aravis points the camera's stream channel at this stream as it creates it.
        ArvStream* stream = arv_device_create_stream(core->device, nullptr, nullptr, &error);
        if (!stream)
            return fail(kx::FromError(error, "Cannot open the stream", core->link.get()));
        if (error)
            g_clear_error(&error);
        impl->stream = stream;
        impl->open = true;
        impl->threadRunning = true; // arv_device_create_stream starts it
        ++core->openStreams;
        if (ARV_IS_GV_STREAM(stream)) {
            // With the default socket buffer a large frame overflows it on loopback.
            g_object_set(stream, "socket-buffer", ARV_GV_STREAM_SOCKET_BUFFER_AUTO, nullptr);
            impl->localPort = arv_gv_stream_get_port(ARV_GV_STREAM(stream));
            if (ARV_IS_GV_DEVICE(core->device)) {
                GSocketAddress* local = arv_gv_device_get_interface_address(ARV_GV_DEVICE(core->device));
                if (local && G_IS_INET_SOCKET_ADDRESS(local)) {
                    gchar* text =
                        g_inet_address_to_string(g_inet_socket_address_get_address(G_INET_SOCKET_ADDRESS(local)));
                    impl->localAddress = text ? text : "";
                    g_free(text);
                }
            }
        }
        payload = arv_device_get_integer_feature_value(core->device, "PayloadSize", &error);
        if (error) {
            payload = 0;
            g_clear_error(&error);
        }
    }
    if (core->type == 0 && payload > 0) {
        const std::int64_t rmem = ReadRmemMax();
        if (rmem >= 0 && rmem < payload)
            sys::DebugOutput("Warning: the kernel's socket receive buffer limit (net.core.rmem_max = " +
                std::to_string(rmem) + " bytes) is smaller than one frame (" + std::to_string(payload) +
                " bytes); frames will be lost. Raise it with sysctl -w net.core.rmem_max=" +
                std::to_string(payload * 4));
    }

    Impl* raw = impl.get();
    raw->statistics.BeginCategory("Statistics");
    for (const auto& [node, info] : kCounters) {
        raw->statistics.AddInteger(node, 0, 0, std::numeric_limits<std::int64_t>::max());
        raw->statistics.SetAccess(node, true, false);
        const std::string infoName = info;
        raw->statistics.SetIntegerSource(node, [raw, infoName] { return std::int64_t(raw->ReadInfo(infoName)); });
    }
    raw->statistics.BeginCategory("Control");
    raw->statistics.AddCommand("Reset", [raw] {
        std::map<std::string, std::uint64_t> now;
        {
            std::lock_guard lock(raw->core->mutex);
            if (!raw->stream)
                return;
            for (const auto& [node, info] : kCounters)
                now[info] = arv_stream_get_info_uint64_by_name(raw->stream, info);
        }
        std::lock_guard lock(raw->baselineMutex);
        raw->baseline = std::move(now);
    });

    KxStream* s =
        core->type == 0 ? static_cast<KxStream*>(new GevStream(std::move(impl))) : new PlainStream(std::move(impl));
    if (result)
        *result = KxResult::OK();
    return s;
}

void KxStream::Free(KxStream* stream)
{
    delete stream;
}

KxStream::KxStream(std::unique_ptr<Impl> impl) : impl(std::move(impl))
{
}
KxStream::~KxStream() = default;

bool KxStream::IsOpen() const
{
    return impl && impl->open;
}

KxResult KxStream::Close()
{
    if (!impl || !impl->open)
        return {KxResult::Failed, "Stream not open"};
    ++impl->aborts;
    impl->CloseStream();
    return KxResult::OK();
}

KxResult KxStream::AbortQueuedBuffers()
{
    if (!impl || !impl->open)
        return {KxResult::Failed, "Stream not open"};
    // The buffers stay queued for the next frames; a retrieval waiting now returns without one.
    ++impl->aborts;
    return KxResult::OK();
}

KxGenParameterArray* KxStream::GetParameters()
{
    return impl ? &impl->statistics : nullptr;
}
