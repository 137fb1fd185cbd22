#include "player/RecordFile.h"

#include <QFileInfo>

#include <cstring>

namespace player {

RecordFile::~RecordFile()
{
    Close();
}

void RecordFile::Close()
{
    if (map)
        file.unmap(const_cast<uchar*>(reinterpret_cast<const uchar*>(map)));
    map = nullptr;
    file.close();
    size = 0;
    goodBytes = 0;
    damaged = false;
    records.clear();
    indexer.reset();
    indexed = false;
    current = {};
    currentIndex = -1;
}

bool RecordFile::Open(const QString& name, int firstRecords)
{
    Close();
    path = name;
    message.clear();
    const QString shown = QFileInfo(name).fileName();
    file.setFileName(name);
    if (!file.open(QIODevice::ReadOnly)) {
        message = QStringLiteral("Cannot open %1: %2").arg(shown, file.errorString());
        return false;
    }
    size = static_cast<std::uint64_t>(file.size());
    if (size == 0) {
        message = QStringLiteral("%1 is empty: it holds no radiometric record.").arg(shown);
        file.close();
        return false;
    }
    map = reinterpret_cast<const std::uint8_t*>(file.map(0, file.size()));
    if (!map) {
        message = QStringLiteral("Cannot map %1 into memory: %2").arg(shown, file.errorString());
        file.close();
        size = 0;
        return false;
    }

    indexer.emplace(Bytes());
    indexed = false;
    IndexMore(std::max(1, firstRecords));
    if (records.empty()) {
        const bool signature = size >= 4 && std::memcmp(map, "QZM", 4) == 0;
        message = signature ? QStringLiteral("%1 holds no readable radiometric record (%2).")
                                  .arg(shown, QString::fromStdString(indexer->Error()))
                            : QStringLiteral("%1 is not a radiometric image or sequence: it does not start with a "
                                             "record signature.")
                                  .arg(shown);
        Close();
        return false;
    }
    return true;
}

bool RecordFile::IndexMore(int count)
{
    if (indexed || !indexer)
        return true;
    recording::RecordFrame fields;
    for (int n = 0; n < count; ++n) {
        if (!indexer->Next(fields, recording::RecordReader::Content::Fields)) {
            indexed = true;
            break;
        }
        goodBytes = fields.offset + std::min(fields.length, size - fields.offset);
        records.push_back(fields);
    }
    if (indexed && !indexer->Error().empty() && !records.empty()) {
        damaged = true;
        message = QStringLiteral("%1 is damaged: reading stopped at byte %2 of %3 (%5). The %4 good "
                                 "record(s) before that point are shown.")
                      .arg(QFileInfo(path).fileName())
                      .arg(goodBytes)
                      .arg(size)
                      .arg(records.size())
                      .arg(QString::fromStdString(indexer->Error()));
    }
    if (indexed)
        indexer.reset();
    return indexed;
}

const recording::RecordFrame* RecordFile::Frame(int i)
{
    if (i < 0 || i >= Count())
        return nullptr;
    if (i != currentIndex) {
        recording::RecordReader reader(Bytes());
        reader.Seek(records[std::size_t(i)].offset);
        if (!reader.Next(current)) {
            currentIndex = -1;
            return nullptr; // the file changed under the map since it was indexed
        }
        currentIndex = i;
    }
    return &current;
}

} // namespace player
