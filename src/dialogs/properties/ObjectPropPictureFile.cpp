// The picture property pane's File and Metadata pages: the file's data, its archives and its
// embedded metadata, read once per shown picture.
#include "dialogs/properties/ObjectPropPicture.h"

#include "Library/Utils/core/LibUtilsDates.h"
#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/LibUtilsNumbers.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/library/DeletedRecords.h"
#include "Library/Utils/library/PictureBatch.h"
#include "Library/Utils/pict/Pict.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTreeWidget>

namespace {

// The cursor goes to the start so that a text longer than the field shows its beginning. Without a
// hint the tooltip is emptied, which also removes one left by an earlier text.
void SetText(QLineEdit* edit, const QString& text, bool withHint = false) {
    edit->setText(text);
    edit->setCursorPosition(0);
    edit->setToolTip(withHint ? text : QString());
}

// A date of 0 means none is known and gives an empty text instead of a formatted zero date.
QString DateText(TDateTime date) {
    return date != 0 ? DateTimeToStr(date) : QString();
}

} // namespace

// Each user of FMetadata calls this first; after one successful load further calls return at once.
// With no picture nothing is read.
bool TFormObjectPropPicture::LoadMetadata() {
    if (FMetadataLoaded || !FCurPict) {
        return FMetadataLoaded;
    }
    // A reader that failed is asked again the next time the page is shown.
    try {
        // A load that returns false leaves the flag unset too, so it is repeated on the next call
        // just as after an exception.
        FMetadataLoaded = FMetadata.Load(*FCurPict);
    } catch (...) {
        AddCaughtToLog(QStringLiteral("FormObjectPropPicture.LoadMetadata: "));
        FMetadataLoaded = false;
        if (FMetadata.Kind() == TObjectPropMetadata::mkImage) {
            FMetadata.Format = QStringLiteral("<Error>");
        }
    }
    return FMetadataLoaded;
}

void TFormObjectPropPicture::ShowPageFile() {
    try {
        // All fields are blanked first, so that no value of the former picture remains if there is
        // no picture now or a later step throws.
        for (QLineEdit* edit : {EditFilename, EditFolder, EditFilesize, EditPictureId, EditCrc, EditModified,
                                EditCreated, EditDimension, EditImported}) {
            SetText(edit, QString());
        }
        CbReadOnly->setChecked(false);
        if (!FCurPict) {
            MemoFormat->setPlainText(QStringLiteral("No picture selected"));
            FillArchiveGrid();
            return;
        }
        // Has to come before FormatDescr, which describes what was loaded. LoadMetadata handles
        // its own failures, so the remaining fields are still filled when the metadata can't be
        // read.
        LoadMetadata();
        const TPict& pict = *FCurPict;
        MemoFormat->setPlainText(FMetadata.FormatDescr());
        const QFileInfo file(StoredPathToOsPath(pict.FileName()));
        SetText(EditFilename, file.fileName(), true);
        SetText(EditFolder, QDir::toNativeSeparators(file.path()), true);
        SetText(EditDimension, pict.ShortFormatDescr(true));
        SetText(EditPictureId, pict.GetIdStr(), true);
        SetText(EditFilesize, AddThousandsSeparators(pict.Data.filesize) + QStringLiteral(" bytes"));
        SetText(EditCrc, QString::number(pict.GetCrc()));
        // Both by the zone's rules at that instant, not today's offset: a date in the other
        // daylight-saving period is not an hour off.
        SetText(EditModified, DateText(UtcToLocalDateTime(pict.Data.filedate)));
        SetText(EditCreated, DateText(UtcToLocalDateTime(pict.Data.file_create_dt)));
        // A picture with no batch leaves the field blank. A batch id the library can't resolve is
        // shown as the bare id, so the information isn't lost.
        if (!IsNullGuid(pict.batch_id)) {
            const TPictureBatch* batch = FLibrary ? FLibrary->LocateBatchById(pict.batch_id) : nullptr;
            SetText(EditImported, batch ? batch->Caption() : GuidToString(pict.batch_id));
        }
        CbReadOnly->setChecked(IsFileReadOnly(StoredPathToOsPath(pict.FileName())));
        FillArchiveGrid();
    } catch (...) {
        AddCaughtToLog(QStringLiteral("FormObjectPropPicture.ShowPageFile: "));
    }
}

void TFormObjectPropPicture::FillArchiveGrid() {
    const int count = FCurPict ? FCurPict->FArchiveIds.GetCount() : 0;
    GridArchives->clearContents();
    // At least one row is kept: no archives give one empty row, three give three. The loop below
    // runs over the real count and so never fills the placeholder row.
    GridArchives->setRowCount(std::max(1, count));
    for (int row = 0; row < count; ++row) {
        const QString id = FCurPict->FArchiveIds.GetStrItem(row);
        // An archive the library doesn't know still gets its row, with placeholder texts and the
        // id as the only real value.
        const TArchiveObject* archive = FLibrary ? FLibrary->LocateArchiveById(id) : nullptr;
        const QString cells[] = {archive ? DateTimeToStr(archive->FCreateDate) : QStringLiteral("???"),
                                 archive ? archive->FVolumeName : QStringLiteral("<Unknown Archive>"), id};
        for (int column = 0; column < 3; ++column) {
            GridArchives->setItem(row, column, new QTableWidgetItem(cells[column]));
        }
    }
}

// Turns the flat lines into a two-level tree: each heading line opens a branch, and the items
// after it go there until the next heading.
void TFormObjectPropPicture::SetupMetaDataForDisplay() {
    PlainGuard("FormObjectPropPicture.SetupMetaDataForDisplay: ", [&] {
        ListMetadata->clear();
        FMetadataLines.clear();
        if (!FCurPict) {
            return;
        }
        LoadMetadata();
        FMetadataLines = FMetadata.DisplayLines();
        QTreeWidgetItem* heading = nullptr;
        for (const QString& line : FMetadataLines) {
            if (line.startsWith(QLatin1String("//"))) {
                heading = new QTreeWidgetItem(ListMetadata, {line.mid(2)});
                // Set after the heading was created in the tree, since spanning has no effect on
                // an item that belongs to no tree.
                heading->setFirstColumnSpanned(true);
                QFont bold = heading->font(0);
                bold.setBold(true);
                heading->setFont(0, bold);
                continue;
            }
            // An item line begins with a tab, so part 0 is empty: tab, "Width", tab, "800" splits
            // into "", "Width" and "800". value() yields an empty string for a missing part
            // instead of failing.
            const QStringList parts = line.split(u'\t');
            auto* item = new QTreeWidgetItem({parts.value(1), parts.value(2)});
            // Items that come before any heading become top-level rows. Either way the tree takes
            // ownership, and the clear() above deletes them on the next fill.
            heading ? heading->addChild(item) : ListMetadata->addTopLevelItem(item);
        }
        ListMetadata->expandAll();
        // Follows expandAll so that the names in the child rows count towards the width.
        ListMetadata->resizeColumnToContents(0);
    });
}

// Loads the metadata itself, so the copy doesn't depend on a page having read it before. Without a
// picture the clipboard keeps its contents.
void TFormObjectPropPicture::CopyMetadataClick() {
    PlainGuard("FormObjectPropPicture.CopyMetadataClick: ", [&] {
        if (FCurPict) {
            LoadMetadata();
            QApplication::clipboard()->setText(FMetadata.ClipboardText());
        }
    });
}
