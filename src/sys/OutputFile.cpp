#include "sys/OutputFile.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace sys {
namespace {

FileResult FromErrno(int err)
{
    return (err == ENOSPC || err == EDQUOT) ? FileResult::DiskFull : FileResult::WriteFailed;
}

} // namespace

const char* FileResultText(FileResult r)
{
    switch (r) {
    case FileResult::Ok: return "ok";
    case FileResult::OpenFailed: return "the file could not be opened";
    case FileResult::DiskFull: return "the disk is full";
    case FileResult::WriteFailed: return "the file could not be written";
    case FileResult::NotOpen: return "no file is open";
    }
    return "unknown";
}

OutputFile::~OutputFile()
{
    Close();
}

OutputFile::OutputFile(OutputFile&& other) noexcept : fd(std::exchange(other.fd, -1)), path(std::move(other.path))
{
}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept
{
    if (this != &other) {
        Close();
        fd = std::exchange(other.fd, -1);
        path = std::move(other.path);
    }
    return *this;
}

FileResult OutputFile::Open(const std::string& filePath, Mode mode)
{
    Close();
    int flags = O_RDWR | O_CREAT | O_CLOEXEC;
    switch (mode) {
    case Mode::CreateOrTruncate: flags |= O_TRUNC; break;
    case Mode::Append: flags |= O_APPEND; break;
    case Mode::CreateNew: flags |= O_EXCL | O_NOFOLLOW; break;
    }
    int f;
    do {
        f = ::open(filePath.c_str(), flags, 0666);
    } while (f < 0 && errno == EINTR);
    if (f < 0)
        return FileResult::OpenFailed;
    fd = f;
    path = filePath;
    return FileResult::Ok;
}

FileResult OutputFile::Write(const void* data, std::size_t size)
{
    if (fd < 0)
        return FileResult::NotOpen;
    const auto* p = static_cast<const unsigned char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return FromErrno(errno);
        }
        if (n == 0)
            return FileResult::DiskFull; // no progress and no error: nothing more fits
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return FileResult::Ok;
}

FileResult OutputFile::Seek(std::uint64_t offset)
{
    if (fd < 0)
        return FileResult::NotOpen;
    return ::lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0 ? FileResult::WriteFailed : FileResult::Ok;
}

std::uint64_t OutputFile::Position() const
{
    if (fd < 0)
        return 0;
    const off_t pos = ::lseek(fd, 0, SEEK_CUR);
    return pos < 0 ? 0 : static_cast<std::uint64_t>(pos);
}

FileResult OutputFile::Flush()
{
    if (fd < 0)
        return FileResult::NotOpen;
    if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS)
        return FromErrno(errno);
    return FileResult::Ok;
}

FileResult OutputFile::Truncate(std::uint64_t length)
{
    if (fd < 0)
        return FileResult::NotOpen;
    int rc;
    do {
        rc = ::ftruncate(fd, static_cast<off_t>(length));
    } while (rc != 0 && errno == EINTR);
    if (rc != 0)
        return FromErrno(errno);
    return Seek(length);
}

FileResult OutputFile::Close()
{
    if (fd < 0)
        return FileResult::NotOpen;
    const int rc = ::close(fd);
    const int err = errno;
    fd = -1;
    if (rc != 0 && err != EINTR)
        return FromErrno(err);
    return FileResult::Ok;
}

bool RemoveFile(const std::string& path)
{
    return ::unlink(path.c_str()) == 0;
}

FileResult WriteWholeFile(const std::string& path, const void* data, std::size_t size)
{
    OutputFile f;
    FileResult r = f.Open(path);
    if (r != FileResult::Ok)
        return r;
    r = f.Write(data, size);
    const FileResult c = f.Close();
    return r != FileResult::Ok ? r : c;
}

} // namespace sys
