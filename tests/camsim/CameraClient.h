#pragma once

// A small GigE Vision client for the camera tests, on Aravis's own client API: opens the camera by
// address with access and range checks on, reads and writes features, grabs frames.

#include <arv.h>

#include "support/Wait.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace camsim::test {

struct Frame {
    int width = 0;
    int height = 0;
    uint64_t timestampNs = 0;
    std::vector<uint8_t> data;
    uint32_t pixelFormat = 0;

    // A pixel in the frame's own width: one byte (Mono8) or two.
    uint32_t Value(int row, int column) const
    {
        if (((pixelFormat >> 16) & 0xFF) == 8)
            return data[size_t(row) * width + column];
        return Pixel(row, column);
    }

    uint16_t Pixel(int row, int column) const
    {
        const size_t i = (size_t(row) * width + column) * 2;
        return uint16_t(data[i] | (data[i + 1] << 8));
    }
    // The viewer's centre value: mean of rows h/2-1 and h/2, columns w/2+1 and w/2+2.
    uint16_t Centre(int rows) const
    {
        const int r = rows / 2, c = width / 2;
        return uint16_t((Pixel(r - 1, c + 1) + Pixel(r - 1, c + 2) + Pixel(r, c + 1) + Pixel(r, c + 2)) >> 2);
    }
};

class CameraClient {
public:
    CameraClient() = default;
    ~CameraClient() { Close(); }
    CameraClient(const CameraClient&) = delete;
    CameraClient& operator=(const CameraClient&) = delete;

    bool Open(const std::string& address = "127.0.0.1")
    {
        GError* error = nullptr;
        camera_ = arv_camera_new(address.c_str(), &error);
        if (error)
            g_clear_error(&error);
        if (!camera_)
            return false;
        device_ = arv_camera_get_device(camera_);
        arv_device_set_access_check_policy(device_, ARV_ACCESS_CHECK_POLICY_ENABLE);
        arv_device_set_range_check_policy(device_, ARV_RANGE_CHECK_POLICY_ENABLE);
        return true;
    }

    void Close()
    {
        if (stream_) {
            arv_camera_stop_acquisition(camera_, nullptr);
            g_object_unref(stream_);
            stream_ = nullptr;
        }
        if (camera_) {
            g_object_unref(camera_);
            camera_ = nullptr;
            device_ = nullptr;
        }
    }

    ArvCamera* Camera() const { return camera_; }

    // Range checks off: feature writes reach the camera whatever the description allows.
    void AllowOutOfRangeWrites() { arv_device_set_range_check_policy(device_, ARV_RANGE_CHECK_POLICY_DISABLE); }

    // A register written and read by address, past the features.
    bool WriteRegister(uint32_t address, uint32_t value)
    {
        GError* error = nullptr;
        arv_device_write_register(device_, address, value, &error);
        return Ok(error);
    }
    std::optional<uint32_t> ReadRegister(uint32_t address)
    {
        GError* error = nullptr;
        guint32 v = 0;
        arv_device_read_register(device_, address, &v, &error);
        return Result(error, uint32_t(v));
    }
    ArvDevice* Device() const { return device_; }

    std::optional<int64_t> Integer(const char* name)
    {
        GError* error = nullptr;
        const int64_t v = arv_device_get_integer_feature_value(device_, name, &error);
        return Result(error, v);
    }
    std::optional<double> Float(const char* name)
    {
        GError* error = nullptr;
        const double v = arv_device_get_float_feature_value(device_, name, &error);
        return Result(error, v);
    }
    std::optional<bool> Boolean(const char* name)
    {
        GError* error = nullptr;
        const bool v = arv_device_get_boolean_feature_value(device_, name, &error);
        return Result(error, v);
    }
    std::optional<std::string> String(const char* name)
    {
        GError* error = nullptr;
        const char* v = arv_device_get_string_feature_value(device_, name, &error);
        return Result(error, std::string(v ? v : ""));
    }
    bool SetInteger(const char* name, int64_t v)
    {
        GError* error = nullptr;
        arv_device_set_integer_feature_value(device_, name, v, &error);
        return Ok(error);
    }
    bool SetBoolean(const char* name, bool v)
    {
        GError* error = nullptr;
        arv_device_set_boolean_feature_value(device_, name, v, &error);
        return Ok(error);
    }
    bool SetFloat(const char* name, double v)
    {
        GError* error = nullptr;
        arv_device_set_float_feature_value(device_, name, v, &error);
        return Ok(error);
    }
    bool SetString(const char* name, const char* v)
    {
        GError* error = nullptr;
        arv_device_set_string_feature_value(device_, name, v, &error);
        return Ok(error);
    }
    bool Execute(const char* name)
    {
        GError* error = nullptr;
        arv_device_execute_command(device_, name, &error);
        return Ok(error);
    }

    // Starts a continuous acquisition into a few buffers of the current payload.
    bool StartStream()
    {
        GError* error = nullptr;
        stream_ = arv_camera_create_stream(camera_, nullptr, nullptr, &error);
        if (!Ok(error) || !stream_)
            return false;
        if (ARV_IS_GV_STREAM(stream_))
            g_object_set(stream_, "socket-buffer", ARV_GV_STREAM_SOCKET_BUFFER_AUTO, nullptr);
        const int64_t payload = Integer("PayloadSize").value_or(0);
        for (int i = 0; i < 6; ++i)
            arv_stream_push_buffer(stream_, arv_buffer_new(size_t(payload), nullptr));
        arv_camera_set_acquisition_mode(camera_, ARV_ACQUISITION_MODE_CONTINUOUS, nullptr);
        arv_camera_start_acquisition(camera_, &error);
        return Ok(error);
    }

    void StopStream()
    {
        if (!stream_)
            return;
        arv_camera_stop_acquisition(camera_, nullptr);
        g_object_unref(stream_);
        stream_ = nullptr;
    }

    // The next complete frame, or none within the time-out.
    std::optional<Frame> Grab(int timeoutMs = 3000)
    {
        const ::support::Deadline deadline{std::chrono::milliseconds(timeoutMs)};
        while (!deadline.Passed()) {
            ArvBuffer* b = arv_stream_timeout_pop_buffer(stream_, 200000);
            if (!b)
                continue;
            std::optional<Frame> frame;
            if (arv_buffer_get_status(b) == ARV_BUFFER_STATUS_SUCCESS) {
                size_t size = 0;
                auto* p = static_cast<const uint8_t*>(arv_buffer_get_data(b, &size));
                frame =
                    Frame{arv_buffer_get_image_width(b), arv_buffer_get_image_height(b), arv_buffer_get_timestamp(b),
                        std::vector<uint8_t>(p, p + size), uint32_t(arv_buffer_get_image_pixel_format(b))};
            }
            arv_stream_push_buffer(stream_, b);
            if (frame)
                return frame;
        }
        return std::nullopt;
    }

    // Frames the stream lost: broken, or dropped for want of a free buffer.
    uint64_t LostFrames() const
    {
        guint64 completed = 0, failures = 0, underruns = 0;
        if (stream_)
            arv_stream_get_statistics(stream_, &completed, &failures, &underruns);
        return failures + underruns;
    }

private:
    template<typename T> static std::optional<T> Result(GError* error, T v)
    {
        if (error) {
            g_clear_error(&error);
            return std::nullopt;
        }
        return v;
    }
    static bool Ok(GError* error)
    {
        if (error) {
            g_clear_error(&error);
            return false;
        }
        return true;
    }

    ArvCamera* camera_ = nullptr;
    ArvDevice* device_ = nullptr;
    ArvStream* stream_ = nullptr;
};

} // namespace camsim::test
