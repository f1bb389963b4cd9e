#pragma once
// TWallPaper reads and sets the desktop wallpaper: the picture file and whether it is tiled or
// stretched. The main program uses it to make a picture the wallpaper and to put the user's
// previous one back. It works through the desktop's own interface (platform/wallpaper); on a
// desktop without one, reading gives no picture and writing raises.
#include "platform/wallpaper/DesktopWallpaper.h"

#include <QObject>
#include <QString>

#include <memory>

class TWallPaper : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Wallpaper READ GetWallpaper WRITE SetWallpaper)
    Q_PROPERTY(bool Tile READ GetTile WRITE SetTile)
    Q_PROPERTY(bool Stretch READ GetStretch WRITE SetStretch)

public:
    // Component states during which property writes are ignored.
    enum TComponentState { csDesigning = 1, csLoading = 2, csReading = 4 };

    // The running session's desktop, driven by real programs.
    explicit TWallPaper(QObject* parent = nullptr);
    // A given runner and desktop (tests); the desktop uses the runner.
    TWallPaper(std::unique_ptr<CommandRunner> runner, const QString& currentDesktop,
               const QString& configFolder, QObject* parent = nullptr);
    ~TWallPaper() override;

    // False on a desktop without a wallpaper setting known here: the commands are then hidden.
    bool Available() const { return FDesktop != nullptr; }
    // Empty when the desktop has none or offers no wallpaper setting.
    QString GetWallpaper() const;
    void SetWallpaper(const QString& path);
    // Raises on a desktop without a wallpaper setting, as a missing setting did.
    bool GetTile() const;
    // Tiling on makes the picture tiled; off centres a tiled picture and leaves other styles.
    void SetTile(bool tile);
    // False on a desktop without a wallpaper setting.
    bool GetStretch() const;
    // Stretching on stretches the picture; off centres a stretched picture and leaves others.
    void SetStretch(bool stretch);

    // Both settings in one, as the desktop values were written together: tiled, else
    // stretched, else centred (also when the desktop showed another style before).
    void SetTileAndStretch(bool tile, bool stretch);

    // The desktop's own wallpaper settings, saved and put back whole (see DesktopWallpaper).
    QString SavedSettings() const;
    void RestoreSettings(const QString& saved);

    int ComponentState = 0;
    // The path last handed to the desktop.
    QString PathBuffer;

private:
    bool IgnoresWrites() const;
    DesktopWallpaper& Desktop() const;
    void ChangeStyle(WallpaperStyle on, bool value);

    std::unique_ptr<CommandRunner> FRunner;
    std::unique_ptr<DesktopWallpaper> FDesktop;
};
