#include "updater/UpdriftForm.h"

#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/system/Branding.h"
#include "platform/files/SafeFileReplace.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

namespace updrift {

namespace {
constexpr int kEndChecks = 40;
constexpr int kEndCheckMs = 100;
constexpr qint64 kCopyChunk = 1 << 20;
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

    Wait = [](int ms) { QThread::msleep(ulong(ms)); };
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
    const QString product = BrandingRecord().ProductName;
    setWindowTitle((product.isEmpty() ? QStringLiteral("Ambrelis") : product) + " update");
    Timer1->start();
}

void TFormMainFrm::BtnCloseClick() {
    // Before the timer fires this cancels the update: no file has been touched yet.
    Timer1->stop();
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
    QString error = CheckArguments();
    if (error.isEmpty()) {
        Processes.KillProcess(FArgs.Destination);
        QCoreApplication::processEvents();
        for (int i = 0; i < kEndChecks && Processes.IsProcessRunning(FArgs.Destination); ++i) {
            Wait(kEndCheckMs);
        }
        error = ReplaceDestination();
        // The download was made for this one run; a later update is downloaded again.
        QFile::remove(FArgs.Source);
    }
    // With the new file, or with the old one after any failure: the user gets a program back,
    // started before the message, which the user may leave unanswered.
    if (!FArgs.ProgramToStart.isEmpty()) {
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
