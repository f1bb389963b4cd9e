// The data-file source of the import wizard: a CSV file of picture data read into the merge
// engine's modification index, and the selection page (album tree and thumbnail grid of the
// changes) that the data-file and online sources share.
#include "Library/Utils/albums/Album.h"
#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/albums/SubAlbum.h"
#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/core/lists/LibGuid.h"
#include "Library/Utils/filters/PicFilter.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/PictureModule.h"
#include "Library/Utils/pict/list/PictList.h"
#include "admin/AmPrefs.h"
#include "controls/grid/ThumbView.h"
#include "devices/import/ImportDataFields.h"
#include "devices/import/ImportDataFormat.h"
#include "devices/import/ImportMerge.h"
#include "devices/import/ImportWebIndex.h"
#include "devices/import/ImportWizard.h"
#include "devices/import/ImportWizardPages.h"
#include "dialogs/files/FilenameFormatPreview.h"
#include "main/albumview/AlbumView.h"
#include "main/frame/FormMainFrm.h"
#include "main/work/ThumbViewThread.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QSplitter>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// A data-file line longer than this is cut: no picture's values come near it, and a file without
// line ends must not be read into memory whole.
constexpr qint64 kMaxLineBytes = 1 << 20;

// One line of the file, at most kMaxLineBytes; the rest of a longer line is skipped.
bool ReadDataLine(QFile& file, QString& line) {
    if (file.atEnd()) {
        return false;
    }
    QByteArray bytes = file.readLine(kMaxLineBytes);
    // Reaching the limit without a line end means the line was cut. The loop then reads and
    // discards pieces until one ends the line or the file does. A line of 2.5 MiB keeps its first
    // 1 MiB, drops two more pieces, and the next call starts on the following line. A line that
    // fits exactly with its line end is complete and skips nothing.
    if (bytes.size() >= kMaxLineBytes && !bytes.endsWith('\n')) {
        while (!file.atEnd() && !file.readLine(kMaxLineBytes).endsWith('\n')) {
        }
    }
    line = DecodeDataFileLine(bytes);
    return true;
}

// Looks at direct children only and ignores case, so "july" finds "July"; the first match wins.
// The pointer stays owned by the parent group and is null when no child has the name.
TCvGroup* ChildByName(const TCvGroup& parent, const QString& name) {
    for (const auto& child : parent.Children()) {
        if (child->Name.compare(name, Qt::CaseInsensitive) == 0) {
            return child.get();
        }
    }
    return nullptr;
}

// Handlers of the tree and the grid run from Qt's event loop, which no exception may reach: an
// error is logged (its text carries the routine's prefix) and the page stays as it was.
template <class F> void LoggedSlot(F&& body) {
    try {
        body();
    } catch (const std::exception& e) {
        AddToLog(ExceptionMessage(e));
    }
}

// An item that stores no id text gives the null id, so callers can treat it as a node without a
// group instead of parsing an empty string.
TGUID NodeGroupId(const QTreeWidgetItem* item) {
    const QString text = item->data(0, kImportTreeGroupIdRole).toString();
    return text.isEmpty() ? TGUID{} : ParseGuid(text);
}

} // namespace

// ---- Pages --------------------------------------------------------------------------------------

void TFormImportWizard::BuildDataFilePages() {
    tsImportDataFile = WizardPage(*Frame, "tsImportDataFile");
    // The cast relies on WizardPage giving the page a QVBoxLayout. With another layout type the
    // calls below would be undefined behaviour.
    auto* df = static_cast<QVBoxLayout*>(tsImportDataFile->layout());
    df->addWidget(WizardText(QStringLiteral("Select the data file that describes the pictures to import."),
                             tsImportDataFile));
    auto* row = new QHBoxLayout;
    EditPicDataFile = new QLineEdit(tsImportDataFile);
    EditPicDataFile->setObjectName(QStringLiteral("EditPicDataFile"));
    btnPicDataFile = new QPushButton(QStringLiteral("Browse..."), tsImportDataFile);
    row->addWidget(EditPicDataFile, 1);
    row->addWidget(btnPicDataFile);
    df->addLayout(row);
    Label6 =
        new QLabel(QStringLiteral("<a href=\"#\">Click here to learn how this file must be formatted.</a>"),
                   tsImportDataFile);
    BtnPicSample = new QPushButton(QStringLiteral("Sample File..."), tsImportDataFile);
    df->addWidget(Label6);
    df->addWidget(BtnPicSample, 0, Qt::AlignLeft);
    df->addStretch();
    connect(btnPicDataFile, &QPushButton::clicked, this, [this] { btnPicDataFileClick(); });
    connect(Label6, &QLabel::linkActivated, this, [this] { ShowImportDataFormat(this); });
    connect(BtnPicSample, &QPushButton::clicked, this, [this] { ShowImportDataFormat(this); });

    tsImportAlbumsPics = WizardPage(*Frame, "tsImportAlbumsPics");
    auto* sel = static_cast<QVBoxLayout*>(tsImportAlbumsPics->layout());
    LblCurSelected = WizardText(QString(), tsImportAlbumsPics);
    LblCurSelected->setObjectName(QStringLiteral("LblCurSelected"));
    sel->addWidget(LblCurSelected);
    LblDataColumns = WizardText(QString(), tsImportAlbumsPics);
    LblDataColumns->setObjectName(QStringLiteral("LblDataColumns"));
    // Hidden until ComputeImportOfData has columns to report. The online source shares this page
    // and has no columns to show.
    LblDataColumns->hide();
    sel->addWidget(LblDataColumns);
    auto* split = new QSplitter(tsImportAlbumsPics);
    tvAlbums = new QTreeWidget(split);
    tvAlbums->setObjectName(QStringLiteral("tvAlbums"));
    tvAlbums->setHeaderHidden(true);
    ThumbView = new TThumbView(split);
    ThumbView->setObjectName(QStringLiteral("ThumbView"));
    ThumbView->ShowAsChangeList();
    if (ThumbnailDisplays[4]) {
        ThumbView->SetThumbnailDisplay(*ThumbnailDisplays[4]);
    }
    // The order matters: the tree becomes pane 0 and the grid pane 1, which the stretch factor and
    // the sizes below address by position. Extra width goes to the grid.
    split->addWidget(tvAlbums);
    split->addWidget(ThumbView);
    split->setStretchFactor(1, 1);
    split->setSizes({180, 420});
    sel->addWidget(split, 1);
    // The two tree signals do different work. Moving to another node changes which pictures the
    // grid shows, while ticking a node changes what will be imported and only refreshes the
    // counts.
    connect(tvAlbums, &QTreeWidget::currentItemChanged, this,
            [this] { LoggedSlot([this] { RefreshAlbumSelection(); }); });
    connect(tvAlbums, &QTreeWidget::itemChanged, this, [this] { LoggedSlot([this] { tvAlbumsClick(); }); });
    connect(ThumbView, &TThumbView::OnNeedThumbnail, this, [this](TPict* pict) {
        if (pict) {
            LoggedSlot([&] { ThumbViewNeedThumbnail(*pict); });
        }
    });

    tsNothingToDo = WizardPage(*Frame, "tsNothingToDo");
    static_cast<QVBoxLayout*>(tsNothingToDo->layout())
        ->addWidget(WizardText(
            QStringLiteral(
                "There is nothing to import.  If you are importing picture data make sure that the "
                "picture being referenced in the data file is correct.  If you are importing albums, "
                "make sure those albums do not already exist."),
            tsNothingToDo));
    static_cast<QVBoxLayout*>(tsNothingToDo->layout())->addStretch();
}

void TFormImportWizard::StartupDataFile(bool first) {
    SetupCopyOptions();
    GotoNextPage(tsImportDataFile, QStringLiteral("Select the type of data you wish to import."), first,
                 true);
    EditPicDataFile->setFocus();
}

// Dispatches on the page being left. A failed name check or a missing destination folder keeps the
// wizard where it is, after a message. The modification index is filled on leaving the file page,
// so the selection page and the run both work on records that already exist.
void TFormImportWizard::BtnNextDataFile(QWidget* page) {
    if (page == tsIntro) {
        StartupDataFile(true);
    } else if (page == tsImportDataFile) {
        if (CheckDataFileName()) {
            ComputeImportOfData();
        }
    } else if (page == tsImportAlbumsPics) {
        if (Preview->FixedPart().trimmed().isEmpty()) {
            Prompter.ShowMessage(
                QStringLiteral("Error"),
                QStringLiteral("You must choose a destination folder for the imported pictures."), true,
                false);
            return;
        }
        // The flags stand for online, data file, folder and device in that order; only the
        // data-file source is set here.
        ExecuteImport(false, true, false, false);
    }
}

// The text already typed becomes the starting point of the dialog. A cancelled dialog returns an
// empty name and leaves the field unchanged.
void TFormImportWizard::btnPicDataFileClick() {
    const QString start = EditPicDataFile->text().trimmed();
    const QString file =
        ChooseDataFile
            ? ChooseDataFile(start)
            : QFileDialog::getOpenFileName(this, QStringLiteral("Select the data file"), start,
                                           QStringLiteral("Data files (*.csv *.txt);;All files (*)"));
    if (!file.isEmpty()) {
        EditPicDataFile->setText(file);
    }
}

// Tests only that the name is given and is a file, so a folder is refused too. Whether the content
// can be used is decided later by LoadModIndexPicsFromFile.
bool TFormImportWizard::CheckDataFileName() {
    const QString name = EditPicDataFile->text().trimmed();
    if (name.isEmpty()) {
        Prompter.ShowMessage(QStringLiteral("Warning"),
                             QStringLiteral("You must specify the file to import from."), false, false);
        return false;
    }
    if (!QFileInfo(name).isFile()) {
        Prompter.ShowMessage(QStringLiteral("Warning"),
                             QStringLiteral("The file you specified does not exist."), false, false);
        return false;
    }
    return true;
}

void TFormImportWizard::ComputeImportOfData() {
    CvGuard("FormImportWizard.ComputeImportOfData : ", [&] {
        BtnCancel->setText(QStringLiteral("Cancel"));
        // Stays off while the file is read. DisplayModTree turns it on again for the selection
        // page, and the failure branch below does so to let the user correct the file name and
        // retry.
        BtnNext->setEnabled(false);
        DataFileError.clear();
        // The queues are emptied and the grid is detached before loading, because loading clears
        // the modification index whose picture list the grid displays. In the other order the grid
        // could still refer to records that are gone.
        ClearThumbnailQueues();
        ThumbView->SetPictList(nullptr);
        // A false result comes with its reason in DataFileError, which the message below shows.
        // The wizard then stays on the file page.
        if (LoadModIndexPicsFromFile(EditPicDataFile->text().trimmed())) {
            TCvIndexFile& mods = Merge->ModIndex();
            ThumbView->SetPictList(&mods.GetPictList());
            Merge->RecomputeModStats();
            // What the file gave and what it did not: a column with another name is not read.
            QString columns = QStringLiteral("Columns read: ") + DataColumnsRead.join(QStringLiteral(", "));
            if (!DataColumnsNotUsed.isEmpty()) {
                columns += QStringLiteral("\nColumns not used: ") +
                           DataColumnsNotUsed.join(QStringLiteral(", ")) +
                           QStringLiteral(" (see the sample file for the column names)");
            }
            LblDataColumns->setText(columns);
            LblDataColumns->show();
            if (Merge->GetAnyMods()) {
                DisplayModTree();
                GetLocalThumbnails(mods);
            } else {
                // Reached when the file was readable but led to no change, for instance when no
                // row names a known picture or an existing file. Next and Back are both off here,
                // so the page can only be closed.
                GotoNextPage(tsNothingToDo, QString(), false, false);
                BtnBack->setEnabled(false);
            }
        } else {
            Prompter.ShowMessage(
                QStringLiteral("Error"),
                QStringLiteral("Unable to compute import from data file(s): ") + DataFileError, true, false);
            BtnNext->setEnabled(true);
        }
    });
}

// ---- Reading the file ---------------------------------------------------------------------------

void TFormImportWizard::DetermineDataFields(const QString& header, QStringList& names) {
    CvGuard("FormImportWizard.DetermineDataFields: ", [&] {
        names.clear();
        // Each header field adds one entry, an empty one for an unknown name, so that positions
        // keep matching the value rows. The header fields "filename", "Foo" and "Caption" give
        // FILENAME, an empty name and CAPTION, and the third value of a row is still taken as the
        // caption.
        for (const QString& field : SplitDataLine(header)) {
            const QString name = field.trimmed().toUpper();
            names << (DataFileColumnNames().contains(name) ? name : QString());
        }
    });
}

// Positions count from 1: position 3 reads names[2]. A row with more fields than the header gets
// an empty name for the surplus, and the caller drops those values.
QString TFormImportWizard::DetermineFieldType(int position, const QStringList& names) {
    return CvGuard("FormImportWizard.DetermineFieldType: ", [&] {
        return position >= 1 && position <= names.size() ? names[position - 1] : QString();
    });
}

// Walks the album being built and the library's album of the same name side by side, one path part
// at a time. For "2003\July" with only 2003 in the library, 2003 takes over the library's id, July
// keeps the id it was created with, and the album is marked for a structure update.
TCvGroup* TFormImportWizard::LocateOrCreateGroupPath(TCvAlbum& album, const QString& path) {
    try {
        TCvGroup* group = album.GetAllGroup();
        // The library's album of that name: sub-albums it has keep their identity, so that the
        // picture joins them rather than a copy.
        TCvAlbum* here = LibraryIndex->GetAlbums().FindAlbumByName(album.album_name);
        TCvGroup* hereGroup = here ? here->GetAllGroup() : nullptr;
        bool any = false;
        for (const QString& part : path.split(u'\\')) {
            const QString name = part.trimmed();
            // Blank parts are skipped, so a leading or doubled backslash makes no nameless
            // sub-album. A path of nothing but separators ends with no group.
            if (name.isEmpty()) {
                continue;
            }
            any = true;
            // Once a part is missing in the library this stays null for the deeper parts, since
            // nothing below a new sub-album can exist there yet.
            hereGroup = hereGroup ? ChildByName(*hereGroup, name) : nullptr;
            TCvGroup* child = ChildByName(*group, name);
            if (!child) {
                child = group->CreateChildGroup(name, -1);
                child->GroupType = gtUserGrp;
                if (hereGroup) {
                    // Album memberships are recorded by group id, so sharing the library's id is
                    // what makes the picture join the existing sub-album.
                    child->SetId(hereGroup->Id);
                } else if (album.MergeAction == kMergeNone) {
                    album.MergeAction = kMergeUpdate;
                    album.MergeDetail = QStringLiteral("Update group structure");
                }
            }
            group = child;
        }
        return any ? group : nullptr;
    } catch (const std::exception& e) {
        // The picture then joins the album alone.
        AddToLog(QStringLiteral("FormImportWizard.LocateOrCreateGroupPath : ") + ExceptionMessage(e));
        return nullptr;
    }
}

// Reads the header, then turns each usable row into a record of the modification index with its
// albums. The library itself is not changed here: known pictures are copied and the copies edited.
// The result is true once the header is accepted, even if no row gave a record; the caller finds
// that out through GetAnyMods.
bool TFormImportWizard::LoadModIndexPicsFromFile(const QString& fileName) {
    return CvGuard("FormImportWizard.LoadModIndexPicsFromFile : ", [&] {
        TCvIndexFile& mods = Merge->ModIndex();
        // Starting from an empty index keeps a second attempt, after going back or correcting the
        // file, from adding to the rows of the first.
        mods.Clear();
        // Each accepted row adds its own record, and several rows may name the same file.
        mods.GetPictList().AllowDupNames = true;
        QFile file(fileName);
        if (!file.open(QIODevice::ReadOnly)) {
            DataFileError = QStringLiteral("Error opening import file: ") + fileName;
            return false;
        }
        QString line;
        QStringList names;
        DataColumnsRead.clear();
        DataColumnsNotUsed.clear();
        if (ReadDataLine(file, line)) {
            DetermineDataFields(line, names);
            const QStringList header = SplitDataLine(line);
            // The original spelling is reported to the user, while the normalised name decides the
            // list. With the columns Caption, Filename, Picture Time and Foo, the first two are
            // listed as read and the last two as not used.
            for (int i = 0; i < header.size() && i < names.size(); ++i) {
                // The time column is recognised, but its values are not taken.
                const bool used = !names[i].isEmpty() && names[i] != QLatin1String("PICTURE TIME");
                (used ? DataColumnsRead : DataColumnsNotUsed) << header[i].trimmed();
            }
        }
        // This also covers an empty file: no header was read, the list has no entries, and all_of
        // is true for an empty range.
        if (std::all_of(names.begin(), names.end(), [](const QString& n) { return n.isEmpty(); })) {
            DataFileError =
                QStringLiteral("Invalid import file (1st row does not specify any valid columns).  See "
                               "sample file for details on how file must be formatted.");
            return false;
        }
        // A row can be tied to a picture only by its file name or its id, so a file with neither
        // column is refused before any row is read.
        if (!names.contains(QStringLiteral("PICTURE ID")) && !names.contains(QStringLiteral("FILENAME"))) {
            DataFileError =
                QStringLiteral("Invalid import file (Either a filename or Picture ID must be "
                               "specified).  See sample file for details on how file must be formatted.");
            return false;
        }
        // Taken once before the rows are read, so all files taken in this pass get targets in the
        // same folder.
        const QString destFolder = IncludeTrailingPathDelimiter(Preview->FixedPart());
        TCvAlbums& libAlbums = LibraryIndex->GetAlbums();
        TCvAlbums& modAlbums = mods.GetAlbums();
        while (ReadDataLine(file, line)) {
            if (line.trimmed().isEmpty()) {
                continue;
            }
            QHash<QString, QString> values;
            const QStringList fields = SplitDataLine(line);
            for (int position = 1; position <= fields.size(); ++position) {
                const QString name = DetermineFieldType(position, names);
                if (!name.isEmpty()) {
                    // A later column of the same name replaces the value of an earlier one. A row
                    // shorter than the header simply lacks the missing names, and looking them up
                    // gives empty text.
                    values.insert(name, fields[position - 1]);
                }
            }
            // From here to the end of the loop body this name hides the QFile above; only the loop
            // condition still reads from the device.
            const QString file = values.value(QStringLiteral("FILENAME")).trimmed();
            TPict* found = file.isEmpty() ? nullptr : LibraryIndex->GetPictList().LocatePicByName(file);
            // The id is a fallback, tried only when the file name is empty or unknown to the
            // library. Text that is no valid id, or the null id, matches nothing.
            if (!found) {
                const QString idText = values.value(QStringLiteral("PICTURE ID")).trimmed();
                TGUID id{};
                if (TryStringToGuid(idText, id) && !IsNullGuid(id)) {
                    found = LibraryIndex->GetPictList().LocatePicById(id);
                }
            }
            const QString target = destFolder + SafeImportBaseName(file);
            // Gives a record the facts of the file on disk. The file name stays the source path
            // and the destination name holds where the picture is to go. It is called only after
            // the file was found to exist, so the target built from an empty name is never used.
            const auto takeFile = [&](TPict& record) {
                qint64 size = 0;
                TDateTime written = 0;
                TDateTime created = 0;
                GetFileSizeAndTimesUtc(file, size, written, created);
                record.SetFileName(file);
                record.SetFilesize(size);
                record.SetFileDate(written);
                record.Data.file_create_dt = created;
                record.SetDestFilename(target);
            };
            std::unique_ptr<TPict> record;
            if (found) {
                // A copy is edited, so the library's own record keeps its values until the run
                // applies the change.
                record = std::make_unique<TPict>();
                record->Assign(*found);
                // A picture the library holds as deleted is marked 1 like a new one, so that it is
                // added again, with fresh file facts if the row names an existing file. A live one
                // is marked 2 and keeps the file facts it was copied with.
                if (found->Data.deleted) {
                    if (!file.isEmpty() && QFileInfo(file).isFile()) {
                        takeFile(*record);
                    }
                    record->Data.merge = 1;
                } else {
                    record->Data.merge = 2;
                }
                record->SetMergeDescr(QStringLiteral("Update fields"));
            } else if (!file.isEmpty() && QFileInfo(file).isFile()) {
                record = TPict::CreateWithInit(file);
                record->AssignGuid();
                takeFile(*record);
                record->Data.merge = 1;
            } else {
                // The row names neither a known picture nor an existing file, so it is passed over
                // without a message.
                continue;
            }
            // An empty or blank cell means no change. For a known picture the copied library value
            // then stays, so a data file cannot clear a field by leaving it blank.
            const auto has = [&](const char* name) {
                return !values.value(QString::fromLatin1(name)).trimmed().isEmpty();
            };
            const auto value = [&](const char* name) { return values.value(QString::fromLatin1(name)); };
            if (has("CAPTION")) {
                record->SetCaption(value("CAPTION"));
            }
            if (has("COMMENT")) {
                record->SetComment(value("COMMENT"));
            }
            if (has("AUTHOR")) {
                record->SetAuthor(value("AUTHOR"));
            }
            if (has("COPYRIGHT")) {
                record->SetCopyright(value("COPYRIGHT"));
            }
            if (has("KEYWORDS")) {
                // The row's keywords replace those copied from the library; without this step the
                // old ones could remain beside them.
                record->ClearKeywords();
                record->AssignKeywordsFromString(value("KEYWORDS"));
            }
            if (has("PUBLISHED")) {
                record->SetPublishedToWeb(PublishedStateFromText(value("PUBLISHED").trimmed()));
            }
            if (has("RATING")) {
                bool ok = false;
                const int rating = value("RATING").trimmed().toInt(&ok);
                // Text that is not a whole number gives 0: "4" sets 4, while "4.5" sets 0. The
                // copied rating is overwritten in both cases.
                record->SetRating(ok ? rating : 0);
            }
            if (has("PICTURE DATE")) {
                record->SetPictDate(DateFromText(value("PICTURE DATE")));
            }
            // The list owns the record from here on and the local pointer is empty, so the
            // memberships below go through the returned pointer.
            TPict* added = mods.GetPictList().AddPictToLists(std::move(record));
            // The cell can hold several albums, divided by the same rules as a line of the file.
            // Each entry is then split into an album name and an optional sub-album path.
            for (const QString& entry : SplitDataLine(value("ALBUMS"))) {
                QString albumName;
                QString groupPath;
                SplitAlbumPath(entry, albumName, groupPath);
                if (albumName.isEmpty()) {
                    continue;
                }
                TCvAlbum* here = libAlbums.FindAlbumByName(albumName);
                // No membership is made in the library's system or smart albums; such an entry is
                // skipped and the rest of the cell still counts.
                if (here && (here->IsSystemAlbum || here->is_smart)) {
                    continue;
                }
                // The first row that names an album creates it in the modification index and later
                // rows find it here, so it exists once however many pictures join it.
                TCvAlbum* album = modAlbums.FindAlbumByName(albumName);
                if (!album) {
                    album = modAlbums.Add();
                    // The library's album keeps its name, identity and root: memberships made
                    // here land in it, and a new sub-album structure is merged into it.
                    album->album_name = here ? here->album_name : albumName;
                    TCvGroup* root = album->AddRootGroup(album->album_name, gtAll, -1);
                    album->mod_dt = NowUtc();
                    album->SetParentNodeId(libAlbums.GetAllAlbumsNodeId());
                    if (here) {
                        // The library's ids must be in place before the memberships below are
                        // made, because those store the album and group ids as they are at that
                        // moment.
                        album->SetAlbumId(here->AlbumId());
                        if (TCvGroup* hereRoot = here->GetAllGroup()) {
                            root->SetId(hereRoot->Id);
                        }
                        // New memberships alone do not change the album. LocateOrCreateGroupPath
                        // raises this to an update when the path needs a sub-album the library
                        // lacks.
                        album->MergeAction = kMergeNone;
                    } else {
                        album->MergeAction = kMergeAdd;
                    }
                }
                TCvGroup* group = groupPath.isEmpty() ? nullptr : LocateOrCreateGroupPath(*album, groupPath);
                // The record may have brought this membership along from the library, or the cell
                // may name the album twice; the test keeps it from being entered again.
                if (!added->IsInAlbum(album->AlbumId())) {
                    added->AddToAlbum(album->AlbumId(), -1);
                }
                if (group && !added->IsInGroup(group->Id)) {
                    added->AddToGroup(group->Id);
                }
            }
        }
        return true;
    });
}

// ---- The selection page -------------------------------------------------------------------------

void TFormImportWizard::DisplayModTree() {
    CvGuard("FormImportWizard.DisplayModTree : ", [&] {
        {
            // Filling the tree changes items and would fire the tick and selection handlers on a
            // half-built tree. The handlers' work is done once below instead.
            const QSignalBlocker quiet(tvAlbums);
            Merge->SetupSourceAlbumTree(*tvAlbums, true);
        }
        AllSelected =
            tvAlbums->topLevelItemCount() == 0 || tvAlbums->topLevelItem(0)->checkState(0) == Qt::Checked;
        RebuildCurSelectedGrpIds();
        RefreshAlbumSelection();
        GotoNextPage(tsImportAlbumsPics, QString(), false, true);
        RefreshPicDirStats();
        BtnCancel->setEnabled(true);
        BtnNext->setText(QStringLiteral("Import"));
        BtnNext->setEnabled(true);
        BtnBack->setEnabled(true);
        ThumbView->RefreshDisplay();
    });
}

// Turns the ticks into the two id lists. Both hold group ids, not album ids, and an album is
// represented by its root group. If Trips is partly ticked with 2003 ticked and 2004 not, 2003
// goes to AlbumIds, Trips to GroupIds and 2004 to neither.
void TFormImportWizard::RebuildCurSelectedGrpIds() {
    CvGuard("FormImportWizard.RebuildCurSelectedGrpIds: ", [&] {
        AlbumIds.Clear();
        GroupIds.Clear();
        if (!Merge) {
            return;
        }
        const TCvAlbums& albums = Merge->ModIndex().GetAlbums();
        for (QTreeWidgetItemIterator it(tvAlbums); *it; ++it) {
            const TGUID id = NodeGroupId(*it);
            // Nodes that stand for no group of the modification index, such as pure container
            // nodes, are left out of both lists.
            if (IsNullGuid(id) || !albums.FindGroupById(id)) {
                continue;
            }
            const Qt::CheckState state = (*it)->checkState(0);
            if (state == Qt::Checked) {
                AlbumIds.Add(id);
            } else if (state == Qt::PartiallyChecked) {
                GroupIds.Add(id);
            }
        }
        AllSelected =
            tvAlbums->topLevelItemCount() == 0 || tvAlbums->topLevelItem(0)->checkState(0) == Qt::Checked;
    });
}

// Counts what the present ticks would import. It depends on AlbumIds and AllSelected, so
// RebuildCurSelectedGrpIds has to run first, as the callers here do.
void TFormImportWizard::RefreshPicDirStats() {
    CvGuard("FormImportWizard.RefreshPicDirStats : ", [&] {
        if (!Merge) {
            return;
        }
        const TCvAlbums& albums = Merge->ModIndex().GetAlbums();
        int albumCount = 0;
        for (QTreeWidgetItemIterator it(tvAlbums); *it; ++it) {
            // A partly ticked album counts too, because some of its content is imported.
            if ((*it)->checkState(0) == Qt::Unchecked) {
                continue;
            }
            const TCvGroup* group = albums.FindGroupById(NodeGroupId(*it));
            // Only root groups are counted, so an album with three ticked sub-albums is still one
            // album.
            if (group && group->Album() && group == group->Album()->GetAllGroup()) {
                ++albumCount;
            }
        }
        int pictCount = 0;
        for (const auto& p : Merge->ModIndex().GetPictList().Picts()) {
            if (!p->Data.deleted && p->Data.merge != 0 && IsPictSelected(*p)) {
                ++pictCount;
            }
        }
        SelectedAlbumCount = albumCount;
        SelectedPicCount = pictCount;
        LblCurSelected->setText(QStringLiteral("Select the albums you want to import: (") +
                                (albumCount == 1
                                     ? QStringLiteral("1 album, ")
                                     : QString::number(albumCount) + QStringLiteral(" albums, ")) +
                                (pictCount == 1 ? QStringLiteral("1 picture)")
                                                : QString::number(pictCount) + QStringLiteral(" pictures)")));
    });
}

void TFormImportWizard::RefreshAlbumSelection() {
    CvGuard("FormImportWizard.RefreshAlbumSelection : ", [&] {
        if (!Merge || !ThumbView) {
            return;
        }
        RebuildCurSelectedGrpIds();
        // The picture list is given a plain pointer to this filter. It therefore lives as a member
        // and is detached again in ReleaseSelectionPage.
        if (!ImportFilter) {
            ImportFilter = std::make_unique<TPicFilter>();
        }
        // When no node is current, or the node has no group, no criteria are added and the grid is
        // not narrowed to an album.
        ImportFilter->ClearCriteria();
        TCvIndexFile& mods = Merge->ModIndex();
        if (QTreeWidgetItem* item = tvAlbums->currentItem()) {
            const TGUID id = NodeGroupId(item);
            TCvGroup* group = IsNullGuid(id) ? nullptr : mods.GetAlbums().FindGroupById(id);
            if (group && group->Album()) {
                TCvAlbum* album = group->Album();
                const bool root = group == album->GetAllGroup();
                // For the root no group is passed, so the filter works on the album as a whole.
                // Without preferences, sub-albums are included.
                AddAlbumAndGroupToFilter(*ImportFilter, album, root ? nullptr : group,
                                         !AmPrefs || AmPrefs->RecursiveMode);
            }
        }
        mods.GetPictList().SetPicFilter(ImportFilter.get());
        mods.GetPictList().SetFilteredSort(atPicDate, true);
        ThumbView->RefreshDisplayedPics();
        RefreshPicDirStats();
    });
}

// The grid is left alone, since ticking changes what is imported and not which album is shown.
void TFormImportWizard::tvAlbumsClick() {
    CvGuard("FormImportWizard.tvAlbumsClick : ", [&] {
        RebuildCurSelectedGrpIds();
        RefreshPicDirStats();
    });
}

// A picture is selected when the root of one of its albums, or one of its sub-albums, is fully
// ticked; one such place is enough. A partly ticked album does not select pictures that lie only
// in its root, and a picture in no album is selected only while everything is ticked.
bool TFormImportWizard::IsPictSelected(const TPict& pict) const {
    return CvGuard("FormImportWizard.IsPictSelected: ", [&] {
        if (AllSelected) {
            return true;
        }
        const TCvAlbums& albums = Merge->ModIndex().GetAlbums();
        for (int i = 0; i < pict.FAlbumIds.GetCount(); ++i) {
            TCvAlbum* album = albums.FindAlbumById(pict.FAlbumIds.GetGuid(i));
            TCvGroup* root = album ? album->GetAllGroup() : nullptr;
            if (root && AlbumIds.IndexOf(root->Id) >= 0) {
                return true;
            }
        }
        for (int i = 0; i < pict.FUserGrps.GetCount(); ++i) {
            const TGUID id = pict.FUserGrps.GetGuid(i);
            if (albums.FindGroupById(id) && AlbumIds.IndexOf(id) >= 0) {
                return true;
            }
        }
        return false;
    });
}

void TFormImportWizard::DropUnselectedChanges() {
    CvGuard("FormImportWizard.DropUnselectedChanges : ", [&] {
        RebuildCurSelectedGrpIds();
        if (AllSelected) {
            return;
        }
        TCvIndexFile& mods = Merge->ModIndex();
        // The grid and the filter are detached before records are removed, so that neither works
        // on a list that is shrinking under it.
        ThumbView->SetPictList(nullptr);
        mods.GetPictList().SetPicFilter(nullptr);
        // The records are collected first because removing them changes the list being walked.
        std::vector<TPict*> left;
        for (const auto& p : mods.GetPictList().Picts()) {
            if (!IsPictSelected(*p)) {
                left.push_back(p.get());
            }
        }
        for (TPict* p : left) {
            mods.GetPictList().RemovePicFromList(p);
        }
        // A new album left unticked is not made; the kept pictures lose their place in it.
        TCvAlbums& albums = mods.GetAlbums();
        QSet<TGUID> dropped;
        // Runs backwards because removing an album shifts the ones after it; those still to be
        // checked keep their index.
        for (int i = albums.GetCount() - 1; i >= 0; --i) {
            TCvAlbum* album = albums.GetAlbum(i);
            TCvGroup* root = album->GetAllGroup();
            // Only new albums can be dropped. One that exists in the library stays whatever its
            // tick, and a partly ticked new album stays because a chosen sub-album needs it.
            if (album->MergeAction == kMergeAdd && root && AlbumIds.IndexOf(root->Id) < 0 &&
                GroupIds.IndexOf(root->Id) < 0) {
                dropped.insert(album->AlbumId());
                albums.RemoveAlbum(i);
            }
        }
        if (!dropped.isEmpty()) {
            for (const auto& p : mods.GetPictList().Picts()) {
                for (const TGUID& id : dropped) {
                    p->RemoveFromAlbum(id);
                }
                for (int i = p->FUserGrps.GetCount() - 1; i >= 0; --i) {
                    // A group unknown to both indexes can only have gone with a dropped album. One
                    // the library knows is kept, since a picture copied from there may belong to
                    // albums the data file never mentions.
                    if (!albums.FindGroupById(p->FUserGrps.GetGuid(i)) &&
                        !LibraryIndex->GetAlbums().FindGroupById(p->FUserGrps.GetGuid(i))) {
                        p->RemoveFromGroup(p->FUserGrps.GetGuid(i));
                    }
                }
            }
        }
        // The counts still include the removed records and albums until they are computed again.
        mods.RecomputeModStats();
    });
}

// ---- Thumbnails of the selection page -------------------------------------------------------------

void TFormImportWizard::GetLocalThumbnails(TCvIndexFile& index) {
    CvGuard("FormImportWizard.GetLocalThumbnails : ", [&] {
        ThumbView->SetPictList(&index.GetPictList());
        // The worker is made once and reused for later files. Its size and callback are set before
        // Start, because it may use them as soon as it runs.
        if (!ThumbWorker) {
            ThumbWorker = std::make_unique<TThumbViewThread>(this);
            ThumbWorker->FThumbSize = ThumbSize();
            ThumbWorker->OnGenerated = [this](TPict& built) { OnGenerated(built); };
            ThumbWorker->Start();
        }
        std::vector<const TPict*> work;
        for (const auto& p : index.GetPictList().Picts()) {
            // Only pictures that still need work are queued: not yet read, not deleted, due for an
            // attempt and without a cached thumbnail. The cached ones are loaded when the grid
            // asks for them.
            if (!p->IsParsed() && !p->Data.deleted && p->OkToBuildNow() && !p->HasCachedThumbnail()) {
                p->MarkWaitingToBuild();
                work.push_back(p.get());
            }
        }
        ThumbWorker->SetThumbnailWork(work);
    });
}

// Tries the cheapest source first: the thumbnail of the same picture in the library, then the
// cache, and only then a new build. With the online source the request goes straight to its own
// thread.
void TFormImportWizard::ThumbViewNeedThumbnail(TPict& pict) {
    CvGuard("FormImportWizard.ThumbViewNeedThumbnail: ", [&] {
        if (WebThumbThread) {
            pict.SetLastBuildAttempt(-1);
            WebThumbThread->GetThumbnail(&pict);
            return;
        }
        // A CRC of 0 means none is known yet, so it must not be used for a match. The file size is
        // passed along to narrow the lookup.
        if (pict.GetCrc() != 0) {
            TPict* here = LibraryIndex->LocatePicByCRC(pict.GetCrc(), false, pict.Data.filesize, false);
            if (here && here->HasThumbnailLoaded()) {
                pict.CopyThumbnail(*here);
            }
        }
        if (!pict.HasThumbnailLoaded() && pict.HasCachedThumbnail()) {
            pict.LoadThumbnailFromCache();
        }
        if (!pict.HasThumbnailLoaded() && !pict.HasCachedThumbnail() && ThumbWorker && pict.OkToBuildNow()) {
            // The grid asks while it paints: the request is queued, and the worker's answer
            // redraws the cell.
            ThumbWorker->AddThumbnailRequest(pict, true);
            pict.MarkWaitingToBuild();
        }
    });
}

// Takes over the worker's result. The picture passed in is not the index's record, so that one is
// looked up by file name; if the index was emptied or reloaded meanwhile, the result is dropped.
void TFormImportWizard::OnGenerated(TPict& built) {
    try {
        if (!Merge) {
            return;
        }
        TPict* record = Merge->ModIndex().GetPictList().LocatePicByName(built.FileName());
        if (!record) {
            return;
        }
        // A width or height below 1 marks a build that gave no picture. The record then loses its
        // image data and notes the attempt.
        if (built.Data.width < 1 || built.Data.height < 1) {
            TPict::FreePictureAndThumbnailMemory(record);
            record->SetLastBuildAttempt(built.LastBuildAttempt());
            // Dimensions and CRC were the file's; the data file's values (the published state
            // among them) stay what the run applies.
            record->ClearCrcAndDimensions();
            if (built.BuildFailures() > 0) {
                record->SetLastBuildAttempt(built.LastBuildAttempt());
                // Adds to the record's own count, so failures of repeated attempts add up whatever
                // the worker's picture counted.
                record->SetBuildFailures(record->BuildFailures() + 1);
            }
            record->Data.parsed_dt = 0;
        } else {
            // What the file says about itself; the row's caption, rating, date and keywords stay.
            record->CopyThumbnail(built);
            record->Data.width = built.Data.width;
            record->Data.height = built.Data.height;
            record->Data.parsed_dt = built.Data.parsed_dt;
            record->SetPicFormat(TPicFormatEnum(built.Data.pic_format));
            record->SetBitsPerPixel(built.Data.bits_per_pixel);
            record->SetFilesize(built.Data.filesize);
            record->SetCrc(built.GetCrc());
            record->camera_make = built.camera_make;
            record->camera_model = built.camera_model;
            record->gps_latitude = built.gps_latitude;
            record->gps_longitude = built.gps_longitude;
            record->gps_altitude = built.gps_altitude;
            record->SetOrientation(built.GetOrientation());
        }
        if (ThumbView) {
            ThumbView->RedrawPic(record);
        }
    } catch (const std::exception& e) {
        AddToLog(QStringLiteral(" Error in FormImportWizard.OnGenerated: ") + ExceptionMessage(e));
    }
}

// Either thread may be missing, depending on the source used. Call this before the picture list is
// emptied or replaced, as the queued requests refer to its records.
void TFormImportWizard::ClearThumbnailQueues() {
    if (ThumbWorker) {
        ThumbWorker->ClearOutstandingWork();
    }
    if (WebThumbThread) {
        WebThumbThread->ClearList();
    }
}

// The threads end first, so that no result arrives while the grid and the filter are being let go.
// Errors are only logged, since the wizard is closing.
void TFormImportWizard::ReleaseSelectionPage() {
    try {
        if (WebThumbThread) {
            WebThumbThread->StopWithin(-1);
        }
        WebThumbThread.reset();
        ThumbWorker.reset();
        if (ThumbView) {
            ThumbView->SetPictList(nullptr);
        }
        if (Merge) {
            // The filter belongs to the wizard while the list keeps only a pointer to it, so the
            // list must drop it before the wizard is destroyed.
            Merge->ModIndex().GetPictList().SetPicFilter(nullptr);
        }
    } catch (const std::exception& e) {
        AddToLog(QStringLiteral(
                     "Problem closing FormImportWizard .. Stopping threads (did not display to user): ") +
                 ExceptionMessage(e));
    }
}
