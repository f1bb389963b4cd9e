/*
 * Runs the dialog shell of the archive wizards, reads an archive's name from its place, and shows
 * an index's albums as a tickable tree beside a thumbnail grid. Button clicks reach the frame,
 * which calls back into the dialog; the dialog hands the current page name to the derived class,
 * and that class picks the page to show. The picker works on an index it does not own: setup fills
 * the tree from it, the current node sets the filter on its picture list, and the check marks are
 * read back as sub-album ids. Setup has to run before selection or ticks mean anything.
 */
#include "online/archives/ArchiveWizardBase.h"

#include "Library/Utils/albums/Album.h"
#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/albums/SubAlbum.h"
#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/LibUtilsSystem.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/filters/PicFilter.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/PictureModule.h"
#include "Library/Utils/pict/list/PictList.h"
#include "controls/grid/ThumbView.h"
#include "controls/wizard/WizardFrame.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSplitter>
#include <QTextStream>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// Data kept on each album node: the sub-album id as text, the album's address, and whether the
// node is a sub-album (true) or an album's own root (false). The "All Pictures" node carries none
// of them, so its id reads back as an empty string.
constexpr int kGroupRole = Qt::UserRole;
constexpr int kAlbumRole = Qt::UserRole + 1;
constexpr int kIsGroupRole = Qt::UserRole + 2;

} // namespace

// The exact spelling is tried first, so the folder is listed only when that fails. With
// "archive_info.txt" asked for and "ARCHIVE_INFO.TXT" on the disc, the second spelling is
// returned. The result may name nothing that exists, so callers must still check it.
QString FindArchiveEntry(const QString& folder, const QString& name) {
    const QString dir = IncludeTrailingPathDelimiter(folder);
    if (QFileInfo::exists(dir + name)) {
        return dir + name;
    }
    const QStringList entries = QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0) {
            return dir + entry;
        }
    }
    return dir + name;
}

QString ReadArchiveName(const QString& location) {
    const QString file = FindArchiveEntry(location, QStringLiteral("archive_info.txt"));
    // isFile also turns down a folder of that name, which the entry search would accept.
    if (!QFileInfo(file).isFile()) {
        throw ECvException("Unable to locate Archive Information file: " + file);
    }
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        throw ECvException(QStringLiteral("Error loading Archive information file."));
    }
    // The name line is near the top; a huge file is not read whole.
    for (int lines = 0; !f.atEnd() && lines < 1000; ++lines) {
        // A line longer than the limit comes back in pieces, and each piece counts as one of the
        // 1000 reads, so about 4 MB is the most ever read. The upper-cased copy serves the search
        // alone; "Name=Trip" yields "Trip" with its own case. Without a match the result is empty,
        // not an exception.
        const QString line = QString::fromUtf8(f.readLine(4096)).remove(u'\r').remove(u'\n');
        if (line.toUpper().contains(QStringLiteral("NAME="))) {
            return line.mid(5);
        }
    }
    return {};
}

// ---- The wizard frame -------------------------------------------------------------------------------

TArchiveWizardBase::TArchiveWizardBase(const QString& caption, QWidget* parent) : QDialog(parent) {
    setWindowTitle(caption);
    resize(640, 480);
    TWizardFrameLayout layout;
    layout.StackName = QStringLiteral("NoteWizard");
    Frame = new TWizardFrame(*this, layout);
    // These are shortcuts to widgets the frame has made, so the frame must be built first.
    lbHdg = Frame->lbHdg;
    NoteWizard = Frame->Pages;
    BtnBack = Frame->BtnBack;
    BtnNext = Frame->BtnNext;
    BtnCancel = Frame->BtnCancel;
    Frame->OnNext = [this](const QString&) { BtnNextClick(); };
    Frame->OnBack = [this](const QString&) { BtnBackClick(); };
    Frame->OnCancel = [this] { BtnCancelClick(); };
}

void TArchiveWizardBase::BtnNextClick() {
    // Wrapping the page's work in a step is what lets closeEvent see that it is running and hold
    // the window open. Back is not wrapped, so BackFrom runs outside any step.
    Frame->RunStep([this] { NextFrom(CurrentPageName()); });
}

void TArchiveWizardBase::BtnBackClick() {
    BackFrom(CurrentPageName());
}

bool TArchiveWizardBase::CancelPressed() const {
    return Frame->CancelRequested();
}

QWidget* TArchiveWizardBase::AddPage(const QString& name, QVBoxLayout*& layout) {
    return Frame->AddPage(name, layout);
}

QWidget* TArchiveWizardBase::Page(const QString& name) const {
    return Frame->Page(name);
}

QString TArchiveWizardBase::CurrentPageName() const {
    return Frame->CurrentPageName();
}

void TArchiveWizardBase::ShowPage(const QString& name) {
    Frame->ShowPage(name);
}

void TArchiveWizardBase::SetHeading(const QString& text, bool visible) {
    Frame->SetHeading(text, visible);
}

void TArchiveWizardBase::EndWithFinish() {
    // Set before accept(), so that code reacting to the dialog's end already sees Finished() as
    // true. Cancelling goes through reject() and leaves it false.
    FFinished = true;
    accept();
}

void TArchiveWizardBase::BtnCancelClick() {
    reject();
}

void TArchiveWizardBase::closeEvent(QCloseEvent* event) {
    // The window's close is a Cancel: while a step runs it only asks, and the step ends first.
    if (Frame->StepRunning()) {
        // Ignoring the event keeps the dialog alive under the running step, which can see the
        // request through CancelPressed().
        event->ignore();
        Frame->RequestCancel();
        return;
    }
    Frame->RequestCancel();
    QDialog::closeEvent(event);
}

void TArchiveWizardBase::AddLocationControls(QVBoxLayout& layout, const QString& cdText,
                                             const QString& pathText, const QString& browseTitle) {
    rbArchiveOnCD = new QRadioButton(cdText);
    // Checked before the signals are connected, so no handler runs yet; the enable() call at the
    // end sets the first enabled states.
    rbArchiveOnCD->setChecked(true);
    cbArchiveDrives = new QComboBox;
    // Editable, so a mount point missing from the drive list can be typed in.
    cbArchiveDrives->setEditable(true);
    rbArchiveInPath = new QRadioButton(pathText);
    EditArchivePath = new QLineEdit;
    BtnBrowseArchive = new QToolButton;
    BtnBrowseArchive->setText(QStringLiteral("..."));
    layout.addWidget(rbArchiveOnCD);
    layout.addWidget(cbArchiveDrives);
    layout.addWidget(rbArchiveInPath);
    auto* row = new QHBoxLayout;
    row->addWidget(EditArchivePath, 1);
    row->addWidget(BtnBrowseArchive);
    layout.addLayout(row);
    const auto enable = [this] {
        const bool cd = rbArchiveOnCD->isChecked();
        cbArchiveDrives->setEnabled(cd);
        EditArchivePath->setEnabled(!cd);
        BtnBrowseArchive->setEnabled(!cd);
    };
    connect(rbArchiveOnCD, &QRadioButton::toggled, this, enable);
    connect(rbArchiveInPath, &QRadioButton::toggled, this, [this, enable](bool on) {
        // Enabling comes first because a disabled line edit cannot take the focus.
        enable();
        if (on) {
            EditArchivePath->setFocus();
        }
    });
    connect(BtnBrowseArchive, &QToolButton::clicked, this, [this, browseTitle] {
        const QString folder =
            ChooseFolder ? ChooseFolder(browseTitle) : QFileDialog::getExistingDirectory(this, browseTitle);
        // An empty answer means the dialog was cancelled; the path already entered is kept.
        if (!folder.isEmpty()) {
            EditArchivePath->setText(folder);
        }
    });
    enable();
}

void TArchiveWizardBase::FillDrives(const QString& lastDrive) {
    QStringList drives;
    GetCDRomDriveList(drives);
    cbArchiveDrives->clear();
    cbArchiveDrives->addItems(drives);
    // findText gives -1 when the last drive is gone. With drives A and B, a last drive of B
    // selects 1, an unknown one selects 0, and an empty list selects -1.
    const int at = cbArchiveDrives->findText(lastDrive);
    cbArchiveDrives->setCurrentIndex(at >= 0 ? at : (drives.isEmpty() ? -1 : 0));
}

QString TArchiveWizardBase::ArchiveLocation() const {
    if (rbArchiveOnCD->isChecked()) {
        const QString drive = cbArchiveDrives->currentText().trimmed();
        // Blank input is returned as empty before a delimiter can be added, so it cannot turn into
        // a path.
        return drive.isEmpty() ? QString() : IncludeTrailingPathDelimiter(drive);
    }
    const QString path = EditArchivePath->text().trimmed();
    return path.isEmpty() ? QString() : IncludeTrailingPathDelimiter(path);
}

// ---- Album tree and grid ------------------------------------------------------------------------

TArchiveAlbumPicker::TArchiveAlbumPicker(QWidget* parent)
    : QWidget(parent), FFilter(std::make_unique<TPicFilter>()) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* split = new QSplitter;
    tvAlbums = new QTreeWidget;
    tvAlbums->setObjectName(QStringLiteral("tvAlbums"));
    tvAlbums->setHeaderHidden(true);
    ThumbView = new TThumbView;
    ThumbView->ShowAsChangeList();
    if (ThumbnailDisplays[4]) {
        ThumbView->SetThumbnailDisplay(*ThumbnailDisplays[4]);
    }
    split->addWidget(tvAlbums);
    split->addWidget(ThumbView);
    split->setStretchFactor(1, 1);
    layout->addWidget(split);
    connect(tvAlbums, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int) {
        // itemChanged also fires for changes made by code. The flag lets through only the user's
        // own click, which then spreads to the sub-tree once instead of starting again at each
        // child.
        if (!FTicking) {
            SetTicked(item, item->checkState(0) == Qt::Checked);
        }
    });
    connect(tvAlbums, &QTreeWidget::currentItemChanged, this, [this] { RefreshAlbumSelection(); });
    connect(ThumbView, &TThumbView::OnNeedThumbnail, this, [this](TPict* pict) {
        if (NeedThumbnail && pict) {
            NeedThumbnail(*pict);
            ThumbView->RedrawPic(pict);
        }
    });
}

TArchiveAlbumPicker::~TArchiveAlbumPicker() {
    // The grid lets go of the index's list while it still exists; the child widgets are deleted
    // later, by the QWidget destructor.
    ThumbView->SetPictList(nullptr);
}

// The state spreads downwards only. Unticking a sub-album leaves its album and "All Pictures" as
// they were.
void TArchiveAlbumPicker::SetTicked(QTreeWidgetItem* item, bool ticked) {
    FTicking = true;
    std::function<void(QTreeWidgetItem*)> tick = [&](QTreeWidgetItem* node) {
        node->setCheckState(0, ticked ? Qt::Checked : Qt::Unchecked);
        for (int i = 0; i < node->childCount(); ++i) {
            tick(node->child(i));
        }
    };
    tick(item);
    FTicking = false;
}

// Rebuilds the tree for the given index, with everything ticked at the start. A null index leaves
// just the "All Pictures" node and an empty grid. Must be called again when the index is replaced,
// because the nodes hold addresses of its albums.
void TArchiveAlbumPicker::SetupAlbumTree(TCvIndexFile* index) {
    FIndex = index;
    // Held during the build, since setting check states and data would otherwise run the tick
    // handler on half-built nodes.
    FTicking = true;
    tvAlbums->clear();
    auto* all = new QTreeWidgetItem(tvAlbums, {QStringLiteral("All Pictures")});
    all->setCheckState(0, Qt::Unchecked);
    std::function<void(const TCvGroup&, QTreeWidgetItem*)> addChildren = [&](const TCvGroup& group,
                                                                             QTreeWidgetItem* parent) {
        for (const auto& child : group.Children()) {
            auto* item = new QTreeWidgetItem(parent, {child->Name});
            item->setCheckState(0, Qt::Unchecked);
            item->setData(0, kGroupRole, GuidToString(child->Id));
            item->setData(0, kIsGroupRole, true);
            item->setData(0, kAlbumRole, QVariant::fromValue(quintptr(group.Album())));
            addChildren(*child, item);
        }
    };
    for (int i = 0; index && i < index->GetAlbums().GetCount(); ++i) {
        TCvAlbum* album = index->GetAlbums().GetAlbum(i);
        TCvGroup* root = album->GetAllGroup();
        if (album->IsSystemAlbum || !root) {
            continue;
        }
        auto* item = new QTreeWidgetItem(all, {album->album_name});
        item->setCheckState(0, Qt::Unchecked);
        // The root sub-album's id stands for the whole album, so a ticked album adds an id to the
        // selection just as a sub-album does.
        item->setData(0, kGroupRole, GuidToString(root->Id));
        item->setData(0, kAlbumRole, QVariant::fromValue(quintptr(album)));
        item->setData(0, kIsGroupRole, false);
        addChildren(*root, item);
    }
    FTicking = false;
    all->setExpanded(true);
    SetTicked(all, true);
    ThumbView->SetPictList(index ? &index->GetPictList() : nullptr);
    tvAlbums->setCurrentItem(all);
    // Called directly as well, because setCurrentItem sends no signal when the node is already
    // current.
    RefreshAlbumSelection();
}

void TArchiveAlbumPicker::RefreshAlbumSelection() {
    if (!FIndex) {
        return;
    }
    FFilter->ClearCriteria();
    QTreeWidgetItem* item = tvAlbums->currentItem();
    // Only "All Pictures" has no parent. It adds no album criterion, so the whole list shows,
    // apart from the OnlyMerged limit.
    if (item && item->parent()) {
        auto* album = reinterpret_cast<TCvAlbum*>(item->data(0, kAlbumRole).value<quintptr>());
        // An album node passes a null group and is filtered by album alone; a sub-album is looked
        // up again by its stored id.
        TCvGroup* group =
            item->data(0, kIsGroupRole).toBool()
                ? FIndex->GetAlbums().FindGroupById(ParseGuid(item->data(0, kGroupRole).toString()))
                : nullptr;
        AddAlbumAndGroupToFilter(*FFilter, album, group, Recursive);
    }
    if (OnlyMerged) {
        FFilter->AddCriteria(fdcMergeAction, fdoIsDefined, QString());
    }
    FIndex->GetPictList().SetPicFilter(FFilter.get());
    FIndex->GetPictList().SetFilteredSort(atPicDate, true);
    ThumbView->RefreshDisplayedPics();
}

// "All Pictures" counts too, so this is true right after setup even when the index has no albums.
// It is false for a tree that was never set up.
bool TArchiveAlbumPicker::AnyTicked() const {
    for (QTreeWidgetItemIterator it(tvAlbums); *it; ++it) {
        if ((*it)->checkState(0) == Qt::Checked) {
            return true;
        }
    }
    return false;
}

bool TArchiveAlbumPicker::FirstTicked() const {
    return tvAlbums->topLevelItemCount() > 0 && tvAlbums->topLevelItem(0)->checkState(0) == Qt::Checked;
}

// Each ticked node adds its own id, parents and children alike. An album with two sub-albums, all
// ticked, gives three ids; unticking one sub-album leaves two. "All Pictures" has no id and is
// passed over, as are ids that parse to the null GUID.
TIdList TArchiveAlbumPicker::GetSelectedGrpIds() const {
    TIdList ids;
    for (QTreeWidgetItemIterator it(tvAlbums); *it; ++it) {
        const QString id = (*it)->data(0, kGroupRole).toString();
        if ((*it)->checkState(0) == Qt::Checked && !id.isEmpty()) {
            const TGUID guid = ParseGuid(id);
            if (!IsNullGuid(guid)) {
                ids.Add(guid);
            }
        }
    }
    return ids;
}
