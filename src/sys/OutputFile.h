#pragma once
// Binary and text file output that tells a full disk apart from other write failures.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace sys {

enum class FileResult {
    Ok,
    OpenFailed,  // the file could not be created or opened
    DiskFull,    // the device has no room left (ENOSPC, EDQUOT)
    WriteFailed, // any other write, seek or close failure
    NotOpen,     // no file is open
};

const char* FileResultText(FileResult r);

// One file opened for writing. Binary mode writes the bytes as given; text mode writes the text as
// given too (Linux line ends are "\n"). Unbuffered: every Write reaches the system at once, so a
// failure is reported by the call that caused it. Closes itself when destroyed.
class OutputFile {
public:
    enum class Mode {
        CreateOrTruncate, // read-write, created or emptied
        Append,           // created when missing, writes go to the end
        CreateNew,        // read-write, created here: fails when the name exists (a link included)
    };

    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    OutputFile(OutputFile&& other) noexcept;
    OutputFile& operator=(OutputFile&& other) noexcept;

    FileResult Open(const std::string& path, Mode mode = Mode::CreateOrTruncate);
    bool IsOpen() const { return fd >= 0; }
    FileResult Write(const void* data, std::size_t size);
    FileResult WriteText(std::string_view text) { return Write(text.data(), text.size()); }
    // Moves the write position to `offset` bytes from the start.
    FileResult Seek(std::uint64_t offset);
    std::uint64_t Position() const;
    FileResult Flush();
    // Cuts the file to `length` bytes and moves the write position there.
    FileResult Truncate(std::uint64_t length);
    FileResult Close();
    const std::string& Path() const { return path; }

private:
    int fd = -1;
    std::string path;
};

// Removes a file; false when it could not be removed.
bool RemoveFile(const std::string& path);

// Writes a whole file in one go (created or truncated).
FileResult WriteWholeFile(const std::string& path, const void* data, std::size_t size);

} // namespace sys
