/*
 * Asks a player for the property list it keeps about itself and turns that into a TIpodModel.
 * QueryXml runs the device side: it finds the disk behind a path, reads the page that lists the
 * XML pages, then joins those pages in the listed order. BuildModel parses the text into a small
 * element tree and collects formats from it. Formats not yet known are appended to the shared
 * IpodFormats list, so they outlast the model that brought them.
 */
#include "devices/player/LibIpodGen2.h"

#include "Library/Utils/core/errors/CvException.h"
#include "devices/player/LibIpod.h"

#include <QFileInfo>
#include <QXmlStreamReader>

#include <fcntl.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// Must match the allocation length sent in the command, 0xFF; the 4 header bytes leave at most 251
// bytes of content in one page.
constexpr int kAnswerLength = 255;
constexpr unsigned kInquiryTimeoutMs = 30000;
// The answer comes from a device; its nesting is bounded like any outside XML.
constexpr int kMaxDepth = 32;

// A small element tree of the property list: element names and texts, in order.
struct TPlistNode {
    QString Name;
    QString Text;
    std::vector<TPlistNode> Children;
};

// Expects the reader on the start tag of node and returns true once the matching end tag is read.
// False means nesting beyond kMaxDepth or text that ends or breaks too early. The root counts as
// depth 0, so an element at depth 32 is still read, but not a child of it.
bool ReadElement(QXmlStreamReader& reader, TPlistNode& node, int depth) {
    node.Name = reader.name().toString();
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            if (depth >= kMaxDepth) {
                return false;
            }
            node.Children.emplace_back();
            if (!ReadElement(reader, node.Children.back(), depth + 1)) {
                return false;
            }
            break;
        case QXmlStreamReader::Characters:
            node.Text += reader.text();
            break;
        case QXmlStreamReader::EndElement:
            return true;
        default:
            break;
        }
    }
    return false;
}

std::optional<TPlistNode> ParsePlist(const QByteArray& xml) {
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement) {
            TPlistNode root;
            if (ReadElement(reader, root, 0) && !reader.hasError()) {
                return root;
            }
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// The value after the "key" element whose text is key, among the children of a dict.
const TPlistNode* ValueOf(const TPlistNode& dict, const QString& key) {
    // Advances by one child and not by pairs, so a key without a value does not shift the later
    // ones. Comparing i + 1 keeps an empty dict from wrapping below zero and leaves out a key with
    // nothing after it.
    for (size_t i = 0; i + 1 < dict.Children.size(); ++i) {
        if (dict.Children[i].Name == QLatin1String("key") && dict.Children[i].Text == key) {
            return &dict.Children[i + 1];
        }
    }
    return nullptr;
}

// Missing, zero and non-numeric texts give none. A negative number passes through and is turned
// down later by IsAcceptableDescribedFormat.
std::optional<qint32> PositiveInt(const TPlistNode* node) {
    bool ok = false;
    const qint32 value = node ? node->Text.trimmed().toInt(&ok) : 0;
    return ok && value != 0 ? std::optional<qint32>(value) : std::nullopt;
}

quint8 PixelFormatOf(const TPlistNode* node) {
    const QString text = node ? node->Text.trimmed() : QString();
    if (text == QLatin1String("42353635")) {
        return 5;
    }
    if (text == QLatin1String("4C353635")) {
        return 4;
    }
    return text == QLatin1String("32767579") ? 1 : 0;
}

// A format described by the player, or none when its size cannot be rendered safely.
std::unique_ptr<TCorrelationItem> DescribedFormat(qint32 id, const TPlistNode& description) {
    const auto render = PositiveInt(ValueOf(description, QStringLiteral("RenderWidth")));
    const auto display = PositiveInt(ValueOf(description, QStringLiteral("DisplayWidth")));
    const auto height = PositiveInt(ValueOf(description, QStringLiteral("RenderHeight")));
    // DisplayWidth wins when both are given: with 720 to render and 640 to display, the slot is
    // 640 wide. A missing size becomes 0 and is refused below.
    const qint32 width = display ? *display : render.value_or(0);
    const quint8 pixels = PixelFormatOf(ValueOf(description, QStringLiteral("PixelFormat")));
    if (!IsAcceptableDescribedFormat(width, height.value_or(0), pixels)) {
        return nullptr;
    }
    return std::make_unique<TCorrelationItem>(id, width, height.value_or(0), pixels, kFileTypeScreen, false);
}

// The order of the tests matters: a 720 x 480 format is the TV frame even when it is the smallest
// of its model.
quint8 FileTypeOfDescribed(const TIpodModel& model, const TCorrelationItem& item) {
    if ((item.Width == 720 && item.Height == 480) || item.PixelFormat == 1) {
        return kFileTypeTv;
    }
    if (item.Width == 130 && item.Height == 88) {
        return kFileTypeSmall;
    }
    return model.IsSmallest(&item) ? kFileTypeList : kFileTypeScreen;
}

void AddImageSpecifications(TIpodModel& model, const TPlistNode& specs) {
    for (size_t i = 0; i + 1 < specs.Children.size(); ++i) {
        if (specs.Children[i].Name != QLatin1String("key")) {
            continue;
        }
        bool ok = false;
        const qint32 id = specs.Children[i].Text.trimmed().toInt(&ok);
        if (!ok || model.HasCorrelationId(id)) {
            continue;
        }
        // A known id keeps the entry it has, and the size the player describes for it is not
        // looked at.
        TCorrelationItem* item = IpodFormats().Find(id);
        if (!item) {
            std::unique_ptr<TCorrelationItem> described = DescribedFormat(id, specs.Children[i + 1]);
            if (!described) {
                continue; // a format of no usable size is left out; the others still count
            }
            item = IpodFormats().Append(std::move(described));
        }
        model.AddCorrelationItem(item);
    }
    // Roles are set once the whole list is in place, because IsSmallest compares against the other
    // formats. With 320 x 240 listed before 100 x 75, the first would look smallest if judged on
    // arrival; here the second gets kFileTypeList and the first kFileTypeScreen. The role is
    // written to the shared entry, so the model built last decides it.
    for (TCorrelationItem* item : model.CorrelationItems) {
        if (!item->BuiltIn) {
            item->FileType = FileTypeOfDescribed(model, *item);
        }
    }
}

} // namespace

TIpodGen2::TIpodGen2(const QString& path) : FPath(path) {}

TIpodGen2::~TIpodGen2() {
    if (FHandle >= 0) {
        ::close(FHandle);
    }
}

QString TIpodGen2::BlockDeviceOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || major(st.st_dev) == 0) {
        return {};
    }
    // /sys/dev/block/M:m leads to the partition's folder, which sits in its disk's folder.
    const QString sys = QStringLiteral("/sys/dev/block/%1:%2").arg(major(st.st_dev)).arg(minor(st.st_dev));
    QFileInfo device(QFileInfo(sys).canonicalFilePath());
    if (device.filePath().isEmpty()) {
        return {};
    }
    // A partition's folder holds an entry named partition: for sdb1 the parent folder sdb is taken
    // and the result is /dev/sdb.
    if (QFileInfo::exists(device.filePath() + QStringLiteral("/partition"))) {
        device = QFileInfo(device.path());
    }
    return QStringLiteral("/dev/") + device.fileName();
}

std::optional<QByteArray> TIpodGen2::DoScsiInquiry(quint8 page) {
    return CvGuard("DoScsiInquiry failed: ", [&]() -> std::optional<QByteArray> {
        unsigned char cdb[6] = {0x12, 0x01, page, 0x00, 0xFF, 0x00};
        unsigned char sense[18] = {};
        QByteArray answer(kAnswerLength, '\0');
        sg_io_hdr_t io{};
        io.interface_id = 'S';
        io.dxfer_direction = SG_DXFER_FROM_DEV;
        io.cmd_len = sizeof(cdb);
        io.mx_sb_len = sizeof(sense);
        io.dxfer_len = kAnswerLength;
        io.dxferp = answer.data();
        io.cmdp = cdb;
        io.sbp = sense;
        io.timeout = kInquiryTimeoutMs;
        // The ioctl can succeed although the device reported an error, hence the second test. A
        // short answer leaves zeros at the end of the buffer, whose length stays 255, so callers
        // can index byte 3 without a length check.
        if (::ioctl(FHandle, SG_IO, &io) != 0 || (io.info & SG_INFO_OK_MASK) != SG_INFO_OK) {
            return std::nullopt;
        }
        return answer;
    });
}

QByteArray TIpodGen2::GetXMLCodePageList() {
    return CvGuard("GetXMLCodePageList failed: ", [&] {
        const std::optional<QByteArray> answer = DoScsiInquiry(0xC0);
        if (!answer) {
            return QByteArray();
        }
        // Byte 3 counts the content bytes after the header: a count of 5 takes bytes 4 to 8.
        // Without the cast a count above 127 would turn negative where char is signed.
        const int n = static_cast<unsigned char>(answer->at(3));
        return answer->mid(4, std::min(n, kAnswerLength - 4));
    });
}

void TIpodGen2::QueryScsi() {
    CvGuard("QueryScsi failed: ", [&] {
        const QString device = BlockDeviceOf(FPath);
        if (device.isEmpty()) {
            return;
        }
        const QByteArray name = QFile::encodeName(device);
        FHandle = ::open(name.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (FHandle < 0) {
            FHandle = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        }
        if (FHandle < 0) {
            return;
        }
        try {
            FXml.clear();
            for (char page : GetXMLCodePageList()) {
                const std::optional<QByteArray> answer = DoScsiInquiry(static_cast<quint8>(page));
                if (answer) {
                    const int n = static_cast<unsigned char>(answer->at(3));
                    FXml += answer->mid(4, std::min(n, kAnswerLength - 4));
                }
            }
        } catch (const std::exception&) {
            // A failed page read leaves no partial XML behind: the player then has no answer.
            FXml.clear();
        }
        ::close(FHandle);
        // Keeps the destructor from closing the same descriptor again.
        FHandle = -1;
    });
}

QByteArray TIpodGen2::QueryXml(const QString& path) {
    TIpodGen2 query(path);
    query.QueryScsi();
    return query.Xml();
}

std::unique_ptr<TIpodModel> TIpodGen2::BuildModel(const QByteArray& xml) {
    if (xml.trimmed().isEmpty()) {
        return nullptr;
    }
    const std::optional<TPlistNode> root = ParsePlist(xml);
    if (!root) {
        return nullptr;
    }
    const TPlistNode* dict = nullptr;
    for (const TPlistNode& child : root->Children) {
        if (child.Name.compare(QLatin1String("dict"), Qt::CaseInsensitive) == 0) {
            dict = &child;
            break;
        }
    }
    auto model = std::make_unique<TIpodModel>();
    // Lookups in this empty node find nothing, so a property list without a dict still yields a
    // model, holding the full-resolution entry alone.
    static const TPlistNode kNoKeys;
    if (!dict) {
        dict = &kNoKeys;
    }
    if (const TPlistNode* serial = ValueOf(*dict, QStringLiteral("SerialNumber"))) {
        model->ModelNumber = serial->Text;
        model->ModelNumStr = serial->Text;
        model->ModelName = "Ipod - " + serial->Text;
        model->IsDefault = true;
    }
    if (const TPlistNode* specs = ValueOf(*dict, QStringLiteral("ImageSpecifications"))) {
        AddImageSpecifications(*model, *specs);
    }
    // Comes after the roles are set: with its area of 0 this entry would be the smallest, and no
    // described format would get kFileTypeList.
    if (!model->HasCorrelationId(kFullResCorrelationId)) {
        model->AddCorrelationItem(IpodFormats().Find(kFullResCorrelationId));
    }
    return model;
}
