#pragma once
// A radiometric image (.img) or sequence (.seq) file opened for playing: the file is mapped into
// memory, not read, and an index of its records is built by checking each record's header, index
// and camera data through the recording reader without copying any pixel, at once or a part at a
// time (the window indexes a long sequence while it already shows the first frames). A frame is
// decoded only when asked for, so a sequence of several GiB opens at once and scrolls without
// being loaded.
//
// A file that breaks off or holds a damaged record opens with the good records before it and a
// message saying where reading stopped; a file whose first record does not read is refused.
#include "recording/RecordReader.h"

#include <QFile>
#include <QString>

#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <vector>

namespace player {

class RecordFile {
public:
    RecordFile() = default;
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;
    ~RecordFile();

    // Opens `path` in place of any file open before and indexes up to `firstRecords` of its records
    // (at least the first; IndexMore takes the rest). False when the file cannot be read or its
    // first record does not read; Message() says why.
    bool Open(const QString& path, int firstRecords = std::numeric_limits<int>::max());
    // Indexes up to `records` more records; true once the whole file is indexed. A damaged file
    // is known as such from then on.
    bool IndexMore(int records);
    bool Indexed() const { return indexed; }
    void Close();
    bool IsOpen() const { return !records.empty(); }

    QString Path() const { return path; }
    // Why the last Open failed, or where a damaged file stopped; empty for a sound file (or one
    // not indexed to its end yet).
    QString Message() const { return message; }
    bool Damaged() const { return damaged; }
    // Bytes of the file that the good records cover, and the file's size.
    std::uint64_t GoodBytes() const { return goodBytes; }
    std::uint64_t Size() const { return size; }

    // Records indexed so far.
    int Count() const { return static_cast<int>(records.size()); }
    // Every field of record i but its pixel values and block bytes (stamp, trigger, constants).
    const recording::RecordFrame& Fields(int i) const { return records[std::size_t(i)]; }
    // Record i decoded in full; the last one decoded is kept. Null for an index out of range.
    const recording::RecordFrame* Frame(int i);

private:
    std::span<const std::uint8_t> Bytes() const { return {map, std::size_t(size)}; }

    QFile file;
    const std::uint8_t* map = nullptr;
    std::uint64_t size = 0;
    QString path;
    QString message;
    bool damaged = false;
    std::uint64_t goodBytes = 0;
    std::vector<recording::RecordFrame> records;
    std::optional<recording::RecordReader> indexer; // while the index is incomplete
    bool indexed = false;
    recording::RecordFrame current;
    int currentIndex = -1;
};

} // namespace player
