/*
 * Shows a modal notice that can hand the PDF file to the desktop and can run a stored handler as
 * it closes. ShowPDFWarning makes the form, centres it and waits in exec. Clicking the link leaves
 * the notice open, while BtnCloseClick looks up the handler at that moment, so it may be set at
 * any time before.
 */
#include "dialogs/viewer/PDFViewerWarning.h"

#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/system/LibShell.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

std::function<void()>& IgnoreHandler() {
    static std::function<void()> handler;
    return handler;
}

} // namespace

void SetPDFWarningIgnoreHandler(std::function<void()> handler) {
    IgnoreHandler() = std::move(handler);
}

TFormPDFWarning::TFormPDFWarning(const QString& pdfFile, QWidget* parent)
    : QDialog(parent,
              Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      FPdfFile(pdfFile) {
    setObjectName(QStringLiteral("FormPDFWarning"));
    setWindowTitle(QStringLiteral("PDF Warning"));
    setFixedSize(351, 143);
    auto* layout = new QVBoxLayout(this);
    LblText = new QLabel(QStringLiteral("In order to view PDF files here, Ambrelis needs the Qt PDF module "
                                        "(package libqt6pdfwidgets6), which could not be loaded.  "),
                         this);
    LblText->setWordWrap(true);
    layout->addWidget(LblText);
    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    // The href is only a marker that makes the text a link; Label2Click uses FPdfFile, so the path
    // needs no escaping in the markup.
    Label2->setText(
        QStringLiteral("<a href=\"open\">To open this file in your PDF application, click here.</a>"));
    Label2->setCursor(Qt::PointingHandCursor);
    // Without a file there is nothing to open, so the link is disabled.
    Label2->setEnabled(!pdfFile.isEmpty());
    connect(Label2, &QLabel::linkActivated, this, [this] { Label2Click(); });
    layout->addWidget(Label2);
    auto* row = new QHBoxLayout;
    cbDoNotShow = new QCheckBox(QStringLiteral("Do not show again"), this);
    BtnClose = new QPushButton(QStringLiteral("Close"), this);
    BtnClose->setDefault(true);
    connect(BtnClose, &QPushButton::clicked, this, [this] { BtnCloseClick(); });
    row->addWidget(cbDoNotShow);
    row->addStretch();
    row->addWidget(BtnClose);
    layout->addLayout(row);
}

void TFormPDFWarning::Label2Click() {
    // A failed start of the application is logged and the notice stays open.
    try {
        DisplayURLWithBrowser(FPdfFile);
    } catch (const std::exception& e) {
        AddToLog("FormPDFWarning.Label2Click: " + ExceptionMessage(e));
    }
}

void TFormPDFWarning::BtnCloseClick() {
    // Runs for the Close button alone; the title bar and Escape reject the dialog and leave the
    // preference as it was.
    if (cbDoNotShow->isChecked() && IgnoreHandler()) {
        IgnoreHandler()();
    }
    accept();
}

void ShowPDFWarning(QWidget* viewer, const QString& pdfFile) {
    TFormPDFWarning form(pdfFile, viewer);
    if (viewer) {
        const QPoint origin = viewer->mapToGlobal(QPoint(0, 0));
        // For a 1920 x 1080 viewer at the origin the 351 x 143 form goes to (785, 469). Without a
        // viewer the position is left to Qt and the window system.
        form.move(origin.x() + viewer->width() / 2 - form.width() / 2,
                  origin.y() + viewer->height() / 2 - form.height() / 2);
    }
    form.exec();
}
