#include "export/discs/ArchiveInfoFile.h"

#include <QFile>
#include <QLocale>
#include <QRegularExpression>

#include <fcntl.h>
#include <unistd.h>

QString ArchiveDateTimeText(TDateTime when, bool timeAtMidnight) {
    const QDateTime moment = DateTimeToQDateTime(when);
    const QLocale locale;
    QString text = locale.toString(moment.date(), QLocale::ShortFormat);
    if (timeAtMidnight || moment.time() != QTime(0, 0)) {
        // The day number carries no zone: the long format's zone name would be a guess.
        QString format = locale.timeFormat(QLocale::LongFormat);
        format.remove(QRegularExpression(QStringLiteral("\\s*t+")));
        text += u' ' + locale.toString(moment.time(), format.trimmed());
    }
    return text;
}

QString ArchiveInfoDate(TDateTime when) {
    return ArchiveDateTimeText(when, false);
}

QByteArray ArchiveInfoText(const QString& name, const QString& archiveId, TDateTime when,
                           const QString& description) {
    QString text =
        "Name=" + name + "\r\n" + "ID=" + archiveId + "\r\n" + "Date=" + ArchiveInfoDate(when) + "\r\n";
    if (!description.isEmpty()) {
        QString lines = description;
        lines.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\n', QLatin1String("\r\n"));
        text += "Description=" + lines + "\r\n";
    }
    return text.toUtf8();
}

bool WriteArchiveInfoFile(const QString& fileName, const QByteArray& text, QString& error) {
    const QByteArray path = QFile::encodeName(fileName);
    // O_EXCL with O_NOFOLLOW: a file or link planted under this name is never written through.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = QString::fromLocal8Bit(strerror(errno));
        return false;
    }
    qint64 done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.constData() + done, size_t(text.size() - done));
        if (n <= 0) {
            error = QString::fromLocal8Bit(strerror(errno));
            ::close(fd);
            return false;
        }
        done += n;
    }
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    if (!synced) {
        error = QString::fromLocal8Bit(strerror(errno));
    }
    return synced;
}

QString ReadArchiveInfoName(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    // A name line is short; a bounded read keeps a strange file from taking memory.
    const QString text = QString::fromUtf8(file.read(64 * 1024));
    // The key is what stands before the line's first "=": "ArchiveName=" or a description
    // line that mentions a name is no name line.
    for (const QString& line : text.split(u'\n')) {
        const qsizetype equals = line.indexOf(u'=');
        if (equals > 0 &&
            line.left(equals).trimmed().compare(QLatin1String("NAME"), Qt::CaseInsensitive) == 0) {
            return line.mid(equals + 1).trimmed();
        }
    }
    return {};
}
