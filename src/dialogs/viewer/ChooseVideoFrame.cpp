/*
 * Lets the user pick a thumbnail position in a modal dialog and gives it back in seconds, as -1,
 * or unchanged. ChooseVideoFrame runs the form; its first showEvent calls FormShow, which opens
 * the video, reads the duration and sets the controls. From then on a slider change runs
 * ShowFrame, which rewrites FPosition and displays the frame there. The radio buttons load
 * nothing: they enable the slider and decide whether ChosenPosition returns FPosition or -1.
 */
#include "dialogs/viewer/ChooseVideoFrame.h"

#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "controls/viewer/PicViewer.h"
#include "dialogs/DialogServices.h"
#include "imaging/video/LibVideoFrameGrabber.h"

#include <QApplication>
#include <QButtonGroup>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

TFormChooseVideoFrame::TFormChooseVideoFrame(const QString& videoFile, double position, QWidget* parent)
    : QDialog(parent), FVideoFile(videoFile), FPosition(position) {
    setObjectName(QStringLiteral("FormChooseVideoFrame"));
    setWindowTitle(QStringLiteral("Choose video thumbnail"));
    setFixedSize(349, 331);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 8);

    LblHeading = new QLabel(QStringLiteral("Select the video frame for the thumbnail."), this);
    LblHeading->setAutoFillBackground(true);
    LblHeading->setContentsMargins(10, 8, 10, 8);
    QPalette white = LblHeading->palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::WindowText, Qt::black);
    LblHeading->setPalette(white);
    layout->addWidget(LblHeading);

    auto* body = new QGridLayout;
    body->setContentsMargins(10, 4, 10, 0);
    PanelPicture = new QWidget(this);
    PanelPicture->setObjectName(QStringLiteral("PanelPicture"));
    PanelPicture->setFixedSize(222, 162);
    auto* pictureLayout = new QVBoxLayout(PanelPicture);
    pictureLayout->setContentsMargins(0, 0, 0, 0);
    Viewer = new TPicViewer(PanelPicture);
    QPalette face = Viewer->palette();
    face.setColor(QPalette::Window, QApplication::palette().color(QPalette::Button));
    Viewer->setPalette(face);
    pictureLayout->addWidget(Viewer);
    body->addWidget(PanelPicture, 0, 0, 1, 2, Qt::AlignHCenter);

    rbUsePosterFrame = new QRadioButton(QStringLiteral("Use frame specified in video"), this);
    rbManual = new QRadioButton(QStringLiteral("Manually select frame"), this);
    auto* group = new QButtonGroup(this);
    group->addButton(rbUsePosterFrame);
    group->addButton(rbManual);
    // clicked comes from the user's action and not from setChecked, which is why FormShow calls
    // UpdateFrameControls itself.
    connect(rbUsePosterFrame, &QRadioButton::clicked, this, [this] { OnChangedType(); });
    connect(rbManual, &QRadioButton::clicked, this, [this] { OnChangedType(); });
    body->addWidget(rbUsePosterFrame, 1, 0, 1, 2);
    body->addWidget(rbManual, 2, 0, 1, 2);

    LblFrame = new QLabel(QStringLiteral("Frame"), this);
    TrackBar1 = new QSlider(Qt::Horizontal, this);
    TrackBar1->setObjectName(QStringLiteral("TrackBar1"));
    // The slider counts whole percents of the duration, so one step in a 250 second video is 2.5
    // seconds.
    TrackBar1->setRange(0, 100);
    TrackBar1->setTickInterval(5);
    TrackBar1->setTickPosition(QSlider::TicksBelow);
    connect(TrackBar1, &QSlider::valueChanged, this, [this] { ShowFrame(); });
    body->addWidget(LblFrame, 3, 0);
    body->addWidget(TrackBar1, 3, 1);
    LblDuration = new QLabel(this);
    LblDuration->setObjectName(QStringLiteral("LblDuration"));
    LblDuration->setAlignment(Qt::AlignCenter);
    body->addWidget(LblDuration, 4, 0, 1, 2);
    layout->addLayout(body, 1);

    AddOkCancelRow(*layout, BtnOk, BtnCancel, QStringLiteral("Ok"));
    // Relies on AddOkCancelRow having appended its row as a layout, which makes it the last item
    // here.
    layout->itemAt(layout->count() - 1)->layout()->setContentsMargins(10, 0, 10, 0);
    connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);

    FGrabber = std::make_unique<TVideoFrameGrabber>();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        // Half the dialog's size is taken off the screen's centre: rect().center() is (174, 165)
        // for 349 x 331.
        move(screen->geometry().center() - rect().center());
    }
}

TFormChooseVideoFrame::~TFormChooseVideoFrame() {
    try {
        // Released in the destructor's body, so the grabber goes before the other members and the
        // child widgets.
        FGrabber.reset();
    } catch (const std::exception& e) {
        AddToLog("FormChooseVideoFrame.FormDestroy" + ExceptionMessage(e));
    }
}

void TFormChooseVideoFrame::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A show event comes again each time the dialog is shown anew; the flag keeps a later one from
    // reopening the video and resetting the user's choice.
    if (!FShown) {
        FShown = true;
        FormShow();
    }
}

// A position of -1 selects the video's own frame and any other value, 0 included, the manual
// choice. After a failure the dialog stays usable with the duration at 0 and the video's own frame
// selected.
void TFormChooseVideoFrame::FormShow() {
    try {
        FGrabber->SetFilename(FVideoFile);
        FDuration = FGrabber->GetDuration();
        // Thrown to take the same path as a file that fails to open; the slider value below
        // divides by the duration and needs it above zero.
        if (FDuration <= 0) {
            throw ECvException("The video has no duration");
        }
        LblDuration->setText("Duration: " + QString::asprintf("%4.1f", FDuration) + " secs");
        (FPosition != -1 ? rbManual : rbUsePosterFrame)->setChecked(true);
    } catch (const std::exception& e) {
        AddToLog("FormChooseVideoFrame.FormShow: " + ExceptionMessage(e));
        rbUsePosterFrame->setChecked(true);
        LblDuration->setText(QStringLiteral("Error loading video"));
        FDuration = 0;
    }
    UpdateFrameControls();
    // Without the blocker setValue would run ShowFrame through valueChanged, and the call below
    // would grab the frame a second time. That call is still needed, because an unchanged value of
    // 0 emits nothing.
    const QSignalBlocker quiet(TrackBar1);
    // 30 seconds of 120 give 25. A position of -1 rounds to -1 or less in a short video, and the
    // slider's range lifts it to 0; a position past the end stops at 100.
    TrackBar1->setValue(FDuration > 0 ? int(std::lround(FPosition / FDuration * 100)) : 0);
    ShowFrame();
}

void TFormChooseVideoFrame::OnChangedType() {
    UpdateFrameControls();
}

void TFormChooseVideoFrame::UpdateFrameControls() {
    const bool manual = !rbUsePosterFrame->isChecked();
    LblFrame->setEnabled(manual);
    TrackBar1->setEnabled(manual);
    LblDuration->setEnabled(manual);
}

void TFormChooseVideoFrame::ShowFrame() {
    try {
        // Slider 25 of a 120 second video gives 30 seconds. With a duration of 0 the position
        // becomes 0.
        FPosition = TrackBar1->value() / 100.0 * FDuration;
        FGrabber->SetSecondsOffset(FPosition);
        QImage bitmap;
        FGrabber->GrabFrame(bitmap);
        if (Viewer->ImageBox().LoadFromBitmap(bitmap)) {
            Viewer->PostLoadSetup();
        }
    } catch (const std::exception& e) {
        // The frame shown before stays.
        AddToLog("FormChooseVideoFrame.ShowFrame: " + ExceptionMessage(e));
    }
}

double TFormChooseVideoFrame::ChosenPosition() const {
    // FPosition follows the slider even while the video's own frame is selected, so the radio
    // button has to be asked first.
    return rbUsePosterFrame->isChecked() ? -1.0 : FPosition;
}

double ChooseVideoFrame(const QString& videoFile, double position) {
    return CvGuard("Error in ChooseVideoFrame: ", [&] {
        // A missing file returns the caller's position before a dialog is made.
        if (!SafeFileExists(videoFile)) {
            return position;
        }
        TFormChooseVideoFrame form(videoFile, position, QApplication::activeWindow());
        return form.exec() == QDialog::Accepted ? form.ChosenPosition() : position;
    });
}
