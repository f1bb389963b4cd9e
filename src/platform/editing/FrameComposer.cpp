/*
 * Builds each picture by walking the video tracks from the lowest up, either replacing the picture
 * so far with a track's clip or mixing the two. A request first drops the pictures that are over,
 * then decodes missing ones into a cache already fitted to the frame, so the pixel loops can rely
 * on equal sizes and RGB888. Times are expected to move forward; going back works but decodes
 * dropped pictures again. The timeline is held by pointer, so it must outlive the composer
 * unchanged.
 */
#include "platform/editing/FrameComposer.h"

#include "platform/editing/WipeMasks.h"

#include <QImageReader>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>

TEdFrameComposer::TEdFrameComposer(const TEdTimeline& timeline) {
    FVideo = timeline.VideoGroup();
    if (FVideo) {
        FWidth = FVideo->Width;
        FHeight = FVideo->Height;
        for (const TEdTrack& t : FVideo->Tracks) {
            for (const TEdClip& c : t.Clips) {
                // A new entry starts at 0, so a source shown until 5 s and again until 12 s ends
                // with 12 and stays cached through the gap.
                FLastUse[c.Source] = std::max(FLastUse[c.Source], c.Stop);
            }
        }
    }
    FDuration = timeline.Duration();
    FBlack = QImage(FWidth, FHeight, QImage::Format_RGB888);
    FBlack.fill(Qt::black);
}

int64_t TEdFrameComposer::FrameCount() const {
    // Rounded to the nearest frame: 10 s gives 299.7, so 300 frames, the last starting at about
    // 9.98 s.
    return std::llround(FDuration * ShowFrameRateNum / ShowFrameRateDen);
}

double TEdFrameComposer::FrameTime(int64_t frame) {
    return double(frame) * ShowFrameRateDen / ShowFrameRateNum;
}

QImage TEdFrameComposer::FitToFrame(const QImage& source, int width, int height) {
    QImage out(width, height, QImage::Format_RGB888);
    out.fill(Qt::black);
    if (source.isNull()) {
        return out;
    }
    QImage image = source;
    if (image.width() != width || image.height() != height) {
        image = image.scaled(width, height, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    QPainter p(&out);
    // Centres the picture: 400x400 fitted to 320x240 becomes 240x240, drawn at x 40, y 0.
    p.drawImage((width - image.width()) / 2, (height - image.height()) / 2, image);
    return out;
}

const QImage& TEdFrameComposer::Source(const QString& fileName) {
    auto it = FImages.find(fileName);
    if (it != FImages.end()) {
        return it->second;
    }
    QImageReader reader(fileName);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // Larger pictures are read already reduced, so a huge source never sits whole in memory.
    if (size.isValid() && (size.width() > 2 * FWidth || size.height() > 2 * FHeight)) {
        // Twice the frame size leaves the smooth scaling in FitToFrame enough detail to work from.
        reader.setScaledSize(size.scaled(2 * FWidth, 2 * FHeight, Qt::KeepAspectRatio));
    }
    const QImage read = reader.read();
    if (read.isNull()) {
        throw EEditingError(("Unable to decode " + fileName + ": " + reader.errorString()).toStdString());
    }
    QImage fitted = read.width() == FWidth && read.height() == FHeight
                        ? read.convertToFormat(QImage::Format_RGB888)
                        : FitToFrame(read, FWidth, FHeight);
    // Inserting into a std::map moves no other entry, so pointers Frame holds to pictures of lower
    // tracks stay valid.
    return FImages.emplace(fileName, std::move(fitted)).first->second;
}

void TEdFrameComposer::DropFinished(double seconds) {
    for (auto it = FImages.begin(); it != FImages.end();) {
        // A clip no longer shows at its Stop, hence <=. Frame calls this before it takes any
        // pointer into the cache.
        it = FLastUse[it->first] <= seconds ? FImages.erase(it) : std::next(it);
    }
}

namespace {

void Blend(QImage& out, const QImage& below, const QImage& above, double progress) {
    const int w = out.width() * 3;
    // Weights in 256ths make both ends exact: 0 gives below, 256 gives above. At progress 0.25 a
    // is 64, and 200 below with 100 above gives 175.
    const int a = std::clamp(int(std::lround(progress * 256)), 0, 256);
    for (int y = 0; y < out.height(); ++y) {
        const uchar* b = below.constScanLine(y);
        const uchar* t = above.constScanLine(y);
        uchar* o = out.scanLine(y);
        for (int x = 0; x < w; ++x) {
            o[x] = uchar((b[x] * (256 - a) + t[x] * a) >> 8);
        }
    }
}

void Wipe(QImage& out, const QImage& below, const QImage& above, const TWipeMask& mask, double progress) {
    const uint32_t level = TWipeMask::ProgressLevel(progress);
    for (int y = 0; y < out.height(); ++y) {
        const uchar* b = below.constScanLine(y);
        const uchar* t = above.constScanLine(y);
        const uint16_t* m = mask.Threshold.data() + size_t(y) * size_t(mask.Width);
        uchar* o = out.scanLine(y);
        for (int x = 0; x < out.width(); ++x) {
            // A pixel turns to the upper picture once the level passes its threshold, so the mask
            // must have the frame's size.
            const uchar* s = m[x] < level ? t + 3 * x : b + 3 * x;
            o[3 * x] = s[0];
            o[3 * x + 1] = s[1];
            o[3 * x + 2] = s[2];
        }
    }
}

} // namespace

const QImage& TEdFrameComposer::Frame(double seconds) {
    DropFinished(seconds);
    if (!FVideo) {
        return FBlack;
    }
    const QImage* current = &FBlack;
    // Two buffers alternate so a transition can read the frame below while writing the next.
    QImage* scratch[2] = {&FOut, nullptr};
    QImage second;
    int use = 0;
    for (const TEdTrack& track : FVideo->Tracks) {
        const TEdClip* clip = nullptr;
        for (const TEdClip& c : track.Clips) {
            if (c.Start <= seconds && seconds < c.Stop) {
                // The search goes on after a match, so of overlapping clips the last listed wins.
                clip = &c;
            }
        }
        if (!clip) {
            continue;
        }
        const QImage& image = Source(clip->Source);
        const TEdTransition* transition = nullptr;
        for (const TEdTransition& t : track.Transitions) {
            if (t.Start <= seconds && seconds < t.Stop) {
                transition = &t;
            }
        }
        if (!transition) {
            current = &image;
            continue;
        }
        // The match above implies Stop > Start, so the divisor is positive and progress stays
        // below 1: from 2 s to 4 s, time 2.5 gives 0.25.
        const double progress = (seconds - transition->Start) / (transition->Stop - transition->Start);
        QImage* target = scratch[use];
        if (!target) {
            scratch[1] = &second;
            target = &second;
        }
        if (target->size() != QSize(FWidth, FHeight) || target->format() != QImage::Format_RGB888) {
            *target = QImage(FWidth, FHeight, QImage::Format_RGB888);
        }
        if (transition->Fade) {
            Blend(*target, *current, image, progress);
        } else {
            Wipe(*target, *current, image, *WipeMask(transition->MaskNum, FWidth, FHeight), progress);
        }
        current = target;
        use = 1 - use;
    }
    if (current != &FOut) {
        // Writing to FOut later detaches it first, so the cached picture it shares is not changed.
        FOut = *current; // shared data: no copy of the pixels
    }
    return FOut;
}
