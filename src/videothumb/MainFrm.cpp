/*
 * Turns command-line switches into a TCvVideoJob and lets a user run that job by hand. The
 * constructor shows the job's two paths in edit fields and keeps the whole job in FJob. Go
 * combines the edited paths with the rest of FJob and calls MakeThumbnail directly, so the window
 * does not respond until the thumbnail is done.
 */
#include "videothumb/MainFrm.h"

#include "Library/Utils/core/LibUtilsNumbers.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace cvvideo {

QString StripQuotes(const QString& text) {
    const QString trimmed = text.trimmed();
    if (!trimmed.startsWith('"')) {
        return text;
    }
    // The closing quote is optional: both "a b.avi" in quotes and the same text with only the
    // opening quote give a b.avi. At most one quote is removed from each end.
    QString value = trimmed.mid(1);
    if (value.endsWith('"')) {
        value.chop(1);
    }
    return value;
}

TCvVideoParameters ReadCvVideoParameters(const QStringList& parameters) {
    TCvVideoParameters result;
    result.Job.VideoFile.clear();
    result.Job.OutputFile.clear();
    result.Count = int(parameters.size());
    // A switch given twice keeps its later value. Every parameter goes into Diagnostic, including
    // those skipped as no switch.
    for (const QString& parameter : parameters) {
        result.Diagnostic += parameter + "  ";
        if (!parameter.startsWith('-') && !parameter.startsWith('/')) {
            continue;
        }
        const QString name = parameter.left(2).toUpper();
        // Position 2 holds the separator: "-i=/v/a.avi" gives the name "-I" and the value
        // "/v/a.avi". For a bare "-x" the value is empty.
        const QString value = parameter.mid(3);
        if (name == "-X") {
            result.Batch = true;
        } else if (name == "-I") {
            result.Job.VideoFile = StripQuotes(value);
        } else if (name == "-O") {
            result.Job.OutputFile = StripQuotes(value);
        } else if (name == "-F") {
            result.Job.Position = SafeStrToSingle(value);
        }
    }
    return result;
}

TFormMainFrm::TFormMainFrm(const TCvVideoParameters& parameters, QWidget* parent)
    : QDialog(parent), FJob(parameters.Job) {
    setWindowTitle("Corvane Video Processor");
    EditVideoFilename = new QLineEdit(FJob.VideoFile, this);
    EditOutputFile = new QLineEdit(FJob.OutputFile, this);
    BtnGo = new QPushButton("Go", this);
    BtnGo->setDefault(true);
    BtnClose = new QPushButton("Close", this);
    // Diagnostic is inserted last, so a "%2" inside a path is not taken for a place marker.
    LblParms =
        new QLabel(QStringLiteral("#Parms: %1 %2").arg(parameters.Count).arg(parameters.Diagnostic), this);
    LblParms->hide();

    auto* fields = new QFormLayout;
    fields->addRow("Video File:", EditVideoFilename);
    fields->addRow("Bitmap Output File:", EditOutputFile);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtnGo);
    buttons->addWidget(BtnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(LblParms);
    layout->addLayout(buttons);

    connect(BtnGo, &QPushButton::clicked, this, &TFormMainFrm::BtnGoClick);
    connect(BtnClose, &QPushButton::clicked, this, &TFormMainFrm::BtnCloseClick);
}

void TFormMainFrm::BtnGoClick() {
    // The copy carries over the width, height and position, which have no fields; FJob itself
    // stays as the command line gave it.
    TCvVideoJob job = FJob;
    job.VideoFile = EditVideoFilename->text();
    job.OutputFile = EditOutputFile->text();
    MakeThumbnail(job);
}

void TFormMainFrm::BtnCloseClick() {
    close();
}

} // namespace cvvideo
