/*
 * Supplies the default loading and drawing of one thumbnail, and a list source that passes its
 * calls on to a TPictList. The grid calls through the table that ThumbViewHooks returns, whose
 * entries start as the functions defined here and can be replaced. Verification brings the
 * thumbnail's bytes into the picture; drawing then decodes and scales them through a cache shared
 * by all callers. It returns where the image ended up, so that the caller can place more text
 * under it.
 */
#include "controls/ThumbViewSeams.h"

#include "Library/Utils/Pict.h"
#include "Library/Utils/PictList.h"
#include "Library/Utils/ThumbnailDisplay.h"

#include <QFileInfo>
#include <QHash>
#include <QPainter>
#include <QPixmap>

namespace {

// Decoded thumbnails by record, so that a repaint does not decode every blob again. The blob's
// address and size tell a replaced thumbnail (or a reused record address) apart.
struct TDecoded {
    const char* Data = nullptr;
    qsizetype Size = 0;
    QSize Box;
    QPixmap Pixmap;
};

constexpr int kDecodedLimit = 4096;

// The returned pointer lies inside the cache, so it holds good just until the next call, which may
// insert or clear. One size is kept per picture: asking for another box decodes again and replaces
// the entry.
const QPixmap* DecodedThumbnail(TPict& pict, const QSize& box) {
    static QHash<const TPict*, TDecoded> cache;
    if (!pict.HasThumbnailLoaded() || box.width() <= 0 || box.height() <= 0) {
        return nullptr;
    }
    const QByteArray& bytes = pict.GetThumbnailStream().data();
    auto it = cache.find(&pict);
    if (it != cache.end() && it->Data == bytes.constData() && it->Size == bytes.size() && it->Box == box) {
        return &it->Pixmap;
    }
    QImage image;
    if (!image.loadFromData(bytes)) {
        return nullptr;
    }
    // At the limit the whole cache goes, so the pictures on screen are decoded once more as they
    // are next painted.
    if (cache.size() >= kDecodedLimit) {
        cache.clear();
    }
    TDecoded entry{bytes.constData(), bytes.size(), box,
                   QPixmap::fromImage(image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation))};
    return &cache.insert(&pict, std::move(entry))->Pixmap;
}

QString CellText(const TPict& pict, const TThumbnailDisplay& display) {
    if (display.tDispCaptions && !pict.caption.isEmpty()) {
        return pict.caption;
    }
    // A picture without a caption shows its file name even when just the captions are switched on.
    if (display.tDispFilenames || display.tDispCaptions) {
        const QFileInfo info(pict.FileName());
        return display.tDispExtensions ? info.fileName() : info.completeBaseName();
    }
    return {};
}

} // namespace

bool DefaultVerifyThumbnailIsLoaded(TPict& pict) {
    if (pict.HasThumbnailLoaded()) {
        return true;
    }
    if (pict.HasCachedThumbnail()) {
        pict.LoadThumbnailFromCache();
    }
    return pict.HasThumbnailLoaded();
}

QRect DefaultDisplayThumbnail(TPict& pict, QPainter& painter, const QRect& cell, bool selected, bool focused,
                              const TThumbnailDisplay& display) {
    // Room for the edge and the four selection frames inside the cell.
    const int inset = display.tSpacing + display.tGap + 5;
    painter.save();
    painter.fillRect(cell, painter.background());
    painter.setBrush(Qt::NoBrush);
    const QRect box(cell.left() + inset, cell.top() + inset, std::max(1, cell.width() - 2 * inset),
                    std::max(1, display.tHeight - 2 * inset));
    QRect image = box;
    if (const QPixmap* pixmap = DecodedThumbnail(pict, box.size())) {
        image = QRect(QPoint(0, 0), pixmap->size());
        image.moveCenter(box.center());
        painter.drawPixmap(image.topLeft(), *pixmap);
    } else {
        painter.fillRect(box.adjusted(4, 4, -4, -4), QColor(0xd8, 0xd8, 0xd8));
    }
    if (display.tDispEdge) {
        painter.setPen(QColor(0x80, 0x80, 0x80));
        // The pen draws one pixel past the rectangle's width: an image over x 10 to 109 gets its
        // edge at 9 and 110, just outside its pixels.
        painter.drawRect(image.adjusted(-1, -1, 0, 0));
    }
    if (selected) {
        // A white frame, then three blue ones; brighter while the grid has the focus.
        painter.setPen(Qt::white);
        painter.drawRect(image.adjusted(-2, -2, 1, 1));
        painter.setPen(focused ? QColor(0x33, 0x99, 0xff) : QColor(0x20, 0x40, 0x90));
        // For an image over x 10 to 109 the frames lie at 7 and 112, 6 and 113, then 5 and 114;
        // the last takes the fifth pixel that inset allows for.
        for (int i = 3; i <= 5; ++i) {
            painter.drawRect(image.adjusted(-i, -i, i - 1, i - 1));
        }
    }
    const QString text = CellText(pict, display);
    if (!text.isEmpty()) {
        const QRect textRect(cell.left() + 2, cell.top() + display.tHeight, cell.width() - 4,
                             painter.fontMetrics().height());
        painter.setPen(Qt::black);
        painter.drawText(textRect, Qt::AlignHCenter | Qt::TextSingleLine,
                         painter.fontMetrics().elidedText(text, Qt::ElideRight, textRect.width()));
    }
    painter.restore();
    return image;
}

int TPictListGridSource::FilteredCount() const {
    return FList.FilteredCount();
}

TPict* TPictListGridSource::GetFilteredPict(int index) const {
    return FList.GetFilteredPict(index);
}

int TPictListGridSource::Count() const {
    return FList.Count();
}

TPict* TPictListGridSource::GetPict(int index) const {
    return FList.GetPict(index);
}

bool TPictListGridSource::IsBusy() const {
    return FList.IsBusy();
}

// One table serves the whole program and is built on the first call; a changed entry takes effect
// the next time a grid calls it.
TThumbViewHooks& ThumbViewHooks() {
    static TThumbViewHooks hooks = [] {
        TThumbViewHooks h;
        h.VerifyThumbnailIsLoaded = DefaultVerifyThumbnailIsLoaded;
        h.DisplayThumbnail = DefaultDisplayThumbnail;
        h.MergeActionText = [](const TPict& pict) { return pict.MergeDescr(); };
        return h;
    }();
    return hooks;
}
