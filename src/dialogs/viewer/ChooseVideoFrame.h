#pragma once
// TFormChooseVideoFrame: the modal dialog in which the user picks the frame of a video that its
// thumbnail is made from, or keeps the frame the video itself names. The picture pane opens it
// through ChooseVideoFrame. The dialog owns its frame grabber and its viewer.
#include <QDialog>
#include <QString>

#include <memory>

class QLabel;
class QRadioButton;
class QSlider;
class QPushButton;
class TPicViewer;
class TVideoFrameGrabber;

class TFormChooseVideoFrame : public QDialog {
    Q_OBJECT
public:
    TFormChooseVideoFrame(const QString& videoFile, double position, QWidget* parent = nullptr);
    ~TFormChooseVideoFrame() override;

    // Opens the video, reads its duration and shows the frame at the position (on first show).
    void FormShow();
    void OnChangedType();
    void UpdateFrameControls();
    // The frame at the track bar's position (also the track bar's change).
    void ShowFrame();
    // -1 for the video's own frame, else the chosen position in seconds.
    double ChosenPosition() const;

    double Position() const { return FPosition; }
    double Duration() const { return FDuration; }
    TVideoFrameGrabber& Grabber() { return *FGrabber; }

    QLabel* LblHeading;
    QWidget* PanelPicture;
    TPicViewer* Viewer;
    QRadioButton* rbUsePosterFrame;
    QRadioButton* rbManual;
    QLabel* LblFrame;
    QSlider* TrackBar1;
    QLabel* LblDuration;
    QPushButton* BtnOk;
    QPushButton* BtnCancel;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QString FVideoFile;
    double FPosition;
    double FDuration = 0;
    bool FShown = false;
    std::unique_ptr<TVideoFrameGrabber> FGrabber;
};

// The frame for the video's thumbnail: the given position when the file is missing or the user
// cancels, -1 for the video's own frame, else the chosen position in seconds.
double ChooseVideoFrame(const QString& videoFile, double position);
