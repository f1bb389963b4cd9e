#pragma once
// The window of the video thumbnail creator, and the reading of its command line. With the
// batch switch the program works without showing the window.
#include "videothumb/VideoThumbnail.h"

#include <QDialog>
#include <QStringList>

class QLabel;
class QLineEdit;
class QPushButton;

namespace cvvideo {

// What the command line asks: the job, the batch flag and the diagnostic text of the
// parameters.
struct TCvVideoParameters {
    TCvVideoJob Job;
    bool Batch = false;
    QString Diagnostic;
    int Count = 0;
};

// Reads the parameters in order: each one beginning with "-" or "/" is a switch named by its
// first two characters (upper-cased) with its value from the fourth character on.
TCvVideoParameters ReadCvVideoParameters(const QStringList& parameters);

// A value as the command line gives it: when it is quoted, the quotes go (and the blanks
// outside them); an unquoted value is a path passed as it is and is kept whole.
QString StripQuotes(const QString& text);

class TFormMainFrm : public QDialog {
    Q_OBJECT
public:
    explicit TFormMainFrm(const TCvVideoParameters& parameters, QWidget* parent = nullptr);

    QLineEdit* EditVideoFilename = nullptr;
    QLineEdit* EditOutputFile = nullptr;
    QPushButton* BtnGo = nullptr;
    QPushButton* BtnClose = nullptr;
    QLabel* LblParms = nullptr;

    void BtnGoClick();
    void BtnCloseClick();

private:
    TCvVideoJob FJob;
};

} // namespace cvvideo
