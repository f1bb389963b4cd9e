#pragma once
// One record of a player's photo database being written: its own bytes (header and, for string
// records, the string) and the records below it. Total lengths are filled in once the whole
// tree is built, then the tree is written depth first in one pass.
#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

class TIpodSegment {
public:
    // Writes the tag in lower case and the header length.
    TIpodSegment(const QString& name, qint32 headerLength);

    std::vector<std::unique_ptr<TIpodSegment>> Children;
    QString Tag;
    qint32 HeaderLength = 0;
    qint32 ChildrenLength = 0;
    // Where the total length goes (8), or 0 for the list records, which hold a count there.
    qint32 TotalLenOffset = 0;
    QByteArray Data;

    void AddByteToData(quint8 value) { Data.append(char(value)); }
    void AddSmallIntToData(qint16 value) { AddWordToData(quint16(value)); }
    void AddWordToData(quint16 value);
    void AddIntToData(qint32 value);
    void AddInt8ToData(quint32 low, quint32 high);
    // The text's bytes; with pad, zero bytes up to a multiple of 4.
    void AddStringToData(const QByteArray& bytes, bool pad);
    // Each character as one UTF-16 code unit, low byte first; two zero bytes after an odd count.
    void AddWideStringToData(const QString& text);
    void WriteInt(qint32 position, qint32 value);
    void PadHdrWithZeros();
    // Marks this record as one with a total length, with a placeholder to be replaced.
    void AddTotalLengthPlaceholder();
    TIpodSegment* AddChildSegment(const QString& name, qint32 headerLength);
    qint64 ComputeDataLen();
    void PrepareAllDataLen();
    void AddToStream(QByteArray& out) const;

private:
    bool FChildrenComputed = false;
};
