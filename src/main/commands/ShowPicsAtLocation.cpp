/*
 * Shows the pictures of one map point in a small tool window, one at a time, with paging and a way
 * into the full-screen viewer. ShowPicsAtLocation makes the window on first use and then reuses
 * it, passing the point through CopyLoc, SetupScn and ShowPic in that order. The window keeps
 * picture ids rather than pointers and looks each one up in the open library when needed, so a
 * picture removed meanwhile is simply not found. FIndex is the place of the shown picture among
 * those ids.
 */
#include "main/commands/ShowPicsAtLocation.h"

#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/list/PictList.h"
#include "controls/CvHtmlMemo.h"
#include "main/albumview/AlbumView.h"
#include "main/frame/FormMainFrm.h"

#include <QEvent>
#include <QFrame>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>

// Null until the first use and again after the window is destroyed, which lets ShowPicsAtLocation
// make a new one.
TFormShowPicsAtLocation* FormShowPicsAtLocation = nullptr;

namespace {
constexpr int kPreviewWidth = 180;
constexpr int kPreviewHeight = 135;
constexpr int kButtonGap = 5;
} // namespace

TFormShowPicsAtLocation::TFormShowPicsAtLocation(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint) {
    setWindowTitle(QStringLiteral("Pictures at location"));
    resize(336, 318);
    // The default source is the album view's index, asked for at each call. It can be replaced,
    // since it is a hook.
    Library = []() -> TCvIndexFile* { return FormAlbumView ? FormAlbumView->IndexFile() : nullptr; };

    LblFilename = new QLabel(this);
    LblFilename->setAlignment(Qt::AlignCenter);
    ImagePreview = new QLabel(this);
    ImagePreview->setFixedSize(kPreviewWidth, kPreviewHeight);
    ImagePreview->setAlignment(Qt::AlignCenter);
    // QLabel has no signal for a double click, so the window watches the label's events itself;
    // see eventFilter.
    ImagePreview->installEventFilter(this);
    BtnView = new QPushButton(QStringLiteral("View full screen"), this);
    BtnPrev = new QPushButton(QStringLiteral("<< Previous"), this);
    BtnNext = new QPushButton(QStringLiteral("Next >>"), this);
    for (QPushButton* button : {BtnView, BtnPrev, BtnNext}) {
        button->setAutoDefault(false);
        // Without focus on the buttons, Page Up, Page Down and Enter arrive at keyPressEvent
        // whichever button was clicked last.
        button->setFocusPolicy(Qt::NoFocus);
    }
    Separator = new QFrame(this);
    Separator->setFrameShape(QFrame::HLine);
    Separator->setFrameShadow(QFrame::Sunken);
    HtmlCaption = new TCvHtmlMemo(this);
    HtmlCaption->SetReadOnly(true);
    HtmlCaption->SetDisplayWhenBlank(QString());

    connect(BtnView, &QPushButton::clicked, this, [this] { DisplayPicFullScn(); });
    connect(BtnPrev, &QPushButton::clicked, this, [this] { BtnPrevClick(); });
    connect(BtnNext, &QPushButton::clicked, this, [this] { BtnNextClick(); });
    // Relayout uses every child widget, so it can run only after all of them were made.
    Relayout();
}

TFormShowPicsAtLocation::~TFormShowPicsAtLocation() {
    // Cleared only if the global still means this window, so destroying another instance leaves it
    // alone.
    if (FormShowPicsAtLocation == this) {
        FormShowPicsAtLocation = nullptr;
    }
}

void TFormShowPicsAtLocation::CopyLoc(const TMapPt& point) {
    // The window keeps its own point, so the caller's may go away after the call.
    FPoint.Assign(point);
    FIndex = 0;
}

void TFormShowPicsAtLocation::SetupScn() {
    const bool several = Count() > 1;
    BtnNext->setVisible(several);
    BtnPrev->setVisible(several);
    // The button follows the hook as it stands now. A StartFullScn set later enables it only at
    // the next SetupScn.
    BtnView->setEnabled(bool(StartFullScn));
}

// Null when no library is open or the library no longer holds the id. The index must already be in
// range, as it is not checked here.
TPict* TFormShowPicsAtLocation::Locate(int index) const {
    TCvIndexFile* library = Library ? Library() : nullptr;
    return library ? library->GetPictList().LocatePicById(FPoint.FPicIds.GetGuid(index)) : nullptr;
}

void TFormShowPicsAtLocation::ShowPic(int index) {
    PlainGuard("FormShowPicsAtLocation.ShowPic: ", [&] {
        // This also covers a point without pictures, where every index is refused and the window
        // keeps what it shows.
        if (index < 0 || index >= Count()) {
            return;
        }
        FIndex = index;
        if (TPict* pict = Locate(index)) {
            LblFilename->setText(ExtractFileName(pict->FileName()));
            HtmlCaption->SetText(pict->caption);
            QImage preview(kPreviewWidth, kPreviewHeight, QImage::Format_RGB32);
            const QColor background = palette().color(QPalette::Window);
            // A new QImage starts with undefined pixels, so it is filled before the thumbnail is
            // drawn on it.
            preview.fill(background);
            pict->DisplayThumbnailInTImage(preview, background);
            ImagePreview->setPixmap(QPixmap::fromImage(preview));
        }
        // The title counts from one: index 0 of three pictures reads "(1 of 3)".
        setWindowTitle("Pictures at location  (" + QString::number(index + 1) + " of " +
                       QString::number(Count()) + ")");
    });
}

// Wraps round at the end: with three pictures the index goes 0, 1, 2 and back to 0.
void TFormShowPicsAtLocation::BtnNextClick() {
    ShowPic(FIndex + 1 < Count() ? FIndex + 1 : 0);
}

void TFormShowPicsAtLocation::BtnPrevClick() {
    // Wraps the other way, from 0 to 2 with three pictures. With none this asks for -1, which
    // ShowPic refuses.
    ShowPic(FIndex > 0 ? FIndex - 1 : Count() - 1);
}

void TFormShowPicsAtLocation::DisplayPicFullScn() {
    PlainGuard("FormShowPicsAtLocation.DisplayPicFullScn: ", [&] {
        if (!StartFullScn) {
            return;
        }
        std::vector<TPict*> picts;
        int start = 0;
        for (int i = 0; i < Count(); ++i) {
            if (TPict* pict = Locate(i)) {
                // The shown picture's place among those still in the library.
                if (i <= FIndex) {
                    // Ids that are not found leave no gap in the list, so FIndex can't be used
                    // directly. With A, B, C, D where B is gone and C shown (FIndex 2), start
                    // becomes 0 at A and 1 at C, and the list A, C, D opens on C. If the shown
                    // picture itself is gone, the nearest one before it is taken, or else the
                    // first left.
                    start = int(picts.size());
                }
                picts.push_back(pict);
            }
        }
        if (!picts.empty()) {
            StartFullScn(picts, Library ? Library() : nullptr, start);
        }
    });
}

void TFormShowPicsAtLocation::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Read at each showing, so the caption takes the window colour of the current palette.
    HtmlCaption->SetBackgroundColor(palette().color(QPalette::Window));
    HtmlCaption->SetFixedHeight(0);
    HtmlCaption->SetHeightLimit(0);
    Relayout();
}

void TFormShowPicsAtLocation::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Relayout();
}

// Places the widgets from top to bottom, each measured from the one above, so the order of the
// calls matters. Horizontally the preview and the buttons are set around the middle: at a width of
// 336 the middle is 168 and the preview starts at 168 - 90 = 78.
void TFormShowPicsAtLocation::Relayout() {
    const int centre = width() / 2;
    LblFilename->setGeometry(5, 5, width() - 10, LblFilename->sizeHint().height());
    ImagePreview->move(centre - kPreviewWidth / 2, LblFilename->geometry().bottom() + 5);
    const QSize viewSize = BtnView->sizeHint();
    BtnView->setGeometry(centre - viewSize.width() / 2, ImagePreview->geometry().bottom() + 6,
                         viewSize.width(), viewSize.height());
    const int row = BtnView->geometry().bottom() + 6;
    const QSize prevSize = BtnPrev->sizeHint();
    // Previous ends kButtonGap left of the middle and Next starts as far right of it, which leaves
    // 10 pixels between them.
    BtnPrev->setGeometry(centre - kButtonGap - prevSize.width(), row, prevSize.width(), prevSize.height());
    BtnNext->setGeometry(centre + kButtonGap, row, BtnNext->sizeHint().width(), BtnNext->sizeHint().height());
    Separator->setGeometry(5, BtnPrev->geometry().bottom() + 6, width() - 10, 2);
    const int captionTop = Separator->geometry().bottom() + 10;
    // The caption takes the height that is left. In a very low window that would be negative, so
    // it is held at 0.
    HtmlCaption->setGeometry(5, captionTop, width() - 10, std::max(0, height() - captionTop - 5));
}

void TFormShowPicsAtLocation::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_PageDown:
        BtnNextClick();
        break;
    case Qt::Key_PageUp:
        BtnPrevClick();
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        DisplayPicFullScn();
        break;
    default:
        // Other keys go to the base class, so that they keep their usual handling.
        QWidget::keyPressEvent(event);
    }
}

bool TFormShowPicsAtLocation::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ImagePreview && event->type() == QEvent::MouseButtonDblClick) {
        DisplayPicFullScn();
        // True ends the handling of the double click here; all other events pass on unchanged.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ShowPicsAtLocation(const TMapPt& point) {
    PlainGuard("ShowPicsAtLocation: ", [&] {
        if (!FormShowPicsAtLocation) {
            // The main window becomes the parent, so Qt deletes this window along with it.
            FormShowPicsAtLocation = new TFormShowPicsAtLocation(FormMainFrm);
        }
        // The point has to be copied first, because the two calls after it work from the stored
        // one.
        FormShowPicsAtLocation->CopyLoc(point);
        FormShowPicsAtLocation->SetupScn();
        FormShowPicsAtLocation->ShowPic(0);
        FormShowPicsAtLocation->show();
    });
}
