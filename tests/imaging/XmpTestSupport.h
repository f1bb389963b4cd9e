#pragma once
// Exiv2's XMP parser as an independent reader of the packets we build, and exiftool as an
// independent writer of packets we read.
#include <exiv2/exiv2.hpp>

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <string>

namespace xmptest {

// Parses the packet with Exiv2; ok tells whether Exiv2 accepted it.
inline Exiv2::XmpData Exiv2Decode(const QString& packet, bool* ok) {
    static const bool initialized = [] {
        Exiv2::XmpParser::initialize();
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        return true;
    }();
    (void)initialized;
    Exiv2::XmpData data;
    const std::string utf8 = packet.toUtf8().toStdString();
    *ok = Exiv2::XmpParser::decode(data, utf8) == 0;
    return data;
}

// The value of a key as Exiv2 gives it ("" when absent); item picks one item of an array.
inline QString Exiv2Text(const Exiv2::XmpData& data, const char* key, long item = -1) {
    const auto it = data.findKey(Exiv2::XmpKey(key));
    if (it == data.end()) {
        return QString();
    }
    return QString::fromStdString(item < 0 ? it->toString() : it->toString(item));
}

inline long Exiv2Count(const Exiv2::XmpData& data, const char* key) {
    const auto it = data.findKey(Exiv2::XmpKey(key));
    return it == data.end() ? 0 : it->count();
}

// Runs exiftool with the arguments to write a new XMP file and returns its text; empty when
// exiftool is missing or fails.
inline QString ExiftoolPacket(const QStringList& assignments) {
    const QString exiftool = QStandardPaths::findExecutable(QStringLiteral("exiftool"));
    if (exiftool.isEmpty()) {
        return QString();
    }
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("made.xmp"));
    QProcess p;
    p.start(exiftool,
            QStringList{QStringLiteral("-q"), QStringLiteral("-q"), QStringLiteral("-o"), out} + assignments);
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        return QString();
    }
    QFile f(out);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace xmptest
