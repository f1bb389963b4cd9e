/*
 * Keeps pixmaps by position and emits Changed after the list was altered, so that a listener reads
 * the new state; an index out of range alters nothing.
 */
#include "controls/grid/ImageList.h"

QPixmap TImageList::Image(int index) const {
    return index >= 0 && index < Count() ? FImages[size_t(index)] : QPixmap();
}

int TImageList::Add(const QPixmap& image) {
    FImages.push_back(image);
    Q_EMIT Changed();
    return Count() - 1;
}

void TImageList::Replace(int index, const QPixmap& image) {
    if (index >= 0 && index < Count()) {
        FImages[size_t(index)] = image;
        Q_EMIT Changed();
    }
}

void TImageList::Clear() {
    FImages.clear();
    Q_EMIT Changed();
}
