#include "updater/UpdriftForm.h"

#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/system/Branding.h"
#include "platform/files/SafeFileReplace.h"
#include "updater/UpdriftCopiesEnd.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace updrift {

namespace {
constexpr qint64 kCopyChunk = 1 << 20;

QString ProductName() {
    const QString product = BrandingRecord().ProductName;
    return product.isEmpty() ? QStringLiteral("Ambrelis") : product;
}
} // namespace

TUpdriftArgs ReadUpdriftArgs(const QStringList& args) {
    TUpdriftArgs read;
    if (args.size() < 3) {
        return read;
    }
    read.Source = args[0];
    read.Destination = args[1];
    read.ProgramToStart = args[2];
    read.Flag = args.value(3);
    return read;
}

TFormMainFrm::TFormMainFrm(const QStringList& args, QWidget* parent)
    : QWidget(parent), FArgs(ReadUpdriftArgs(args)) {
    setObjectName(QStringLiteral("FormMainFrm"));
    setWindowTitle(QStringLiteral("Ambrelis update"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    Label1 = new QLabel(QStringLiteral("Please wait .."), this);
    Label2 = new QLabel(QStringLiteral("The update will finish in one moment."), this);
    BtnClose = new QPushButton(QStringLiteral("Cancel"), this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(Label2);
    layout->addWidget(BtnClose, 0, Qt::AlignHCenter);
    setFixedSize(320, 130);
    Timer1 = new QTimer(this);
    Timer1->setSingleShot(true);
    Timer1->setInterval(2000);
    connect(Timer1, &QTimer::timeout, this, &TFormMainFrm::Timer1Timer);
    connect(BtnClose, &QPushButton::clicked, this, &TFormMainFrm::BtnCloseClick);
    FCopiesEnd = new TCopiesEnd(this);
    connect(FCopiesEnd, &TCopiesEnd::Finished, this, &TFormMainFrm::ReplaceAndStart);

    MessageBox = [this](const QString& caption, const QString& text) {
        QMessageBox::critical(this, caption, text);
    };
    StartProgram = [](const QString& program) {
        return QProcess::startDetached(program, {}, QFileInfo(program).absolutePath());
    };
    EndApplication = [] { QCoreApplication::exit(0); };
}

void TFormMainFrm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    setWindowTitle(ProductName() + " update");
    Timer1->start();
}

void TFormMainFrm::BtnCloseClick() {
    // Before the timer fires, and while a running copy closes, this cancels the update: no file
    // has been touched yet. The copy asked to end still closes.
    Timer1->stop();
    FCopiesEnd->disconnect(this);
    close();
    EndApplication();
}

QString TFormMainFrm::CheckArguments() const {
    if (FArgs.Destination.isEmpty() || FArgs.Source.isEmpty() || FArgs.ProgramToStart.isEmpty()) {
        return QStringLiteral("Incorrect Parameters sent to update program");
    }
    if (!QFileInfo(FArgs.Source).isFile()) {
        return "Source file does not exist: \r\n" + FArgs.Source;
    }
    return {};
}

QString TFormMainFrm::ReplaceDestination() {
    try {
        QFile source(FArgs.Source);
        if (!source.open(QIODevice::ReadOnly)) {
            throw ECvPlainError("Unable to read " + FArgs.Source + ": " + source.errorString());
        }
        // The old file's mode is kept; the temporary file beside it is renamed over it, so the
        // old program stays whole until the new one is complete.
        SafeFileReplace replace(FArgs.Destination, {QString(), std::nullopt, SafeTargetRule::Any});
        while (!source.atEnd()) {
            const QByteArray chunk = source.read(kCopyChunk);
            if (chunk.isEmpty() && source.error() != QFileDevice::NoError) {
                throw ECvPlainError("Unable to read " + FArgs.Source + ": " + source.errorString());
            }
            replace.Write(chunk);
        }
        replace.Commit();
        return {};
    } catch (const std::exception& e) {
        return "Unable to replace destination file for update: " + FArgs.Destination + "\r\n" +
               ExceptionMessage(e);
    }
}

void TFormMainFrm::Timer1Timer() {
    Timer1->stop();
    if (const QString error = CheckArguments(); !error.isEmpty()) {
        Finish(error, true);
        return;
    }
    // A copy still running closes as its Exit does, saving the library first; the new program
    // starts only once it has ended, or its start would be handed over to the copy that goes.
    if (FCopiesEnd->Start(Processes, FArgs.Destination, CopiesEndLimitMs) > 0) {
        Label2->setText("Waiting for " + ProductName() + " to close.");
        return;
    }
    ReplaceAndStart();
}

void TFormMainFrm::ReplaceAndStart() {
    QString error = ReplaceDestination();
    // The download was made for this one run; a later update is downloaded again.
    QFile::remove(FArgs.Source);
    const QList<pid_t> running = FCopiesEnd->Remaining();
    if (running.isEmpty()) {
        Finish(error, true);
        return;
    }
    // The copy still runs, so the user still has the program; a start now would only reach it.
    QStringList pids;
    for (const pid_t pid : running) {
        pids << QString::number(pid);
    }
    const QString outcome = error.isEmpty() ? QStringLiteral("The update is in place.") : error;
    error = outcome + "\r\n" +
            QStringLiteral("%1 was asked to close for the update but is still running after %2 seconds "
                           "(process %3), so it was not started again. Start it once it has closed.")
                .arg(ProductName())
                .arg(CopiesEndLimitMs / 1000)
                .arg(pids.join(", "));
    Finish(error, false);
}

void TFormMainFrm::Finish(const QString& error, bool startProgram) {
    // With the new file, or with the old one after any failure: the user gets a program back,
    // started before the message, which the user may leave unanswered.
    if (startProgram && !FArgs.ProgramToStart.isEmpty()) {
        StartProgram(FArgs.ProgramToStart);
    }
    if (!error.isEmpty()) {
        MessageBox(QStringLiteral("Error"), error);
    }
    EndApplication();
}

void TFormMainFrm::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton && event->buttons() == Qt::RightButton &&
        event->modifiers() == Qt::NoModifier) {
        QMessageBox::information(this, QStringLiteral("Info"),
                                 "Src: " + FArgs.Source + " Dest: " + FArgs.Destination +
                                     " Exec: " + FArgs.ProgramToStart);
    }
    QWidget::mousePressEvent(event);
}

} // namespace updrift
