/*
 * Turns the preferences Thunderbird keeps as text into a list of mail accounts. A path found by
 * ThunderbirdPrefsFiles can be given to ReadThunderbirdAccounts, which has ReadPrefs load the file
 * into a hash and then follows the names from identity to SMTP server to host. Unreadable files
 * and incomplete identities give fewer accounts, not an error.
 */
#include "print/email/ThunderbirdAccounts.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSettings>

namespace {

// Profiles are small; a larger file is not a prefs.js worth reading whole.
constexpr qint64 kMaxPrefsBytes = 16 * 1024 * 1024;

// The value of a user_pref line: a JavaScript string (with its escapes), a number or a boolean.
QString PrefValue(const QString& raw) {
    const QString text = raw.trimmed();
    // Numbers and booleans stay text; the caller converts them with toInt.
    if (!text.startsWith(u'"')) {
        return text;
    }
    QString out;
    for (qsizetype i = 1; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'"') {
            break;
        }
        // A backslash that is the last character has nothing to escape and is kept as it is.
        if (c != u'\\' || i + 1 >= text.size()) {
            out += c;
            continue;
        }
        const QChar e = text.at(++i);
        if (e == u'u' && i + 4 < text.size()) {
            out += QChar(text.mid(i + 1, 4).toUShort(nullptr, 16));
            i += 4;
        } else if (e == u'n') {
            out += u'\n';
        } else {
            // Covers \" and \\, which stand for the character itself. As the index has moved past
            // it, an escaped quote does not end the string.
            out += e;
        }
    }
    return out;
}

// A name that occurs twice keeps its last value. The hash has no order of its own, so the
// identities are also noted in identityOrder as they appear. A file that is too large or cannot be
// opened gives an empty hash.
QHash<QString, QString> ReadPrefs(const QString& file, QStringList& identityOrder) {
    QHash<QString, QString> prefs;
    QFile in(file);
    if (in.size() > kMaxPrefsBytes || !in.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return prefs;
    }
    // The greedy second group runs to the last closing parenthesis, so a value that contains one
    // is kept whole.
    static const QRegularExpression line(
        QString::fromLatin1(R"re(^\s*user_pref\(\s*"([^"]+)"\s*,\s*(.*)\)\s*;\s*$)re"));
    static const QRegularExpression identity(QString::fromLatin1(R"(^mail\.identity\.([^.]+)\.useremail$)"));
    while (!in.atEnd()) {
        const QRegularExpressionMatch m = line.match(QString::fromUtf8(in.readLine()).trimmed());
        if (!m.hasMatch()) {
            continue;
        }
        prefs.insert(m.captured(1), PrefValue(m.captured(2)));
        const QRegularExpressionMatch id = identity.match(m.captured(1));
        if (id.hasMatch() && !identityOrder.contains(id.captured(1))) {
            identityOrder << id.captured(1);
        }
    }
    return prefs;
}

} // namespace

QString ThunderbirdFolder() {
    return QDir::homePath() + "/.thunderbird";
}

QStringList ThunderbirdPrefsFiles(const QString& folder) {
    QStringList files;
    QSettings ini(folder + "/profiles.ini", QSettings::IniFormat);
    for (const QString& group : ini.childGroups()) {
        // The ini file also has sections that are not profiles.
        if (!group.startsWith(QLatin1String("Profile"))) {
            continue;
        }
        const QString path = ini.value(group + "/Path").toString();
        if (path.isEmpty()) {
            continue;
        }
        // A missing IsRelative counts as 1, so the path is taken below the folder.
        const bool relative = ini.value(group + "/IsRelative", 1).toInt() == 1;
        const QString prefs = (relative ? folder + "/" + path : path) + "/prefs.js";
        if (QFile::exists(prefs) && !files.contains(prefs)) {
            files << prefs;
        }
    }
    return files;
}

std::vector<TImportedMailAccount> ReadThunderbirdAccounts(const QString& prefsFile) {
    QStringList identities;
    const QHash<QString, QString> prefs = ReadPrefs(prefsFile, identities);
    std::vector<TImportedMailAccount> accounts;
    for (const QString& id : identities) {
        const QString base = "mail.identity." + id + ".";
        QString smtp = prefs.value(base + "smtpServer");
        if (smtp.isEmpty()) {
            // An identity without a server of its own uses the default one.
            smtp = prefs.value(QStringLiteral("mail.smtp.defaultserver"));
        }
        // The chain runs by key: identity id1 names smtp1, whose host is under
        // mail.smtpserver.smtp1.hostname.
        const QString server = "mail.smtpserver." + smtp + ".";
        const QString host = prefs.value(server + "hostname");
        const QString address = prefs.value(base + "useremail");
        if (smtp.isEmpty() || host.isEmpty() || address.isEmpty()) {
            continue;
        }
        const int port = prefs.value(server + "port").toInt();
        // try_ssl 3 is TLS from the first byte; STARTTLS (2) happens on the plain port.
        const bool implicitTls = prefs.value(server + "try_ssl").toInt() == 3;
        QString text = host;
        if (port > 0 && port != 25 && !(implicitTls && port == 465)) {
            text += ":" + QString::number(port);
        }
        TImportedMailAccount account;
        account.Name = prefs.value(base + "fullName");
        account.EMailAddress = address;
        account.SMTPServer = implicitTls ? "smtps://" + text : text;
        account.LoginId = prefs.value(server + "username");
        accounts.push_back(account);
    }
    return accounts;
}
