/*
 * Decides which thumbnail formats a player uses and where their slots go on disk. IpodFormats and
 * IpodModels live for the whole run; FindFromSysInfo picks a model from the table, from the
 * player's own answer or by default, and InitializeFromModel then copies its formats for one
 * player. The copies carry the data files that FindStreamWithWriteRoom opens and CloseFiles shuts.
 * Models hold plain pointers into IpodFormats, so no entry may be removed from that list.
 */
#include "devices/player/LibIpod.h"

#include "Library/Utils/core/errors/CvException.h"
#include "devices/player/LibIpodGen2.h"

#include <QFileInfo>

#include <cmath>

namespace {

// Thumbnail data files are capped near 500 MiB: a player's file system may not take more.
constexpr qint64 kDataFileLimit = 500LL * 1048576;
// A system information file is a few lines; more is not read.
constexpr qint64 kSysInfoLimit = 1 << 20;

TIpodModels::TScsiQuery& ScsiQuery() {
    static TIpodModels::TScsiQuery query;
    return query;
}

} // namespace

// ---- TCorrelationItem --------------------------------------------------------------------------

TCorrelationItem::TCorrelationItem(qint32 correlationId, qint32 width, qint32 height, quint8 pixelFormat,
                                   quint8 fileType, bool builtIn)
    : BuiltIn(builtIn), CorrelationId(correlationId), Width(width), Height(height), PixelFormat(pixelFormat),
      FileType(fileType) {}

void TCorrelationItem::Assign(const TCorrelationItem& other) {
    BuiltIn = other.BuiltIn;
    CorrelationId = other.CorrelationId;
    Width = other.Width;
    Height = other.Height;
    PixelFormat = other.PixelFormat;
    FileType = other.FileType;
}

// Rounds up, so a full file may pass the limit by less than one slot. For 130 x 88 the slot is
// 22880 bytes: 524288000 / 22880 is about 22914.7, giving 22915 slots and a file of 524295200
// bytes, 7200 over.
qint64 TCorrelationItem::GetMaxSlotsPerFile() const {
    const qint64 slot = SlotSize();
    return slot < 1 ? 0 : (kDataFileLimit + slot - 1) / slot;
}

qint64 TCorrelationItem::GetMaxFileSize() const {
    return GetMaxSlotsPerFile() * SlotSize();
}

QString TCorrelationItem::FileReference(int fileNumber) const {
    return QStringLiteral(":THUMBS:F%1_%2.ithmb").arg(CorrelationId).arg(fileNumber);
}

QString TCorrelationItem::DataFileName(const QString& thumbsFolder, int fileNumber) const {
    return FindFixedEntryName(thumbsFolder,
                              QStringLiteral("F%1_%2.ithmb").arg(CorrelationId).arg(fileNumber));
}

// Counting stops at the first missing number: with files 1, 2 and 4 present, file 4 is not
// counted.
qint64 TCorrelationItem::CalculateAbsoluteFileSizes(const QString& thumbsFolder) const {
    return CvGuard("TCorrelationItem.CalculateAbsoluteFileSizes failed: ", [&] {
        qint64 total = 0;
        for (int n = 1;; ++n) {
            const QFileInfo info(DataFileName(thumbsFolder, n));
            if (!info.exists()) {
                return total;
            }
            total += info.size();
        }
    });
}

// Walks the files from 1 upwards and reuses a stream already in Streams before adding one. The
// limit is a whole number of slots, so for 130 x 88 a file of 22914 slots still takes one more,
// while a file of 22915 sends the search to the next number.
int TCorrelationItem::FindStreamWithWriteRoom(const QString& photosFolder, qint64& size) {
    return CvGuard("TCorrelationItem.FindStreamWithWriteRoom failed: ", [&] {
        const qint64 limit = GetMaxFileSize();
        for (int n = 1;; ++n) {
            const QString name = FileReference(n);
            TImageStream* stream = Streams->Find(name, true);
            if (!stream) {
                stream = Streams->Add(photosFolder, name, true);
            }
            if (!stream->Stream) {
                throw ECvException("Cant get stream for " + name);
            }
            size = stream->Stream->size();
            if (size + SlotSize() <= limit) {
                return n;
            }
        }
    });
}

void TCorrelationItem::CloseFiles() {
    Streams->CloseAll();
}

// ---- TCorrelationItems -------------------------------------------------------------------------

TCorrelationItem* TCorrelationItems::Find(qint32 correlationId) const {
    for (const auto& item : FItems) {
        if (item->CorrelationId == correlationId) {
            return item.get();
        }
    }
    return nullptr;
}

TCorrelationItem* TCorrelationItems::Add(qint32 correlationId, qint32 width, qint32 height,
                                         quint8 pixelFormat, quint8 fileType) {
    // The last argument marks the format as built in, which keeps its FileType from being reworked
    // when a player describes itself.
    return Append(
        std::make_unique<TCorrelationItem>(correlationId, width, height, pixelFormat, fileType, true));
}

TCorrelationItem* TCorrelationItems::Append(std::unique_ptr<TCorrelationItem> item) {
    FItems.push_back(std::move(item));
    return FItems.back().get();
}

TCorrelationItem* TCorrelationItems::FindByFileType(quint8 fileType) const {
    for (const auto& item : FItems) {
        if (item->FileType == fileType) {
            return item.get();
        }
    }
    return nullptr;
}

void TCorrelationItems::CloseFiles() {
    for (const auto& item : FItems) {
        item->CloseFiles();
    }
}

// Clearing destroys the earlier items and their streams, so pointers taken from this list before
// the call are dead afterwards. Each copy starts with a stream list of its own, which keeps a
// player's open files off the shared format entries.
void TCorrelationItems::InitializeFromModel(const TIpodModel* model) {
    Clear();
    if (!model) {
        return;
    }
    for (const TCorrelationItem* source : model->CorrelationItems) {
        auto copy = std::make_unique<TCorrelationItem>(0, 0, 0, 0, 0, false);
        copy->Assign(*source);
        Append(std::move(copy));
    }
}

// ---- TIpodModel --------------------------------------------------------------------------------

bool TIpodModel::HasCorrelationId(qint32 correlationId) const {
    return std::any_of(CorrelationItems.begin(), CorrelationItems.end(),
                       [&](const TCorrelationItem* item) { return item->CorrelationId == correlationId; });
}

// Areas are compared in 64 bits, so large sizes cannot overflow. Formats of equal area can all
// count as smallest, and the 0 x 0 full-resolution entry, once in the list, beats every format
// with a real size.
bool TIpodModel::IsSmallest(const TCorrelationItem* item) const {
    const qint64 area = qint64(item->Width) * item->Height;
    return std::none_of(CorrelationItems.begin(), CorrelationItems.end(), [&](const TCorrelationItem* other) {
        return other->CorrelationId != item->CorrelationId && qint64(other->Width) * other->Height < area;
    });
}

// ---- TIpodModels -------------------------------------------------------------------------------

TIpodModel* TIpodModels::Add(const QString& number, const QString& name, const std::vector<qint32>& formats,
                             bool isDefault) {
    auto model = std::make_unique<TIpodModel>();
    model->ModelNumber = number;
    model->ModelName = name;
    model->IsDefault = isDefault;
    for (qint32 id : formats) {
        if (TCorrelationItem* item = IpodFormats().Find(id)) {
            model->AddCorrelationItem(item);
        }
    }
    return Append(std::move(model));
}

TIpodModel* TIpodModels::Append(std::unique_ptr<TIpodModel> model) {
    FItems.push_back(std::move(model));
    return FItems.back().get();
}

// The model number may sit anywhere in text: MA477LL contains 477 and gives the 2GB silver nano.
// The first match in list order wins. Entries without a number are skipped, since every text
// contains the empty string.
TIpodModel* TIpodModels::Find(const QString& text) const {
    const QString upper = text.toUpper();
    for (const auto& model : FItems) {
        if (!model->ModelNumber.isEmpty() && upper.contains(model->ModelNumber)) {
            return model.get();
        }
    }
    return nullptr;
}

// In the program-wide list the built-in 079 entry stands before the models learnt from players, so
// it wins although those may be marked default as well.
TIpodModel* TIpodModels::DefaultIpodModel() const {
    for (const auto& model : FItems) {
        if (model->IsDefault) {
            return model.get();
        }
    }
    return nullptr;
}

// Tries three sources in turn: the ModelNumStr lines of the file, the player's own answer, then,
// with fallback, the default model. The list owns the result. A file that cannot be opened raises
// an exception, while an unknown player without fallback gives nullptr.
TIpodModel* TIpodModels::FindFromSysInfo(const QString& path, bool fallback) {
    return CvGuard("TIpodModels.FindFromSysInfo failed: ", [&]() -> TIpodModel* {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            throw ECvException("Cannot open file \"" + path + "\". " + file.errorString());
        }
        const QString text = QString::fromUtf8(file.read(kSysInfoLimit));
        QString found;
        TIpodModel* model = nullptr;
        for (const QString& line : text.split(u'\n')) {
            if (!line.contains(QLatin1String("ModelNumStr"))) {
                continue;
            }
            const qsizetype colon = line.indexOf(u':');
            // For "ModelNumStr: MA477" found becomes MA477; a line without a colon gives an empty
            // text. If no line matches, the last text read is kept for the default model.
            found = colon < 0 ? QString() : line.mid(colon + 1).trimmed();
            if ((model = Find(found))) {
                model->ModelNumStr = model->ModelNumber;
                return model;
            }
        }
        if (std::unique_ptr<TIpodModel> queried = QueryGen2(path)) {
            model = Append(std::move(queried));
            found = model->ModelNumber;
        }
        if (!model && fallback) {
            model = DefaultIpodModel();
        }
        if (model) {
            // A default model gets the number text from the file, not its own; the entry is
            // shared, so the next player to fall back on it overwrites the value.
            model->ModelNumStr = found;
        }
        return model;
    });
}

std::unique_ptr<TIpodModel> TIpodModels::QueryGen2(const QString& path) {
    try {
        const QByteArray xml = ScsiQuery() ? ScsiQuery()(path) : TIpodGen2::QueryXml(path);
        return TIpodGen2::BuildModel(xml);
    } catch (const std::exception&) {
        // A player that does not answer leaves the model to the default rule.
        return nullptr;
    }
}

void TIpodModels::SetScsiQueryForTesting(TScsiQuery query) {
    ScsiQuery() = std::move(query);
}

// ---- Program-wide tables -----------------------------------------------------------------------

TCorrelationItems& IpodFormats() {
    // Built once, on the first call. Items are held by pointer, so formats appended later leave
    // the addresses that models keep intact.
    static TCorrelationItems formats = [] {
        TCorrelationItems f;
        f.Add(1, 0, 0, 0, kFileTypeFullRes);
        f.Add(1019, 720, 480, 1, kFileTypeTv);
        f.Add(1020, 220, 176, 3, kFileTypeScreen);
        f.Add(1009, 42, 30, 4, kFileTypeList);
        f.Add(1015, 130, 88, 4, kFileTypeSmall);
        f.Add(1013, 220, 176, 2, kFileTypeScreen);
        f.Add(1024, 320, 240, 4, kFileTypeScreen);
        f.Add(1023, 176, 132, 5, kFileTypeScreen);
        f.Add(1032, 42, 37, 4, kFileTypeList);
        f.Add(1036, 50, 41, 4, kFileTypeList);
        return f;
    }();
    return formats;
}

TIpodModels& IpodModels() {
    static TIpodModels models = [] {
        TIpodModels m;
        const std::vector<qint32> nano{1, 1023, 1032};
        const std::vector<qint32> photo{1, 1019, 1020, 1009, 1015};
        const std::vector<qint32> video{1, 1019, 1015, 1024, 1036};
        const struct {
            const char* number;
            const char* name;
            const std::vector<qint32>& formats;
            bool isDefault;
        } table[] = {
            {"004", "iPod nano 2GB white", nano, false},    {"099", "iPod nano 2GB black", nano, false},
            {"005", "iPod nano 4GB white", nano, false},    {"107", "iPod nano 4GB black", nano, false},
            {"477", "iPod nano 2GB silver", nano, false},   {"426", "iPod nano 4GB silver", nano, false},
            {"428", "iPod nano 4GB blue", nano, false},     {"489", "iPod nano 4GB pink", nano, false},
            {"487", "iPod nano 4GB green", nano, false},    {"725", "iPod nano 4GB red", nano, false},
            {"899", "iPod nano 8GB red", nano, false},      {"497", "iPod nano 8GB black", nano, false},
            {"079", "iPod photo 20GB", photo, true},        {"9829", "iPod photo 30GB", photo, false},
            {"9830", "iPod photo 60GB", photo, false},      {"127", "iPod U2 20GB", photo, false},
            {"002", "iPod Video 30GB white", video, false}, {"146", "iPod Video 30GB black", video, false},
            {"003", "iPod Video 60GB white", video, false}, {"147", "iPod Video 60GB black", video, false},
        };
        for (const auto& row : table) {
            m.Add(QString::fromLatin1(row.number), QString::fromLatin1(row.name), row.formats, row.isDefault);
        }
        return m;
    }();
    return models;
}

// Without fallback an unrecognised player yields nullptr and so false. The isFile test comes first
// because FindFromSysInfo throws on a file it cannot open. A number missing from the table leads
// on to a query of the device itself.
bool IsIpodAtPath(const QString& root) {
    const QString sysInfo = TIpodPaths::FromRoot(root).SysInfoPath;
    return QFileInfo(sysInfo).isFile() && IpodModels().FindFromSysInfo(sysInfo, false) != nullptr;
}

// UYVY stores one colour pair for two neighbouring pixels, so code 1 needs an even width: 721 is
// refused there but accepted for code 4. The largest size, 4096 x 4096, makes a slot of 32 MiB.
bool IsAcceptableDescribedFormat(qint32 width, qint32 height, quint8 pixelFormat) {
    constexpr qint32 kLargest = 4096;
    const bool sized = width >= 1 && height >= 1 && width <= kLargest && height <= kLargest;
    return sized && (pixelFormat != 1 || width % 2 == 0);
}
