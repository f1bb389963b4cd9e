/*
 * Shows pictures laid out on a sheet of paper and prints them on the current printer.
 * PrintPictures runs the whole course: Init loads the layouts and makes the picture list,
 * AddPicture fills it, and Display loads the pictures and runs the dialog. Init must come first,
 * since the other two raise without a picture list. Screen and printer share one layout manager,
 * whose DrawPictures gets either the paint box's painter or the printer's canvas. Paper size and
 * orientation come from the printer when it is ready, otherwise from the buttons and a Letter
 * sheet.
 */
#include "print/FormPrintPreview.h"

#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/http/LibHttp.h"
#include "Library/Utils/system/Branding.h"
#include "dialogs/DialogServices.h"
#include "print/FormPrintingMsg.h"
#include "print/PrinterSetupDialogEx.h"
#include "print/layout/LayoutManager.h"
#include "print/layout/PrintPictureList.h"
#include "print/printer/CvPrinterPapers.h"
#include "print/printer/CvPrinters.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QScreen>
#include <QScrollArea>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Shared by all previews of the process. It goes up before a job begins, so the first title ends
// in "#1" and a failed job uses up its number too.
int gPrintCount = 0;

// The button's action becomes the last one of the bar, which BuildWindow relies on to pick up
// ActRotate right after adding Rotate.
QToolButton* AddButton(QToolBar* bar, const QString& caption, bool checkable = false) {
    auto* button = new QToolButton(bar);
    button->setText(caption);
    button->setCheckable(checkable);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    bar->addWidget(button);
    return button;
}

void ShowError(const QString& text) {
    DialogPrompter().ShowMessage(QStringLiteral("Error"), text, true, false);
}

} // namespace

// Made without a parent because the scroll area takes ownership in setWidget. Mouse tracking
// delivers moves with no button pressed, which the crop cursor needs. The opaque attribute stops
// Qt from clearing the background, so PaintPage must fill the whole box.
TPreviewPaintBox::TPreviewPaintBox(TFormPrintPreview& form) : QWidget(nullptr), FForm(form) {
    setObjectName("PaintBox");
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TPreviewPaintBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    try {
        FForm.PaintPage(painter);
    } catch (const std::exception& e) {
        // A paint event has no caller to raise to; the log keeps what went wrong.
        AddToLog(ExceptionMessage(e));
    }
}

void TPreviewPaintBox::mousePressEvent(QMouseEvent* event) {
    FForm.PaintBoxMouseDown(event->position().toPoint().x(), event->position().toPoint().y());
}

void TPreviewPaintBox::mouseReleaseEvent(QMouseEvent*) {
    FForm.PaintBoxMouseUp();
}

void TPreviewPaintBox::mouseMoveEvent(QMouseEvent* event) {
    try {
        FForm.PaintBoxMouseMove(event->position().toPoint().x(), event->position().toPoint().y());
    } catch (const std::exception& e) {
        // Dragging goes on with the next move; the log keeps the failure.
        AddToLog(ExceptionMessage(e));
    }
}

TFormPrintPreview::TFormPrintPreview(QWidget* parent) : QDialog(parent) {
    CvGuard("PreviewCreate Failed: ", [&] {
        // The window comes first, because the lines below use its buttons. When no papers can be
        // loaded, Print and Setup are disabled but the preview still opens.
        BuildWindow();
        FHttp = std::make_unique<THttpRequest>();
        const bool papers = PrinterPapers().LoadPapers();
        BtnPrint->setEnabled(papers);
        BtnSetup->setEnabled(papers);
    });
}

TFormPrintPreview::~TFormPrintPreview() {
    if (PaintBox) {
        PaintBox->removeEventFilter(this);
    }
    if (ScrollBox) {
        ScrollBox->removeEventFilter(this);
    }
}

void TFormPrintPreview::BuildWindow() {
    setObjectName("FormPrintPreview");
    setWindowTitle(QStringLiteral("Print Preview"));
    setWindowFlags(Qt::Tool | Qt::WindowCloseButtonHint | Qt::WindowTitleHint);
    resize(750, 605);
    setMinimumHeight(400);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* barOne = new QToolBar(this);
    BtnPrint = AddButton(barOne, QStringLiteral("Print"));
    BtnCrop = AddButton(barOne, QStringLiteral("Crop to fit"), true);
    BtnCrop->setChecked(true);
    BtnRotate = AddButton(barOne, QStringLiteral("Rotate"), true);
    // A tool bar shows and hides its widgets through their actions.
    ActRotate = barOne->actions().last();
    barOne->addWidget(new QLabel(QStringLiteral("    Zoom "), barOne));
    CbZoom = new QComboBox(barOne);
    // Zoom reads these texts as percentages, except "Best Fit". Init selects that entry by its
    // position, 6, so a change to this list must be matched there.
    CbZoom->addItems({"25", "50", "75", "100", "200", "400", "Best Fit"});
    barOne->addWidget(CbZoom);
    barOne->addWidget(new QLabel(QStringLiteral("    Layout "), barOne));
    CbLayout = new QComboBox(barOne);
    CbLayout->setMinimumWidth(160);
    CbLayout->setMaxVisibleItems(60);
    CbLayout->view()->setMinimumWidth(160);
    CbLayout->view()->setMaximumWidth(250);
    barOne->addWidget(CbLayout);
    BtnHelp = AddButton(barOne, QStringLiteral("Help"));
    BtnClose = AddButton(barOne, QStringLiteral("Close"));
    layout->addWidget(barOne);

    auto* barTwo = new QToolBar(this);
    BtnPortrait = AddButton(barTwo, QStringLiteral("Portrait"), true);
    BtnPortrait->setChecked(true);
    BtnLandscape = AddButton(barTwo, QStringLiteral("Landscape"), true);
    BtnSetup = AddButton(barTwo, QStringLiteral("Setup"));
    LblPrinter = new QLabel(barTwo);
    barTwo->addWidget(LblPrinter);
    layout->addWidget(barTwo);

    ScrollBox = new QScrollArea(this);
    ScrollBox->setFrameShape(QFrame::NoFrame);
    // The paint box keeps the size InvalidatePreview gives it, and scroll bars appear when it is
    // larger than the view.
    ScrollBox->setWidgetResizable(false);
    PaintBox = new TPreviewPaintBox(*this);
    ScrollBox->setWidget(PaintBox);
    ScrollBox->installEventFilter(this);
    layout->addWidget(ScrollBox, 1);

    // A child of the viewport and in no layout, so it lies over the page without moving anything.
    ProgressPanel = new QFrame(ScrollBox->viewport());
    ProgressPanel->setFrameShape(QFrame::StyledPanel);
    ProgressPanel->setAutoFillBackground(true);
    ProgressPanel->resize(257, 145);
    LblProgress = new QLabel(ProgressPanel);
    LblProgress->setGeometry(10, 30, 237, 30);
    LblProgress->setAlignment(Qt::AlignCenter);
    ProgressBar = new QProgressBar(ProgressPanel);
    ProgressBar->setGeometry(53, 80, 150, 16);
    ProgressBar->setTextVisible(false);
    ProgressPanel->hide();

    // Connected only after the boxes are filled: adding the zoom entries moves the current index
    // from -1 to 0, which would otherwise run InvalidatePreview during construction.
    connect(BtnPrint, &QToolButton::clicked, this, [this] { PrintButtonClick(); });
    connect(BtnCrop, &QToolButton::clicked, this, [this] { CropClick(); });
    connect(BtnRotate, &QToolButton::clicked, this, [this] { RotateClick(); });
    connect(CbZoom, &QComboBox::currentIndexChanged, this,
            [this] { CvGuard("cbWebZoomChange Failed: ", [&] { InvalidatePreview(); }); });
    connect(CbLayout, &QComboBox::currentIndexChanged, this, [this] { LayoutChanged(); });
    connect(BtnClose, &QToolButton::clicked, this, &QDialog::accept);
    connect(BtnPortrait, &QToolButton::clicked, this, [this] { ChooseOrientation(true); });
    connect(BtnLandscape, &QToolButton::clicked, this, [this] { ChooseOrientation(false); });
    connect(BtnSetup, &QToolButton::clicked, this, [this] { PrinterSetupClick(); });
    SetupHelpButton(BtnHelp, QStringLiteral("help-153"));
    if (QScreen* screen = QApplication::primaryScreen()) {
        // Centers the window by its top left corner. With a screen center of (960, 540) and a
        // window of 750 by 605, whose own center is (374, 302), it lands at (586, 238).
        move(screen->availableGeometry().center() - rect().center());
    }
}

bool TFormPrintPreview::eventFilter(QObject* watched, QEvent* event) {
    // Best Fit depends on the size of the scroll box, so a resize measures the page anew. Resizes
    // before Init has made the layouts are ignored, and the event goes on to the base class in
    // either case.
    if (watched == ScrollBox && event->type() == QEvent::Resize && FLayouts) {
        InvalidatePreview();
    }
    return QDialog::eventFilter(watched, event);
}

// Must run before AddPicture and Display. A failure to load the layouts is shown to the user and
// ends here without a picture list, so a following AddPicture raises.
void TFormPrintPreview::Init(TCvDB* db) {
    try {
        FLayouts = std::make_unique<TLayoutManager>(*this);
        FLayouts->LoadLayoutsFromDB(db);
    } catch (const std::exception& e) {
        AddToLog(ExceptionMessage(e));
        // Dropping the half-loaded manager makes the FLayouts tests elsewhere treat the layouts as
        // absent.
        FLayouts.reset();
        ShowError(QStringLiteral("Unable to load layouts"));
        return;
    }
    CvGuard("Init Failed: ", [&] {
        FPictures = std::make_unique<TPrintPictureList>();
        FPictures->OnProgressText = [this](const QString& text) { ShowProgress(text); };
        FPictures->OnWarning = [](const QString& caption, const QString& text) {
            DialogPrompter().ShowMessage(caption, text, false, false);
        };
        FPictures->OnProcessMessages = [] {
            // Repaints get through during a long load, while clicks and keys wait, so the user
            // cannot start another action in the middle of it.
            QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        };
        FHttp->OnProgress = [this](THttpRequest* sender) { ProgressBar->setValue(sender->GetPercentDone()); };
        FLayouts->SetPictureList(FPictures.get());
        FLayouts->Layout().SetPictureList(FPictures.get());
        // Keeps the zoom handler from running while the starting zoom is set; the page is measured
        // later in any case.
        const QSignalBlocker block(CbZoom);
        CbZoom->setCurrentIndex(6);
        UpdatePrinterCaption();
        AddPrintOptions();
        CbLayout->setCurrentIndex(0);
        // Called directly because the box sends no signal when its index is already 0.
        LayoutChanged();
        SetPortrait(true);
        FMouseDown = false;
        FCookieValue.clear();
    });
}

void TFormPrintPreview::AddPicture(const QString& fileName) {
    CvGuard("AddPicture Failed: ", [&] {
        if (!FPictures) {
            throw ECvException(QStringLiteral("The print preview has no picture list"));
        }
        FPictures->Add(fileName);
    });
}

// Loads before the modal loop starts, and returns only when the dialog is closed.
void TFormPrintPreview::Display() {
    CvGuard("PrintPreview.Display failed: ", [&] {
        LoadPictures();
        exec();
    });
}

void TFormPrintPreview::ShowProgress(const QString& text) {
    // isHidden tells the panel's own state even while the dialog is not yet on screen. The bar is
    // therefore reset and the panel placed once per load, and later calls change only the text.
    if (ProgressPanel->isHidden()) {
        ProgressBar->setValue(0);
        ProgressPanel->move((PaintBox->width() - ProgressPanel->width()) / 2, ProgressPanel->y());
        ProgressPanel->show();
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    LblProgress->setText(text);
}

void TFormPrintPreview::LoadPictures() {
    CvGuard("LoadPictures Failed: ", [&] {
        if (!FPictures) {
            throw ECvException(QStringLiteral("The print preview has no picture list"));
        }
        // Reports back through the callbacks set in Init, which show the progress panel; it is
        // hidden again once the pictures are in.
        FPictures->Preload(*FHttp);
        ProgressPanel->hide();
        if (FPictures->Count() > 0) {
            TPrintPicture& first = FPictures->Picture(0);
            // The first picture decides the orientation for all: 600 wide by 400 high gives
            // landscape, while a square one stays portrait. The buttons are set first because
            // SetPortraitLandscape reads them.
            const bool landscape = first.Height() < first.Width();
            BtnLandscape->setChecked(landscape);
            BtnPortrait->setChecked(!landscape);
            SetPortraitLandscape();
            RepaintAll();
        }
    });
}

// True when there are print queues and one of them is selected. This can raise when the queues
// have no default, so callers that must go on catch it.
bool TFormPrintPreview::ValidPrinter() {
    return CvGuard("ValidPrinter Failed: ",
                   [&] { return !Printer().GetPrinters().isEmpty() && Printer().GetPrinterIndex() >= 0; });
}

// Stricter than ValidPrinter: the selected printer must also have its device settings. It turns
// standard exceptions into false, so the paper measures can use it freely.
bool TFormPrintPreview::PrinterReady() {
    try {
        return ValidPrinter() && Printer().HasDeviceMode();
    } catch (const std::exception&) {
        // No default printer among the queues: the page falls back to its own Letter sheet.
        return false;
    }
}

// A ready printer's orientation wins over the buttons; they count only when there is none.
bool TFormPrintPreview::GetPortrait() {
    return CvGuard("TFormPrintPreview.GetPortrait failed: ",
                   [&] { return PrinterReady() ? Printer().IsPortrait() : BtnPortrait->isChecked(); });
}

// The width in inches, as Zoom and PageSizePixels multiply it by dots per inch. Without a ready
// printer it is 8.5 in portrait and 11 in landscape. Zero or less raises, since Zoom divides by
// it.
double TFormPrintPreview::PaperWidth() {
    return CvGuard("PaperWidth Failed: ", [&] {
        const double value = PrinterReady() ? Printer().PaperWidth() : (GetPortrait() ? 8.5 : 11);
        if (value <= 0) {
            throw ECvException(QStringLiteral("PrintPreview.PaperWidth <= 0"));
        }
        return value;
    });
}

// The counterpart of PaperWidth, with the fallback values swapped: 11 in portrait, 8.5 in
// landscape.
double TFormPrintPreview::PaperHeight() {
    return CvGuard("PaperHeight Failed: ", [&] {
        const double value = PrinterReady() ? Printer().PaperHeight() : (GetPortrait() ? 11 : 8.5);
        if (value <= 0) {
            throw ECvException(QStringLiteral("PrintPreview.PaperHeight <= 0"));
        }
        return value;
    });
}

// The scale as a factor: "75" gives 0.75. An empty selection counts as Best Fit.
double TFormPrintPreview::Zoom() {
    return CvGuard("Preview.Zoom Failed: ", [&] {
        const QString text = CbZoom->currentIndex() < 0 ? QStringLiteral("Best Fit") : CbZoom->currentText();
        if (text != QLatin1String("Best Fit")) {
            return text.toDouble() / 100;
        }
        const double d = CanvasDpi(PaintBox);
        // The smaller ratio lets the whole page fit. For Letter portrait at 96 dpi in a box of 750
        // by 505, it is 725 / 816 = 0.89 across and 480 / 1056 = 0.45 down, so 0.45 is used. The
        // paint box is 20 pixels larger than the page, so taking off 25 keeps it inside the view
        // without scroll bars.
        return std::min((ScrollBox->width() - 25) / (d * PaperWidth()),
                        (ScrollBox->height() - 25) / (d * PaperHeight()));
    });
}

bool TFormPrintPreview::CropToFit() {
    return BtnCrop->isChecked();
}

QString TFormPrintPreview::PaperName() {
    // Without a ready printer the first entry of the paper table stands in.
    return PrinterReady() ? Printer().GetPaperSize() : PaperSizeTable().front().Name;
}

bool TFormPrintPreview::PrinterPrinting() {
    return PrinterReady() && Printer().Printing();
}

int TFormPrintPreview::PhysicalOffsetX() {
    return Printer().GetHorzMargin();
}

int TFormPrintPreview::PhysicalOffsetY() {
    return Printer().GetVertMargin();
}

// Stores the orientation where GetPortrait will look for it: in the buttons without a ready
// printer, otherwise in the printer. In the second case the buttons are left alone, so callers set
// them.
void TFormPrintPreview::SetPortrait(bool portrait) {
    CvGuard("Preview.SetPortrait Failed: ", [&] {
        if (!PrinterReady()) {
            BtnPortrait->setChecked(portrait);
            BtnLandscape->setChecked(!portrait);
        } else {
            Printer().SetOrientation(portrait);
        }
        RepaintAll();
        if (FLayouts) {
            // Passes on what GetPortrait now reports rather than the argument, so the layouts
            // follow the orientation actually in force.
            FLayouts->SetPortrait(GetPortrait());
        }
    });
}

// The orientation is applied first, so that the list of layouts and then the size of the page are
// worked out from the new one.
void TFormPrintPreview::SetPortraitLandscape() {
    CvGuard("Preview.SetPortraitLandscape Failed: ", [&] {
        SetPortrait(BtnPortrait->isChecked());
        AddPrintOptions();
        InvalidatePreview();
    });
}

// A click toggles only the button it hits, and could even uncheck the active one. Setting both
// keeps exactly one checked.
void TFormPrintPreview::ChooseOrientation(bool portrait) {
    BtnPortrait->setChecked(portrait);
    BtnLandscape->setChecked(!portrait);
    SetPortraitLandscape();
}

void TFormPrintPreview::AddPrintOptions() {
    CvGuard("AddPrintOptions Failed: ", [&] {
        if (!FLayouts) {
            return;
        }
        // The choice is kept by position, not by name: index 2 stays when the new list has three
        // names, while index 4 falls back to 0.
        const int remembered = CbLayout->currentIndex();
        QStringList names;
        FLayouts->GetLayouts(names);
        {
            // Clearing and refilling would fire LayoutChanged with passing indexes such as -1.
            // With signals blocked it runs just once, below.
            const QSignalBlocker block(CbLayout);
            CbLayout->clear();
            CbLayout->addItems(names);
            CbLayout->setCurrentIndex(remembered >= 0 && remembered < names.size() ? remembered : 0);
        }
        LayoutChanged();
        UpdatePrinterCaption();
    });
}

void TFormPrintPreview::LayoutChanged() {
    CvGuard("LayoutChanged Failed: ", [&] {
        if (!FLayouts) {
            return;
        }
        // The index goes first, because Layout() then gives the newly chosen layout, whose own
        // rotation decides whether the Rotate button is shown.
        FLayouts->SetLayoutIndex(CbLayout->currentIndex());
        ActRotate->setVisible(!FLayouts->Layout().GetRotate());
        RepaintAll();
    });
}

void TFormPrintPreview::UpdatePrinterCaption() {
    try {
        const QString text = CvGuard("Error getting current printer information: ", [&] {
            if (PrinterReady()) {
                return Printer().GetPaperSize() + " sized paper on " + Printer().PrinterName();
            }
            // Tells two cases apart when the printer is not ready: one is selected but gives no
            // device settings, shown as OFFLINE, or none is selected at all.
            bool valid = false;
            try {
                valid = ValidPrinter();
            } catch (const std::exception&) {
                // Queues without a default: no printer is selected.
            }
            return valid ? Printer().PrinterName() + " OFFLINE" : QStringLiteral("No Valid Printer Selected");
        });
        setWindowTitle("Print Preview - " + text);
        LblPrinter->setText("  Current Printer: " + text);
    } catch (const std::exception& e) {
        AddToLog(ExceptionMessage(e));
        ShowError(QStringLiteral("Unable to open current printer (Check connection)."));
    }
}

// Forgets the pictures a crop drag marked for redrawing, so the next paint is not held to those.
// update() only queues a paint, so several calls in a row cost one.
void TFormPrintPreview::RepaintAll() {
    if (FLayouts) {
        FLayouts->Layout().RedrawSet().clear();
    }
    PaintBox->update();
}

// Goes further than RepaintAll: the layout is marked to be calculated again and the paint box is
// fitted to the page. Needed whenever zoom, paper or window size changes.
void TFormPrintPreview::InvalidatePreview() {
    CvGuard("InvalidatePreview Failed: ", [&] {
        if (FLayouts) {
            FLayouts->Layout().MarkForRecalc();
        }
        // Adds a margin of 10 pixels on each side of the paper.
        const QSize size = PageSizePixels() + QSize(20, 20);
        if (PaintBox->size() != size) {
            PaintBox->resize(size);
        }
        RepaintAll();
    });
}

// Letter portrait at 100% and 96 dpi gives 816 by 1056, so the paint box becomes 836 by 1076.
// Fractions are cut off.
QSize TFormPrintPreview::PageSizePixels() {
    const double z = Zoom();
    const int d = CanvasDpi(PaintBox);
    return {int(z * d * PaperWidth()), int(z * d * PaperHeight())};
}

void TFormPrintPreview::PaintPage(QPainter& painter) {
    CvGuard("Preview Paint Failed: ", [&] {
        const QSize page = PageSizePixels();
        // The page can change size without InvalidatePreview, as when SetPortrait only repaints,
        // so the box is checked again here.
        if (PaintBox->size() != page + QSize(20, 20)) {
            PaintBox->resize(page + QSize(20, 20));
        }
        painter.fillRect(PaintBox->rect(), palette().window());
        CvGuard("DrawPaper Failed: ", [&] {
            painter.setPen(Qt::black);
            painter.setBrush(Qt::white);
            painter.drawRect(QRect(QPoint(10, 10), QPoint(10 + page.width(), 10 + page.height())));
        });
        // Until every picture is a local file, only the blank sheet is drawn.
        if (FLayouts && FPictures && FPictures->Count() > 0 && FPictures->AllLocal()) {
            // A partial paint after a crop drag: the layout knows which pictures moved.
            FLayouts->DrawPictures(painter, true);
        }
    });
}

void TFormPrintPreview::CropClick() {
    // The check box state is read through CropToFit; setting the layout again and repainting
    // brings it into effect.
    LayoutChanged();
}

void TFormPrintPreview::RotateClick() {
    if (FLayouts) {
        FLayouts->Layout().SetRotated(BtnRotate->isChecked());
    }
    RepaintAll();
}

void TFormPrintPreview::PaintBoxMouseDown(int x, int y) {
    // The starting point from which the next move measures its distance.
    FLastX = x;
    FLastY = y;
    FMouseDown = true;
}

void TFormPrintPreview::PaintBoxMouseUp() {
    FMouseDown = false;
}

void TFormPrintPreview::PaintBoxMouseMove(int x, int y) {
    CvGuard("MouseMove Failed: ", [&] {
        // Dragging works only with "Crop to fit" on and pictures present; otherwise the cursor
        // goes back to normal.
        if (!CropToFit() || !FLayouts || !FPictures || FPictures->Count() == 0) {
            PaintBox->unsetCursor();
            return;
        }
        TLayout& layout = FLayouts->Layout();
        int element = -1;
        try {
            element = layout.PictureAt(PaintBox, x, y);
        } catch (const std::exception&) {
            element = -1; // a picture that cannot be measured is not under the mouse
        }
        if (element < 0) {
            PaintBox->unsetCursor();
            return;
        }
        TDrawInfo& info = layout.GetDrawInfo(element);
        // 0 means the picture has the shape of its frame and there is nothing to shift; 1 allows a
        // sideways drag, and the remaining case an up and down one.
        const int o = CompareAspect(*info.Picture, info.Rect);
        PaintBox->setCursor(o == 0 ? Qt::ArrowCursor : (o == 1 ? Qt::SizeHorCursor : Qt::SizeVerCursor));
        if (FMouseDown && o != 0) {
            // Moving against the axis raises the offset: from x 120 to x 100 adds 20, and back
            // again takes 20 away.
            const int delta = o == 1 ? FLastX - x : FLastY - y;
            layout.SetCropOffset(element, layout.GetCropOffset(element) + delta);
            QRegion dirty;
            for (int i = 0; i < layout.DrawInfoCount(); ++i) {
                if (layout.RedrawSet().contains(layout.GetDrawInfo(i).Picture)) {
                    dirty += layout.GetDrawInfo(i).Rect;
                }
            }
            // Only the frames of the pictures in the redraw set are painted, and at once, so the
            // picture keeps up with the mouse.
            PaintBox->repaint(dirty);
            // Each move counts from the one before, because the offset already holds the earlier
            // steps.
            FLastX = x;
            FLastY = y;
        }
    });
}

void TFormPrintPreview::PrinterSetupClick() {
    CvGuard("PrinterSetup Failed: ", [&] {
        TPrinterSetupDialogEx dialog;
        if (!dialog.Execute(this)) {
            return;
        }
        CvGuard("Error applying changes: ", [&] {
            // The printer may be a different one now, so its papers are loaded before the
            // orientation, the layouts and the page size that build on them. Cancelling the dialog
            // skips all of this.
            PrinterPapers().LoadPapers();
            SetPortrait(Printer().IsPortrait());
            // SetPortrait leaves the buttons alone when the printer is ready, so they are brought
            // in line with it here.
            BtnPortrait->setChecked(GetPortrait());
            BtnLandscape->setChecked(!GetPortrait());
            if (FLayouts) {
                FLayouts->ResetLayoutIndex();
            }
            UpdatePrinterCaption();
            AddPrintOptions();
            InvalidatePreview();
        });
    });
}

void TFormPrintPreview::PrintButtonClick() {
    CvGuard("PrintButton Failed: ", [&] {
        bool valid = false;
        try {
            valid = ValidPrinter();
        } catch (const std::exception& e) {
            AddToLog(ExceptionMessage(e));
        }
        // Two checks give two messages: no printer selected, and one selected that is not ready.
        // Each ends before anything is sent.
        if (!valid) {
            ShowError(QStringLiteral("You do not have a valid printer selected."));
            return;
        }
        if (!PrinterReady()) {
            ShowError(QStringLiteral(
                "Printer does not seem to be online or connected properly.  Please check all connections."));
            return;
        }
        if (!Printer().ChooseOutputFile(this)) {
            return;
        }
        // From here the wait cursor and the message are up, and both ways out must take them down.
        // Override cursors stack, so each set needs its own restore.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        ShowPrintingMsg(this);
        try {
            PrintToCurPrinter();
        } catch (...) {
            HidePrintingMsg();
            QApplication::restoreOverrideCursor();
            throw;
        }
        HidePrintingMsg();
        QApplication::restoreOverrideCursor();
    });
}

void TFormPrintPreview::PrintToCurPrinter() {
    CvGuard("PrintToCurPrinter failed: ", [&] {
        if (!FPictures || FPictures->Count() == 0 || !ValidPrinter() || !FLayouts) {
            return;
        }
        // Gives the printing message a chance to appear before the drawing occupies the thread.
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        ++gPrintCount;
        Printer().Title = BrandingRecord().ProductName + " print #" + QString::number(gPrintCount);
        CvGuard("Error with BeginEnd Doc: ", [&] {
            Printer().BeginDoc();
            try {
                FLayouts->DrawPictures(Printer().Canvas(), false);
            } catch (...) {
                // Once BeginDoc has succeeded, EndDoc is called whether the drawing succeeds or
                // fails, so the document is not left open. Its own failure must not replace the
                // first one, which is thrown on.
                try {
                    Printer().EndDoc();
                } catch (const std::exception& e) {
                    // The drawing's failure is the one reported; the log keeps the second.
                    AddToLog(ExceptionMessage(e));
                }
                throw;
            }
            Printer().EndDoc();
        });
        // The next paint measures the page for the screen again, keeping the crop the user chose.
        RepaintAll();
    });
}

int TFormPrintPreview::PrintCount() {
    return gPrintCount;
}

// The database is used only by Init. The form lives on the stack, so the call blocks until the
// preview is closed, and the layouts, pictures and window go with it.
void PrintPictures(const QStringList& files, TCvDB* db, QWidget* parent) {
    TFormPrintPreview form(parent);
    form.Init(db);
    for (const QString& file : files) {
        form.AddPicture(file);
    }
    form.Display();
}
