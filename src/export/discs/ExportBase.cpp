/*
 * Works out which pictures, albums and sub-albums of the source library go to a disc or folder,
 * and whether they fit. RecalcExport drives this: it sets the capacity, has SetupModsFromFilter
 * rebuild FExportIndex as a subset of the source library, adds up the file sizes and hands the
 * totals to the gauge. SpaceIsOk judges by the totals left in the fields, so it is only as current
 * as the last RecalcExport. A derived form takes part through SetupModFilter, which runs before
 * any picture is tested.
 */
#include "export/discs/ExportBase.h"

#include "Library/Utils/albums/Album.h"
#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/albums/SubAlbum.h"
#include "Library/Utils/core/LibUtilsNumbers.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/filters/PicFilter.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/list/PictList.h"
#include "dialogs/DialogServices.h"
#include "dialogs/albums/SelectGroups.h"
#include "dialogs/filters/PicFilterProperties.h"
#include "export/burning/BurnerUI.h"
#include "export/burning/CDDVDBurners.h"
#include "export/burning/ISODisc.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QSet>
#include <QTemporaryDir>

std::function<void(TCvDB& db)> TFormExportBase::SetupPrintLayouts;
std::function<void()> TFormExportBase::PumpMessages;

namespace {
// The cast comes first so that the products are worked out in 64 bits: the DVD size, 4,928,307,200
// bytes, would overflow a 32-bit int.
constexpr qint64 kCdCapacity = qint64(700) * 1024 * 1024;
constexpr qint64 kDvdCapacity = qint64(4700) * 1024 * 1024;
// Kept for the estimate of a self-running disc; discs made here carry no program (README).
constexpr qint64 kProgramFilesAllowance = 0;
} // namespace

TFormExportBase::TFormExportBase(QWidget* parent)
    : QDialog(parent), FExportIndex(std::make_unique<TCvIndexFile>()),
      FModFilter(std::make_unique<TPicFilter>()), FExportFilter(std::make_unique<TPicFilter>()),
      FAvailableFilter(std::make_unique<TPicFilter>()), FAlbumCriteria(std::make_unique<TFilterCriteria>()) {
    // These conditions stay apart from the user's filter; SetupModsFromFilter requires a picture
    // to pass this filter as well as FModFilter.
    FAvailableFilter->AddOnlineCriteria();
    FAvailableFilter->AddCriteria(fdcArchivedDeleted, fdoIsNot, QString());
    FAlbumCriteria->FldType = fdcAlbumGroup;
    FAlbumCriteria->Operation = fdoIs;
}

TFormExportBase::~TFormExportBase() {
    // The burner UI refers to the burning library and the controls: it goes first.
    FBurnerUI.reset();
    FBurner.reset();
    FDisc.reset();
}

// The fallback handles pending events, user input included, so a slot of the same form can run
// before this returns. Callers must expect their state to have changed.
void TFormExportBase::Pump() {
    if (PumpMessages) {
        PumpMessages();
    } else {
        QCoreApplication::processEvents();
    }
}

void TFormExportBase::FormActivate() {
    PlainGuard("FormExportBase.FormActivate: ", [&] {
        // Bytes counted before the first picture. RecalcExport starts its sum from this value, so
        // it has to be set before the first recalculation.
        FBaseSize = 200000;
        if (FFilterLabel) {
            FFilterLabel->setText(FExportFilter->Description());
        }
    });
}

void TFormExportBase::SelectAlbums() {
    PlainGuard("FormCreateCD.LblSelectAlbumsClick: ", [&] {
        if (FSourceIndex) {
            // The dialog is given the id list of FAlbumCriteria itself, the criterion that
            // LoadFilterFromSelectedAlbums puts into a filter.
            EditGroupSelections(FSourceIndex->GetAlbums(), FAlbumCriteria->IdOperands, true,
                                QStringLiteral("Choose the albums and sub-albums to include."));
        }
    });
}

void TFormExportBase::EditExportFilter() {
    PlainGuard("FormExportBase.EditExportFilter: ", [&] {
        // The dialog runs first, whether or not there is a label; the label is refreshed only when
        // the dialog returns true.
        if (EditPicFilterProperties(FSourceIndex, FExportFilter.get(), false) && FFilterLabel) {
            FFilterLabel->setText(FExportFilter->Description());
        }
    });
}

void TFormExportBase::LoadFilterFromSelectedAlbums(TPicFilter& filter) {
    PlainGuard("FormExportBase.LoadFilterFromSelectedAlbums: ", [&] {
        // Clearing first leaves the album criterion as the only one in the filter, whatever it
        // held before.
        filter.ClearCriteria();
        filter.AddCriteria()->Assign(*FAlbumCriteria);
    });
}

void TFormExportBase::SetupModFilter() {
    if (FSourceIndex) {
        FSourceIndex->CleanupFilter(*FExportFilter);
    }
}

namespace {

// Every user sub-album of the album (depth first) from the last to the first, so removing one
// never disturbs those still to be visited.
void ForUserGroupsBackwards(TCvAlbum& album, const std::function<void(TCvGroup*)>& visit) {
    // The pointers are gathered before the first visit. A visitor may therefore remove the group
    // it is given, but not one that stands earlier in this list, as that pointer is still to be
    // used.
    std::vector<TCvGroup*> groups;
    album.GenerateGroupList(groups);
    for (auto it = groups.rbegin(); it != groups.rend(); ++it) {
        if ((*it)->GroupType == gtUserGrp) {
            visit(*it);
        }
    }
}

} // namespace

void TFormExportBase::SetupModsFromFilter() {
    PlainGuard("FormExportBase.SetupModsFromFilter: ", [&] {
        SetupModFilter();
        // Cleared before the source is checked, so without a source library the export is empty
        // and not left over from an earlier run.
        FExportIndex->Clear();
        if (!FSourceIndex) {
            return;
        }
        QSet<TGUID> albumIds;
        QSet<TGUID> groupIds;
        const TCvAlbums& sourceAlbums = FSourceIndex->GetAlbums();
        TPictList& target = FExportIndex->GetPictList();
        for (const auto& source : FSourceIndex->GetPictList().Picts()) {
            if (!source->IsDisplayedWithFilter(FModFilter.get()) ||
                !source->IsDisplayedWithFilter(FAvailableFilter.get())) {
                continue;
            }
            // The subset library gets its own picture object, which it then owns; the source
            // picture is left as it is.
            auto copy = std::make_unique<TPict>();
            copy->AssignFields(*source);
            // Notes each album that holds an exported picture; the choice of albums below uses
            // this to tell the empty ones.
            for (int i = 0; i < source->FAlbumIds.GetCount(); ++i) {
                albumIds.insert(source->FAlbumIds.GetGuid(i));
            }
            for (int i = 0; i < source->FUserGrps.GetCount(); ++i) {
                const TGUID id = source->FUserGrps.GetGuid(i);
                if (groupIds.contains(id)) {
                    continue;
                }
                groupIds.insert(id);
                if (TCvGroup* group = sourceAlbums.FindGroupById(id)) {
                    // A sub-album is kept only together with its parents, so these are noted too.
                    // The climb can stop at a parent already noted, because its own parents were
                    // noted with it. With A over B over C, a picture in C notes C, B and A; a
                    // later one in D under B notes D and stops at B.
                    for (TCvGroup* parent = group->Parent(); parent && !groupIds.contains(parent->Id);
                         parent = parent->Parent()) {
                        groupIds.insert(parent->Id);
                    }
                }
            }
            target.AddPictToLists(std::move(copy));
        }
        const bool albumCriteria = FModFilter->HasAlbumGroupCriteria();
        for (int a = 0; a < sourceAlbums.GetCount(); ++a) {
            TCvAlbum* source = sourceAlbums.GetAlbum(a);
            // System albums stand for nodes of the album tree, which the subset library gets whole.
            if (source->IsSystemAlbum) {
                continue;
            }
            // With album criteria every non-system album is copied for now, and
            // RemoveNonSelectedGroups trims the result. Otherwise a smart album depends on
            // FIncludeSmart alone, and an ordinary one is copied if it holds an exported picture
            // or FIncludeEmpty is set.
            const bool copy =
                albumCriteria ||
                (source->is_smart ? FIncludeSmart : FIncludeEmpty || albumIds.contains(source->AlbumId()));
            if (!copy) {
                continue;
            }
            TCvAlbum* album = FExportIndex->GetAlbums().Add();
            album->Assign(*source);
            if (!album->is_smart) {
                // The album was assigned whole, so sub-albums that neither hold an exported
                // picture nor lead to one that does are taken out again.
                ForUserGroupsBackwards(*album, [&](TCvGroup* group) {
                    if (!groupIds.contains(group->Id)) {
                        FExportIndex->RemoveGroup(group);
                    }
                });
            }
        }
        // Runs after the loop because it tests the copies in FExportIndex, not the source albums.
        if (albumCriteria) {
            RemoveNonSelectedGroups();
        }
    });
}

void TFormExportBase::RemoveNonSelectedGroups() {
    PlainGuard("FormExportBase.RemoveNonSelectedGroups: ", [&] {
        TCvAlbums& albums = FExportIndex->GetAlbums();
        // Goes from the last index down, so that removing an album does not shift those still to
        // be visited.
        for (int a = albums.GetCount() - 1; a >= 0; --a) {
            TCvAlbum* album = albums.GetAlbum(a);
            if (FExportIndex->IsAlbumSelectedWithFilter(*FModFilter, *album, true)) {
                ForUserGroupsBackwards(*album, [&](TCvGroup* group) {
                    if (!FExportIndex->IsGroupSelectedWithFilter(*FModFilter, *group, false)) {
                        FExportIndex->RemoveGroup(group);
                    }
                });
            } else {
                FExportIndex->RemoveAlbum(album);
            }
        }
    });
}

void TFormExportBase::ComputeISOSpace(int imageType) {
    PlainGuard("FormExportBase.ComputeISOSpace: ", [&] {
        // -1 stands for no limit: SpaceIsOk then passes any size. Type 1 gives the CD size, type 2
        // the DVD size and any other value no limit.
        FCapacity = imageType == 1 ? kCdCapacity : imageType == 2 ? kDvdCapacity : -1;
    });
}

qint64 TFormExportBase::CurrentDriveFreeBlocks() {
    TCDBurnBaseDrive* drive = FBurnerUI ? FBurnerUI->GetCurrentDrive() : nullptr;
    // No drive gives 0, not -1, so it counts as no room at all and not as unlimited room.
    return drive ? drive->FreeBlocks() : 0;
}

void TFormExportBase::ComputeDriveSpace() {
    // Turns blocks of 2048 bytes into bytes: 300,000 free blocks give 614,400,000.
    PlainGuard("FormExportBase.ComputeDriveSpace: ", [&] { FCapacity = CurrentDriveFreeBlocks() * 2048; });
}

void TFormExportBase::RecalcExport(bool burn, int imageType, bool includeProgramFiles) {
    PlainGuard("FormExportBase.RecalcExport: ", [&] {
        burn ? ComputeDriveSpace() : ComputeISOSpace(imageType);
        FPictureCount = 0;
        FRequiredSize = FBaseSize + (includeProgramFiles ? kProgramFilesAllowance : 0);
        // Must come before the loop below, which counts the pictures in the rebuilt FExportIndex.
        SetupModsFromFilter();
        for (const auto& pict : FExportIndex->GetPictList().Picts()) {
            ++FPictureCount;
            // Adds the recorded size of the picture file, with no allowance for FResize. With a
            // base of 200,000, three pictures of 2,000,000 bytes need 6,200,000.
            FRequiredSize += pict->Data.filesize;
        }
        UpdateGauge(FPictureCount, FRequiredSize, FCapacity);
    });
}

bool TFormExportBase::SpaceIsOk() {
    return PlainGuard("FormArchiveWizard.SpaceIsOk: ", [&] {
        // The comparison is strict, so an export that fills the capacity exactly still brings up
        // the question.
        if (FCapacity == -1 || FRequiredSize < FCapacity) {
            return true;
        }
        QStringList lines;
        // The sum is made from uncompressed sizes, so with FResize on the result may still fit and
        // the wording is softer.
        lines << (FResize ? QStringLiteral("You may be using more space than is available on your CD/DVD.")
                          : QStringLiteral("You are using more space than is available on your CD/DVD."));
        lines << "Your images and other files total: " + FormattedSizeInt(true, FRequiredSize);
        lines << "Your CD/DVD has: " + FormattedSizeInt(true, FCapacity) + " available.";
        if (FResize) {
            lines << QStringLiteral("You have enabled compression which will reduce the required space.");
        }
        lines << QStringLiteral("Do you want to continue anyway ?");
        return DialogPrompter().AskYesNo(QStringLiteral("Warning"), lines.join(QStringLiteral("\r\n")));
    });
}

// Returns true only when the folder exists at the end, either found or created here. An empty name
// or a refusal to overwrite puts the focus back on the field.
bool TFormExportBase::CheckDestFolder(const QString& folder, QWidget* field) {
    TMessagePrompter& ask = DialogPrompter();
    if (folder.isEmpty()) {
        ask.ShowMessage(QStringLiteral("Warning"), QStringLiteral("Please enter a destination."), false,
                        false);
        field->setFocus();
        return false;
    }
    if (QFileInfo(folder).isDir()) {
        // Hidden and system entries count as content too, so a folder that merely looks empty
        // still brings up the question.
        if (!QDir(folder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System) &&
            !ask.ShowMessage(QStringLiteral("Warning"),
                             "File(s) already exist in the destination location: " + folder + "\r\n" +
                                 "Do you wish to continue and overwrite any files that are the same ?" +
                                 "\r\n",
                             false, true)) {
            field->setFocus();
            return false;
        }
        return true;
    }
    if (!ask.AskYesNo(QStringLiteral("Confirm"), QStringLiteral("Do you wish to create the folder?"))) {
        return false;
    }
    // Creates missing parent folders as well. A path that names an existing file also gets this
    // far, as it is not a folder, and fails here with the error message.
    if (!QDir().mkpath(folder)) {
        ShowDialogError("Unable to create destination folder " + folder + ".");
        return false;
    }
    return true;
}
