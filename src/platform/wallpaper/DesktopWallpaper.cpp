/*
 * Reads, changes, saves and restores the desktop wallpaper of GNOME-like desktops, KDE Plasma and
 * XFCE. MakeDesktopWallpaper picks an implementation from the desktop names, and each one
 * translates between WallpaperStyle and its desktop's own values through a StyleTable. Commands
 * run through the CommandRunner passed in, which is kept by reference and must outlive the
 * wallpaper object. Plasma differs in that it is changed through a D-Bus script but read from its
 * settings file. SavedSettings and RestoreSettings exchange a text of name and value lines, which
 * holds the desktop's raw values and so keeps styles that WallpaperStyle cannot express.
 */
#include "platform/wallpaper/DesktopWallpaper.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>
#include <vector>

namespace {

// ---- the runner --------------------------------------------------------------------------

class ProcessRunner : public CommandRunner {
public:
    explicit ProcessRunner(int timeoutMs) : FTimeoutMs(timeoutMs) {}
    // Returns the exit code, or -1 when the program does not start, runs out of time or crashes.
    // The timeout applies to starting and to finishing separately, so a call can take about twice
    // FTimeoutMs. output is written only if the program finished in time, and may be null.
    int Run(const QString& program, const QStringList& arguments, QByteArray* output) override {
        QProcess process;
        // With the null device as input, a program that reads standard input gets end of file at
        // once instead of waiting until the timeout.
        process.setStandardInputFile(QProcess::nullDevice());
        process.start(program, arguments);
        if (!process.waitForStarted(FTimeoutMs)) {
            return -1;
        }
        if (!process.waitForFinished(FTimeoutMs)) {
            process.kill();
            // Waits without a limit so that the killed process is gone before the QProcess is
            // destroyed.
            process.waitForFinished(-1);
            return -1;
        }
        if (output) {
            *output = process.readAllStandardOutput();
        }
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

private:
    int FTimeoutMs;
};

// Turns any exit code but 0, including the runner's -1, into a WallpaperError, so callers can use
// the output without checking a code.
QByteArray RunChecked(CommandRunner& runner, const QString& program, const QStringList& arguments) {
    QByteArray output;
    const int code = runner.Run(program, arguments, &output);
    if (code != 0) {
        throw WallpaperError(QStringLiteral("%1 %2 failed (%3)").arg(program, arguments.join(' ')).arg(code));
    }
    return output;
}

QString LocalPathOf(const QString& uriOrPath) {
    if (uriOrPath.startsWith(QLatin1String("file:"))) {
        return QUrl(uriOrPath).toLocalFile();
    }
    return uriOrPath;
}

// One style table per desktop: the desktop's value for each Windows style.
template <class Value> struct StyleTable {
    Value Centered;
    Value Tiled;
    Value Stretched;

    // A value outside the table gives Other. For example, Plasma's mode 2 is none of 6, 3 and 0.
    WallpaperStyle StyleOf(const Value& v) const {
        return v == Tiled       ? WallpaperStyle::Tiled
               : v == Stretched ? WallpaperStyle::Stretched
               : v == Centered  ? WallpaperStyle::Centered
                                : WallpaperStyle::Other;
    }
    // Returns null for Other, which the SetStyle methods take as "leave the desktop's setting
    // alone". The pointer refers into the table, so it is valid only as long as the table is.
    const Value* ValueOf(WallpaperStyle style) const {
        switch (style) {
        case WallpaperStyle::Centered:
            return &Centered;
        case WallpaperStyle::Tiled:
            return &Tiled;
        case WallpaperStyle::Stretched:
            return &Stretched;
        case WallpaperStyle::Other:
            break;
        }
        return nullptr;
    }
};

// Saved settings are "name<TAB>value" lines.
QString SettingsText(const QList<std::pair<QString, QString>>& settings) {
    QStringList lines;
    for (const auto& [name, value] : settings) {
        // A value with a line break would split into two lines when read back, so it is left out,
        // as is an empty one. A left-out setting is then simply not touched by a restore.
        if (!value.isEmpty() && !value.contains(QLatin1Char('\n'))) {
            lines << name + QLatin1Char('\t') + value;
        }
    }
    return lines.join(QLatin1Char('\n'));
}

QList<std::pair<QString, QString>> SettingsOf(const QString& saved) {
    QList<std::pair<QString, QString>> settings;
    for (const QString& line : saved.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        // Splits at the first tab, so a value may contain tabs but a name may not. Lines with no
        // tab or with an empty name are dropped.
        if (tab > 0) {
            settings.append({line.left(tab), line.mid(tab + 1)});
        }
    }
    return settings;
}

// ---- GNOME, Cinnamon, MATE: gsettings ------------------------------------------------------

struct GSettingsFlavor {
    const char* Desktop;
    const char* Schema;
    const char* PictureKey;
    const char* DarkPictureKey; // may be null
    // Decides what SetImagePath writes: a percent-encoded file URI when true, the plain path when
    // false. Reading needs no such choice, as LocalPathOf accepts both.
    bool PictureIsUri;
};

const StyleTable<QString> kGSettingsStyles{QStringLiteral("centered"), QStringLiteral("wallpaper"),
                                           QStringLiteral("stretched")};

// gsettings prints strings as GVariant text: 'text' with \ escapes.
QString ParseGVariantString(const QByteArray& printed) {
    QString text = QString::fromUtf8(printed.trimmed());
    // Both quote characters are accepted because GVariant prints a text that contains an
    // apostrophe in double quotes: "it's" in quotes gives it's.
    if (text.size() >= 2 && (text.front() == QLatin1Char('\'') || text.front() == QLatin1Char('"')) &&
        text.back() == text.front()) {
        text = text.mid(1, text.size() - 2);
    }
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Drops the backslash and keeps the character after it, so a\'b becomes a'b. The bound
        // check keeps a lone backslash at the very end from reading past the text.
        if (text.at(i) == QLatin1Char('\\') && i + 1 < text.size()) {
            ++i;
        }
        out += text.at(i);
    }
    return out;
}

QString GVariantString(const QString& text) {
    QString escaped = text;
    // Backslashes must be doubled before the apostrophes are escaped; in the other order the
    // backslashes added for the apostrophes would be doubled too. The text it's ends up as
    // 'it\'s'.
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
        .replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

// Serves GNOME, Cinnamon and MATE alike; the flavor supplies the schema and key names. Get and Set
// raise WallpaperError when gsettings fails, while the direct FRunner calls tolerate a key that
// cannot be read or written.
class GSettingsWallpaper : public DesktopWallpaper {
public:
    GSettingsWallpaper(const GSettingsFlavor& flavor, CommandRunner& runner) : F(flavor), FRunner(runner) {}
    QString DesktopName() const override { return QLatin1String(F.Desktop); }

    QString ImagePath() override { return LocalPathOf(Get(F.PictureKey)); }

    void SetImagePath(const QString& path) override {
        const QString value = F.PictureIsUri ? QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded) : path;
        Set(F.PictureKey, GVariantString(value));
        if (F.DarkPictureKey) {
            // Older releases lack the dark-style key: not having it is no failure.
            FRunner.Run(QStringLiteral("gsettings"),
                        {QStringLiteral("set"), QLatin1String(F.Schema), QLatin1String(F.DarkPictureKey),
                         GVariantString(value)},
                        nullptr);
        }
    }

    // A value such as 'zoom' is not in the table and is reported as Other, yet SavedSettings still
    // keeps it word for word.
    WallpaperStyle Style() override { return kGSettingsStyles.StyleOf(Get("picture-options")); }

    void SetStyle(WallpaperStyle style) override {
        if (const QString* value = kGSettingsStyles.ValueOf(style)) {
            Set("picture-options", GVariantString(*value));
        }
    }

    // The values as gsettings prints them, which it takes back as they are.
    QString SavedSettings() override {
        QList<std::pair<QString, QString>> settings;
        for (const char* key : Keys()) {
            QByteArray printed;
            // A key that cannot be read is skipped rather than failing the whole save.
            if (FRunner.Run(QStringLiteral("gsettings"),
                            {QStringLiteral("get"), QLatin1String(F.Schema), QLatin1String(key)},
                            &printed) == 0) {
                settings.append({QLatin1String(key), QString::fromUtf8(printed.trimmed())});
            }
        }
        return SettingsText(settings);
    }

    void RestoreSettings(const QString& saved) override {
        for (const auto& [name, value] : SettingsOf(saved)) {
            for (const char* key : Keys()) {
                // Only names from Keys() are written, so lines saved on another desktop have no
                // effect here.
                if (name == QLatin1String(key)) {
                    // The value is passed on without GVariantString, because it was saved with its
                    // quotes and escapes; quoting it again would make them part of the text.
                    Set(key, value);
                }
            }
        }
    }

private:
    std::vector<const char*> Keys() const {
        std::vector<const char*> keys{F.PictureKey, "picture-options"};
        if (F.DarkPictureKey) {
            keys.push_back(F.DarkPictureKey);
        }
        return keys;
    }

    QString Get(const char* key) {
        return ParseGVariantString(
            RunChecked(FRunner, QStringLiteral("gsettings"),
                       {QStringLiteral("get"), QLatin1String(F.Schema), QLatin1String(key)}));
    }
    void Set(const char* key, const QString& value) {
        RunChecked(FRunner, QStringLiteral("gsettings"),
                   {QStringLiteral("set"), QLatin1String(F.Schema), QLatin1String(key), value});
    }

    GSettingsFlavor F;
    CommandRunner& FRunner;
};

// ---- KDE Plasma: the shell's scripting call over D-Bus -------------------------------------

const StyleTable<int> kPlasmaStyles{6, 3, 0}; // the image plugin's FillMode: Pad, Tile, Stretch

QString ScriptString(const QString& text) {
    QString escaped;
    for (const QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('"')) {
            escaped += QLatin1Char('\\');
        }
        if (c.unicode() < 0x20) {
            escaped += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            continue;
        }
        escaped += c;
    }
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

// Changes are sent to the running shell as a script that covers each of its desktops, whereas
// reads parse the settings file and return a single answer.
class PlasmaWallpaper : public DesktopWallpaper {
public:
    PlasmaWallpaper(CommandRunner& runner, QString configFolder)
        : FRunner(runner),
          FAppletsFile(configFolder + QStringLiteral("/plasma-org.kde.plasma.desktop-appletsrc")) {}
    QString DesktopName() const override { return QStringLiteral("KDE"); }

    QString ImagePath() override { return LocalPathOf(ReadSetting(QStringLiteral("Image"))); }

    void SetImagePath(const QString& path) override {
        // The image plugin is selected first, since the picture is written to that plugin's own
        // configuration group and would not show while another plugin is active.
        Evaluate(QStringLiteral("d.wallpaperPlugin = \"org.kde.image\"; ") + Group() +
                 QStringLiteral("d.writeConfig(\"Image\", ") +
                 ScriptString(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)) + QStringLiteral(");"));
    }

    WallpaperStyle Style() override {
        bool ok = false;
        const int mode = ReadSetting(QStringLiteral("FillMode")).toInt(&ok);
        // A missing FillMode entry reads as an empty string, which is no number, and so yields
        // Other instead of mode 0, Stretched.
        return ok ? kPlasmaStyles.StyleOf(mode) : WallpaperStyle::Other;
    }

    void SetStyle(WallpaperStyle style) override {
        if (const int* mode = kPlasmaStyles.ValueOf(style)) {
            Evaluate(Group() + QStringLiteral("d.writeConfig(\"FillMode\", %1);").arg(*mode));
        }
    }

    QString SavedSettings() override {
        return SettingsText({{QStringLiteral("Image"), ReadSetting(QStringLiteral("Image"))},
                             {QStringLiteral("FillMode"), ReadSetting(QStringLiteral("FillMode"))}});
    }

    void RestoreSettings(const QString& saved) override {
        for (const auto& [name, value] : SettingsOf(saved)) {
            bool number = false;
            const int mode = value.toInt(&number);
            if (name == QLatin1String("Image")) {
                // The saved value goes back as it was read from the file, so it is not passed
                // through QUrl::fromLocalFile a second time.
                Evaluate(QStringLiteral("d.wallpaperPlugin = \"org.kde.image\"; ") + Group() +
                         QStringLiteral("d.writeConfig(\"Image\", ") + ScriptString(value) +
                         QStringLiteral(");"));
            } else if (name == QLatin1String("FillMode") && number) {
                Evaluate(Group() + QStringLiteral("d.writeConfig(\"FillMode\", %1);").arg(mode));
            }
        }
    }

private:
    // Has to precede writeConfig in each script body, because writeConfig writes to the group
    // selected at that moment.
    static QString Group() {
        return QStringLiteral("d.currentConfigGroup = [\"Wallpaper\", \"org.kde.image\", \"General\"]; ");
    }

    // The body runs once per desktop and must refer to it as d, the loop's variable. The script
    // travels as one process argument with no shell between, so it needs no shell quoting. With
    // --print-reply, dbus-send waits for the answer, so an error reply reaches RunChecked as a
    // failure.
    void Evaluate(const QString& body) {
        const QString script =
            QStringLiteral("var ds = desktops(); for (var i = 0; i < ds.length; i++) { var d = ds[i]; ") +
            body + QStringLiteral(" }");
        RunChecked(FRunner, QStringLiteral("dbus-send"),
                   {QStringLiteral("--session"), QStringLiteral("--type=method_call"),
                    QStringLiteral("--print-reply"), QStringLiteral("--dest=org.kde.plasmashell"),
                    QStringLiteral("/PlasmaShell"), QStringLiteral("org.kde.PlasmaShell.evaluateScript"),
                    QStringLiteral("string:") + script});
    }

    // The shell keeps its settings in an INI file; the first desktop's image settings answer.
    QString ReadSetting(const QString& name) const {
        QFile file(FAppletsFile);
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        bool inImageGroup = false;
        // The equals sign is part of the prefix, so that looking for Image does not match a longer
        // key that starts the same way.
        const QString prefix = name + QLatin1Char('=');
        for (const QByteArray& raw : file.readAll().split('\n')) {
            const QString line = QString::fromUtf8(raw).trimmed();
            if (line.startsWith(QLatin1Char('['))) {
                // Only the end of the header is compared, because the groups before it differ per
                // desktop, as in [Containments][1][Wallpaper][org.kde.image][General]. Any other
                // header switches the flag off again.
                inImageGroup = line.endsWith(QLatin1String("[Wallpaper][org.kde.image][General]"));
            } else if (inImageGroup && line.startsWith(prefix)) {
                return line.mid(prefix.size());
            }
        }
        // An unreadable file and a missing key both give an empty string, which SettingsText later
        // leaves out of the saved text.
        return {};
    }

    CommandRunner& FRunner;
    QString FAppletsFile;
};

// ---- XFCE: xfconf ----------------------------------------------------------------------------

const StyleTable<int> kXfceStyles{1, 2, 3}; // image-style: centered, tiled, stretched

// XFCE keeps a separate picture and style per monitor and workspace. Setters write to all the
// listed ones, while ImagePath and Style answer from the first in sorted order.
class XfceWallpaper : public DesktopWallpaper {
public:
    explicit XfceWallpaper(CommandRunner& runner) : FRunner(runner) {}
    QString DesktopName() const override { return QStringLiteral("XFCE"); }

    QString ImagePath() override {
        const QStringList images = ImageProperties();
        return images.isEmpty() ? QString() : Query({QStringLiteral("-p"), images.first()});
    }

    void SetImagePath(const QString& path) override {
        for (const QString& property : ImagePropertiesOrDefault()) {
            // The -n option creates the property if it does not exist yet, and creating needs the
            // type given with -t.
            Query({QStringLiteral("-p"), property, QStringLiteral("-n"), QStringLiteral("-t"),
                   QStringLiteral("string"), QStringLiteral("-s"), path});
        }
    }

    WallpaperStyle Style() override {
        const QStringList images = ImageProperties();
        if (images.isEmpty()) {
            return WallpaperStyle::Other;
        }
        bool ok = false;
        const int style = Query({QStringLiteral("-p"), StyleProperty(images.first())}).toInt(&ok);
        return ok ? kXfceStyles.StyleOf(style) : WallpaperStyle::Other;
    }

    void SetStyle(WallpaperStyle style) override {
        const int* value = kXfceStyles.ValueOf(style);
        if (!value) {
            return;
        }
        for (const QString& property : ImagePropertiesOrDefault()) {
            Query({QStringLiteral("-p"), StyleProperty(property), QStringLiteral("-n"), QStringLiteral("-t"),
                   QStringLiteral("int"), QStringLiteral("-s"), QString::number(*value)});
        }
    }

    // Each monitor's and workspace's picture and style.
    QString SavedSettings() override {
        QList<std::pair<QString, QString>> settings;
        for (const QString& property : ImageProperties()) {
            settings.append({property, Query({QStringLiteral("-p"), property})});
            settings.append(
                {StyleProperty(property), Query({QStringLiteral("-p"), StyleProperty(property)})});
        }
        return SettingsText(settings);
    }

    void RestoreSettings(const QString& saved) override {
        for (const auto& [name, value] : SettingsOf(saved)) {
            bool number = false;
            value.toInt(&number);
            // Only the two kinds of backdrop property that SavedSettings writes are accepted, and
            // a style must also be a number. The name decides whether the value is stored as
            // string or int.
            const bool image =
                name.startsWith(QLatin1String("/backdrop/")) && name.endsWith(QLatin1String("/last-image"));
            const bool style =
                name.startsWith(QLatin1String("/backdrop/")) && name.endsWith(QLatin1String("/image-style"));
            if (image || (style && number)) {
                Query({QStringLiteral("-p"), name, QStringLiteral("-n"), QStringLiteral("-t"),
                       image ? QStringLiteral("string") : QStringLiteral("int"), QStringLiteral("-s"),
                       value});
            }
        }
    }

private:
    QString Query(QStringList arguments) {
        // Prepended in reverse, so the command line begins with -c xfce4-desktop, followed by the
        // caller's arguments.
        arguments.prepend(QStringLiteral("xfce4-desktop"));
        arguments.prepend(QStringLiteral("-c"));
        return QString::fromUtf8(RunChecked(FRunner, QStringLiteral("xfconf-query"), arguments).trimmed());
    }

    // One image per monitor and workspace.
    QStringList ImageProperties() {
        QStringList images;
        for (const QString& line : Query({QStringLiteral("-l")}).split(QLatin1Char('\n'))) {
            if (line.trimmed().endsWith(QLatin1String("/last-image"))) {
                images << line.trimmed();
            }
        }
        // Sorting makes first() the same property for ImagePath and Style, whatever order
        // xfconf-query lists them in.
        std::sort(images.begin(), images.end());
        return images;
    }

    // Gives the setters something to create when no picture property is listed yet. The getters
    // use ImageProperties instead, so that they report nothing rather than query a property that
    // may not exist.
    QStringList ImagePropertiesOrDefault() {
        const QStringList images = ImageProperties();
        return images.isEmpty()
                   ? QStringList{QStringLiteral("/backdrop/screen0/monitor0/workspace0/last-image")}
                   : images;
    }

    // Takes its argument by value because replace() changes the string in place.
    // /backdrop/screen0/monitor0/workspace0/last-image gives the same path ending in /image-style.
    static QString StyleProperty(QString imageProperty) {
        return imageProperty.replace(QLatin1String("/last-image"), QLatin1String("/image-style"));
    }

    CommandRunner& FRunner;
};

const GSettingsFlavor kGnome{"GNOME", "org.gnome.desktop.background", "picture-uri", "picture-uri-dark",
                             true};
const GSettingsFlavor kCinnamon{"Cinnamon", "org.cinnamon.desktop.background", "picture-uri", nullptr, true};
const GSettingsFlavor kMate{"MATE", "org.mate.background", "picture-filename", nullptr, false};

} // namespace

WallpaperError::WallpaperError(const QString& message) : std::runtime_error(message.toStdString()) {}

std::unique_ptr<CommandRunner> MakeProcessRunner(int timeoutMs) {
    return std::make_unique<ProcessRunner>(timeoutMs);
}

// Returns null when no name is recognised, so callers have to check. currentDesktop is a
// colon-separated list compared without regard to case, and the first known name wins:
// "ubuntu:GNOME" skips UBUNTU and selects kGnome. configFolder matters only to Plasma, which looks
// for its settings file there.
std::unique_ptr<DesktopWallpaper> MakeDesktopWallpaper(const QString& currentDesktop, CommandRunner& runner,
                                                       const QString& configFolder) {
    for (const QString& name : currentDesktop.toUpper().split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        if (name == QLatin1String("KDE")) {
            return std::make_unique<PlasmaWallpaper>(runner, configFolder);
        }
        if (name == QLatin1String("XFCE")) {
            return std::make_unique<XfceWallpaper>(runner);
        }
        if (name == QLatin1String("X-CINNAMON") || name == QLatin1String("CINNAMON")) {
            return std::make_unique<GSettingsWallpaper>(kCinnamon, runner);
        }
        if (name == QLatin1String("MATE")) {
            return std::make_unique<GSettingsWallpaper>(kMate, runner);
        }
        if (name == QLatin1String("GNOME") || name == QLatin1String("UNITY") ||
            name == QLatin1String("BUDGIE") || name == QLatin1String("PANTHEON")) {
            return std::make_unique<GSettingsWallpaper>(kGnome, runner);
        }
    }
    return nullptr;
}

// An unset XDG_CURRENT_DESKTOP reads as an empty string, which has no names to match, so the
// result is null.
std::unique_ptr<DesktopWallpaper> MakeSessionWallpaper(CommandRunner& runner) {
    return MakeDesktopWallpaper(qEnvironmentVariable("XDG_CURRENT_DESKTOP"), runner,
                                QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
}
