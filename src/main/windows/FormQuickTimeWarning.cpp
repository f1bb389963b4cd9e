/*
 * Warns at most once per run, unless a test resets the check, when the QuickTime version found is
 * below 6. CheckQuickTime asks QuickTimeVersion, which prefers a source set for tests, and skips
 * the dialog when the stored preference says so. A ticked box is saved to that preference once the
 * dialog is accepted. The flag and the source are file-level state that lasts between calls.
 */
#include "main/windows/FormQuickTimeWarning.h"

#include "Library/Utils/core/errors/CvException.h"
#include "admin/AmPrefs.h"
#include "imaging/video/LibQuickTimeBase.h"
#include "main/frame/FormMainFrm.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Once per run, whatever the user answered.
bool QuickTimeChecked = false;
std::function<double()> QuickTimeVersionSource;

double QuickTimeVersion() {
    return QuickTimeVersionSource ? QuickTimeVersionSource() : GetQuickTimeVersion();
}
} // namespace

TFormQuickTimeWarning::TFormQuickTimeWarning(double version, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("QuickTime Warning"));
    LblMsg = new QLabel(VersionText(version), this);
    QFont bold = LblMsg->font();
    bold.setBold(true);
    LblMsg->setFont(bold);
    LblInfo =
        new QLabel(QStringLiteral("In order for QuickTime videos to play, you need to install or upgrade "
                                  "QuickTime.  You need at least version 6.0 to work properly."),
                   this);
    LblInfo->setWordWrap(true);
    LblInfo->setMinimumWidth(360);
    LblLink = new QLabel(QStringLiteral("To learn how to install/upgrade QuickTime, click here"), this);
    LblLink->setVisible(false);
    cbDoNotShow = new QCheckBox(QStringLiteral("Do not show again"), this);
    BtnClose = new QPushButton(QStringLiteral("Close"), this);
    BtnClose->setDefault(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(LblMsg);
    layout->addWidget(LblInfo);
    layout->addWidget(LblLink);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(cbDoNotShow);
    bottom->addStretch();
    bottom->addWidget(BtnClose);
    layout->addLayout(bottom);
    connect(BtnClose, &QPushButton::clicked, this, &QDialog::accept);
}

// Zero or less means not installed. QString::number drops trailing zeros, so 5.0 reads "version 5"
// and 5.5 reads "version 5.5".
QString TFormQuickTimeWarning::VersionText(double version) {
    return version > 0 ? "You currently have QuickTime version " + QString::number(version) + " installed."
                       : QStringLiteral("You do not have QuickTime installed.");
}

void CheckQuickTime() {
    CvGuard("Error checking for QuickTime: ", [] {
        if (QuickTimeChecked) {
            return;
        }
        // Set before the lookup, so an error there does not bring the check back in this run.
        QuickTimeChecked = true;
        const double version = QuickTimeVersion();
        // Exactly 6 passes. With 5.5 the warning shows unless IgnoreQuickTime is set; null AmPrefs
        // counts as not set.
        if (version >= 6 || (AmPrefs && AmPrefs->IgnoreQuickTime)) {
            return;
        }
        TFormQuickTimeWarning warning(version, FormMainFrm);
        // Escape rejects the dialog, and a tick made before it is then dropped.
        if (warning.exec() == QDialog::Accepted && warning.cbDoNotShow->isChecked() && AmPrefs) {
            AmPrefs->IgnoreQuickTime = true;
            AmPrefs->SaveIfWritable();
        }
    });
}

// An empty function brings the real lookup back. The run flag is left alone, so a repeated check
// also needs ResetQuickTimeCheckForTesting.
void SetQuickTimeVersionForTesting(std::function<double()> version) {
    QuickTimeVersionSource = std::move(version);
}

void ResetQuickTimeCheckForTesting() {
    QuickTimeChecked = false;
}
