#pragma once
// TScrn: the show window. It shows the chosen pictures one after another with the picture
// viewer, full screen on its own (run mode, the settings dialog's test) or inside the X window
// of XScreenSaver (hack mode). On its own, a key, a click or a mouse movement of 6 pixels ends
// it; in hack mode input ends nothing, XScreenSaver's SIGTERM does.
#include "screensaver/ScnSaverMode.h"
#include "screensaver/ScnSaverPictures.h"

#include <QPoint>
#include <QStringList>
#include <QWidget>

#include <functional>

class QLabel;
class QTimer;
class TPicViewer;
class TScnSaverSettings;

class TScrn : public QWidget {
    Q_OBJECT
public:
    // Loads the pictures and shows the first one. Neither mode nor settings may change while the
    // window lives. generator: the random numbers of the random order (tests give their own).
    TScrn(const TScnSaverSettings& settings, TScnSaverMode mode, bool testing,
          TNextPicChooser::TRandom generator = {}, QWidget* parent = nullptr);
    ~TScrn() override;

    // Hack mode: our window goes inside the X window and follows its size.
    void EmbedInto(quint64 windowId);

    // One tick of the picture timer: show the chosen picture and choose the next.
    void Timer1Timer();
    void DisplayCurPic();
    void ChooseNextPic();
    // Ends the show: the desktop's locker asks for any password, so this always closes.
    void DeactivateScrnSaver();

    const QStringList& PictureFiles() const { return FPictureFiles; }
    const QString& CurrentFile() const { return FCurrentFile; }
    const QString& ErrorText() const { return FErrorText; }
    QLabel* LblError() const { return FLblError; }
    TPicViewer* Viewer() const { return FViewer; }
    QTimer* Timer() const { return FTimer; }
    // Where the mouse was when the show started; the cursor by default, tests give their own.
    std::function<QPoint()> CursorPos;

Q_SIGNALS:
    // Each picture the viewer was asked to show (not the skipped ones).
    void PictureShown(const QString& fileName);
    void Closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FirstActivate();
    void ShowError(const QString& text);
    void FollowHostWindow();
    // Failures of the handlers go to a box with the handler's name.
    void Guarded(const char* name, const std::function<void()>& body);

    const TScnSaverSettings& FSettings;
    TScnSaverMode FMode;
    bool FTesting;
    TPicViewer* FViewer;
    QLabel* FLblError;
    QTimer* FTimer;
    QTimer* FHostTimer = nullptr;
    quint64 FHostWindow = 0;
    QStringList FPictureFiles;
    TNextPicChooser FChooser;
    QString FCurrentFile;
    QString FErrorText;
    bool FFirstActivation = true;
    bool FFilterInstalled = false;
    bool FClosing = false;
    QPoint FStartMouse;
    QPoint FLastMouse{-1, -1};
    int FIgnoreMoves = 0;
};
