#pragma once
// A reply buffer that keeps at most Limit bytes: a longer reply fails its write, which ends the
// transfer, so a server cannot make the program's memory grow.
#include <QBuffer>

class TCappedBuffer : public QBuffer {
public:
    explicit TCappedBuffer(qint64 limit) : Limit(limit) {}
    bool Overflowed = false;

protected:
    qint64 writeData(const char* data, qint64 length) override {
        if (size() + length > Limit) {
            Overflowed = true;
            return -1;
        }
        return QBuffer::writeData(data, length);
    }

private:
    qint64 Limit;
};
