// Legacy index files: the binary object stream and the XML form of a whole library. Devices
// keep their copy of a library in one, discs carry one and the online service exchanges them,
// so both encodings stay byte-compatible with the Windows peers.
#include "Library/Utils/library/LibraryContainer.h"

#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/albums/SubAlbum.h"
#include "Library/Utils/core/LibUtilsDates.h"
#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/LibUtilsNumbers.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/LazyGuard.h"
#include "Library/Utils/filters/PicFilter.h"
#include "Library/Utils/objects/LibXML.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/list/PictList.h"

#include <cmath>

namespace {

// Goes into the header of binary files only. The program's own version travels separately as
// amversion in both formats.
constexpr const char* kIndexVersion = "1.2";
constexpr qint32 kIndexGrowStep = 8388608;
// Deleted-object records older than this many days are left out of saved files.
constexpr double kDeletedRecordDays = 90;
// A TimeDelta this small is not written.
constexpr double kTimeDeltaEpsilon = 0.00001;

// A record exactly 90 days old is still kept, one of 91 days is not. Both save formats call this,
// so they drop the same records. The record in memory is not touched.
bool KeepDeletedRecord(const TDelObject& record) {
    return NowLocal() - record.FDeleteDate <= kDeletedRecordDays;
}

// The sign does not matter: -0.5 is written, while 0.00001 itself is not because the comparison is
// strict.
bool WritesTimeDelta(double value) {
    return std::fabs(value) > kTimeDeltaEpsilon;
}

// The comparison is case-sensitive, so the names listed by callers must be in upper case like the
// name passed in.
bool IsOneOf(const QString& upperName, std::initializer_list<const char*> names) {
    for (const char* name : names) {
        if (upperName == QLatin1StringView(name)) {
            return true;
        }
    }
    return false;
}

} // namespace

// ---- Loading --------------------------------------------------------------------------------------

void TCvIndexFileBC::LoadIndexFile(const QString& fileName) {
    // Numbers in index files always use "." (USAFloatToStr / USAStrToFloatDef), so there is no
    // process-wide decimal separator to switch here.
    LazyCvGuard([&] { return "IndexFileBC.Load Failed - " + fileName + " : "; },
                [&] {
                    // The old content goes before the file is looked at, so a missing or
                    // unreadable file leaves an empty picture and album list and not the previous
                    // library.
                    FSetAsideNames.clear();
                    CvGuard("Clear existing failed: ", [&] {
                        FAlbums->Clear();
                        FBatches.clear();
                        FBatchCounts.clear();
                        FLastAlbumSeq.clear();
                        FPictList->Clear();
                    });
                    RunFinally(
                        [&] {
                            // A missing file is not an error. The closing steps below still run on
                            // the empty lists.
                            if (!SafeFileExists(fileName)) {
                                return;
                            }
                            TMemoryStream memory(CvGuard("Error loading Index file into memory: ",
                                                         [&] { return ReadIndexFileBytes(fileName); }));
                            LoadFromMemoryStream(memory);
                        },
                        [&] {
                            // Filling the albums is not an edit, so their modified state is taken
                            // back. These closing steps also run when loading throws, and so must
                            // cope with partly filled lists.
                            FAlbums->SetModified(false);
                            FPictList->AfterLoadCleanup();
                            // Needs albums and pictures both in place, because it resolves the
                            // group ids stored in pictures against the loaded albums.
                            MoveAllGroupRefsToAlbums();
                            CleanupAllFilters();
                            FSetAsideNames = ConfineFileNames(IndexFileRoots());
                        });
                });
}

// Chooses the format from the first byte alone. An empty stream must be turned away before that
// byte is read, and it counts as a library without content.
void TCvIndexFileBC::LoadFromMemoryStream(TMemoryStream& stream) {
    CvGuard("LoadFromMemoryStream failed: ", [&] {
        if (stream.Size() == 0) {
            return;
        }
        // The < must be the very first byte. Even a single space ahead of it sends the file to the
        // binary reader.
        if (stream.Memory()[0] != '<') {
            CvGuard("Error reading Binary Index File: ", [&] { ReadBinaryStream(stream); });
            return;
        }
        const QString text = CvGuard("Error replacing nulls and creating unique string: ", [&] {
            // Zero bytes inside the text are read as 0x14, so the whole file parses as one text.
            QByteArray bytes = stream.Data();
            bytes.replace('\0', '\x14');
            return IndexTextFromBytes(bytes);
        });
        CvGuard("Error parsing XML of IndexFile: ", [&] { SetXML(text); });
    });
}

// Reads the header, then a run of objects, each introduced by its class name. The name decides who
// reads the rest, so the objects may come in another order than InternalSaveBinary writes them.
// Several names lead to the same reader so that records from related programs load too.
void TCvIndexFileBC::ReadBinaryStream(TMemoryStream& stream) {
    CvGuard("IndexFileBC.ReadBinaryStream failed: ", [&] {
        TObjectStream objects(stream);
        stream.SetPosition(0);
        CvGuard("Error loading header: ", [&] { objects.LoadHeader(); });
        // The loop ends by position only. Each branch must therefore consume its object
        // completely, or the next class name is read from the middle of the data.
        while (stream.Position() < stream.Size()) {
            const QString name = objects.ReadClassName();
            if (name == u"TPICT") {
                auto pict = std::make_unique<TPict>();
                pict->LoadFromStream(objects);
                FPictList->AddPictToLists(std::move(pict));
            } else if (IsOneOf(name, {"TCVALBUMS", "TCVWEBALBUMS"})) {
                CvGuard("Error loading Albums: ", [&] { FAlbums->LoadFromStream(objects); });
            } else if (IsOneOf(name, {"TCVUSERDB", "TCVUSER"})) {
                CvGuard("Error loading user: ", [&] { FUser->LoadFromStream(objects); });
            } else if (IsOneOf(name, {"TCVINDEXFILEBC", "TCVINDEXFILE", "TWEBINDEXFILE"})) {
                // This is the library's own record, the counterpart of WriteIndexRecord. Its
                // values end up in PropRead and its nested records in NewSubObject.
                CvGuard("Error loading index data: ", [&] { LoadFromStream(objects); });
            } else if (name.isEmpty()) {
                // Bytes remain but no object begins here, so reading stops with an error.
                throw ECvPlainError("Unexpected end of object list");
            } else {
                LoadUnknownObject(objects);
            }
        }
        // Duplicates are removed once all objects are read, since a file may hold more than one
        // album object. The text returned in dropped is not used.
        QString dropped;
        RemoveDupAlbums(dropped);
    });
}

// Takes the values SaveValues writes, matching names without regard to case. The version read goes
// to FLoadedVersion while saving writes FProgramVersion, so loading and saving a file restamps it
// with the running program's version. A TimeDelta that is not a number becomes 0.
void TCvIndexFileBC::PropRead(const QString& name, const QVariant& value) {
    CvGuard("IndexFileBC.PropRead : ", [&] {
        if (name.compare(u"amversion", Qt::CaseInsensitive) == 0) {
            FVerInfo.FLoadedVersion = value.toString();
        } else if (name.compare(u"picdir", Qt::CaseInsensitive) == 0) {
            FPicDir = value.toString();
        } else if (name.compare(u"TimeDelta", Qt::CaseInsensitive) == 0) {
            FTimeDelta = USAStrToFloatDef(value.toString(), 0);
        }
        // "deleted" and names of other releases are accepted and ignored.
    });
}

// Reads the nested records that SaveValues writes. Each is filled completely before it joins its
// list, so a record that fails halfway is freed and leaves no partial entry.
void TCvIndexFileBC::NewSubObject(const QString& className, TObjectStream& stream) {
    CvGuard("IndexFileBC.NewSubObject : ", [&] {
        if (className == u"TDELOBJECT") {
            auto record = std::make_unique<TDelObject>();
            record->LoadFromStream(stream);
            // The id is copied out first because the order in which arguments are evaluated is not
            // fixed. If release() ran before record->FObjId was read in the same call, the read
            // would go through a null pointer.
            const TGUID id = record->FObjId;
            FDeletedObjects.AddObject(id, record.release());
        } else if (className == u"TARCHIVEOBJECT") {
            auto record = std::make_unique<TArchiveObject>();
            record->LoadFromStream(stream);
            FArchiveList.push_back(std::move(record));
        } else {
            LoadUnknownObject(stream);
        }
    });
}

// Reads the same parts as the binary form, finding elements by name so that their order in the
// file does not matter. The order here does: albums come before the smart filters that are
// assigned to them. ALBUMS is required; the other elements may be absent.
void TCvIndexFileBC::SetXML(const QString& text) {
    CvGuard("IndexFileBC.SetXML Failed: ", [&] {
        TXML xml;
        xml.SetString(text);
        TXMLNode& root = *xml.Root();
        CvGuard("XMLToIndexData Failed: ", [&] {
            FVerInfo.FLoadedVersion = root.GetAttributeValue(QStringLiteral("amversion"));
            // The archive and deleted-object lists are replaced and not merged, even when the file
            // lacks the elements.
            FArchiveList.clear();
            if (TXMLNode* archives = root.ChildByName(QStringLiteral("ARCHIVES"))) {
                for (const auto& child : archives->Children()) {
                    auto record = std::make_unique<TArchiveObject>();
                    record->SetXMLNode(*child);
                    FArchiveList.push_back(std::move(record));
                }
            }
            FreeDeletedObjects();
            if (TXMLNode* deleted = root.ChildByName(QStringLiteral("DELOBJS"))) {
                for (const auto& child : deleted->Children()) {
                    const TGUID id = ParseGuid(child->GetAttributeValue(QStringLiteral("id")));
                    // Deleted objects are kept by id, so an entry whose id is missing or
                    // unreadable is skipped and the rest go on.
                    if (IsNullGuid(id)) {
                        continue;
                    }
                    auto record = std::make_unique<TDelObject>();
                    record->FObjId = id;
                    record->FObjType = child->GetAttributeValue(QStringLiteral("type"));
                    const QString date = child->GetAttributeValue(QStringLiteral("date"));
                    // A missing date becomes 0, which lies far more than 90 days back. Such a
                    // record is loaded, but KeepDeletedRecord leaves it out of the next save.
                    record->FDeleteDate = date.isEmpty() ? 0 : String2DateTime(date);
                    FDeletedObjects.AddObject(id, record.release());
                }
            }
            FPicDir = root.GetAttributeValue(QStringLiteral("picdir"));
            if (root.IsAttribute(QStringLiteral("TimeDelta"))) {
                FTimeDelta = USAStrToFloatDef(root.GetAttributeValue(QStringLiteral("TimeDelta")), 0);
            }
            CvGuard("Error loading Albums: ", [&] {
                TXMLNode* albums = root.ChildByName(QStringLiteral("ALBUMS"));
                if (!albums) {
                    throw ECvPlainError("The index holds no ALBUMS element");
                }
                FAlbums->SetXMLNode(*albums);
                QString dropped;
                // Duplicates go before the filters are read, because a filter is given to the
                // first album that matches and that should be one that stays.
                RemoveDupAlbums(dropped);
                if (TXMLNode* filters = root.ChildByName(QStringLiteral("SMARTFILTERS"))) {
                    ReadSmartFilters(*filters);
                }
            });
            if (TXMLNode* pictures = root.ChildByName(QStringLiteral("PICTURELIST"))) {
                CvGuard("Error loading picture list: ", [&] { FPictList->SetXMLNode(*pictures); });
            }
            if (TXMLNode* user = root.ChildByName(QStringLiteral("USER"))) {
                CvGuard("Error loading User: ", [&] { FUser->SetXMLNode(*user); });
            }
        });
    });
}

// Filters are stored apart from their albums and joined by id: each one read is copied into the
// first smart album whose own filter has the same id. A filter without an id, or with one no album
// knows, is dropped.
void TCvIndexFileBC::ReadSmartFilters(TXMLNode& smartFilters) {
    TPicFilter scratch;
    for (const auto& child : smartFilters.Children()) {
        // One scratch filter serves all elements, so criteria and id are reset each round.
        // Otherwise an element without an id would keep the previous one and overwrite the
        // previous album's filter.
        scratch.ClearCriteria();
        scratch.SetFiltId(TGUID{});
        scratch.SetXMLNode(*child);
        const TGUID id = scratch.GetFiltId();
        for (int i = 0; i < FAlbums->GetCount(); ++i) {
            TCvAlbum* album = FAlbums->GetAlbum(i);
            // The is_smart test comes first so that FSmartFilter is followed only for smart
            // albums.
            if (album->is_smart && !IsNullGuid(id) && album->FSmartFilter->GetFiltId() == id) {
                album->FSmartFilter->Assign(scratch);
                break;
            }
        }
    }
}

// Turns a picture's reference to an album's gtAll group into membership of the album itself. A
// picture listed in the gtAll group of Family and in Birthdays ends up in the album Family and
// still in the group Birthdays.
void TCvIndexFileBC::MoveAllGroupRefsToAlbums() {
    for (const auto& pict : FPictList->Picts()) {
        try {
            std::vector<TGUID> groups;
            // The ids are copied because RemoveFromGroup alters the picture's group list, which
            // must not happen while it is being walked.
            for (const auto& item : pict->FUserGrps) {
                groups.push_back(item.Guid);
            }
            for (const TGUID& id : groups) {
                TCvGroup* group = FAlbums->FindGroupById(id);
                // References to unknown groups, to ordinary groups and to groups without an album
                // stay as they are.
                if (!group || group->GroupType != gtAll || !group->Album()) {
                    continue;
                }
                pict->RemoveFromGroup(id);
                // The picture may already be in the album, in which case only the group reference
                // goes.
                if (!pict->IsInAlbum(group->Album()->Id)) {
                    pict->AddToAlbum(group->Album()->Id, -1);
                }
            }
        } catch (const std::exception&) {
            // A picture whose references cannot be moved keeps them; the others go on.
        }
    }
}

// ---- Saving ---------------------------------------------------------------------------------------

bool TCvIndexFileBC::SaveIndexFile(const QString& fileName, int mode) {
    // Mode 1 writes XML; any other value writes the binary form.
    return CvGuard("IndexFileBC.SaveIndexFile: ",
                   [&] { return mode == 1 ? Save(fileName) : InternalSaveBinary(fileName); });
}

// Writes the body of the library's binary record. The names and record classes must stay in step
// with PropRead and NewSubObject, which read them back.
void TCvIndexFileBC::SaveValues() {
    CvGuard("IndexFileBC.SaveValues : ", [&] {
        WriteString(u"amversion", FVerInfo.FProgramVersion);
        WriteString(u"picdir", FPicDir);
        if (WritesTimeDelta(FTimeDelta)) {
            WriteString(u"TimeDelta", USAFloatToStr(FTimeDelta));
        }
        // The test counts all records, expired ones included. If two records are both 100 days
        // old, an empty list is written, which a reader has to accept.
        if (FDeletedObjects.GetCount() > 0) {
            StartSubObjects();
            for (int i = 0; i < FDeletedObjects.GetCount(); ++i) {
                TDelObject* record = GetDeletedObject(i);
                if (KeepDeletedRecord(*record)) {
                    SaveSubObject(*record);
                }
            }
            EndSubObjects();
        }
        if (!FArchiveList.empty()) {
            StartSubObjects();
            for (const auto& record : FArchiveList) {
                SaveSubObject(*record);
            }
            EndSubObjects();
        }
    });
}

// SaveValues writes through the Stream member and not through a parameter, so the member must
// point to this stream before it is called. The start byte, class name and end byte frame the
// values for ReadBinaryStream.
void TCvIndexFileBC::WriteIndexRecord(TObjectStream& stream) {
    // The record carries the class name of the object (TCvIndexFile for the application's
    // index), which the class record passed up at construction does not know.
    Stream = &stream;
    stream.WriteByte(smObjectStart);
    stream.WriteString(QLatin1StringView(GetTypeInfo()->Name));
    SaveValues();
    stream.WriteByte(smObjectEnd);
}

// The whole file is built in memory and handed to ReplaceFileWith only when complete. An error
// while building therefore leaves the existing file untouched.
bool TCvIndexFileBC::InternalSaveBinary(const QString& fileName) {
    const QByteArray bytes = CvGuard("IndexFileBC.InternalSaveBinary failed:", [&] {
        TMemoryStream memory;
        TObjectStream stream(memory);
        stream.GrowStep = kIndexGrowStep;
        if (FPictList->Count() > 0) {
            TMemoryStream scratch;
            TObjectStream measure(scratch);
            // The first picture is written to a scratch stream just to learn its size, which is
            // then multiplied by the count. At 400 bytes and 5000 pictures the preset is 2000000
            // bytes. This is an estimate and limits nothing; an empty list skips it as there is no
            // picture to measure.
            measure.SaveObject(*FPictList->GetPict(0));
            stream.PresetSize = scratch.Size() * FPictList->Count();
        }
        stream.WriteHeader(QString::fromLatin1(kIndexVersion));
        WriteIndexRecord(stream);
        stream.SaveObject(*FUser);
        stream.SaveObject(*FAlbums);
        FPictList->AddToObjectSTream(stream);
        // Cuts off reserved space that was not filled. It must come before the footer, so that the
        // footer follows the last object directly, and it matters for loading too, because
        // ReadBinaryStream goes on until the end of the data.
        memory.SetSize(memory.Position());
        stream.WriteFooter();
        return memory.TakeData();
    });
    return ReplaceFileWith(fileName, bytes);
}

bool TCvIndexFileBC::Save(const QString& fileName) {
    // An empty picture folder is taken from the target file, so saving to /lib/index.xml sets
    // /lib/. The value stays set afterwards and is used by later saves; a folder already known is
    // not replaced.
    if (FPicDir.isEmpty()) {
        FPicDir = ExtractFilePath(fileName);
    }
    QString text;
    CvGuard("IndexFileBC.Save : ", [&] { GetXML(text); });
    return ReplaceFileWith(fileName, text.toUtf8());
}

// Builds the tree that SetXML reads, so element and attribute names must match there. A TimeDelta
// near zero is omitted, as in the binary form.
void TCvIndexFileBC::GetXML(QString& text) {
    CvGuard("IndexFileBC.GetXML : ", [&] {
        TXML xml;
        xml.HighCharEntities = FXmlNumericEntities;
        TXMLNode& root = *xml.Root();
        root.SetName(QStringLiteral("INDEXFILE"));
        root.AddAttribute(QStringLiteral("amversion"), FVerInfo.FProgramVersion);
        root.AddAttribute(QStringLiteral("picdir"), FPicDir);
        if (WritesTimeDelta(FTimeDelta)) {
            root.AddAttribute(QStringLiteral("TimeDelta"), USAFloatToStr(FTimeDelta));
        }
        FUser->CreateXMLNodes(root);
        FAlbums->CreateXMLNodes(root); // ALBUMS and SMARTFILTERS
        FPictList->CreateXMLNodes(root, false, true);
        AddDeletedToXML(root);
        AddArchiveToXML(root);
        text = xml.GetString();
    });
}

// Applies the same 90-day limit as SaveValues. No element is written for an empty list, but a list
// of expired records alone gives a DELOBJS element without children, which SetXML reads as no
// records.
void TCvIndexFileBC::AddDeletedToXML(TXMLNode& root) {
    CvGuard("IndexFileBC.AddDeletedToXML : ", [&] {
        if (FDeletedObjects.GetCount() == 0) {
            return;
        }
        TXMLNode* list = root.AddChild(QStringLiteral("DELOBJS"));
        for (int i = 0; i < FDeletedObjects.GetCount(); ++i) {
            const TDelObject* record = GetDeletedObject(i);
            if (!KeepDeletedRecord(*record)) {
                continue;
            }
            TXMLNode* node = list->AddChild(QStringLiteral("DelObj"));
            node->AddAttribute(QStringLiteral("type"), record->FObjType);
            node->AddAttribute(QStringLiteral("id"), GuidToString(record->FObjId));
            node->AddAttribute(QStringLiteral("date"), DateTime2String(record->FDeleteDate));
        }
    });
}

// Archive records have no age limit, so all of them are written, each adding its own nodes below
// ARCHIVES.
void TCvIndexFileBC::AddArchiveToXML(TXMLNode& root) {
    CvGuard("IndexFileBC.AddArchiveToXML: ", [&] {
        if (FArchiveList.empty()) {
            return;
        }
        TXMLNode* list = root.AddChild(QStringLiteral("ARCHIVES"));
        for (const auto& record : FArchiveList) {
            record->CreateXMLNodes(*list);
        }
    });
}
