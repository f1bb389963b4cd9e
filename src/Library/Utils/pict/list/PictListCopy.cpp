// The picture list as object-stream and XML records, copies of lists, and the bulk changes of
// folder rescans and merges.
#include "Library/Utils/pict/list/PictList.h"

#include "Library/Utils/objects/LibXML.h"
#include "Library/Utils/objects/ObjectStream.h"

#include <QSet>

// ---- Streams and XML -------------------------------------------------------------------------------

void TPictList::AddToObjectSTream(TObjectStream& stream) {
    // Records go out one after another in list order; no count is written here.
    CvGuard("Pict.AddToObjectSTream: ", [&] {
        for (const auto& p : FPicts) {
            stream.SaveObject(*p);
        }
    });
}

// The PICTURELIST element is added even when no picture passes the tests, so an empty list still
// leaves its element. With published set, deleted pictures are dropped along with unpublished
// ones; without it both are written.
void TPictList::CreateXMLNodes(TXMLNode& node, bool published, bool noDups) {
    CvGuard("Pict.CreateXMLNodes: ", [&] {
        TXMLNode& list = *node.AddChild(QStringLiteral("PICTURELIST"));
        // Full names compare exactly: two files that differ by case are two pictures.
        QSet<QString> met;
        for (const auto& p : FPicts) {
            if (noDups) {
                if (met.contains(p->FileName())) {
                    continue;
                }
                met.insert(p->FileName());
            }
            if (published && (p->Data.published == 0 || p->Data.deleted)) {
                continue;
            }
            p->CreateXMLNodes(list);
        }
    });
}

// Expects the list element itself, since every child is read as one picture, whereas
// CreateXMLNodes takes the parent. Nothing is cleared first: the pictures are added to those the
// list already holds.
void TPictList::SetXMLNode(TXMLNode& node) {
    CvGuard("PictList.SetXMLNode: ", [&] {
        for (const auto& child : node.Children()) {
            auto pict = std::make_unique<TPict>();
            pict->SetXMLNode(*child);
            // A record stored without a GUID gets a new one before it enters the lists, so it is
            // never added under the null GUID.
            if (IsNullGuid(pict->Data.picture_id)) {
                pict->AssignGuid();
            }
            AddPictToLists(std::move(pict));
        }
    });
}

// ---- Copies ------------------------------------------------------------------------------------------

void TPictList::AssignCopies(const TPictList& other, void (TPict::*assign)(const TPict&)) {
    // The list is emptied before other is read, so the two must be different lists. Each copy is
    // filled by the given TPict method before AddPictToLists sees it, because its name and GUID
    // must be final by then. An exception midway leaves the copies made so far.
    Clear();
    ReserveIndexes(other.Count());
    for (const auto& source : other.FPicts) {
        auto pict = std::make_unique<TPict>();
        (pict.get()->*assign)(*source);
        AddPictToLists(std::move(pict));
    }
}

// The copied thumbnails count as not yet saved.
void TPictList::Assign(const TPictList& other) {
    CvGuard("PictList.Assign: ", [&] { AssignCopies(other, &TPict::Assign); });
}

// The copies keep the thumbnail state of their sources.
void TPictList::AssignExactly(const TPictList& other) {
    CvGuard("PictList.AssignExactly: ", [&] { AssignCopies(other, &TPict::AssignExactly); });
}

// Carries over the GUID, Data, both file names, the online state and the CRC, without going
// through TPict::Assign. The result is null when any step raises, so callers have to test it as
// AddPictCopy does.
std::unique_ptr<TPict> TPictList::LightCopy(const TPict& source) {
    try {
        auto pict = std::make_unique<TPict>();
        pict->SetUniqueId(source.Data.picture_id);
        pict->Data = source.Data;
        pict->SetFileName(source.FileName());
        pict->SetOrigFilename(source.GetOrigFilename());
        pict->FOnline = source.FOnline;
        pict->SetCrc(source.GetCrc());
        return pict;
    } catch (const std::exception&) {
        // A copy that cannot be made is left out.
        return nullptr;
    }
}

// Failures while building the copy and while adding it both end here, which lets DuplicatePicList
// go on with the next picture.
void TPictList::AddPictCopy(const TPict& source) {
    try {
        if (auto pict = LightCopy(source)) {
            AddPictToLists(std::move(pict));
        }
    } catch (const std::exception&) {
        // A copy that cannot be made is left out.
    }
}

// The target is emptied first and so must not be this list. It receives light copies it owns; the
// records here stay as they are.
void TPictList::DuplicatePicList(TPictList& target, const QString& folder) const {
    CvGuard("PictList.DuplicatePicList: ", [&] {
        target.Clear();
        for (const auto& p : FPicts) {
            if (p->IsInFolder(folder, true)) {
                target.AddPictCopy(*p);
            }
        }
    });
}

// ---- Bulk changes --------------------------------------------------------------------------------------

void TPictList::SetPicSeq(const TGUID& album) {
    CvGuard("TPictList.SetPicSeq: ", [&] {
        for (const auto& p : FPicts) {
            p->SetSeqToAlbum(album);
        }
    });
}

// Stamps one value on every record. After a caller has changed the flag of the pictures it found,
// RemoveAllWithExists with the same value drops those still carrying the stamp.
void TPictList::SetAllExistsFlags(const QString& value) {
    CvGuard("PictList.SetAllExistsFlags: ", [&] {
        for (const auto& p : FPicts) {
            p->exists = value;
        }
    });
}

void TPictList::RemoveAllWithExists(const QString& value) {
    CvGuard("PictList.RemoveAllWithExists: ", [&] {
        // Case is ignored: a record flagged "n" is removed for the value "N" too.
        RemoveAndFreeIf([&](const TPict& p) { return p.exists.compare(value, Qt::CaseInsensitive) == 0; });
    });
}

void TPictList::RemoveDeletedPics() {
    CvGuard("PictList.RemoveDeletedPics: ",
            [&] { RemoveAndFreeIf([](const TPict& p) { return p.Data.deleted != 0; }); });
}

// Zero is the value StripNonMods removes, so the merge marks have to be set between this call and
// that one; otherwise the strip empties the list.
void TPictList::ClearMergeActionFlags() {
    CvGuard("PictList.ClearMergeActionFlags: ", [&] {
        for (const auto& p : FPicts) {
            p->Data.merge = 0;
        }
    });
}

void TPictList::StripNonMods() {
    CvGuard("PictList.StripNonMods: ", [&] {
        // The list counts as modified only when at least one record really went; a strip that
        // finds nothing leaves the flag as it was.
        if (RemoveAndFreeIf([](const TPict& p) { return p.Data.merge == 0; }) > 0) {
            FListModified = true;
        }
    });
}

// Deleted pictures and those without a known width and height do not count. Three files of
// 2,000,000 bytes, one of them with width 0, give 4,000,000.
qint64 TPictList::ComputeSpaceUsed() const {
    return CvGuard("PictList.ComputeSpaceUsed: ", [&] {
        qint64 total = 0;
        for (const auto& p : FPicts) {
            if (!p->Data.deleted && p->Data.height > 0 && p->Data.width > 0) {
                total += p->Data.filesize;
            }
        }
        return total;
    });
}
