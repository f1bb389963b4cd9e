#pragma once
// TImageList: a list of equally sized images that buttons take their glyphs from; owners
// change it and listeners reload on Changed.
#include <QObject>
#include <QPixmap>

#include <vector>

class TImageList : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    int Count() const { return int(FImages.size()); }
    // An empty pixmap for an index out of range.
    QPixmap Image(int index) const;
    int Add(const QPixmap& image);
    void Replace(int index, const QPixmap& image);
    void Clear();

Q_SIGNALS:
    void Changed();

private:
    std::vector<QPixmap> FImages;
};
