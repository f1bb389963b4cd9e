#pragma once
// The frames of an animated GIF, read one after the other by Qt's GIF reader.
#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include <memory>

namespace pip {

struct AnimatedGif {
    // The storage data refers to when it does not own its bytes (a mapped file).
    std::shared_ptr<const void> keeper;
    QByteArray data;
    QBuffer buffer;
    std::unique_ptr<QImageReader> reader;

    explicit AnimatedGif(QByteArray bytes, std::shared_ptr<const void> storage = nullptr)
        : keeper(std::move(storage)), data(std::move(bytes)), buffer(&data) {
        Restart();
    }
    void Restart() {
        reader.reset();
        buffer.close();
        buffer.open(QIODevice::ReadOnly);
        reader = std::make_unique<QImageReader>(&buffer, "gif");
    }
};

} // namespace pip
