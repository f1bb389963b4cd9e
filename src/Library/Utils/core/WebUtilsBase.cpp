/*
 * Helpers for web pages and the paths behind them: escaping for HTML and URLs, readable durations,
 * padding, and thin wrappers over file and registry helpers. The functions share no changing
 * state. WebSafeString prepares text for HTML, while UrlEncode and WebEscapeString prepare it for
 * addresses and differ on blanks: "+" from the first, "%20" from the second. IsNetworkPath uses
 * DriveTypeOfMount, so it judges file systems by the same lists as the drive functions.
 */
#include "Library/Utils/core/WebUtilsBase.h"

#include "Library/Utils/core/AppNames.h"
#include "Library/Utils/core/LibUtilsSystem.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/streams/LibFileStream.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

#include <cmath>

QString PointerToString(const void* address, bool dollar, bool link) {
    return CvGuard("WebUtils.PointerToString failed: ", [&] {
        if (!address) {
            return QStringLiteral("nil");
        }
        QString text =
            QString::number(reinterpret_cast<quintptr>(address), 16).toUpper().rightJustified(8, '0');
        // Added before the link is built, so the "$" appears in both the address and the visible
        // text.
        if (dollar) {
            text.prepend('$');
        }
        if (link) {
            text = QStringLiteral("<a class=url href=\"/cvweb/bin/cv.dll/stats?objectaddress=") + text +
                   "\">" + text + "</a>";
        }
        return text;
    });
}

QString DashString(int n) {
    return n > 0 ? QString(n, '-') : QString();
}

QString BlankString(int n) {
    return n > 0 ? QString(n, ' ') : QString();
}

QString WebSafeString(const QString& text, bool apostrophe) {
    return PlainGuard("WebSafeString Failed: ", [&] {
        QString result;
        result.reserve(text.size());
        // One pass over the source text, so the "&" of an inserted entity is not escaped again.
        for (const QChar c : text) {
            switch (c.unicode()) {
            case '&':
                result += QLatin1String("&amp;");
                break;
            case '<':
                result += QLatin1String("&lt;");
                break;
            case '>':
                result += QLatin1String("&gt;");
                break;
            case '"':
                result += QLatin1String("&quot;");
                break;
            case '\'':
                if (apostrophe) {
                    result += QLatin1String("&#39;");
                    break;
                }
                result += c;
                break;
            default:
                result += c;
            }
        }
        return result;
    });
}

QString JoinLines(const QStringList& lines) {
    return lines.join(QStringLiteral(", "));
}

QString DurationToStr(double days) {
    // Written as a negation so that NaN is turned away together with zero and negative values.
    if (!(days > 0)) {
        return {};
    }
    const double wholeDays = std::trunc(days);
    // The fraction is rounded to whole milliseconds: 1.5 days leaves 43200000 ms, which gives "1
    // days 12 hrs". A fraction just below 1 can round up to a full day, which is carried over
    // below.
    qint64 ms = std::llround((days - wholeDays) * 86400000.0);
    qint64 d = qint64(wholeDays);
    if (ms >= 86400000) { // rounding carried into the next day
        ++d;
        ms -= 86400000;
    }
    const struct {
        qint64 value;
        const char* unit;
    } parts[] = {{d, " days"},
                 {ms / 3600000, " hrs"},
                 {ms / 60000 % 60, " min"},
                 {ms / 1000 % 60, " sec"},
                 {ms % 1000, " ms"}};
    QStringList words;
    for (const auto& part : parts) {
        // Parts that are zero are left out, so a span that rounds to 0 ms gives an empty text.
        if (part.value != 0) {
            words << QString::number(part.value) + QLatin1String(part.unit);
        }
    }
    return words.join(' ');
}

QString ProperCase(const QString& text) {
    QString result = text.toLower();
    bool upNext = true;
    for (QChar& c : result) {
        if (upNext) {
            c = c.toUpper();
        }
        // Only a blank or a comma starts a new word: "SMITH,JOHN" gives "Smith,John", but
        // "o'neil-jones" gives "O'neil-jones".
        upNext = c == ' ' || c == ',';
    }
    return result;
}

QString UrlEncode(const QString& text) {
    QString result;
    // Escapes stand for UTF-8 bytes, not characters: "é" becomes "%C3%A9".
    const QByteArray bytes = text.toUtf8();
    result.reserve(bytes.size());
    for (const char c : bytes) {
        const bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                          c == '-' || c == '.' || c == '@';
        if (kept) {
            result += QLatin1Char(c);
        } else if (c == ' ') {
            result += QLatin1Char('+');
        } else {
            // The cast to quint8 matters where char is signed: a byte above 127 would otherwise be
            // widened as a negative number and give far more than two digits.
            result +=
                QLatin1Char('%') +
                QString::number(static_cast<quint8>(c), 16).toUpper().rightJustified(2, QLatin1Char('0'));
        }
    }
    return result;
}

QString WebEscapeString(const QString& text, bool apostrophe) {
    return PlainGuard("WebEscapeString Failed: ", [&] {
        // In this order: the replacements bring in only "%" and digits, which no later step touches.
        static const std::pair<const char*, const char*> steps[] = {
            {"&", "%26"}, {"<", "%3C"},       {">", "%3E"},  {"\"", "%22"}, {" ", "%20"},
            {"#", "%23"}, {"\r\n", "%13%10"}, {"\r", "%13"}, {"\n", "%10"}};
        QString result = text;
        for (const auto& [from, to] : steps) {
            result.replace(QLatin1String(from), QLatin1String(to));
        }
        if (apostrophe) {
            result.replace(QLatin1Char('\''), QLatin1String("%27"));
        }
        return result;
    });
}

bool IsNetworkPath(const QString& path) {
    if (path.startsWith(QLatin1String("\\\\")) || path.startsWith(QLatin1String("//"))) {
        return true;
    }
    if (path.isEmpty()) {
        return false;
    }
    // The mount that holds the path, found from its nearest existing folder.
    QFileInfo existing(QDir::cleanPath(QDir(StoredPathToOsPath(path)).absolutePath()));
    // A path that does not exist yet is judged by the closest folder above it; the root test makes
    // sure the climb ends.
    while (!existing.exists() && !existing.isRoot()) {
        existing.setFile(existing.absolutePath());
    }
    const QStorageInfo storage(existing.absoluteFilePath());
    if (!storage.isValid()) {
        return false;
    }
    TMountEntry mount;
    mount.MountPoint = storage.rootPath();
    mount.FsType = QString::fromUtf8(storage.fileSystemType());
    mount.Source = QString::fromUtf8(storage.device());
    // Remote types are decided before the removable test is reached, so a fixed "no" spares the
    // device lookup without changing the answer.
    return DriveTypeOfMount(mount, [](const QString&) { return false; }) == dtRemote;
}

QString GetProgramRegistryKey() {
    return GetAppRegistryKey();
}

QString wLoadTextFile(const QString& path) {
    // A file that is not there gives an empty text, the same result as an empty file, so callers
    // cannot tell the two apart.
    if (!SafeFileExists(path)) {
        return QString();
    }
    return CvGuard("wLoadTextFile failed:", [&] {
        TSafeMemoryStream stream;
        stream.LoadFromFile(path);
        return QString::fromUtf8(stream.data());
    });
}

qint64 GetFileSizeByName(const QString& path) {
    return GetFileSize64(path);
}

QString GetFileExtUpper(const QString& fileName) {
    return UpperExtension(fileName);
}

bool SameFloat(double a, double b) {
    return FloatsEqual(a, b);
}
