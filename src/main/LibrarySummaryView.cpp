/*
 * Shows the open library's name, folder and picture count on two centred labels. Refresh queries
 * the index database for the count and keeps it in FPictureCount, from which GetSelectionMsg
 * builds its text without another query.
 */
#include "main/LibrarySummaryView.h"

#include "Library/Utils/AmDB.h"
#include "main/FormMainFrm.h"

#include <QLabel>
#include <QVBoxLayout>

TLibrarySummaryView::TLibrarySummaryView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FormAlbumView"));
    FTitle = new QLabel(this);
    FTitle->setAlignment(Qt::AlignCenter);
    QFont font = FTitle->font();
    font.setPointSize(font.pointSize() + 6);
    FTitle->setFont(font);
    FDetails = new QLabel(this);
    FDetails->setAlignment(Qt::AlignCenter);
    FDetails->setTextFormat(Qt::PlainText);
    auto* layout = new QVBoxLayout(this);
    layout->addStretch();
    layout->addWidget(FTitle);
    layout->addWidget(FDetails);
    layout->addStretch(2);
}

void TLibrarySummaryView::Refresh() {
    // The main window is checked first because LibraryDb is used further down without a check of
    // its own.
    if (!FormMainFrm || !FormMainFrm->IsLibraryOpen()) {
        FTitle->setText(QStringLiteral("No library is open"));
        FDetails->clear();
        return;
    }
    try {
        FPictureCount = GetStrValFromSQL(LibraryDb->NdxDb.get(),
                                         QStringLiteral("select count(*) from pictures where deleted = 0"))
                            .toInt();
    } catch (const std::exception&) {
        // A failed query shows as 0 pictures, so the name and folder still appear.
        FPictureCount = 0;
    }
    // A library without a name of its own gets a general title, so the heading is not left blank.
    FTitle->setText(LibraryDb->LibraryName.isEmpty() ? QStringLiteral("My Photo Library") : LibraryDb->LibraryName);
    FDetails->setText(LibraryDb->DbFolder + "\n" + QString::number(FPictureCount) + " pictures" +
                      (LibraryDb->IsReadOnly() ? QStringLiteral("  (read-only)") : QString()));
}

QString TLibrarySummaryView::GetSelectionMsg() {
    return QString::number(FPictureCount) + " pictures";
}
