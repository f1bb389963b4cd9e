/*
 * Connects the grid to the picture model: the list calls are forwarded to the picture list, and
 * one shared set of hooks forwards loading and drawing to the picture itself.
 */
#include "controls/grid/ThumbViewSeams.h"

#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/list/PictList.h"
#include "Library/Utils/pict/thumbnails/ThumbnailDisplay.h"

#include <QPainter>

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

TThumbViewHooks& ThumbViewHooks() {
    // Built once and returned by reference, so a replaced hook applies to later calls from every
    // grid.
    static TThumbViewHooks hooks = [] {
        TThumbViewHooks h;
        h.VerifyThumbnailIsLoaded = [](TPict& pict) { return pict.VerifyThumbnailIsLoaded(); };
        h.DisplayThumbnail = [](TPict& pict, QPainter& painter, const QRect& cell, bool selected,
                                bool focused, const TThumbnailDisplay& display) {
            // Starts as the whole cell, which is returned if drawing leaves it unchanged.
            QRect image = cell;
            pict.DisplayThumbnail(painter, cell, image, selected, focused, display);
            return image;
        };
        return h;
    }();
    return hooks;
}
