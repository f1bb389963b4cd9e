/*
 * Shows a modal notice about the raw decoder and remembers for the rest of the run that it was
 * shown. ShowRawCodecNoticeOnce tests that flag and the Enabled callback, then calls
 * DisplayDownloadCodecsDlg, which itself tests neither and opens the dialog at each call. Closing
 * with the button while the box is ticked runs the Disable callback. The callbacks come from
 * SetRawCodecNoticePrefs, which replaces both together.
 */
#include "dialogs/viewer/DownloadCodecs.h"

#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/system/LibShell.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

struct TNoticePrefs {
    std::function<bool()> Enabled;
    std::function<void()> Disable;
};

TNoticePrefs& NoticePrefs() {
    // Constructed at the first call, so the order in which source files initialise their globals
    // does not matter.
    static TNoticePrefs prefs;
    return prefs;
}

bool gNoticeShown = false;

} // namespace

void SetRawCodecNoticePrefs(std::function<bool()> enabled, std::function<void()> disable) {
    NoticePrefs() = {std::move(enabled), std::move(disable)};
}

TFormDownloadCodecs::TFormDownloadCodecs(QWidget* parent)
    : QDialog(parent,
              Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("FormDownloadCodecs"));
    setWindowTitle(QStringLiteral("Raw Photo Codec Required"));
    setFixedSize(493, 166);
    auto* layout = new QVBoxLayout(this);
    LblNeeds =
        new QLabel(QStringLiteral("In order to display photos in some RAW formats, Ambrelis requires a raw "
                                  "decoder (LibRaw) that knows your camera."),
                   this);
    LblNeeds->setWordWrap(true);
    LblExplain =
        new QLabel(QStringLiteral("LibRaw not only allows for RAW photo display but also for metadata "
                                  "access in your RAW files.  Click the link below to see the cameras "
                                  "it supports; a newer LibRaw package may add yours.  "),
                   this);
    LblExplain->setWordWrap(true);
    LabelURL = new QLabel(this);
    LabelURL->setObjectName(QStringLiteral("LabelURL"));
    LabelURL->setText("<a href=\"" + SupportedCamerasUrl() + "\">" + SupportedCamerasUrl() + "</a>");
    LabelURL->setCursor(Qt::PointingHandCursor);
    // linkActivated is emitted because the label is not set to open external links itself; with
    // that switched on this handler would not run.
    connect(LabelURL, &QLabel::linkActivated, this, [this] { LabelURLClick(); });
    auto* row = new QHBoxLayout;
    cbDisplayDialog = new QCheckBox(QStringLiteral("Do not show this message again"), this);
    BtnClose = new QPushButton(QStringLiteral("Close"), this);
    BtnClose->setDefault(true);
    connect(BtnClose, &QPushButton::clicked, this, [this] { BtnCloseClick(); });
    row->addWidget(cbDisplayDialog);
    row->addStretch();
    row->addWidget(BtnClose);
    layout->addWidget(LblNeeds);
    layout->addWidget(LblExplain);
    layout->addWidget(LabelURL);
    layout->addStretch();
    layout->addLayout(row);
}

QString TFormDownloadCodecs::SupportedCamerasUrl() {
    return QStringLiteral("https://www.libraw.org/supported-cameras");
}

void TFormDownloadCodecs::LabelURLClick() {
    // A browser that cannot be started is only logged; an exception must not travel out through
    // Qt's signal delivery.
    try {
        DisplayURLWithBrowser(SupportedCamerasUrl());
    } catch (const std::exception& e) {
        AddToLog("FormDownloadCodecs.LabelURLClick: " + ExceptionMessage(e));
    }
}

void TFormDownloadCodecs::BtnCloseClick() {
    // Closing by the title bar or Escape rejects the dialog without coming here, so a ticked box
    // then changes nothing.
    if (cbDisplayDialog->isChecked() && NoticePrefs().Disable) {
        NoticePrefs().Disable();
    }
    done(QDialog::Accepted);
}

void DisplayDownloadCodecsDlg(QWidget* parent) {
    PlainGuard("DisplayDownloadCodecsDlg : ", [&] {
        QWidget* owner = parent ? parent : QApplication::activeWindow();
        TFormDownloadCodecs form(owner);
        if (owner) {
            // move takes screen coordinates for a window, hence mapToGlobal. With the owner's
            // centre at (960, 540) the 493 x 166 form goes to (714, 458).
            const QPoint centre = owner->mapToGlobal(owner->rect().center());
            form.move(centre - form.rect().center());
        }
        form.exec();
    });
}

bool ShowRawCodecNoticeOnce(QWidget* parent) {
    const TNoticePrefs& prefs = NoticePrefs();
    // A refusal by the preference leaves the flag alone, so the notice can still come later in the
    // run once the preference allows it.
    if (gNoticeShown || (prefs.Enabled && !prefs.Enabled())) {
        return false;
    }
    // Set before the dialog opens, because exec runs an event loop in which a second request could
    // arrive. It also stays set if showing fails.
    gNoticeShown = true;
    DisplayDownloadCodecsDlg(parent);
    return true;
}

bool RawCodecNoticeShown() {
    return gNoticeShown;
}

void ResetRawCodecNoticeForTesting() {
    gNoticeShown = false;
}
