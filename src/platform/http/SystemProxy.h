#pragma once
// The system's proxy settings on Linux: the environment (http_proxy, https_proxy, all_proxy,
// no_proxy, as libcurl and most programs read them) and, where present, GNOME's settings.
// A session in "system settings" mode hands the result to libcurl explicitly, so the choice does
// not depend on what libcurl happens to read itself.
#include <QString>

#include <functional>

struct SystemProxySettings {
    QString Http;    // proxy for http:// addresses ("host:port" or a proxy URL); empty: direct
    QString Https;   // proxy for https:// addresses
    QString NoProxy; // hosts, domains and networks reached directly, comma separated

    bool IsEmpty() const { return Http.isEmpty() && Https.isEmpty(); }
    bool operator==(const SystemProxySettings&) const = default;
};

using EnvironmentLookup = std::function<QString(const QString& name)>;

// From the environment: lower-case http_proxy only (the upper-case form can be set by a web
// server's request headers), https_proxy or HTTPS_PROXY, all_proxy or ALL_PROXY for either,
// no_proxy or NO_PROXY. Empty when no proxy variable is set.
SystemProxySettings ProxyFromEnvironment(const EnvironmentLookup& env);

// From the text "gsettings list-recursively org.gnome.system.proxy" prints. Only the manual
// mode gives proxies (automatic configuration scripts are not run); SOCKS stands in for a
// scheme without its own proxy; ignore-hosts becomes the no-proxy list.
SystemProxySettings ProxyFromGnomeSettings(const QString& listing);

// Runs gsettings when it is installed; empty when it is not or the schema is missing.
QString ReadGnomeProxyListing();

// The environment first (it is the explicit choice for this process), then GNOME's settings.
SystemProxySettings ReadSystemProxy(const EnvironmentLookup& env,
                                    const std::function<QString()>& gnomeListing);

// The settings in force: the process environment and gsettings, or what a test put in place.
SystemProxySettings CurrentSystemProxy();
// Replaces where CurrentSystemProxy reads from; an empty function restores the system's.
void SetSystemProxySource(std::function<SystemProxySettings()> source);

// Splits a proxy text ("http://host:port/", "host:port", "host") into host and port; the port
// is 0 when the text names none.
void SplitProxyText(const QString& proxy, QString& host, int& port);
