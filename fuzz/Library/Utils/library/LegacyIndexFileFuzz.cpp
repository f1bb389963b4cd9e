// Fuzz target of the legacy index file as a device's card holds it: any bytes read as the
// binary or the XML form either load or fail with an exception, and once confined to the
// device's folder every picture name left lies inside that folder.
#include "Library/Utils/core/streams/MemoryStream.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/list/PictList.h"
#include "common/FuzzCheck.h"
#include "common/FuzzTarget.h"

#include <QDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    TCvIndexFile index;
    try {
        TMemoryStream stream(bytes);
        index.LoadFromMemoryStream(stream);
    } catch (const std::exception&) {
        return 0; // a damaged file: an error is the expected answer
    }
    const QString root = QStringLiteral("/media/fuzzcard/");
    try {
        index.ConfineFileNames({root});
    } catch (const std::exception&) {
        return 0;
    }
    for (const auto& pict : index.GetPictList().Picts()) {
        // A record without a name names no file.
        const QString name = QDir::cleanPath(pict->FileName());
        FuzzCheck(name.isEmpty() || name.startsWith(root), "a picture name left the device's folder", data,
                  size);
    }
    return 0;
}

// Files as this program writes them (one naming a folder of its own, one naming none), and
// hand-made ones that name files elsewhere.
std::vector<std::string> FuzzSeeds() {
    std::vector<std::string> seeds;
    for (const QString& picdir : {QStringLiteral("/media/fuzzcard/"), QString()}) {
        TCvIndexFile written;
        written.FPicDir = picdir;
        written.AddNewPic(TPict::CreateWithInit(QStringLiteral("/media/fuzzcard/DCIM/a.jpg")), false);
        written.AddNewPic(TPict::CreateWithInit(QStringLiteral("/home/user/Pictures/b.jpg")), false);
        QString text;
        written.GetXML(text);
        seeds.push_back(text.toStdString());
    }
    seeds.push_back("<INDEXFILE picdir=\"F:\\\"><PICTURELIST><PICTURE fn=\"F:\\DCIM\\c.jpg\"/>"
                    "<PICTURE fn=\"../../etc/passwd\"/></PICTURELIST></INDEXFILE>");
    seeds.push_back(std::string("\x01\x00\x00\x00\x05\x00\x00\x00hello", 13));
    return seeds;
}

std::vector<std::string> FuzzDictionary() {
    return {"<",
            ">",
            "/>",
            "\"",
            "=",
            "picdir=",
            "<PICTURE ",
            "<PICTURELIST>",
            "</PICTURELIST>",
            "<ALBUMS>",
            "..",
            "/",
            "\\",
            "C:",
            "\\\\host\\",
            "/media/fuzzcard/",
            "&amp;",
            std::string(1, '\0'),
            "\x14",
            "\xFF\xFE"};
}
