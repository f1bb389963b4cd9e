/*
 * Runs the picture show in one window. The constructor loads the file list, chooses a picture and
 * displays it; after that FTimer drives Timer1Timer, which displays the picture chosen last time
 * and chooses the one after it. FCurrentFile therefore names the picture for the next tick, not
 * the one on screen. Outside hack mode an application-wide event filter and the window's own input
 * handlers lead to DeactivateScrnSaver, which closes the window; FClosing then keeps the timer
 * from starting again.
 */
#include "screensaver/ScnSaverShow.h"

#include "Library/Utils/core/errors/CvException.h"
#include "controls/viewer/PicViewer.h"
#include "screensaver/ScnSaverSettings.h"
#include "screensaver/ScnSaverX11.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QWindow>

namespace {
constexpr int kErrorLabelHeight = 71;
// Moves of up to this many pixels from where the show started are jitter, not a user.
constexpr int kMoveTolerance = 5;
} // namespace

// FSettings is kept as a reference and read again at each picture, so the settings object must
// outlive the window.
TScrn::TScrn(const TScnSaverSettings& settings, TScnSaverMode mode, bool testing,
             TNextPicChooser::TRandom generator, QWidget* parent)
    : QWidget(parent), FSettings(settings), FMode(mode), FTesting(testing),
      FChooser(settings.Random, std::move(generator)) {
    CursorPos = [] { return QCursor::pos(); };
    setObjectName(QStringLiteral("Scrn"));
    setWindowTitle(QStringLiteral("Screen Saver"));
    if (mode != TScnSaverMode::Hack) {
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    }
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setAutoFillBackground(true);
    FViewer = new TPicViewer(this);
    FViewer->setObjectName(QStringLiteral("Viewer"));
    FViewer->setPalette(black);
    FViewer->ResizeMethod = settings.ResizeMethod;
    // MaxScaling is a percentage and the viewer takes a factor: 150 becomes 1.5.
    FViewer->SetExpansionLimit(settings.MaxScaling / 100.0);
    FLblError = new QLabel(this);
    FLblError->setObjectName(QStringLiteral("LblError"));
    FLblError->setAlignment(Qt::AlignCenter);
    FLblError->setWordWrap(true);
    FLblError->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    FLblError->hide();
    FTimer = new QTimer(this);
    FTimer->setObjectName(QStringLiteral("Timer1"));
    connect(FTimer, &QTimer::timeout, this, &TScrn::Timer1Timer);

    Guarded("Problem displaying screen saver: ", [&] {
        const TScnSaverPictures pictures = LoadScreenSaverPictures(settings);
        if (pictures.Files.isEmpty()) {
            FErrorText = "No pics in: " + settings.DbDir + "\r\n" + pictures.Message;
        }
        FPictureFiles = pictures.Files;
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            setGeometry(screen->geometry());
        }
        // DisplayCurPic needs a chosen file, so one is chosen first. PictureShown for this first
        // picture is emitted before a caller can connect to the signal.
        ChooseNextPic();
        DisplayCurPic();
    });
}

TScrn::~TScrn() {
    if (FFilterInstalled) {
        qApp->removeEventFilter(this);
    }
}

// Keeps exceptions from passing through Qt's event loop. DisplayCurPic guards itself too, so its
// failures are normally reported under its own name and not under Timer1Timer's.
void TScrn::Guarded(const char* name, const std::function<void()>& body) {
    try {
        body();
    } catch (const std::exception& e) {
        TScnSaverSettings::ErrorBox()(QStringLiteral("Error"), QString::fromUtf8(name) + ExceptionMessage(e));
    }
}

void TScrn::EmbedInto(quint64 windowId) {
    FHostWindow = windowId;
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    // Forces the native window into being; until then windowHandle() may be null and could not be
    // given a parent.
    winId();
    // The wrapper of the foreign window lives as long as the program (it never destroys the X
    // window it wraps).
    if (QWindow* host = QWindow::fromWinId(WId(windowId))) {
        windowHandle()->setParent(host);
    }
    FollowHostWindow();
    // XScreenSaver may resize its window (another screen size); nothing tells a foreign child.
    FHostTimer = new QTimer(this);
    connect(FHostTimer, &QTimer::timeout, this, &TScrn::FollowHostWindow);
    FHostTimer->start(500);
}

void TScrn::FollowHostWindow() {
    const QSize size = X11WindowSize(FHostWindow);
    // A window that is gone gives an invalid size. Ours then keeps its last size, as it does for a
    // host of zero width or height.
    if (size.isValid() && !size.isEmpty() && size != this->size()) {
        setGeometry(0, 0, size.width(), size.height());
    }
}

void TScrn::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    FViewer->setGeometry(rect());
    // The error text takes a strip along the bottom: in a window 1080 high it starts at 1009.
    FLblError->setGeometry(0, height() - kErrorLabelHeight, width(), kErrorLabelHeight);
}

void TScrn::closeEvent(QCloseEvent* event) {
    // Set before anything else and not cleared again, so a window that was closed does not restart
    // its timer: each show needs a new TScrn.
    FClosing = true;
    FTimer->stop();
    unsetCursor();
    QWidget::closeEvent(event);
    Q_EMIT Closed();
}

void TScrn::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Read before the filter goes in, so that the first move it sees is measured from the right
    // place.
    FStartMouse = CursorPos();
    if (FMode != TScnSaverMode::Hack && !FFilterInstalled) {
        qApp->installEventFilter(this);
        FFilterInstalled = true;
    }
    if (FFirstActivation) {
        // Cleared before the call, because showFullScreen inside FirstActivate may bring another
        // show event.
        FFirstActivation = false;
        FirstActivate();
    }
}

void TScrn::hideEvent(QHideEvent* event) {
    if (FFilterInstalled) {
        qApp->removeEventFilter(this);
        FFilterInstalled = false;
    }
    QWidget::hideEvent(event);
}

void TScrn::FirstActivate() {
    Guarded("Problem displaying screen saver (FormActivate): ", [&] {
        FTimer->setInterval(FSettings.ShowDelaySeconds() * 1000);
        FLastMouse = QPoint(-1, -1);
        if (FMode != TScnSaverMode::Hack) {
            setCursor(Qt::BlankCursor);
            if (!isFullScreen()) {
                showFullScreen();
            }
            // No input grab and no inhibit: the desktop's own locker stays in charge.
        }
        // The constructor has already displayed a picture, so the first tick comes one full
        // interval later, 10000 ms for a delay of 10 seconds.
        FTimer->start();
    });
}

void TScrn::Timer1Timer() {
    // Stopped while the picture loads, so the interval counts from the end of the work and a slow
    // file does not shorten the time its picture is seen. If the window closes meanwhile, FClosing
    // leaves the timer off.
    FTimer->stop();
    Guarded("Timer1Timer: ", [&] { DisplayCurPic(); });
    if (!FClosing) {
        FTimer->start();
    }
}

void TScrn::ShowError(const QString& text) {
    FLblError->setText(text);
    FLblError->show();
    FLblError->raise();
}

void TScrn::DisplayCurPic() {
    Guarded("DisplayCurPic: ", [&] {
        FLblError->hide();
        // An empty name means no picture was ever chosen. A file that has gone from the disk since
        // the list was loaded is passed over without a message: the previous picture stays up for
        // this interval.
        if (FCurrentFile.isEmpty()) {
            ShowError(FErrorText);
        } else if (QFileInfo::exists(FCurrentFile)) {
            try {
                FViewer->UseTransition = FSettings.TransEnabled;
                // The stored effect counts from 1 and the viewer's from 0, so 3 is passed as 2; 0
                // or less is passed as 99.
                FViewer->TransitionType = FSettings.TransEffect > 0 ? FSettings.TransEffect - 1 : 99;
                FViewer->TransitionDelay = FSettings.TransDelay;
                Q_EMIT PictureShown(FCurrentFile);
                if (!FViewer->DisplayPic(FCurrentFile, false)) {
                    ShowError(FCurrentFile + "\r\n" + FViewer->ImageBox().Get_LastErrorMessage());
                }
            } catch (const std::exception& e) {
                // The show goes on with the next picture; the name and the reason are on screen.
                ShowError(FCurrentFile + "\r\n" + ExceptionMessage(e));
            }
        }
        // Outside the inner try, so a picture that fails to load still gives way to the next one.
        ChooseNextPic();
    });
}

void TScrn::ChooseNextPic() {
    const int index = FChooser.Next(int(FPictureFiles.size()));
    // A negative index leaves FCurrentFile as it was; if it is still empty, DisplayCurPic shows
    // FErrorText.
    if (index >= 0) {
        FCurrentFile = FPictureFiles[index];
    }
}

void TScrn::DeactivateScrnSaver() {
    // One key press can arrive twice, through the event filter and then through keyPressEvent;
    // FClosing lets the second pass without another close().
    if (FClosing || FMode == TScnSaverMode::Hack) {
        return;
    }
    // Our full screen never locks: the desktop's locker asks for a password, so the check of
    // the run mode always passes.
    close();
}

bool TScrn::eventFilter(QObject* watched, QEvent* event) {
    try {
        switch (event->type()) {
        case QEvent::MouseMove: {
            const QPoint pos = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
            // Measured from the fixed starting point, so slow drift adds up, and one axis is
            // enough. From (100, 100), a move to (105, 95) is ignored and one to (106, 100) ends
            // the show.
            if (qAbs(pos.x() - FStartMouse.x()) > kMoveTolerance ||
                qAbs(pos.y() - FStartMouse.y()) > kMoveTolerance) {
                DeactivateScrnSaver();
            }
            break;
        }
        // A key going up alone does not count: Enter on the dialog's Test button opens the show
        // on its way down, and its way up would end the show at once.
        case QEvent::KeyPress:
        case QEvent::ApplicationDeactivate:
            DeactivateScrnSaver();
            break;
        case QEvent::MouseButtonPress: {
            const Qt::MouseButton button = static_cast<QMouseEvent*>(event)->button();
            if (button == Qt::LeftButton || button == Qt::RightButton || button == Qt::MiddleButton) {
                DeactivateScrnSaver();
            }
            break;
        }
        default:
            break;
        }
    } catch (const std::exception& e) {
        TScnSaverSettings::ErrorBox()(QStringLiteral("Error"), "DeactivateScrnSaver: " + ExceptionMessage(e));
    }
    // The event is passed on even when it ended the show, so the object it was meant for still
    // gets it.
    return QWidget::eventFilter(watched, event);
}

void TScrn::keyPressEvent(QKeyEvent* event) {
    Guarded("FormKeyDown: ", [&] { DeactivateScrnSaver(); });
    QWidget::keyPressEvent(event);
}

void TScrn::mousePressEvent(QMouseEvent* event) {
    Guarded("FormMouseDown: ", [&] { DeactivateScrnSaver(); });
}

void TScrn::mouseMoveEvent(QMouseEvent* event) {
    Guarded("FormMouseMove: ", [&] {
        if (FIgnoreMoves > 0) {
            --FIgnoreMoves;
            return;
        }
        const QPoint pos = event->globalPosition().toPoint();
        // (-1, -1) stands for no position yet: the first move that arrives here is recorded and
        // ends nothing.
        if (FLastMouse == QPoint(-1, -1)) {
            FLastMouse = pos;
            return;
        }
        if (qAbs(pos.x() - FLastMouse.x()) > 2 && qAbs(pos.y() - FLastMouse.y()) > 2) {
            FLastMouse = pos;
            DeactivateScrnSaver();
        }
    });
}
