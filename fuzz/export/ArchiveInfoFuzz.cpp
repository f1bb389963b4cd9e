// Fuzz target of the archive information file a disc or folder holds: any bytes give a name
// without harm, a name on one line with no blanks around it.
#include "common/FuzzCheck.h"
#include "common/FuzzTarget.h"
#include "export/discs/ArchiveInfoFile.h"

#include <QFile>
#include <QTemporaryDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("info.txt"));
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return 0;
    }
    out.write(reinterpret_cast<const char*>(data), qint64(size));
    out.close();
    const QString name = ReadArchiveInfoName(file);
    FuzzCheck(!name.contains(u'\n'), "a name of more than one line", data, size);
    FuzzCheck(name == name.trimmed(), "a name with blanks around it", data, size);
    return 0;
}

std::vector<std::string> FuzzSeeds() {
    return {
        ArchiveInfoText(QStringLiteral("Holiday 2006"),
                        QStringLiteral("{0B3F6D1A-1111-2222-3333-444455556666}"), 45000.5,
                        QStringLiteral("Two lines\nof text"))
            .toStdString(),
        "  Name=Holiday 2006\r\nID=x\r\n",
        "ArchiveName=Other\r\nName = x\r\n",
        "Description=Name=not this\r\n",
    };
}

std::vector<std::string> FuzzDictionary() {
    return {
        "Name=", "NAME=", "name", "=", "ID=", "Date=", "Description=", "\r\n", "\n", " ", "\t", "\xC3\xA9"};
}
