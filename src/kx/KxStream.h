#pragma once
// The image stream of a connected camera, found by its connection id.
#include "kx/KxGenParameterArray.h"

#include <memory>

class KxStream {
public:
    // Opens the stream of the connected camera with this connection id (GigE Vision: its
    // address; USB3 Vision: its device GUID). nullptr and a failure when there is no such
    // connected camera or the stream cannot be opened.
    static KxStream* CreateAndOpen(const KxString& connectionId, KxResult* result = nullptr);
    static void Free(KxStream* stream);

    virtual ~KxStream();
    bool IsOpen() const;
    // Closes the stream; the object stays until Free.
    KxResult Close();
    // Hands every queued buffer back without data, so a waiting retrieval returns at once.
    KxResult AbortQueuedBuffers();
    // Statistics ("FramesCompleted", "FramesFailed", "FramesUnderrun", "PacketsMissing",
    // "PacketsResent", ...) and the command "Reset" that zeroes them.
    KxGenParameterArray* GetParameters();

    struct Impl;
    Impl* GetImpl() const { return impl.get(); }

protected:
    explicit KxStream(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl;
};
