// Drawing one thumbnail cell of the grid: image or placeholder, shadow, edge, selection frame,
// indicator icons and text lines. Runs on the user-interface thread, which owns the shared
// scratch bitmap and the shadow corners.
#include "Library/Utils/pict/Pict.h"

#include "Library/Utils/core/LibUtils.h"
#include "Library/Utils/pict/PictureModule.h"
#include "Library/Utils/pict/thumbnails/PictBitmapLock.h"
#include "Library/Utils/pict/thumbnails/ThumbnailDisplay.h"
#include "Library/Utils/pict/thumbnails/ThumbnailShadow.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <cmath>

namespace {

// A rectangle as the layout counts it: right and bottom are one past the last pixel.
struct TEdges {
    int L = 0, T = 0, R = 0, B = 0;
    QRect Rect() const { return QRect(L, T, R - L, B - T); }
    // Both width and height grow by 2n: Grown(1) turns the span 10 to 110 into 9 to 111.
    TEdges Grown(int n) const { return {L - n, T - n, R + n, B + n}; }
};

// Serves twice: as the height kept free below the image for the icon row, and as the width
// reckoned for each icon when that row is centred.
constexpr int kIndicatorRow = 18;
const QColor kEdgeColour(48, 48, 48);
const QColor kFocusedSelection(80, 128, 245);
const QColor kUnfocusedSelection(80, 112, 197);
const QColor kGreyText(128, 128, 128);

void Fill(QPainter& canvas, const TEdges& e, const QColor& colour) {
    // The strips around an image come out empty or inverted when the image reaches the cell's
    // border; those draw nothing.
    if (e.R > e.L && e.B > e.T) {
        canvas.fillRect(e.Rect(), colour);
    }
}

// A one-pixel frame just inside the rectangle.
void Frame(QPainter& canvas, const TEdges& e, const QColor& colour) {
    Fill(canvas, {e.L, e.T, e.R, e.T + 1}, colour);
    Fill(canvas, {e.L, e.B - 1, e.R, e.B}, colour);
    Fill(canvas, {e.L, e.T, e.L + 1, e.B}, colour);
    Fill(canvas, {e.R - 1, e.T, e.R, e.B}, colour);
}

const TPictureBitmaps& Bitmaps() {
    // DisplayThumbnail calls this before it draws anything, and its later direct use of
    // PictureBitmaps relies on that check.
    if (!PictureBitmaps) {
        throw ECvPlainError(QStringLiteral("The picture bitmaps are not loaded"));
    }
    return *PictureBitmaps;
}

template <class F> void Step(const char* prefix, F&& body) {
    // Puts the name of the failed stage in front of the message. The original exception type is
    // lost on the way, and anything not derived from std::exception passes through unchanged.
    try {
        body();
    } catch (const std::exception& e) {
        throw ECvPlainError(QString::fromUtf8(prefix) + ExceptionMessage(e));
    }
}

QString ShortTimeText(TDateTime date) {
    const TFormatSettings settings = LocaleFormatSettings();
    return FormatDateTime(settings.ShortTimeFormat, date, settings);
}

QString OneLine(QString text) {
    // The pair has to go first, so that a CR LF line end becomes one space; replacing the single
    // characters first would leave two.
    return text.replace(QLatin1String("\r\n"), QLatin1String(" ")).replace(u'\n', u' ').replace(u'\r', u' ');
}

// Places an image of w x h into the box at (left, top) of W x H: a narrower image is centred
// across, a lower one centred down and one pixel taller, a full one fills the box.
TEdges PlaceFitted(int left, int top, int W, int H, int w, int h) {
    // Width is tested first, and a narrower image is given the full box height, which fits because
    // ComputeNonDistoredSize fills at least one side. In a 100 x 80 box at 0,0 an image of 60 x 80
    // takes 20 to 80 across, and one of 100 x 50 takes 15 to 66 down.
    if (w < W) {
        const int l = left + (W - w) / 2;
        return {l, top, l + w, top + H};
    }
    if (h < H) {
        const int t = top + (H - h) / 2;
        return {left, t, left + W, t + h + 1};
    }
    return {left, top, left + W, top + H};
}

// What one cell shows, gathered before anything is drawn.
struct TCellState {
    TDateTime Date = 0;
    bool IsFileDate = false;
    QColor Background;
    int Indicators = 0;
    int IndicatorRow = 0;
    int LineHeight = 0;
    // A mark set in front of the file name; when it is not empty, the name line appears even if
    // file names are switched off.
    QString Prefix;
    int TextBlock = 0;
};

} // namespace

// The brush colour of the canvas is an input: it becomes the cell background. The stages depend on
// one another: the gathered state fixes how much height is left for the image, the image rectangle
// then places frames, icons and text. imageRect is written only after every stage has succeeded.
void TPict::DisplayThumbnail(QPainter& canvas, const QRect& cell, QRect& imageRect, bool selected,
                             bool focused, const TThumbnailDisplay& d) {
    CvGuard("Pict.DisplayThumbnail: ", [&] {
        // Held until the cell is finished, so nothing called below may take this lock again unless
        // the thread already holds it through LockBitmap.
        TBitmapLockGuard lock(*this);
        const QColor savedPen = canvas.pen().color();
        const QColor savedBrush = canvas.brush().color();
        const TEdges C{cell.left(), cell.top(), cell.left() + cell.width(), cell.top() + cell.height()};
        const bool video = IsVideoFile(FFileName);
        const bool pdf = IsPdfFile(FFileName);
        const bool archived = GetArchived();
        const int rating = GetRating();
        const TPictureBitmaps& bm = Bitmaps();
        TCellState s;

        Step("Error in gathering thumbnail options: ", [&] {
            s.Date = Data.pict_date;
            // A picture date of 0 means there is none, and the file's date stands in. The flag
            // later adds "(F)" to the date line. If the file date is 0 as well, that line is left
            // out.
            if (s.Date == 0) {
                s.Date = GetLocalFileDate();
                s.IsFileDate = true;
            }
            s.Background = savedBrush;
            // Each entry stands for one icon of the row drawn further down. The count centres that
            // row, and a count of 0 skips it, so a new kind of icon needs its condition here too.
            const bool counted[] = {d.tDispGlobes && Data.published != 0,
                                    hidden,
                                    d.tDispArchivedExisting && archived && !Data.deleted,
                                    d.tDispArchivedDeleted && archived && Data.deleted,
                                    video && d.tDispVideo,
                                    d.tDispRating && rating >= 1 && rating <= 5,
                                    d.tDispGPS && HasGPSLocation(),
                                    d.tDispPdf && pdf,
                                    d.tDispCaptionIndicator && !caption.isEmpty(),
                                    Data.merge != 0 && d.ShowMergeAction,
                                    IsNew()};
            s.Indicators = int(std::count(std::begin(counted), std::end(counted), true));
            // Reserved according to the display options, or for a new record, and not by the
            // count: a cell without icons can still keep these 18 pixels free.
            s.IndicatorRow = d.HasIndicators() || IsNew() ? kIndicatorRow : 0;
            s.LineHeight = QFontMetrics(canvas.font()).height();
        });

        const bool waiting = IsWaitingToBuild();
        Step("Error in thumbnail date logic: ", [&] {
            if (!waiting && !archived) {
                // IsValidImage() is also true for a record that was never parsed. A parsed record
                // without usable dimensions fails this test even when it has no cached thumbnail,
                // and so goes on to the "(NV)" test.
                if ((IsValidImage() || Data.parsed_dt == 0) && !HasCachedThumbnail()) {
                    s.Prefix = QStringLiteral("(NC)");
                } else if (IsParsed() && !IsValidImage()) {
                    s.Prefix = QStringLiteral("(NV)");
                }
            }
            const int T = s.LineHeight;
            // Lines are reserved by option, even when the record has no such text; only the date
            // also needs a value. File size and dimensions count as two lines although a wide cell
            // joins them. Three options at a line height of 15 reserve 45 pixels.
            for (bool shown :
                 {d.tDispFilenames, d.tDispCaptions, d.tDispKeywords, d.tDispFilesize, d.tDispComment,
                  d.tDispAuthor, d.tDispCopyright, d.tDispDimension, d.tDispPicDate && s.Date != 0}) {
                s.TextBlock += shown ? T : 0;
            }
        });

        const int S = d.tSpacing;
        const int G = d.tGap;
        // The box left for the image. A cell of 160 x 200 with spacing 4, gap 2, a text block of
        // 45, an indicator row of 18 and no extra lines gives W = 160 - 8 - 4 = 148 and H = 200 -
        // 4 - 8 - 45 - 18 = 125.
        const int W = C.R - C.L - 2 * S - 2 * G;
        const int H = C.B - C.T - 2 * G - 2 * S - s.TextBlock - (d.ExtraTextLine ? s.LineHeight : 0) -
                      (d.ShowMatches ? s.LineHeight : 0) - s.IndicatorRow;
        TEdges I;
        Step("Error in base logic drawing thumbnail: ", [&] {
            const bool cached = HasCachedThumbnail();
            QImage& scratch = PictureBitmaps->Scratch;
            const auto loaded = [&] {
                // The order matters: loading may go to the cache file or the database, so it is
                // tried only for a record that has a cached thumbnail and is not waiting to be
                // built.
                if (waiting || !cached || !VerifyThumbnailIsLoaded()) {
                    return false;
                }
                // A stored thumbnail that no longer decodes is shown as one that could not be loaded.
                CopyThumbnailToBitmap(scratch);
                return !scratch.isNull();
            };
            if (loaded()) {
                QRect fit;
                // If text and icons leave no height, H is 0 or less, fit stays empty, and the
                // image rectangle becomes zero pixels wide in the middle of the box.
                ComputeNonDistoredSize(scratch.width(), scratch.height(), W, fit, H);
                I = PlaceFitted(C.L + S + G, C.T + S + G, W, H, fit.width(), fit.height());
                // Four overlapping strips paint the background around the image and leave the
                // image's own area alone, since the bitmap covers it. The + 1 carries the colour
                // one pixel past the right and bottom of the cell.
                Fill(canvas, {C.L, C.T, C.R + 1, I.T}, s.Background);
                Fill(canvas, {C.L, C.T, I.L, C.B + 1}, s.Background);
                Fill(canvas, {I.R, C.T, C.R + 1, C.B + 1}, s.Background);
                Fill(canvas, {C.L, I.B, C.R + 1, C.B + 1}, s.Background);
                // The shadow must come between background and image: earlier, the strips would
                // wipe it out; later, it could lie on top of the picture.
                if (d.tShadow) {
                    DrawThumbnailShadow(canvas, I.Rect(), s.Background);
                }
                canvas.drawImage(I.Rect(), scratch);
                // Centred on the cell and not on the image; the shift of 8 suits an icon of 16
                // pixels. State 1 shows the right turn, any other value except 0 the left turn.
                if (FTransformState != 0) {
                    canvas.drawImage(QPoint(C.L + (C.R - C.L) / 2 - 8, C.T + (C.B - C.T) / 2 - 8),
                                     FTransformState == 1 ? bm.RotateRight : bm.RotateLeft);
                }
                // Leaves only this stage's lambda; frames, icons and text still follow.
                return;
            }
            Fill(canvas, {C.L, C.T, C.R + 1, C.B + 1}, s.Background);
            // Waiting wins over the other two. UnableToLoad is for a record that has a cached
            // thumbnail which could not be loaded or decoded.
            const QImage& placeholder = waiting  ? bm.WaitingToBuild
                                        : cached ? bm.UnableToLoad
                                                 : bm.UnknownImage;
            const int w = placeholder.width();
            const int h = placeholder.height();
            // A placeholder too big for the box takes the full width W and is centred down only.
            // One that fits keeps its size and is centred both ways: 64 x 64 in a box of 148 x 125
            // starts 42 pixels in and 30 down.
            if (w > W || h > H) {
                QRect fit;
                ComputeNonDistoredSize(w, h, W, fit, H);
                const int t = C.T + S + G + (H - fit.height()) / 2;
                I = {C.L + S + G, t, C.L + S + G + W, t + fit.height() + 1};
            } else {
                const int l = C.L + S + G + (W - w) / 2;
                const int t = C.T + S + G + (H - h) / 2;
                I = {l, t, l + w, t + h};
            }
            canvas.drawImage(I.Rect(), placeholder);
        });

        Step("Error drawing edge and selection: ", [&] {
            if (d.tDispEdge) {
                Frame(canvas, I.Grown(1), kEdgeColour);
            }
            if (selected) {
                // The white ring covers the outermost pixels of the image itself, the coloured
                // rings lie 1 to 3 pixels outside it, and the first of them replaces the edge
                // drawn just before. Spacing plus gap must be at least 3 for the frame of a
                // full-size image to stay inside the cell.
                Frame(canvas, I, Qt::white);
                for (int n = 1; n <= 3; ++n) {
                    Frame(canvas, I.Grown(n), focused ? kFocusedSelection : kUnfocusedSelection);
                }
            }
        });

        Step("Error drawing thumbnail text and indicators: ", [&] {
            const int x0 = C.L + 2;
            const int x1 = C.R - 2;
            int y = I.B + 4;
            int offset = x0 - C.L;
            const int n = s.Indicators;
            if (n > 0) {
                // Half the free width minus half the row's width. With a 160-pixel cell, x1 - x0
                // is 156, so three icons give 78 - 27 = 51 and offset becomes 53. For a new
                // record, the width of NewBitmap takes the place of one 18-pixel slot.
                const int h0 =
                    IsNew() ? (x1 - x0) / 2 - (bm.NewBitmap.width() + n * kIndicatorRow - kIndicatorRow) / 2
                            : (x1 - x0) / 2 - (n * kIndicatorRow) / 2;
                offset += h0;
            }
            // Advances the shared offset by the icon's own width plus 2, so an icon of 16 pixels
            // fills one slot and one that is not drawn leaves no hole.
            const auto draw = [&](const QImage& icon) {
                canvas.drawImage(QPoint(C.L + offset, y), icon);
                offset += icon.width() + 2;
            };
            if (n > 0) {
                if (IsNew()) {
                    draw(bm.NewBitmap);
                }
                if (d.tDispGlobes && (Data.published == 1 || Data.published == 2)) {
                    draw(Data.published == 1 ? bm.Globe : bm.GlobePrivate);
                }
                if (d.tDispArchivedExisting && archived && !Data.deleted) {
                    draw(bm.Archived);
                }
                if (hidden) {
                    draw(bm.HiddenPic);
                }
                if (d.tDispArchivedDeleted && archived && Data.deleted) {
                    draw(bm.ArchivedDeleted);
                }
                // The video, caption and merge icons are dropped when they would start at or
                // beyond the image's right edge; a dropped icon does not move offset.
                if (video && d.tDispVideo && C.L + offset < I.R) {
                    draw(bm.VideoIndicator);
                }
                if (d.tDispRating && rating >= 1 && rating <= 5) {
                    draw(bm.Stars[std::size_t(rating - 1)]);
                }
                if (d.tDispGPS && HasGPSLocation()) {
                    draw(bm.GpsAvail);
                }
                if (d.tDispPdf && pdf) {
                    draw(bm.Pdf);
                }
                if (d.tDispCaptionIndicator && !caption.isEmpty() && C.L + offset < I.R) {
                    draw(bm.Caption);
                }
                if (Data.merge != 0 && d.ShowMergeAction && C.L + offset < I.R) {
                    // A static null image lets every branch below name an existing object, so the
                    // reference binds without copying a bitmap.
                    static const QImage none;
                    const quint8 m = Data.merge;
                    const QImage& icon = m == 3 || m == 4   ? bm.MergeDelete
                                         : m == 1           ? bm.MergeAdd
                                         : m == 2 || m == 6 ? bm.MergeUpdate
                                         : m == 5           ? bm.MergeRefresh
                                         : m == 7           ? bm.MergeUnknown
                                                            : none;
                    // A code outside 1 to 7 has no icon but still uses up its space, which keeps
                    // the deletion mark below, placed by the same offset, clear of that slot.
                    if (icon.isNull()) {
                        offset += bm.MergeUnknown.width() + 2;
                    } else {
                        draw(icon);
                    }
                }
            }
            if (FQuickEditAdded) {
                const QRect r = I.Rect();
                // QRect::center() gives the left of the two middle pixels for an even width, hence
                // 15 and not 16: an image over pixels 10 to 109 has its centre at 59, the mark
                // covers 44 to 75, and 34 pixels remain on either side.
                canvas.drawImage(QRect(r.center().x() - 15, r.center().y() - 15, 32, 32), bm.QEditAdded);
            }
            // An archived record shows its deletion in the icon row instead. This mark follows the
            // last icon across but is measured from the cell's bottom; without icons, offset is
            // still 2 and it sits at the left.
            if (Data.deleted && !archived && HasCachedThumbnail()) {
                canvas.drawImage(QPoint(C.L + offset, C.B - 19), bm.DelIndicator);
            }
            // Moves the text below the icons. Without icons the text starts 4 pixels under the
            // image, even if an indicator row was reserved.
            if (n > 0) {
                y += 17;
            }

            const QFontMetrics fm(canvas.font());
            const int T = s.LineHeight;
            // Each call moves y down one line, so a text that is skipped leaves no gap, while an
            // empty string passed in still uses up a line.
            const auto line = [&](const QString& text, const QColor& colour, bool cut) {
                canvas.setPen(colour);
                const QString shown = cut ? fm.elidedText(text, Qt::ElideRight, x1 - x0) : text;
                canvas.drawText(QRect(x0, y, x1 - x0, T),
                                Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, shown);
                y += T;
            };
            QString name = ExtractFileName(FFileName);
            if (!d.tDispExtensions) {
                name = ChangeFileExt(name, QString());
            }
            if (d.tDispFilenames || !s.Prefix.isEmpty()) {
                line(s.Prefix.isEmpty() ? name : s.Prefix + u' ' + name, Qt::black, true);
            }
            if (d.tDispCaptions) {
                // The file name stands in for a missing caption only when file names are off;
                // otherwise the line stays blank.
                line(OneLine(caption.isEmpty() && !d.tDispFilenames ? name : caption), kGreyText, true);
            }
            if (d.ShowMatches && Dups()) {
                // The + 1 counts this picture too: a list of two reads "3 Matches".
                line(QString::number(Dups()->size() + 1) + QStringLiteral(" Matches"), kGreyText, true);
            }
            if (d.tDispKeywords && !FKeywordList.isEmpty()) {
                line(OneLine(KeywordsAsString()), kGreyText, true);
            }
            if (d.tDispComment && !comment.isEmpty()) {
                line(OneLine(comment), kGreyText, true);
            }
            const QString size = FormattedSizeInt(true, Data.filesize);
            // x1 - x0 is the cell width less 4, so size and dimensions share a line from a cell
            // width of 110 upwards.
            if (d.tDispFilesize && d.tDispDimension && x1 - x0 > 105) {
                line(ShortFormatDescr(false) + QStringLiteral("  ") + size, kGreyText, false);
            } else {
                if (d.tDispFilesize) {
                    line(size, kGreyText, false);
                }
                if (d.tDispDimension) {
                    line(ShortFormatDescr(false), kGreyText, false);
                }
            }
            if (d.tDispPicDate && s.Date != 0) {
                const int accuracy = s.IsFileDate ? 0 : Data.date_accuracy;
                QString text = PartialDateToStr(accuracy, false, s.Date);
                if (s.IsFileDate) {
                    text += QStringLiteral("(F)");
                }
                // The time is added only at accuracy 0, from a cell width of 123, and when the
                // date has a fraction, which holds the time of day: 45000.5 is noon. A value of
                // exactly midnight shows no time.
                if (accuracy == 0 && x1 - x0 > 118 && s.Date != std::floor(s.Date)) {
                    text += QStringLiteral("  ") + ShortTimeText(s.Date);
                }
                line(text, kGreyText, false);
            }
            if (d.tDispAuthor && !author.isEmpty()) {
                line(author, kGreyText, true);
            }
            if (d.tDispCopyright && !copyright.isEmpty()) {
                line(copyright, kGreyText, true);
            }
        });

        // Only the colours were saved. Setting them gives a solid one-pixel pen and a solid brush,
        // so a caller using other styles has to set those again.
        canvas.setPen(savedPen);
        canvas.setBrush(savedBrush);
        imageRect = I.Rect();
    });
}

void TPict::DisplayThumbnailInTImage(QImage& image, const QColor& background) {
    CvGuard("TPict.DisplayThumbnailInTImage: ", [&] {
        const bool wasSelected = FSelected;
        const bool wasNew = IsNew();
        // The record is changed for the length of the drawing so that it does not appear as
        // selected or new. Both ways out below must undo this.
        FSelected = false;
        Data.pflags &= quint8(~1u);
        try {
            QPainter canvas(&image);
            canvas.setBrush(background);
            QRect drawn;
            DisplayThumbnail(canvas, QRect(0, 0, image.width(), image.height()), drawn, false, true,
                             ImageThumbnailDisplay ? *ImageThumbnailDisplay : TThumbnailDisplay());
        } catch (...) {
            FSelected = wasSelected;
            // Sets bit 0 again only if the record was new before, and leaves the other flag bits
            // as they are now instead of restoring an old copy of the whole byte.
            Data.pflags = quint8(wasNew ? Data.pflags | 1u : Data.pflags);
            throw;
        }
        FSelected = wasSelected;
        Data.pflags = quint8(wasNew ? Data.pflags | 1u : Data.pflags);
    });
}
