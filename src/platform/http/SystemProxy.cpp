/*
 * Finds the proxies for http and https addresses, from environment variables first and from
 * GNOME's gsettings listing when those name none. The two parsers work on a lookup function and a
 * text passed in, so they need neither the real environment nor a running gsettings.
 * CurrentSystemProxy joins them to the real sources unless a replacement source is set, which is
 * shared by all threads under a mutex.
 */
#include "platform/http/SystemProxy.h"

#include <QHash>
#include <QMutex>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>
#include <QUrl>

namespace {

QMutex SourceLock;
std::function<SystemProxySettings()> Source;

// The order of names is their priority. A variable holding only blanks counts as unset, so the
// next name is tried.
QString FirstSet(const EnvironmentLookup& env, std::initializer_list<const char*> names) {
    for (const char* name : names) {
        const QString value = env(QString::fromLatin1(name)).trimmed();
        if (!value.isEmpty()) {
            return value;
        }
    }
    return QString();
}

// A gsettings value: 'text', a number, true/false, or a list ['a', 'b'].
QString Unquote(QString value) {
    value = value.trimmed();
    // The size check keeps a lone quote from counting as both the opening and the closing one.
    if (value.size() >= 2 && value.startsWith('\'') && value.endsWith('\'')) {
        value = value.mid(1, value.size() - 2);
    }
    return value;
}

QStringList ListValue(const QString& value) {
    QStringList items;
    static const QRegularExpression item(QStringLiteral("'([^']*)'"));
    for (auto it = item.globalMatch(value); it.hasNext();) {
        const QString text = it.next().captured(1).trimmed();
        if (!text.isEmpty()) {
            items << text;
        }
    }
    return items;
}

QString HostPort(const QString& host, const QString& port) {
    if (host.isEmpty()) {
        return QString();
    }
    // A port that is 0 or not a number is left off, so the host stands alone.
    const int number = port.toInt();
    return number > 0 ? host + ':' + QString::number(number) : host;
}

} // namespace

SystemProxySettings ProxyFromEnvironment(const EnvironmentLookup& env) {
    SystemProxySettings settings;
    const QString all = FirstSet(env, {"all_proxy", "ALL_PROXY"});
    settings.Http = FirstSet(env, {"http_proxy"});
    settings.Https = FirstSet(env, {"https_proxy", "HTTPS_PROXY"});
    if (settings.Http.isEmpty()) {
        settings.Http = all;
    }
    if (settings.Https.isEmpty()) {
        settings.Https = all;
    }
    // IsEmpty looks at the two proxies only; without one, the exclusion list stays empty and the
    // result equals a default-constructed value.
    if (!settings.IsEmpty()) {
        settings.NoProxy = FirstSet(env, {"no_proxy", "NO_PROXY"});
    }
    return settings;
}

SystemProxySettings ProxyFromGnomeSettings(const QString& listing) {
    QHash<QString, QString> values; // "http.host" -> value, "mode" -> value
    const QString prefix = QStringLiteral("org.gnome.system.proxy");
    for (const QString& rawLine : listing.split('\n')) {
        const QString line = rawLine.trimmed();
        if (!line.startsWith(prefix)) {
            continue;
        }
        const qsizetype schemaEnd = line.indexOf(' ');
        // A line is schema, key and value split at the first two spaces; the value may itself
        // contain spaces, as lists do.
        const qsizetype keyEnd = schemaEnd < 0 ? -1 : line.indexOf(' ', schemaEnd + 1);
        if (keyEnd < 0) {
            continue;
        }
        // "org.gnome.system.proxy.http port 8080" is stored as "http.port", while keys of the base
        // schema, such as "mode", get no prefix.
        QString schema = line.left(schemaEnd).mid(prefix.size());
        if (schema.startsWith('.')) {
            schema = schema.mid(1) + '.';
        }
        values.insert(schema + line.mid(schemaEnd + 1, keyEnd - schemaEnd - 1), line.mid(keyEnd + 1));
    }
    SystemProxySettings settings;
    if (Unquote(values.value(QStringLiteral("mode"))) != QLatin1String("manual")) {
        return settings;
    }
    const auto proxyOf = [&](const QString& scheme) {
        return HostPort(Unquote(values.value(scheme + ".host")), values.value(scheme + ".port").trimmed());
    };
    QString socks = proxyOf(QStringLiteral("socks"));
    if (!socks.isEmpty()) {
        // With socks5h the proxy resolves the host names, not this machine.
        socks = "socks5h://" + socks;
    }
    settings.Http = proxyOf(QStringLiteral("http"));
    const bool same = values.value(QStringLiteral("use-same-proxy")).trimmed() == QLatin1String("true");
    // This must run before SOCKS fills an empty Http below; otherwise use-same-proxy would copy
    // the SOCKS address over an https proxy of its own.
    settings.Https = same && !settings.Http.isEmpty() ? settings.Http : proxyOf(QStringLiteral("https"));
    if (settings.Http.isEmpty()) {
        settings.Http = socks;
    }
    if (settings.Https.isEmpty()) {
        settings.Https = socks;
    }
    if (!settings.IsEmpty()) {
        settings.NoProxy = ListValue(values.value(QStringLiteral("ignore-hosts"))).join(',');
    }
    return settings;
}

QString ReadGnomeProxyListing() {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
    if (program.isEmpty()) {
        return QString();
    }
    QProcess process;
    process.start(program, {QStringLiteral("list-recursively"), QStringLiteral("org.gnome.system.proxy")});
    // Times are in milliseconds. This is also false when the program could not start; after a
    // kill, the second wait lets the process end before QProcess is destroyed.
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished(1000);
        return QString();
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        return QString();
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

SystemProxySettings ReadSystemProxy(const EnvironmentLookup& env,
                                    const std::function<QString()>& gnomeListing) {
    SystemProxySettings settings = ProxyFromEnvironment(env);
    // The listing is fetched only when the environment names no proxy, so otherwise gsettings is
    // never started.
    if (settings.IsEmpty() && gnomeListing) {
        settings = ProxyFromGnomeSettings(gnomeListing());
    }
    return settings;
}

SystemProxySettings CurrentSystemProxy() {
    std::function<SystemProxySettings()> source;
    {
        // The function is copied under the lock but called after its release, because the mutex is
        // not recursive and a source may call SetSystemProxySource itself.
        QMutexLocker lock(&SourceLock);
        source = Source;
    }
    if (source) {
        return source();
    }
    return ReadSystemProxy(
        [](const QString& name) { return qEnvironmentVariable(name.toLatin1().constData()); },
        &ReadGnomeProxyListing);
}

void SetSystemProxySource(std::function<SystemProxySettings()> source) {
    QMutexLocker lock(&SourceLock);
    Source = std::move(source);
}

void SplitProxyText(const QString& proxy, QString& host, int& port) {
    host.clear();
    port = 0;
    const QString text = proxy.trimmed();
    if (text.isEmpty()) {
        return;
    }
    const QUrl url = QUrl(text.contains(QLatin1String("://")) ? text : "http://" + text);
    host = url.host();
    port = url.port(0);
}
