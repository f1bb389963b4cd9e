/*
 * Plays the server side of a sync from one index object and a map of file bytes, so a test can run
 * the client against it and then look at what arrived. Index changes are parsed into an index of
 * their own and merged entry by entry, while file bytes come in separate requests. The two meet
 * just through the picture's id text, so either may arrive first. Handlers and test helpers share
 * this state under the lock. The public settings lie outside it and should be set before requests
 * start. The handlers hold a pointer to this object, so it must outlive their use.
 */
#pragma once
// The fake service's online library: one index in memory that getbinaryindex serves, applymods
// changes by merge action, uploadpic fills with files that getorig and getthumb serve, and the
// account status of its one user. Installed on a FakeOnlineService; handlers run on the
// service's thread under one lock.
#include "Library/Utils/albums/Album.h"
#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/core/LibUtilsDates.h"
#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/streams/CRC.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/list/PictList.h"
#include "Library/Utils/system/LibEncrypt.h"
#include "common/FakeOnlineService.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QLocale>

#include <map>
#include <mutex>

class FakeOnlineLibrary {
public:
    FakeOnlineLibrary(FakeOnlineService& service, const QString& userId, const QString& email,
                      const QString& security)
        : UserId(userId), Email(email), Security(security) {
        // Two online pictures may share a file name. Pictures are told apart by id.
        Index.GetPictList().AllowDupNames = true;
        Index.GetUser().UserId = userId;
        Index.GetUser().EMailAddress = email;
        service.On("getbinaryindex", [this](const FakeRequest& r) { return GetIndex(r); });
        service.On("applymods", [this](const FakeRequest& r) {
            // An exception during the merge becomes an ERR status inside a normal 200 reply, so
            // the client sees a server error and nothing escapes into the service's thread.
            try {
                return ApplyMods(r);
            } catch (const std::exception& e) {
                return FakeReply{200, FakeStatus("ERR", QString::fromUtf8(e.what()))};
            }
        });
        service.On("uploadpic", [this](const FakeRequest& r) { return UploadPic(r); });
        service.On("getorig", [this](const FakeRequest& r) { return GetOrig(r); });
        service.On("getthumb", [this](const FakeRequest& r) { return GetThumb(r); });
        service.On("finishsync", [](const FakeRequest&) { return FakeReply{200, FakeStatus("OK")}; });
        service.On("AcctStatusSec", [this](const FakeRequest&) { return Status(); });
    }

    // Runs fn with the online index locked.
    template <class F> decltype(auto) With(F&& fn) {
        // The mutex is not recursive, so fn must not call File, PictureCount or AddOnlinePicture.
        // The return type is passed on exactly, so a reference into the index would be used after
        // the lock is gone: return values instead.
        std::lock_guard lock(FLock);
        return fn(Index);
    }
    // Puts a picture online with its file.
    void AddOnlinePicture(std::unique_ptr<TPict> pict, const QByteArray& file) {
        std::lock_guard lock(FLock);
        // The id has to be read before the next line moves the picture away.
        Files[pict->GetIdStr()] = file;
        Index.GetPictList().AddPictToLists(std::move(pict));
    }
    QByteArray File(const QString& pictId) {
        std::lock_guard lock(FLock);
        // Looked up with count first, because indexing the map with an unknown id would add an
        // empty file, which getorig would then serve.
        return Files.count(pictId) ? Files[pictId] : QByteArray();
    }
    int PictureCount() {
        std::lock_guard lock(FLock);
        return Index.GetPictList().Count();
    }

    QString UserId, Email, Security;
    // About a million used of a trial space of about a billion. Tests can change these to bring
    // the account near its limit.
    qint64 SpaceUsed = 1 << 20, TrialSpace = 1LL << 30, PaidSpace = 0;
    // Added to the computer's time to make the service's clock.
    double ClockAhead = 0;
    // Pictures per received part of index changes.
    std::vector<int> PartSizes;

private:
    // The file of a multipart post (its other parts are plain fields), or a PUT's body.
    static QByteArray Upload(const FakeRequest& r) {
        const auto it = r.Files.find(QStringLiteral("uploadFile1"));
        return it != r.Files.end() ? it->second : r.Body;
    }

    FakeReply GetIndex(const FakeRequest& r) {
        std::lock_guard lock(FLock);
        // An index without pictures is still served if it has an album. The noindex reply needs
        // both to be empty.
        if (Index.GetPictList().Count() == 0 && Index.GetAlbums().GetCount() == 0) {
            return FakeReply{200, "<noindex/>"};
        }
        bool ok = false;
        // Parsed with a decimal point whatever the computer's locale. A missing or unreadable time
        // gives a delta of 0. With pctime 46000.5 and ClockAhead 0.25 the delta is 0.25.
        const double pctime = QLocale::c().toDouble(r.Param("pctime"), &ok);
        // The service's clock minus the computer's.
        Index.FTimeDelta = ok ? (pctime + ClockAhead) - pctime : 0;
        QString xml;
        Index.GetXML(xml);
        return FakeReply{200, xml.toUtf8()};
    }

    FakeReply ApplyMods(const FakeRequest& r) {
        if (r.Method == QLatin1String("GET")) {
            // The client's probe before a multipart post.
            return FakeReply{200, FakeStatus("OK")};
        }
        QByteArray body = Upload(r);
        TCvIndexFile changes;
        changes.GetPictList().AllowDupNames = true;
        // Parsed into a local object before the lock is taken, so other handlers do not wait for
        // it.
        changes.SetXML(QString::fromUtf8(body));
        std::lock_guard lock(FLock);
        // One entry per post, in order of arrival. Probes returned above and leave no entry, and a
        // part that holds albums alone adds 0.
        PartSizes.push_back(changes.GetPictList().Count());
        // The account's names and address as the index last carried them.
        const TCvUser& sent = changes.GetUser();
        // A part without an address leaves the stored user as it is, names included.
        if (!sent.EMailAddress.isEmpty()) {
            Index.GetUser().SetEMailAddress(sent.EMailAddress);
            Index.GetUser().SetFirstName(sent.FirstName);
            Index.GetUser().SetLastName(sent.LastName);
        }
        TCvAlbums& albums = Index.GetAlbums();
        for (int i = 0; i < changes.GetAlbums().GetCount(); ++i) {
            TCvAlbum* change = changes.GetAlbums().GetAlbum(i);
            TCvAlbum* album = albums.FindAlbumById(change->AlbumId());
            // Add and update do the same: an unknown album is created and a known one overwritten,
            // so a change sent twice does no harm.
            if (change->MergeAction == kMergeAdd || change->MergeAction == kMergeUpdate) {
                if (!album) {
                    album = albums.Add();
                }
                album->Assign(*change);
                // The action belongs to the change, not to the album. Left in place, it would be
                // served with the next index.
                album->MergeAction = 0;
            } else if ((change->MergeAction == kMergeDelete || change->MergeAction == 4) && album) {
                // Albums are removed by position, so the index is looked up from the pointer.
                // Deleting an album that is not online does nothing.
                albums.RemoveAlbum(albums.IndexOf(album));
            }
        }
        QString updates;
        for (const auto& p : changes.GetPictList().Picts()) {
            const quint8 action = p->Data.merge;
            TPict* online = Index.GetPictList().LocatePicById(p->GetId());
            // These four actions all mean add or overwrite, depending on whether the id is already
            // online.
            if (action == 1 || action == 2 || action == 5 || action == 8) {
                if (!online) {
                    // The posted picture belongs to the local change index, which ends with this
                    // call, so the online list gets a copy of its own.
                    auto copy = std::make_unique<TPict>();
                    copy->AssignFields(*p);
                    online = Index.GetPictList().AddPictToLists(std::move(copy));
                } else {
                    const QString name = online->FileName();
                    online->AssignFields(*p);
                }
                // As with albums, the stored picture must not keep the action, its description or
                // the destination name that came with the change.
                online->Data.merge = 0;
                online->SetMergeDescr(QString());
                online->SetDestFilename(QString());
                // Every picture changed is answered with the CRC of the file held for it.
                const QString id = p->GetIdStr();
                // 0 when no file has come for this picture yet. The CRC is sent as a signed
                // number, so one with the top bit set goes out negative: 0xFFFFFFFF as -1.
                const qint32 have = Files.count(id) ? qint32(Crc32(Files[id])) : 0;
                updates += "<pict pictid=\"" + id + "\" crc=\"" + QString::number(have) + "\"/>";
            } else if (action == 3 && online) {
                Index.GetPictList().RemovePicFromList(online);
            } else if (action == 4 && online) {
                // For a picture, action 4 takes back the publishing and keeps the picture online,
                // whereas for an album the same number removes it.
                online->Data.published = 0;
            }
        }
        return FakeReply{200, ("<reply>" + QString::fromUtf8(FakeStatus("OK")) + "<pictupdates>" + updates +
                               "</pictupdates></reply>")
                                  .toUtf8()};
    }

    FakeReply UploadPic(const FakeRequest& r) {
        if (r.Method == QLatin1String("GET")) {
            return FakeReply{200, FakeStatus("OK")};
        }
        std::lock_guard lock(FLock);
        const QString id = r.Param("pictid");
        // Replaces any earlier file for the id. The picture need not be in the index yet.
        Files[id] = Upload(r);
        return FakeReply{200, FakeStatus("OK")};
    }

    FakeReply GetOrig(const FakeRequest& r) {
        std::lock_guard lock(FLock);
        const QString id = r.Param("pictid");
        // A missing file is reported as an ERR status in a 200 reply, not as an HTTP error, so the
        // client has to look at the content.
        if (!Files.count(id)) {
            return FakeReply{200, FakeStatus("ERR", "No such picture")};
        }
        return FakeReply{200, Files[id], "image/jpeg"};
    }

    // Draws the same plain picture for any id, even an unknown one. It touches no shared state, so
    // it needs no lock.
    FakeReply GetThumb(const FakeRequest&) {
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::darkYellow);
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPG");
        return FakeReply{200, buffer.data(), "image/jpeg"};
    }

    FakeReply Status() {
        // The security text goes out scrambled, unlike the other fields. The available bandwidth
        // of 2147483648 is one more than a signed 32-bit number can hold, so the client must read
        // it as a wider type.
        return FakeReply{200, FakeStatus("OK", "",
                                         {{"ServerMsg", "OK"},
                                          {"Email", Email},
                                          {"userid", UserId},
                                          {"fname", "Ann"},
                                          {"lname", "Lee"},
                                          {"usec", ScrambleTextWithDefaultKey(Security)},
                                          {"WebShare", "paid"},
                                          {"ServerEndDate", "12/31/2099"},
                                          {"ServerTrialSpace", QString::number(TrialSpace)},
                                          {"ServerPaidSpace", QString::number(PaidSpace)},
                                          {"ServerSpaceUsed", QString::number(SpaceUsed)},
                                          {"ServerBwidthAvail", "2147483648"},
                                          {"ServerBwidthUsed", "0"}})};
    }

    static quint32 Crc32(const QByteArray& bytes) { return MemoryStreamCrc32(bytes); }

    std::mutex FLock;
    TCvIndexFile Index;
    // Keyed by the id as text. The pictid parameter of a request must be in the same form as
    // GetIdStr gives, or a file is not found.
    std::map<QString, QByteArray> Files;
};
