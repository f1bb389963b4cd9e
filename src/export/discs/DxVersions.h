#pragma once
// TDxVersions: which media components the machine has, for System Information and the photo-show
// wizard. On Linux the "DirectX" text is the FFmpeg version and the "media player" text the Qt
// Multimedia version; each major number is 9 when that component works for photo shows (FFmpeg
// offers the wmv1 and wmav2 encoders; Qt Multimedia's player starts) and 0 otherwise, so the
// photo-show rules keep their form. Nothing is cached: every call asks again.
#include <QString>

#include <functional>

class TDxVersions {
public:
    // How the machine is asked; tests give their own answers.
    struct TProbes {
        std::function<QString()> MediaLibraryVersion;
        std::function<bool()> MediaLibraryWorks;
        std::function<QString()> PlayerVersion;
        std::function<bool()> PlayerWorks;
    };
    static TProbes SystemProbes();

    explicit TDxVersions(TProbes probes = SystemProbes());

    QString GetDirectXVersion() const;
    int GetDirectXMajorVersion() const;
    QString GetMediaPlayerVersion() const;
    int GetMediaPlayerMajorVersion() const;
    bool MeetsPhotoShowRequirements() const;
    // 0 nothing missing, 1 the media library, 2 the player, 3 both.
    int MissingPhotoShowComponents() const;
    static int MissingCode(int directXMajor, int playerMajor);

private:
    TProbes FProbes;
};

// The program's one instance.
TDxVersions& DxVersions();
