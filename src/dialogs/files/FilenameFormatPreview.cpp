/*
 * Draws a strip that shows a destination as two labelled pieces, the fixed path and the name its
 * template gives for an invented picture. The setters store a value and call Redraw, which asks
 * DynamicText for the expanded template and places labels, bars and captions by hand. A click
 * leads through EditDestination to the shared destination editor, and an accepted result is
 * stored, drawn and announced with OnDestinationChanged. The editor in turn holds a strip of its
 * own, with clicking switched off.
 */
#include "dialogs/files/FilenameFormatPreview.h"

#include "Library/Utils/albums/Album.h"
#include "Library/Utils/albums/LibPicTags.h"
#include "Library/Utils/albums/SubAlbum.h"
#include "Library/Utils/core/LibUtilsDates.h"
#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/pict/Pict.h"
#include "dialogs/DialogServices.h"
#include "dialogs/files/EditFileDest.h"

#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace {

// Sizes in pixels. The minimum widths keep both bars visible when their texts are short or empty.
constexpr int kGap = 5;
constexpr int kMinFixedWidth = 30;
constexpr int kMinDynamicBar = 40;
constexpr int kBarHeight = 4;

std::unique_ptr<TPict> MakeSamplePict() {
    auto pict = std::make_unique<TPict>();
    pict->SetFileName(QDir::homePath() + QStringLiteral("/Pictures/2007/P200445.JPG"));
    pict->SetFilesize(1206432);
    // One clock reading serves both dates, so they name the same instant: the picture date in
    // local time, the file date in UTC.
    const TDateTime now = NowLocal();
    pict->SetPictDate(now);
    pict->SetFileDate(LocalToUtcDateTime(now));
    pict->SetRating(4);
    pict->Data.width = 1280;
    pict->Data.height = 1024;
    pict->SetPicFormat(pfmt_JPG);
    pict->caption = QStringLiteral("Caption");
    pict->camera_make = QStringLiteral("Canon");
    pict->camera_model = QStringLiteral("EOS");
    pict->author = QStringLiteral("Author");
    pict->comment = QStringLiteral("Comment");
    pict->copyright = QStringLiteral("Copyright");
    return pict;
}

QFrame* MakeBar(QWidget* parent, const QString& hint) {
    auto* bar = new QFrame(parent);
    bar->setFrameShape(QFrame::Box);
    bar->setFixedHeight(kBarHeight);
    bar->setToolTip(hint);
    // The colour comes from the palette, so the bars follow the desktop's theme.
    bar->setStyleSheet(QStringLiteral("background: palette(highlight);"));
    return bar;
}

} // namespace

TFormFilenameFormatPreview::TFormFilenameFormatPreview(QWidget* parent)
    : QWidget(parent), FSamplePict(MakeSamplePict()), FSampleAlbum(std::make_unique<TCvAlbum>()) {
    FSampleAlbum->album_name = QStringLiteral("Album");
    // Gives the sample picture an album with a group below it, for templates that use album names.
    FSampleGroup = FSampleAlbum->GetAllGroup()->CreateChildGroup(QStringLiteral("Sub-album"), 0);
    FSampleGroup->GroupType = gtUserGrp;
    LabelFixed = new QLabel(this);
    LabelFixed->setObjectName(QStringLiteral("LabelFixed"));
    LabelDynamic = new QLabel(this);
    LabelDynamic->setObjectName(QStringLiteral("LabelDynamic"));
    BarFixed = MakeBar(this, QStringLiteral("The fixed path portion to use."));
    BarDynamic = MakeBar(this, QStringLiteral("The path naming rule (dynamic path)."));
    CaptionFixed = new QLabel(QStringLiteral("Fixed"), this);
    CaptionDynamic = new QLabel(QStringLiteral("Dynamic"), this);
    for (QLabel* caption : {CaptionFixed, CaptionDynamic}) {
        caption->setAlignment(Qt::AlignHCenter);
        QFont font = caption->font();
        font.setPointSizeF(font.pointSizeF() * 0.85);
        caption->setFont(font);
    }
    // Room for three text lines and the bar. With a line height of 16 that is 52, while Redraw
    // uses 40: text to 16, bar from 18 to 22, caption from 24 to 40.
    setMinimumHeight(fontMetrics().height() * 3 + kBarHeight);
    // Redraw uses every label and bar, so it can run only after all of them are made.
    Redraw();
}

TFormFilenameFormatPreview::~TFormFilenameFormatPreview() = default;

void TFormFilenameFormatPreview::SetFixedPart(const QString& text) {
    FFixedPart = text;
    Redraw();
}

void TFormFilenameFormatPreview::SetDynamicPart(const QString& text) {
    FDynamicPart = text;
    Redraw();
}

void TFormFilenameFormatPreview::SetExpand(bool expand) {
    FExpand = expand;
    Redraw();
}

void TFormFilenameFormatPreview::SetDisabled(bool disabled) {
    FDisabled = disabled;
    for (QWidget* w : {static_cast<QWidget*>(LabelFixed), static_cast<QWidget*>(LabelDynamic),
                       static_cast<QWidget*>(CaptionFixed), static_cast<QWidget*>(CaptionDynamic)}) {
        w->setEnabled(!disabled);
    }
    // Disabling the strip also disables its child widgets, which covers the two bars left out of
    // the list above.
    setEnabled(!disabled);
}

void TFormFilenameFormatPreview::SetClickable(bool clickable) {
    FClickable = clickable;
    const Qt::CursorShape shape = clickable ? Qt::PointingHandCursor : Qt::ArrowCursor;
    for (QWidget* w : {static_cast<QWidget*>(LabelFixed), static_cast<QWidget*>(LabelDynamic),
                       static_cast<QWidget*>(BarFixed), static_cast<QWidget*>(BarDynamic),
                       static_cast<QWidget*>(CaptionFixed), static_cast<QWidget*>(CaptionDynamic)}) {
        w->setCursor(shape);
    }
}

QString TFormFilenameFormatPreview::DynamicText() const {
    QString text;
    if (FExpand) {
        try {
            // The sample's extension is dropped: the strip shows the name the template makes.
            text = ComputeDynamicPortion(FDynamicPart, *FSamplePict, {}, FSampleGroup, 1, false);
            // chop cuts by count from the end, so it relies on the expanded name ending with the
            // sample's own extension.
            text.chop(ExtractFileExt(FSamplePict->FileName()).size());
            text = StoredPathToOsPath(text);
        } catch (const std::exception& e) {
            // A template the expansion refuses is shown as typed; the editor's OK judges it.
            AddToLog(QStringLiteral("FormFilenameFormatPreview.DynamicText: ") + e.what());
            text = FDynamicPart;
        }
    } else {
        text = FDynamicPart;
    }
    // Keeps the strip from showing nothing; the editor fills in the same text for an empty
    // template.
    return text.isEmpty() ? QStringLiteral("<FileName>") : text;
}

// Lays the strip out from the text widths and the current width of the widget. It must run again
// after a change to either, which the setters and resizeEvent see to.
void TFormFilenameFormatPreview::Redraw() {
    const QFontMetrics metrics = LabelFixed->fontMetrics();
    const QString fixed =
        FFixedPart.isEmpty() ? QString() : IncludeTrailingPathDelimiter(StoredPathToOsPath(FFixedPart));
    // Two spare pixels are added to the measured text. An empty path measures 2 and is raised to
    // 30 below.
    int fixedWidth = metrics.horizontalAdvance(fixed) + 2;
    if (fixedWidth > kMaxFixedWidth) {
        // Cutting in the middle keeps both the start and the last folder of a long path in view;
        // the tooltip then holds the full text.
        LabelFixed->setText(metrics.elidedText(fixed, Qt::ElideMiddle, kMaxFixedWidth));
        LabelFixed->setToolTip(fixed);
        fixedWidth = kMaxFixedWidth;
    } else {
        LabelFixed->setText(fixed);
        // Clears the tooltip left by an earlier, longer path.
        LabelFixed->setToolTip(QString());
        fixedWidth = std::max(fixedWidth, kMinFixedWidth);
    }
    const int lineHeight = metrics.height();
    LabelFixed->setGeometry(0, 0, fixedWidth, lineHeight);

    const QString dynamic = DynamicText();
    const int left = fixedWidth + kGap;
    // With a fixed width of 30, left is 35, and a strip 420 wide leaves room for 385. A strip only
    // 60 wide would leave 25, so the minimum of 40 applies and the text runs past the edge.
    const int room = std::max(kMinDynamicBar, width() - left);
    int dynamicWidth = metrics.horizontalAdvance(dynamic) + 2;
    if (dynamicWidth > room) {
        LabelDynamic->setText(metrics.elidedText(dynamic, Qt::ElideRight, room));
        LabelDynamic->setToolTip(dynamic);
        dynamicWidth = room;
    } else {
        LabelDynamic->setText(dynamic);
        LabelDynamic->setToolTip(QString());
    }
    LabelDynamic->setGeometry(left, 0, dynamicWidth, lineHeight);

    BarFixed->setGeometry(0, lineHeight + 2, fixedWidth, kBarHeight);
    CaptionFixed->setGeometry(0, lineHeight + kBarHeight + 4, fixedWidth, lineHeight);
    // The bar and caption may be wider than the text: a name of 22 pixels still gets a bar of 40.
    const int dynamicBar = std::max(kMinDynamicBar, dynamicWidth);
    BarDynamic->setGeometry(left, lineHeight + 2, dynamicBar, kBarHeight);
    CaptionDynamic->setGeometry(left, lineHeight + kBarHeight + 4, dynamicBar, lineHeight);
}

void TFormFilenameFormatPreview::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Redraw();
}

// Presses on the labels and bars arrive here too, because those widgets ignore them and Qt passes
// ignored presses on to the parent.
void TFormFilenameFormatPreview::mousePressEvent(QMouseEvent* event) {
    if (FClickable && !FDisabled && event->button() == Qt::LeftButton) {
        try {
            EditDestination();
        } catch (const std::exception& e) {
            AddToLog(QString::fromUtf8(e.what()));
            ShowDialogError(QString::fromUtf8(e.what()));
        }
        return;
    }
    QWidget::mousePressEvent(event);
}

void TFormFilenameFormatPreview::EditDestination() {
    PlainGuard("FormFilenameFormatPreview.EditDestination: ", [&] {
        // On Cancel the strip keeps its parts and sends no signal.
        if (!EditFileDestParts(FFixedPart, FDynamicPart, FRootPath)) {
            return;
        }
        // The results are read from the shared editor right after OK, before another use can
        // change them. Direct assignment needs just one Redraw for both parts.
        FFixedPart = FormEditFileDest()->GetFixed();
        FDynamicPart = FormEditFileDest()->GetDynamic();
        Redraw();
        // Emitted last, so that receivers find the new parts already stored.
        Q_EMIT OnDestinationChanged(this);
    });
}

// Makes a strip and fits it into the panel, which owns it as its parent. Without a panel it has no
// parent, and the caller has to delete it.
TFormFilenameFormatPreview* CreateFilenameFormatPreview(QWidget* panel, bool expand) {
    auto* strip = new TFormFilenameFormatPreview(panel);
    strip->SetExpand(expand);
    strip->SetDisabled(false);
    strip->SetClickable(true);
    if (panel) {
        // A layout already on the panel is reused, because a widget can have only one; its margins
        // are set to zero as well.
        auto* layout = panel->layout() ? panel->layout() : new QVBoxLayout(panel);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(strip);
    }
    strip->show();
    return strip;
}
