/*
 * Finds sets of library pictures that match by a chosen criterion, shows them as tiles with a
 * detail grid, and merges the ticked members of one set into its master. SetCriterion drives the
 * window: GetDups refills FSets, DisplayDups shows the totals and DisplaySelectedDetails fills the
 * grid, whose rows point back at the records of the set. The FIsDup flag marks a set's master; the
 * grid, the change of master and the merge all read it. A merge passes a temporary set to the
 * progress dialog, which works on the library's own records by id, and afterwards the sets are
 * built anew.
 */
#include "admin/FormDuplicates.h"

#include "Library/Utils/core/LibUtilsDates.h"
#include "Library/Utils/core/LibUtilsNumbers.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/library/DeletedRecords.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/list/PictList.h"
#include "controls/grid/ThumbView.h"

#include <QApplication>
#include <QButtonGroup>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// The position in this list is the button id in rbOptions and the index into kModes, so both lists
// must keep the same order and length.
const char* const kCriteria[] = {"Exact Match", "Image Match", "Filename Match", "Filesize Match",
                                 "Date Match"};
constexpr int kModes[] = {dmExactCrc, dmImageCrc, dmFileName, dmFileSize, dmPictDate};

// Table items are editable by default; clearing the flag keeps the user from typing over values
// that are only shown.
QTableWidgetItem* TextItem(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}
} // namespace

bool SameFileContent(const QString& a, const QString& b) {
    QFile fa(a), fb(b);
    // A file that cannot be opened counts as different, so the merge keeps it. Comparing the sizes
    // first spares reading files that cannot be equal and lets the loop below watch only the end
    // of the first file.
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly) || fa.size() != fb.size()) {
        return false;
    }
    while (!fa.atEnd()) {
        // Reads 1 MiB at a time, so a large picture is never held whole in memory: a file of 2.5
        // MiB takes three rounds of 1, 1 and 0.5 MiB. An empty block before the end means a failed
        // read and gives false. Two empty files skip the loop and are equal.
        const QByteArray ca = fa.read(1 << 20);
        if (ca.isEmpty() || ca != fb.read(ca.size())) {
            return false;
        }
    }
    return true;
}

// FSource is built on *FSets, which works because the class declares FSets first; members are
// initialized in the order of declaration, not in the order written here.
TFormDuplicates::TFormDuplicates(TDuplicatesHost& host, QWidget* parent)
    : QDialog(parent), FHost(host), FSets(std::make_unique<TPictList>()),
      FSource(std::make_unique<TPictListGridSource>(*FSets)) {
    setObjectName(QStringLiteral("FormDuplicates"));
    setWindowTitle(QStringLiteral("Duplicate Files"));
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* options = new QGroupBox(QStringLiteral("Options"));
    auto* optionsLayout = new QVBoxLayout(options);
    rbOptions = new QButtonGroup(this);
    for (int i = 0; i < 5; ++i) {
        auto* radio = new QRadioButton(QString::fromLatin1(kCriteria[i]));
        // The id given here comes back through idClicked and goes straight to SetCriterion as the
        // item number.
        rbOptions->addButton(radio, i);
        optionsLayout->addWidget(radio);
    }
    rbOptions->button(0)->setChecked(true);
    top->addWidget(options);
    auto* tiles = new QVBoxLayout;
    LblStats = new QLabel;
    tiles->addWidget(LblStats);
    ThumbView1 = new TThumbView;
    ThumbView1->AllowMultiSelect = false;
    ThumbView1->AllowDragIn = false;
    ThumbView1->AllowDragOut = false;
    ThumbView1->PictList = FSource.get();
    PanelNoDups = new QLabel(QStringLiteral("No duplicate files exist."));
    PanelNoDups->setAlignment(Qt::AlignCenter);
    tiles->addWidget(ThumbView1, 1);
    tiles->addWidget(PanelNoDups, 1);
    top->addLayout(tiles, 1);
    layout->addLayout(top, 1);

    // The nine headings follow the order of TDupColumn; "Merge" stands over nColKeep, the tick
    // column.
    ngDupDetail = new QTableWidget(0, 9);
    ngDupDetail->setHorizontalHeaderLabels({"Merge", "Master", "Photo", "Filename", "Modified Date",
                                            "Filesize", "Dimension", "Caption", "Keywords"});
    ngDupDetail->setSelectionBehavior(QAbstractItemView::SelectRows);
    ngDupDetail->setSelectionMode(QAbstractItemView::SingleSelection);
    ngDupDetail->verticalHeader()->setDefaultSectionSize(100);
    ngDupDetail->verticalHeader()->hide();
    ngDupDetail->setIconSize(QSize(120, 96));
    // A width of 0 leaves the column alone: index 3 is nColFilename, which is stretched below to
    // take the spare room. Caption and Keywords, past the end of the list, keep the default width.
    const int widths[] = {40, 50, 120, 0, 120, 50, 60};
    for (int c = 0; c < 7; ++c) {
        if (widths[c]) {
            ngDupDetail->setColumnWidth(c, widths[c]);
        }
    }
    ngDupDetail->horizontalHeader()->setSectionResizeMode(nColFilename, QHeaderView::Stretch);
    layout->addWidget(ngDupDetail, 1);
    LblSelMsg = new QLabel;
    layout->addWidget(LblSelMsg);
    auto* buttons = new QHBoxLayout;
    BtnChangeKeep = new QPushButton(QStringLiteral("Change Master"));
    BtnChangeKeep->setToolTip(QStringLiteral("Change the master photo to the row selected below."));
    BtnMergeSelected = new QPushButton(QStringLiteral("Merge Selected"));
    BtnClose = new QPushButton(QStringLiteral("Close"));
    buttons->addWidget(BtnChangeKeep);
    buttons->addWidget(BtnMergeSelected);
    buttons->addStretch();
    buttons->addWidget(BtnClose);
    layout->addLayout(buttons);

    connect(rbOptions, &QButtonGroup::idClicked, this,
            [this](int item) { RunUiHandler(FHost, [&] { SetCriterion(item); }); });
    connect(ThumbView1, &TThumbView::OnSelectionChange, this,
            [this] { RunUiHandler(FHost, [&] { DisplaySelectedDetails(); }); });
    // Connected without RunUiHandler, since NeedThumbnail catches and logs its own exceptions
    // instead of showing a message for each tile.
    connect(ThumbView1, &TThumbView::OnNeedThumbnail, this, [this](TPict* pict) { NeedThumbnail(pict); });
    connect(BtnChangeKeep, &QPushButton::clicked, this,
            [this] { RunUiHandler(FHost, [&] { BtnChangeKeepClick(); }); });
    connect(BtnMergeSelected, &QPushButton::clicked, this,
            [this] { RunUiHandler(FHost, [&] { BtnMergeSelectedClick(); }); });
    connect(BtnClose, &QPushButton::clicked, this, &QDialog::accept);
    resize(900, 700);
}

TFormDuplicates::~TFormDuplicates() {
    // The view is a child widget, deleted by the QWidget base after the members of this class are
    // gone. Detaching the source here keeps the view from holding a pointer to a destroyed FSource
    // during its own teardown.
    ThumbView1->PictList = nullptr;
}

// The item must be 0 to 4; there is no range check before the array is read.
int TFormDuplicates::ModeOfItem(int item) {
    return kModes[item];
}

void TFormDuplicates::SetCriterion(int item) {
    FItem = item;
    // Keeps the radio buttons in step when the call comes from code, as in ShowDuplicates.
    // setChecked does not emit idClicked, so this does not call SetCriterion again.
    rbOptions->button(item)->setChecked(true);
    // The order matters: GetDups builds the sets and selects the first, DisplayDups shows them,
    // and DisplaySelectedDetails reads the selection and has the last word on whether the merge
    // button is enabled.
    GetDups();
    DisplayDups();
    DisplaySelectedDetails();
}

void TFormDuplicates::GetDups() {
    CvGuard("FormDuplicates.GetDups: ", [&] {
        // The rows hold raw pointers to the records of the current sets, so they must go before
        // FSets is cleared.
        ngDupDetail->setRowCount(0);
        FSets->Clear();
        FHost.Index().BuildDupList(*FSets, TDupMatchMode(ModeOfItem(FItem)));
        // Every set is shown, in the order found.
        std::vector<TPict*> shown;
        qint64 bytes = 0;
        for (int i = 0; i < FSets->Count(); ++i) {
            // The set's own record stands for its master.
            FSets->GetPict(i)->FIsDup = true;
            shown.push_back(FSets->GetPict(i));
            bytes += FSets->GetPict(i)->Data.filesize;
        }
        FSets->SetFilteredPicts(std::move(shown), bytes);
        // Starts with the first set selected, so that the detail grid has something to show;
        // without any set the selection stays empty.
        if (FSets->Count() > 0) {
            SelectSet(0);
        }
    });
}

// Replaces the whole selection. An index outside the filtered list, such as -1, just leaves
// nothing selected. The old selection is dropped without a redraw because the update at the end
// repaints the view once.
void TFormDuplicates::SelectSet(int index) {
    ThumbView1->UnselectAllNoDisp();
    if (index >= 0 && index < FSets->FilteredCount()) {
        ThumbView1->AddToSelectedList(FSets->GetFilteredPict(index));
    }
    ThumbView1->viewport()->update();
}

void TFormDuplicates::DisplayDups() {
    CvGuard("FormDuplicates.DisplayDups: ", [&] {
        const bool any = FSets->Count() > 0;
        BtnMergeSelected->setEnabled(any);
        ThumbView1->setVisible(any);
        PanelNoDups->setVisible(!any);
        if (!any) {
            LblStats->clear();
            return;
        }
        ThumbView1->RecomputeThumbnails();
        ThumbView1->RefreshDisplay();
        // Only the members of each Dups list are counted, not the set's own record. Two sets with
        // 2 and 1 duplicates give "2 files with duplicates" and "3 total duplicate files", with
        // the bytes of those three.
        qint64 duplicates = 0, bytes = 0;
        for (int i = 0; i < FSets->Count(); ++i) {
            if (const auto* dups = FSets->GetPict(i)->Dups()) {
                duplicates += qint64(dups->size());
                for (const TPict* d : *dups) {
                    bytes += d->Data.filesize;
                }
            }
        }
        LblStats->setText(QString::number(FSets->Count()) + " files with duplicates.  " +
                          QString::number(duplicates) + " total duplicate files (utilizing " +
                          FormattedSizeInt(true, bytes) + " of disk space).");
    });
}

// Returns the first record flagged as selected; the view is set to single selection, so no more
// than one is expected. The pointer belongs to FSets and does not outlast the next GetDups.
TPict* TFormDuplicates::SelectedSet() const {
    for (int i = 0; i < FSets->Count(); ++i) {
        if (FSets->GetPict(i)->FSelected) {
            return FSets->GetPict(i);
        }
    }
    return nullptr;
}

TPict* TFormDuplicates::RowPict(int row) const {
    // Reads the pointer that DisplaySelectedDetails stored on the filename cell. The row must
    // exist and be filled, since the cell is not checked for null.
    return static_cast<TPict*>(ngDupDetail->item(row, nColFilename)->data(Qt::UserRole).value<void*>());
}

bool TFormDuplicates::RowTicked(int row) const {
    return ngDupDetail->item(row, nColKeep)->checkState() == Qt::Checked;
}

void TFormDuplicates::DisplaySelectedDetails() {
    CvGuard("FormDuplicates.DisplaySelectedDetails: ", [&] {
        ngDupDetail->setRowCount(0);
        LblSelMsg->clear();
        TPict* set = SelectedSet();
        BtnChangeKeep->setEnabled(set != nullptr);
        BtnMergeSelected->setEnabled(set != nullptr);
        if (!set) {
            LblSelMsg->setText(QStringLiteral("<None selected>"));
            return;
        }
        // Row 0 is the set's own record and its duplicates follow, whichever of them is the
        // master; a change of master moves the mark, not the rows.
        std::vector<TPict*> rows{set};
        if (const auto* dups = set->Dups()) {
            rows.insert(rows.end(), dups->begin(), dups->end());
        }
        // The number of files beyond the one to keep: a set with 3 duplicates has 4 rows, so the
        // message names 4 duplicated files and 3 unnecessary ones.
        const int n = int(rows.size()) - 1;
        QString criterion;
        switch (ModeOfItem(FItem)) {
        case dmExactCrc:
            criterion = QStringLiteral(" exact match");
            break;
        case dmImageCrc:
            criterion = QStringLiteral(" image match");
            break;
        case dmFileName:
            criterion = " filename of " + QFileInfo(set->FileName()).fileName();
            break;
        case dmFileSize:
            criterion = " filesize of " + FormattedSizeMB(double(set->Data.filesize));
            break;
        default:
            criterion = " date of " + DateTimeToStr(set->Data.pict_date);
            break;
        }
        LblSelMsg->setText(
            QString::number(n + 1) + " duplicated files matching by" + criterion + " (" + QString::number(n) +
            " unnecessary files = " + FormattedSizeMB(double(n) * double(set->Data.filesize)) + ")");
        ngDupDetail->setRowCount(int(rows.size()));
        for (int r = 0; r < int(rows.size()); ++r) {
            TPict* pict = rows[std::size_t(r)];
            auto* keep = TextItem(QString());
            // Replaces the flags from TextItem, because the cell needs a check box the user can
            // click. Each row starts ticked, so merging right away takes in the whole set.
            keep->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            keep->setCheckState(Qt::Checked);
            ngDupDetail->setItem(r, nColKeep, keep);
            // The mark comes from FIsDup and not from the row number, so a master changed earlier
            // is still shown when the set is selected again.
            ngDupDetail->setItem(r, nColMaster,
                                 TextItem(pict->FIsDup ? QStringLiteral("Master ->") : QString()));
            auto* photo = TextItem(QString());
            // The library's record holds the thumbnail; the set's copy may not.
            TPict* library = FHost.Index().GetPictList().LocatePicById(pict->GetId());
            QImage image;
            if (library && library->VerifyThumbnailIsLoaded()) {
                library->CopyThumbnailToBitmap(image);
                photo->setIcon(QPixmap::fromImage(image));
            }
            ngDupDetail->setItem(r, nColPhoto, photo);
            auto* name = TextItem(pict->FileName());
            // The record travels with its row as a void pointer, which RowPict turns back into a
            // TPict.
            name->setData(Qt::UserRole, QVariant::fromValue<void*>(pict));
            ngDupDetail->setItem(r, nColFilename, name);
            ngDupDetail->setItem(r, nColModDt, TextItem(DateTimeToStr(pict->GetLocalModDate())));
            ngDupDetail->setItem(r, nColFilesize, TextItem(FormattedSizeInt(true, pict->Data.filesize)));
            ngDupDetail->setItem(
                r, nColDimension,
                TextItem(QString::number(pict->Data.width) + " x " + QString::number(pict->Data.height)));
            ngDupDetail->setItem(r, nColCaption, TextItem(pict->caption));
            ngDupDetail->setItem(r, nColKeywords, TextItem(pict->KeywordsAsString()));
        }
        ngDupDetail->selectRow(0);
    });
}

void TFormDuplicates::NeedThumbnail(TPict* pict) {
    try {
        // The picture in the tile is the set's record; its thumbnail is copied from the library
        // record of the same id and only that tile is redrawn. If the library has no such record
        // or no thumbnail, nothing changes.
        TPict* library = FHost.Index().GetPictList().LocatePicById(pict->GetId());
        if (library && library->VerifyThumbnailIsLoaded()) {
            pict->CopyThumbnail(*library);
            ThumbView1->RedrawPic(pict);
        }
    } catch (const std::exception& e) {
        // A tile without its thumbnail shows empty; the set is still listed.
        AddToLog("FormDuplicates.Thumbview1NeedThumbnail: " + ExceptionMessage(e));
    }
}

void TFormDuplicates::BtnChangeKeepClick() {
    CvGuard("FormDuplicates.BtnChangeKeepClick: ", [&] {
        const int row = ngDupDetail->currentRow();
        if (!SelectedSet() || row < 0) {
            return;
        }
        // Exactly one record of the set may carry the mark, so it is taken from all rows before
        // the current row receives it.
        for (int r = 0; r < ngDupDetail->rowCount(); ++r) {
            RowPict(r)->FIsDup = false;
            ngDupDetail->item(r, nColMaster)->setText(QString());
        }
        RowPict(row)->FIsDup = true;
        ngDupDetail->item(row, nColMaster)->setText(QStringLiteral("Master ->"));
        // The new master is ticked as well, since BtnMergeSelectedClick counts the master among
        // the two pictures it requires.
        ngDupDetail->item(row, nColKeep)->setCheckState(Qt::Checked);
    });
}

void TFormDuplicates::BtnMergeSelectedClick() {
    CvGuard("FormDuplicates.BtnMergeSelectedClick: ", [&] {
        // The master's row counts too, so the smallest merge is a master and one duplicate.
        int ticked = 0;
        for (int r = 0; r < ngDupDetail->rowCount(); ++r) {
            ticked += RowTicked(r) ? 1 : 0;
        }
        if (ticked < 2) {
            FHost.ShowMessage(
                QStringLiteral("Warning"),
                QStringLiteral("In order to merge a photo at least two pictures need to be selected."), false,
                false);
            return;
        }
        TPict* set = SelectedSet();
        if (!set) {
            return;
        }
        QSet<TPict*> tickedPicts;
        for (int r = 0; r < ngDupDetail->rowCount(); ++r) {
            if (RowTicked(r)) {
                tickedPicts.insert(RowPict(r));
            }
        }
        // The master of the merge: the set's own record, or the duplicate made master.
        TPict* master = set;
        std::vector<TPict*> dups;
        CvGuard("Error in setting up dups ", [&] {
            // When the set's own record is still the master, the duplicates are simply the ticked
            // members of its list.
            if (set->FIsDup) {
                for (TPict* d : set->Dups() ? *set->Dups() : std::vector<TPict*>{}) {
                    if (tickedPicts.contains(d)) {
                        dups.push_back(d);
                    }
                }
                // Leaves only the inner guard; the question and the merge below still follow.
                return;
            }
            CvGuard("Error in calculating dup master ", [&] {
                // Here a duplicate was made master. For a set S with duplicates A and B, all
                // ticked and A made master, master becomes A and dups becomes B followed by the
                // library's record for S.
                for (TPict* d : *set->Dups()) {
                    if (d->FIsDup) {
                        master = d;
                    }
                }
                for (TPict* d : *set->Dups()) {
                    if (d != master && tickedPicts.contains(d)) {
                        dups.push_back(d);
                    }
                }
                // The set's own record stands for its library picture; that one joins.
                if (tickedPicts.contains(set)) {
                    if (TPict* own = FHost.Index().GetPictList().LocatePicById(set->GetId())) {
                        dups.push_back(own);
                    }
                }
            });
        });
        // Adds up what the merge may remove. Under the exact criterion the real number can be
        // lower, because files that fail the byte comparison are kept.
        qint64 bytes = 0;
        for (const TPict* d : dups) {
            bytes += d->Data.filesize;
        }
        if (!FHost.ShowMessage(
                QStringLiteral("Warning"),
                "If you proceed, " + QString::number(dups.size()) + " duplicate files will be removed  (" +
                    FormattedSizeInt(true, bytes) + ")." +
                    "\r\nThis operation can not be undone!\r\n\r\nAre you sure you wish to proceed?",
                false, true)) {
            return;
        }
        CvGuard("Error in ExecuteDupMerge ", [&] {
            // A temporary set with the master's data and only the chosen duplicates, so the shown
            // set stays untouched. The progress dialog keeps a reference to it, so it has to be
            // declared first and live longer.
            TPict merged;
            merged.Assign(*master);
            merged.EnsureDups() = dups;
            // The byte comparison is requested only for the exact criterion; pictures matched by
            // image, name, size or date may well differ in content.
            TFormMergeDupProgress progress(FHost, merged, ModeOfItem(FItem) == dmExactCrc, this);
            const int removed = progress.Execute();
            NotRemoved = progress.NotRemoved;
            // The library has changed, so the sets are searched again. This clears FSets, and the
            // set pointer from above must not be used from here on.
            GetDups();
            DisplayDups();
            DisplaySelectedDetails();
            QString text = QString::number(removed) + " duplicate files were removed.";
            if (!NotRemoved.isEmpty()) {
                text += "\r\nNot removed (not an exact copy of the master):\r\n" + NotRemoved.join("\r\n");
            }
            FHost.ShowMessage(QStringLiteral("Removed duplicates"), text, false, false);
        });
    });
}

TFormMergeDupProgress::TFormMergeDupProgress(TDuplicatesHost& host, TPict& set, bool exactOnly,
                                             QWidget* parent)
    : QDialog(parent), FHost(host), FSet(set), FExactOnly(exactOnly) {
    setObjectName(QStringLiteral("FormMergeDupProgress"));
    setWindowTitle(QStringLiteral("Merge progress"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Merging duplicate files.")));
    LblMsg = new QLabel(QStringLiteral("Please wait"));
    layout->addWidget(LblMsg);
    ProgressBar1 = new QProgressBar;
    // With no duplicates the maximum is 0, which Qt draws as a busy indicator.
    ProgressBar1->setMaximum(set.Dups() ? int(set.Dups()->size()) : 0);
    layout->addWidget(ProgressBar1);
    BtnCancel = new QPushButton(QStringLiteral("Cancel"));
    layout->addWidget(BtnCancel, 0, Qt::AlignRight);
    // Cancelling does not interrupt the file at hand: it sets a flag that Merge reads before
    // starting the next one. Files already removed stay removed and are counted.
    connect(BtnCancel, &QPushButton::clicked, this, [this] {
        Stop = true;
        BtnCancel->setEnabled(false);
        BtnCancel->setText(QStringLiteral("Wait..."));
    });
    resize(360, 140);
}

int TFormMergeDupProgress::Execute() {
    // The timer fires inside the event loop started by exec, so the dialog is on screen before the
    // merge begins. Exceptions are caught in the callback, since they must not pass through Qt's
    // event loop, and accept then ends exec after success and failure alike.
    QTimer::singleShot(50, this, [this] {
        try {
            CvGuard("FormMergeDupProgress (execute): ", [&] { Merge(); });
        } catch (const std::exception& e) {
            AddToLog(ExceptionMessage(e));
            FHost.ShowMessage(QStringLiteral("Error"), ExceptionMessage(e), true, false);
        }
        accept();
    });
    exec();
    return Count;
}

bool TFormMergeDupProgress::RemoveFile(const QString& fileName) {
    QFile file(fileName);
    // The file's mode does not stop its removal; the folder's does.
    if (!FHost.SkipRecycleBin() && file.moveToTrash()) {
        return true;
    }
    return QFile::remove(fileName);
}

// Background work is stopped for the whole run, and each way out restarts it: the catch block
// restarts it before rethrowing, and the normal path, including a cancelled merge, does so at the
// end.
void TFormMergeDupProgress::Merge() {
    FHost.StopBackground();
    bool ask = true;
    try {
        TCvIndexFile& index = FHost.Index();
        // The set is only a description; the record that takes over the data is the library's own,
        // found by id. If it is gone, nothing is merged or removed.
        TPict* master = index.GetPictList().LocatePicById(FSet.GetId());
        if (master && FSet.Dups()) {
            for (TPict* dup : *FSet.Dups()) {
                if (Stop) {
                    break;
                }
                TPict* pict = index.GetPictList().LocatePicById(dup->GetId());
                // Skips pictures that have left the library, and the master itself, whose file
                // must not be removed as its own duplicate.
                if (!pict || pict == master) {
                    continue;
                }
                // The name is copied out now because DeletePic takes the picture out of the
                // library; pict must not be used after that call.
                const QString fileName = pict->FileName();
                // Equal checksums cover only the start of a file: an exact match is removed only
                // when every byte is the master's.
                if (FExactOnly && !SameFileContent(master->FileName(), fileName)) {
                    NotRemoved << fileName;
                    continue;
                }
                // The data is taken over while the duplicate's record still exists, and therefore
                // before it is known whether its file can be removed.
                master->MergeDupPic(*pict, nullptr);
                if (RemoveFile(fileName)) {
                    ++Count;
                    FHost.DeletePic(fileName);
                } else if (ask) {
                    // The question comes at the first failure only. After a yes, later failures
                    // are passed over in silence and are missing from Count; after a no, the loop
                    // ends.
                    if (!FHost.ShowMessage(QStringLiteral("Error"),
                                           "Unable to remove file: " + fileName +
                                               "\r\nDo you wish to continue and ignore errors ?",
                                           true, true)) {
                        break;
                    }
                    ask = false;
                }
                ProgressBar1->setValue(Count);
                // Lets a click on Cancel through, so that Stop can be seen at the top of the next
                // round.
                QCoreApplication::processEvents();
            }
        }
    } catch (...) {
        FHost.RestartBackgroundAndSave();
        throw;
    }
    FHost.RestartBackgroundAndSave();
}

void ShowDuplicates(TDuplicatesHost& host, QWidget* parent) {
    CvGuard("ShowDuplicates: ", [&] {
        TFormDuplicates form(host, parent);
        // Takes nine tenths of the parent's size, so 1000 by 800 gives 900 by 720; without a
        // parent the size from the constructor stays.
        if (parent) {
            form.resize(parent->width() * 9 / 10, parent->height() * 9 / 10);
        }
        // The first search, for exact matches, runs before the window opens, so it never appears
        // unfilled.
        form.SetCriterion(0);
        form.exec();
    });
}
