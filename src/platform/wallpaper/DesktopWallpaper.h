#pragma once
// The desktop's wallpaper setting, through the desktop's own interface: gsettings on GNOME,
// Cinnamon and MATE, the Plasma shell's scripting call over D-Bus on KDE, xfconf on XFCE.
// Every command goes through a CommandRunner, so tests see the calls without a desktop.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <stdexcept>

class WallpaperError : public std::runtime_error {
public:
    explicit WallpaperError(const QString& message);
};

// Runs one program with an argument list (no shell).
class CommandRunner {
public:
    virtual ~CommandRunner() = default;
    // The exit code, or -1 when the program could not start or did not end in time; output
    // receives what it wrote to its standard output.
    virtual int Run(const QString& program, const QStringList& arguments, QByteArray* output) = 0;
};

// Runs programs with QProcess, ending any that takes longer than timeoutMs.
std::unique_ptr<CommandRunner> MakeProcessRunner(int timeoutMs = 10000);

// How the picture fills the screen, as far as the Windows styles tell them apart.
enum class WallpaperStyle { Centered, Tiled, Stretched, Other };

class DesktopWallpaper {
public:
    virtual ~DesktopWallpaper() = default;
    virtual QString DesktopName() const = 0;
    // The picture file; empty when none is set.
    virtual QString ImagePath() = 0;
    virtual void SetImagePath(const QString& path) = 0;
    virtual WallpaperStyle Style() = 0;
    virtual void SetStyle(WallpaperStyle style) = 0;
    // Every setting SetImagePath and SetStyle change, in the desktop's own values (a style such
    // as GNOME's "zoom" that no WallpaperStyle names included), as one text for
    // RestoreSettings; empty when there is nothing to read.
    virtual QString SavedSettings() = 0;
    // Puts back what SavedSettings gave; names it does not know are left alone.
    virtual void RestoreSettings(const QString& saved) = 0;
};

// The wallpaper of the desktop named by currentDesktop (the XDG_CURRENT_DESKTOP list); null
// when the desktop has no wallpaper interface known here. configFolder holds the desktop's
// configuration files (the XDG config folder), read where a desktop offers no query.
std::unique_ptr<DesktopWallpaper> MakeDesktopWallpaper(const QString& currentDesktop, CommandRunner& runner,
                                                       const QString& configFolder);
// The same for the running session.
std::unique_ptr<DesktopWallpaper> MakeSessionWallpaper(CommandRunner& runner);
