#pragma once
// One opened QuickTime movie, from a file or a URL. The object owns the movie and closes it
// when destroyed. Used by one thread at a time.
#include "imaging/video/LibQuickTimeBase.h"

#include <QString>

class TQuickTimeMovie {
public:
    TQuickTimeMovie() = default;
    ~TQuickTimeMovie();
    TQuickTimeMovie(const TQuickTimeMovie&) = delete;
    TQuickTimeMovie& operator=(const TQuickTimeMovie&) = delete;

    void SetFileName(const QString& name);
    // Writes name as a length-prefixed string followed by a zero byte.
    static void SetMacFilename(QByteArray& buffer, const QString& name);

    bool Open();
    bool OpenURL(const QString& url);
    void LoadIntoRam();
    void Close();

    double GetDuration();
    double GetPosition();

    void CheckMoviesError();
    void CheckBegin();
    void CheckEnd();

    void GotoBeginningOfMovie();
    void Play();
    void Stop();
    void Pause();

    int16_t GetVolume();
    void SetVolume(int16_t volume);

    OSType GetControllerType();
    bool GetIsQTVRMovie();
    bool GetHasSoundTrack();

    Movie GetMovie() const { return FMovie; }
    bool IsOpen() const { return FOpen; }
    bool IsFromFile() const { return FFromFile; }
    bool IsPaused() const { return FPaused; }
    const QString& FileName() const { return FFileName; }
    TimeScale GetTimeScale() const { return FTimeScale; }
    int NaturalWidth() const { return FNaturalWidth; }
    int NaturalHeight() const { return FNaturalHeight; }

private:
    void CacheMovieFacts();

    int32_t FDuration = 0;
    int32_t FTimeScale = 0;
    Fixed FPreferredRate = 0;
    int16_t FPreferredVolume = 0;
    TimeBase FTimeBase = nullptr;
    bool FOpen = false;
    Movie FMovie = nullptr;
    QString FFileName;
    FSSpec FFileSpec;
    int16_t FResRefNum = 0;
    int32_t FNaturalWidth = 0;
    int32_t FNaturalHeight = 0;
    bool FFromFile = true;
    bool FPaused = false;
};
