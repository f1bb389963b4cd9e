/*
 * Asks whether a folder may replace one of the same name and turns the pressed button into a
 * return value and two flags. OverwriteFolderWarning first looks for an installed answerer and
 * only without one shows the dialog, whose buttons store their choice in FAnswer before closing
 * it. The answerer is process-wide state, kept until it is replaced.
 */
#include "dialogs/files/OverwriteFolderWarning.h"

#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/errors/CvException.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

TFolderWarningAnswerer& Answerer() {
    static TFolderWarningAnswerer answerer;
    return answerer;
}

} // namespace

TFormOverwriteFolderWarning::TFormOverwriteFolderWarning(const QString& folder, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("Confirm Folder Replace"));
    auto* layout = new QVBoxLayout(this);
    // The trailing delimiter goes first, because the last part of "Trip/" would otherwise be
    // empty.
    LabelFirst = new QLabel(QStringLiteral("This folder already contains a folder named '") +
                                ExtractFileName(ExcludeTrailingPathDelimiter(folder)) + "'",
                            this);
    layout->addWidget(LabelFirst);
    for (const char* line : {"If the files in the existing folder have the same name as files in the",
                             "folder you are moving or copying, they will be replaced.  Do you still",
                             "want to move or copy the folder ?"}) {
        layout->addWidget(new QLabel(QString::fromLatin1(line), this));
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    const std::pair<const char*, TAnswer> choices[] = {
        {"Yes", faYes}, {"Yes All", faYesAll}, {"No", faNo}, {"Cancel", faCancel}};
    for (const auto& [caption, answer] : choices) {
        auto* button = new QPushButton(QString::fromLatin1(caption), this);
        button->setObjectName(QStringLiteral("Button") + QString::fromLatin1(caption).remove(' '));
        const TAnswer value = answer;
        connect(button, &QPushButton::clicked, this, [this, value] {
            FAnswer = value;
            // No also accepts: the choice is read through Answer(), not through the dialog result.
            value == faCancel ? reject() : accept();
        });
        if (answer == faYes) {
            button->setDefault(true);
            button->setFocus();
        }
        buttons->addWidget(button);
    }
    layout->addLayout(buttons);
}

void SetOverwriteFolderWarningAnswerer(TFolderWarningAnswerer answerer) {
    Answerer() = std::move(answerer);
}

bool OverwriteFolderWarning(const QString& folder, bool& askAgain, bool& cancel) {
    return PlainGuard("OverwriteFolderWarning: ", [&] {
        TFormOverwriteFolderWarning::TAnswer answer;
        if (Answerer()) {
            answer = Answerer()(folder);
        } else {
            TFormOverwriteFolderWarning form(folder);
            form.exec();
            // Closing the window without a button leaves FAnswer at its initial faCancel.
            answer = form.Answer();
        }
        // cancel is written on each answer, while askAgain is only ever cleared and not read here.
        // The caller starts it at true and skips the call once it is false.
        cancel = answer == TFormOverwriteFolderWarning::faCancel;
        if (answer == TFormOverwriteFolderWarning::faYesAll) {
            askAgain = false;
        }
        return answer == TFormOverwriteFolderWarning::faYes ||
               answer == TFormOverwriteFolderWarning::faYesAll;
    });
}
