/*
 * Puts the question whether one file may replace another and returns the button pressed as an
 * integer. OkToOverwrite is the way in: it gives the word to an installed answerer if there is
 * one, otherwise it runs the window modally and reads the answer from it. The constructor builds
 * both sides empty; showing the window fills in the names, sizes and dates and starts a timer,
 * whose ticks load the previews one by one. The answer starts as cancel and only a button changes
 * it.
 */
#include "dialogs/files/ConfirmReplace.h"

#include "Library/Utils/core/LibUtilsFileTypes.h"
#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/errors/CvException.h"

#include <QApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kPreviewSide = 220;

// An empty function means that nobody answers in place of the window. The static sits inside the
// function so that it exists from the first call on, whichever of the two users comes first.
std::function<int(const QString&, const QString&)>& Answerer() {
    static std::function<int(const QString&, const QString&)> answerer;
    return answerer;
}

// The three labels are references to the caller's pointers, so one call per side fills that side's
// members. The group owns the labels.
QGroupBox* FileGroup(QWidget* parent, const QString& title, QLabel*& name, QLabel*& info, QLabel*& image) {
    auto* group = new QGroupBox(title, parent);
    auto* layout = new QVBoxLayout(group);
    name = new QLabel(group);
    name->setWordWrap(true);
    info = new QLabel(group);
    image = new QLabel(group);
    image->setFixedSize(kPreviewSide, kPreviewSide);
    image->setAlignment(Qt::AlignCenter);
    image->setAutoFillBackground(true);
    image->setBackgroundRole(QPalette::Button);
    layout->addWidget(name);
    layout->addWidget(info);
    layout->addWidget(image);
    return group;
}

} // namespace

// With these window flags the title bar has no close button. Escape still rejects the dialog,
// which leaves FAnswer at crCancel.
TFormConfirmReplace::TFormConfirmReplace(const QString& source, const QString& target, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), FSource(source),
      FTarget(target) {
    setWindowTitle(QStringLiteral("Replace File ?"));
    auto* layout = new QVBoxLayout(this);
    auto* sides = new QHBoxLayout;
    sides->addWidget(
        FileGroup(this, QStringLiteral("Replace With"), LabelSourceName, LabelSourceInfo, ImageSource));
    sides->addWidget(
        FileGroup(this, QStringLiteral("File To Replace"), LabelTargetName, LabelTargetInfo, ImageTarget));
    layout->addLayout(sides);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    const std::pair<const char*, int> choices[] = {
        {"Replace", crReplace}, {"Replace All", crReplaceAll}, {"Skip", crSkip}, {"Cancel", crCancel}};
    for (const auto& [caption, answer] : choices) {
        auto* button = new QPushButton(QString::fromLatin1(caption), this);
        button->setObjectName(QStringLiteral("Button") + QString::fromLatin1(caption).remove(' '));
        // A plain copy, because a C++17 lambda may not capture a structured binding.
        const int value = answer;
        connect(button, &QPushButton::clicked, this, [this, value] {
            FAnswer = value;
            value == crCancel ? reject() : accept();
        });
        if (answer == crReplace) {
            ButtonReplace = button;
            button->setDefault(true);
        }
        buttons->addWidget(button);
    }
    layout->addLayout(buttons);
    TimerGetImages = new QTimer(this);
    TimerGetImages->setInterval(100);
    connect(TimerGetImages, &QTimer::timeout, this, [this] { TimerGetImagesTimer(); });
}

QString TFormConfirmReplace::FileInfoLine(const QString& file) {
    const QFileInfo info(file);
    const QDateTime written = info.lastModified();
    const QLocale locale;
    return QString::number(info.size()) + QStringLiteral(" bytes,  ") +
           locale.toString(written.date(), QLocale::ShortFormat) + ' ' +
           locale.toString(written.time(), QLocale::ShortFormat);
}

void TFormConfirmReplace::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    ButtonReplace->setFocus();
    LabelSourceName->setText(FSource);
    LabelTargetName->setText(FTarget);
    LabelSourceInfo->setText(FileInfoLine(FSource));
    LabelTargetInfo->setText(FileInfoLine(FTarget));
    TimerGetImages->start();
}

// The first tick loads the source. The second stops the timer before it loads the target, so there
// is no third.
void TFormConfirmReplace::TimerGetImagesTimer() {
    if (FSourceToLoad) {
        FSourceToLoad = false;
        LoadPreview(FSource, *ImageSource);
        return;
    }
    TimerGetImages->stop();
    if (FTargetToLoad) {
        FTargetToLoad = false;
        LoadPreview(FTarget, *ImageTarget);
    }
}

// A preview that cannot be made leaves the side empty; the names and dates still tell the files apart.
void TFormConfirmReplace::LoadPreview(const QString& file, QLabel& view) {
    // Videos get a play icon and are never handed to the image reader.
    if (IsVideoFile(file)) {
        view.setPixmap(style()->standardIcon(QStyle::SP_MediaPlay).pixmap(64, 64));
        return;
    }
    QImageReader reader(file);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid()) {
        // Scaling is asked for before the read, so a 4000 x 3000 picture arrives as 220 x 165. The
        // rotation of setAutoTransform comes afterwards and may make that 165 x 220, which still
        // fits because the preview is square.
        reader.setScaledSize(size.scaled(kPreviewSide, kPreviewSide, Qt::KeepAspectRatio));
    }
    const QImage image = reader.read();
    if (!image.isNull()) {
        view.setPixmap(QPixmap::fromImage(image));
    }
}

void SetOkToOverwriteAnswerer(std::function<int(const QString&, const QString&)> answerer) {
    Answerer() = std::move(answerer);
}

int OkToOverwrite(const QString& source, const QString& target) {
    return PlainGuard(" OkToOverwrite: ", [&] {
        if (Answerer()) {
            return Answerer()(source, target);
        }
        // Must run on the window's thread, as it creates widgets; the copy worker gets here
        // through OnWindowThread.
        TFormConfirmReplace form(source, target);
        form.exec();
        return form.Answer();
    });
}
