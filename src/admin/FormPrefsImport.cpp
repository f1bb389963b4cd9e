// The Import/Export pages of the preferences dialog: Import Settings, Metadata Importing and
// Metadata Updating, with the date-field lists.
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/pict/PicSettings.h"
#include "Library/Utils/pict/PictureModule.h"
#include "admin/FormPrefs.h"
#include "admin/FormPrefsParts.h"
#include "dialogs/files/FilenameFormatPreview.h"

#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace prefsparts;

namespace {
// Builds the import and export pages and carries their values to and from AmPrefs and PicSettings.
// The date lists work by field number: each row keeps its number as item data, ticked rows are the
// chosen fields, and row order is their order of priority. The Build methods leave those lists
// empty; ShowImportPages fills them once and then ticks and sorts them from the settings, and
// ApplyImportPages reads them back in row order. The import destination is held in DestFixed and
// DestDynamic, which follow the preview control until they are applied.
struct TDateField {
    const char* Caption;
    int Field;
};
// The export list offers the first six.
const TDateField kDateFields[] = {
    {"EXIF - DateTimeOriginal (Date taken)", 4}, {"EXIF - DateDigitized", 5},
    {"EXIF - DateTime (Date modified)", 3},      {"IPTC - Date Created (2:55)", 8},
    {"IPTC - Digital Creation Date (2:62)", 9},  {"IPTC - Release Date (2:30)", 10},
    {"XMP  - EXIF DateTimeOriginal", 12}};

// Puts the first count entries of kDateFields into the list, all unticked. The count is not
// checked against the table, so it may be at most 7.
void FillDateList(QListWidget& list, int count) {
    list.clear();
    for (int i = 0; i < count; ++i) {
        // Passing the list to the constructor appends the item and makes the list its owner, so it
        // needs no further insert or delete.
        auto* item = new QListWidgetItem(QString::fromLatin1(kDateFields[i].Caption), &list);
        // The number is what gets stored and searched for; captions can be reworded without
        // touching saved settings.
        item->setData(Qt::UserRole, kDateFields[i].Field);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // Setting a state is also what makes the check box appear, as an item without one is drawn
        // as plain text.
        item->setCheckState(Qt::Unchecked);
    }
}

// Moves the selected row by delta, -1 for up and 1 for down. Nothing happens without a selection,
// where currentRow() is -1, or when the move would leave the list.
void MoveCurrentItem(QListWidget& list, int delta) {
    const int row = list.currentRow();
    const int target = row + delta;
    if (row < 0 || target < 0 || target >= list.count()) {
        return;
    }
    // takeItem hands the item over with its tick and field number, and insertItem gives it back to
    // the list. The target needs no correction for the gap: moving row 2 down removes it, old row
    // 3 slides to 2, and inserting at 3 puts the item behind it.
    QListWidgetItem* item = list.takeItem(row);
    list.insertItem(target, item);
    // Selects the moved row again, so that repeated clicks on an arrow carry the same item
    // further.
    list.setCurrentRow(target);
}
} // namespace

// Ticks the given fields and brings them to the top in the given order; other rows follow unticked
// in their present order. With rows 4, 5, 3, 8 and fields 3, 8 the result is 3, 8, 4, 5. A field
// number that no row has is skipped. The fields should be distinct, since a repeated one would be
// moved a second time.
void SetPrintSettingList(QListWidget& list, const QList<int>& fields) {
    CvGuard("SetPrintSettingList: ", [&] {
        for (int row = 0; row < list.count(); ++row) {
            // Clears ticks left from an earlier call, so fields no longer chosen do not stay
            // ticked.
            list.item(row)->setCheckState(Qt::Unchecked);
        }
        // Next free row at the top. It advances only when a field is found, so an unknown number
        // leaves no gap.
        int place = 0;
        for (int field : fields) {
            for (int row = 0; row < list.count(); ++row) {
                if (list.item(row)->data(Qt::UserRole).toInt() == field) {
                    QListWidgetItem* item = list.takeItem(row);
                    item->setCheckState(Qt::Checked);
                    // The list is one shorter after takeItem, so the row is capped at its current
                    // count, which means appending.
                    list.insertItem(std::min(place, list.count()), item);
                    ++place;
                    // Taking and inserting has shifted the rows, so the search must not go on; it
                    // starts afresh for the next field.
                    break;
                }
            }
        }
    });
}

// Returns the numbers of the ticked rows from top to bottom, in the form that SetPrintSettingList
// accepts. With no row ticked the result is an empty list.
QList<int> GetPrintSettingList(const QListWidget& list) {
    return CvGuard("GetPrintSettingList: ", [&] {
        QList<int> fields;
        for (int row = 0; row < list.count(); ++row) {
            if (list.item(row)->checkState() == Qt::Checked) {
                fields << list.item(row)->data(Qt::UserRole).toInt();
            }
        }
        return fields;
    });
}

QWidget* TFormPrefs::BuildImportSettings() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    QVBoxLayout* batches = Group(layout, QStringLiteral("Import Batches"));
    CbBatchMax = new QComboBox;
    // The number is kept as item data and stored as BatchMaxDisplay; 0 stands for all batches.
    const std::pair<const char*, int> entries[] = {
        {"All Batches", 0}, {"10 Batches", 10}, {"25 Batches", 25}, {"50 Batches", 50}, {"100 Batches", 100}};
    for (const auto& [text, count] : entries) {
        CbBatchMax->addItem(QString::fromLatin1(text), count);
    }
    Row(batches, QStringLiteral("Max displayed"), CbBatchMax);
    QVBoxLayout* options = Group(layout, QStringLiteral("Options"));
    options->addWidget(new QLabel(QStringLiteral("Default Import Destination")));
    auto* destPanel = new QWidget;
    destPanel->setObjectName(QStringLiteral("PanelImportDest"));
    DestPreview = CreateFilenameFormatPreview(destPanel, true);
    BtnEditDest = new QPushButton(QStringLiteral("Edit..."));
    BtnEditDest->setObjectName(QStringLiteral("BtnEditDest"));
    BtnEditDest->setFlat(true);
    auto* dest = new QHBoxLayout;
    dest->addWidget(destPanel, 1);
    dest->addWidget(BtnEditDest, 0, Qt::AlignTop);
    options->addLayout(dest);
    ChkImportAutoRotate = Check(options, QStringLiteral("Auto rotate during import"));
    ChkImportFileDates = Check(options, QStringLiteral("Use file date for picture date if not present"));
    ChkImportRemoveSrc = Check(options, QStringLiteral("Remove files from source after import"));
    QVBoxLayout* del = Group(layout, QStringLiteral("Delete and copy options"));
    ChkSkipRecycle = Check(del, QStringLiteral("Delete immediately (Don't use recycle bin)"));
    ChkSkipDelWarning = Check(del, QStringLiteral("Skip delete warning"));
    // Stored by position as CopyMoveMode: 0 asks, 1 replaces, 2 skips and 3 renames, so the order
    // must not change.
    CbCopyMove = Combo({"Ask", "Replace", "Skip", "Auto (Rename if necessary)"});
    Row(del, QStringLiteral("Copy/move identical files"), CbCopyMove);
    layout->addStretch();
    connect(BtnEditDest, &QPushButton::clicked, DestPreview, &TFormFilenameFormatPreview::EditDestination);
    // Copies both parts into the form whenever the destination changes. ApplyImportPages reads
    // these members and not the preview control.
    connect(DestPreview, &TFormFilenameFormatPreview::OnDestinationChanged, this, [this] {
        DestFixed = DestPreview->FixedPart();
        DestDynamic = DestPreview->DynamicPart();
    });
    return page;
}

QWidget* TFormPrefs::BuildExifImport() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    ChkImpCaption = Check(layout, QStringLiteral("Import caption"));
    ChkImpDates = Check(layout, QStringLiteral("Import date (first defined)"));
    // Stays empty until ShowImportPages, which needs the rows in place before it can tick the
    // stored fields.
    ListImportDates = new QListWidget;
    BtnImportDateUp = new QPushButton(QStringLiteral("Up"));
    BtnImportDateDown = new QPushButton(QStringLiteral("Down"));
    auto* dates = new QHBoxLayout;
    dates->addWidget(ListImportDates, 1);
    auto* arrows = new QVBoxLayout;
    arrows->addWidget(BtnImportDateUp);
    arrows->addWidget(BtnImportDateDown);
    arrows->addStretch();
    dates->addLayout(arrows);
    layout->addLayout(dates);
    auto* note = new QLabel(
        QStringLiteral("Use the arrows to change the priority of fields to extract the date from if "
                       "more than one field contains a date."));
    note->setWordWrap(true);
    layout->addWidget(note);
    ChkImpKeywords = Check(layout, QStringLiteral("Import keywords"));
    ChkIgnoreCaptions = Check(layout, QStringLiteral("Ignore comments or captions containing"));
    MemoIgnore = new QPlainTextEdit;
    MemoIgnore->setMaximumHeight(60);
    layout->addWidget(MemoIgnore);
    ChkImpRating = Check(layout, QStringLiteral("Import rating"));
    ChkImpComment = Check(layout, QStringLiteral("Import comment"));
    ChkImpAuthor = Check(layout, QStringLiteral("Import author"));
    ChkImpExifPrimary = Check(layout, QStringLiteral("Import EXIF values if EXIF and IPTC exists"));
    // The order matters, as the choice is stored as a flag: entry 0 is psImportMethod3 true and
    // entry 1 is false.
    CbImportMethod =
        Combo({"Replace undefined values only", "Replace all with EXIF/IPTC (overwrite existing)"});
    Row(layout, QStringLiteral("Import method"), CbImportMethod);
    ChkImpCopyright = Check(layout, QStringLiteral("Import copyright"));
    ChkImpXmp = Check(layout, QStringLiteral("Import from XMP (will import from first if exists)"));
    connect(BtnImportDateUp, &QPushButton::clicked, this, [this] {
        CvGuard("FormPrefs.btnImportDateUpClick: ", [&] { MoveCurrentItem(*ListImportDates, -1); });
    });
    connect(BtnImportDateDown, &QPushButton::clicked, this, [this] {
        CvGuard("FormPrefs.BtnImportDateDownClick: ", [&] { MoveCurrentItem(*ListImportDates, 1); });
    });
    return page;
}

QWidget* TFormPrefs::BuildExifExport() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    // There are no arrows here, so the order comes from SetPrintSettingList: stored fields first,
    // and a newly ticked field is saved at its place further down.
    ListExportDates = new QListWidget;
    ListExportDates->setMaximumHeight(130);
    layout->addWidget(ListExportDates);
    ChkExpKeywords = Check(layout, QStringLiteral("Export keywords"));
    ChkExpDates = Check(layout, QStringLiteral("Export date"));
    ChkExpCaption = Check(layout, QStringLiteral("Export caption"));
    ChkAutoUpdate = Check(layout, QStringLiteral("Auto-update (update file every change)"));
    ChkSetExifModified = Check(layout, QStringLiteral("Set EXIF DateTime to last updated"));
    ChkExpRating = Check(layout, QStringLiteral("Export rating"));
    ChkExpComment = Check(layout, QStringLiteral("Export comment"));
    ChkExpAuthor = Check(layout, QStringLiteral("Export author"));
    ChkExpCopyright = Check(layout, QStringLiteral("Export copyright"));
    ChkUpdateXmp = Check(layout, QStringLiteral("Create/Update XMP metadata"));
    ChkUpdateIptc = Check(layout, QStringLiteral("Create IPTC metadata"));
    layout->addStretch();
    return page;
}

// Loads both settings objects into the controls, replacing any entries not yet applied.
void TFormPrefs::ShowImportPages() {
    const TAmPrefs& p = *AmPrefs;
    const TPicSettings& s = *PicSettings;
    CbBatchMax->setCurrentIndex(IndexOfData(*CbBatchMax, p.BatchMaxDisplay));
    // The members are set here directly as well as in the preview, so an apply without any edit
    // writes back the stored destination.
    DestFixed = p.ImportFixedPart;
    DestDynamic = p.ImportDynamicFilename;
    DestPreview->SetFixedPart(DestFixed);
    DestPreview->SetDynamicPart(DestDynamic);
    ChkImportAutoRotate->setChecked(p.ImportAutoRotate);
    ChkImportFileDates->setChecked(p.ImportUseFileDates);
    ChkImportRemoveSrc->setChecked(p.ImportRemoveSrc);
    ChkSkipRecycle->setChecked(p.SkipRecycleBin);
    ChkSkipDelWarning->setChecked(p.SkipDelWarning);
    SetIndexInRange(*CbCopyMove, p.CopyMoveMode);

    // The rows are created once; later calls just tick and reorder them. This has to come before
    // the two SetPrintSettingList calls, which can tick existing rows but add none.
    if (!FDateListsFilled) {
        FillDateList(*ListImportDates, 7);
        // Six leaves out the last entry of the table, the XMP date, which is offered for import
        // only.
        FillDateList(*ListExportDates, 6);
        FDateListsFilled = true;
    }
    ChkImpCaption->setChecked(s.psImportCaptions);
    ChkImpDates->setChecked(s.psImportDates);
    SetPrintSettingList(*ListImportDates, s.psImportDateFlds);
    ChkImpKeywords->setChecked(s.psImportKeywords);
    ChkIgnoreCaptions->setChecked(s.psIgnoreCaptions);
    // One phrase per line; ApplyImportPages splits the text at the same character.
    MemoIgnore->setPlainText(s.psIgnoreCaptionsVal.join(u'\n'));
    ChkImpRating->setChecked(s.psImportRatings);
    ChkImpComment->setChecked(s.psImportComments);
    ChkImpAuthor->setChecked(s.psImportAuthor);
    ChkImpExifPrimary->setChecked(s.psImportExifPrimary);
    CbImportMethod->setCurrentIndex(s.psImportMethod3 ? 0 : 1);
    ChkImpCopyright->setChecked(s.psImportCopyright);
    ChkImpXmp->setChecked(s.ImportFromXMP);

    SetPrintSettingList(*ListExportDates, s.psExportDateFlds);
    ChkExpKeywords->setChecked(s.psExportKeywords);
    ChkExpDates->setChecked(s.psExportDates);
    ChkExpCaption->setChecked(s.psExportCaptions);
    ChkAutoUpdate->setChecked(s.psAutoUpdateMetadata);
    ChkSetExifModified->setChecked(s.psSetEXIFModifiedDate);
    ChkExpRating->setChecked(s.psExportRatings);
    ChkExpComment->setChecked(s.psExportComments);
    ChkExpAuthor->setChecked(s.psExportAuthor);
    ChkExpCopyright->setChecked(s.psExportCopyright);
    ChkUpdateXmp->setChecked(s.UpdateXMP);
    ChkUpdateIptc->setChecked(s.UpdateIPTC2);
}

// Writes the controls of the three pages back to the settings in memory. The date lists must have
// been filled by ShowImportPages before, or empty lists would replace the stored fields.
void TFormPrefs::ApplyImportPages() {
    TAmPrefs& p = *AmPrefs;
    TPicSettings& s = *PicSettings;
    // A stored count the list lacks shows no entry and is kept.
    if (CbBatchMax->currentIndex() >= 0) {
        p.BatchMaxDisplay = CbBatchMax->currentData().toInt();
    }
    p.ImportFixedPart = DestFixed;
    p.ImportDynamicFilename = DestDynamic;
    p.ImportAutoRotate = ChkImportAutoRotate->isChecked();
    p.ImportUseFileDates = ChkImportFileDates->isChecked();
    p.ImportRemoveSrc = ChkImportRemoveSrc->isChecked();
    p.SkipRecycleBin = ChkSkipRecycle->isChecked();
    p.SkipDelWarning = ChkSkipDelWarning->isChecked();
    // Without a selection the index is -1, which the cast to quint8 would turn into 255, so the
    // stored mode is kept instead.
    if (CbCopyMove->currentIndex() >= 0) {
        p.CopyMoveMode = quint8(CbCopyMove->currentIndex());
    }

    s.psImportCaptions = ChkImpCaption->isChecked();
    s.psImportDates = ChkImpDates->isChecked();
    // Saves the row order along with the ticks, so moves made with the arrows take effect here.
    // The fields are kept even when the date import itself is switched off.
    s.psImportDateFlds = GetPrintSettingList(*ListImportDates);
    s.psImportKeywords = ChkImpKeywords->isChecked();
    s.psIgnoreCaptions = ChkIgnoreCaptions->isChecked();
    // Blank lines are dropped, so an empty memo gives an empty list and not one empty phrase. The
    // lines "a", "" and "b" become the two entries a and b.
    s.psIgnoreCaptionsVal = MemoIgnore->toPlainText().split(u'\n', Qt::SkipEmptyParts);
    s.psImportRatings = ChkImpRating->isChecked();
    s.psImportComments = ChkImpComment->isChecked();
    s.psImportAuthor = ChkImpAuthor->isChecked();
    s.psImportExifPrimary = ChkImpExifPrimary->isChecked();
    // Inverts the mapping in ShowImportPages: entry 0, replacing undefined values, is stored as
    // true.
    s.psImportMethod3 = CbImportMethod->currentIndex() == 0;
    s.psImportCopyright = ChkImpCopyright->isChecked();
    s.ImportFromXMP = ChkImpXmp->isChecked();

    s.psExportDateFlds = GetPrintSettingList(*ListExportDates);
    s.psExportKeywords = ChkExpKeywords->isChecked();
    s.psExportDates = ChkExpDates->isChecked();
    s.psExportCaptions = ChkExpCaption->isChecked();
    s.psAutoUpdateMetadata = ChkAutoUpdate->isChecked();
    s.psSetEXIFModifiedDate = ChkSetExifModified->isChecked();
    s.psExportRatings = ChkExpRating->isChecked();
    s.psExportComments = ChkExpComment->isChecked();
    s.psExportAuthor = ChkExpAuthor->isChecked();
    s.psExportCopyright = ChkExpCopyright->isChecked();
    s.UpdateXMP = ChkUpdateXmp->isChecked();
    s.UpdateIPTC2 = ChkUpdateIptc->isChecked();
}
