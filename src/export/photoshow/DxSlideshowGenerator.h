#pragma once
// A photo show as the editing layer plays it: picture clips with the transition into each, music
// clips with an optional fade-out, the preparation of every picture as a frame-sized file with
// its caption burnt in, and the timeline text that describes the show. Runs on the user-interface
// thread; preparing pumps its messages and stops at Cancel.
#include "export/photoshow/CaptionDraw.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <vector>

// Progress in percent, 0 to 100. A handler's failure becomes "failed to report progress".
class TDxBase {
public:
    virtual ~TDxBase() = default;
    std::function<void(double percent)> OnProgress;
    void ReportProgress(double percent);
};

class TDxSlideshowXMLGenerator;

class TDxSlideshowBase {
public:
    explicit TDxSlideshowBase(TDxSlideshowXMLGenerator* generator) : Generator(generator) {}
    TDxSlideshowXMLGenerator* Generator;
    double StartTime = 0, StopTime = 0;
};

class TXMLNode;

class TDxSlideshowVideo : public TDxSlideshowBase {
public:
    using TDxSlideshowBase::TDxSlideshowBase;
    QString FileName;
    int MadeWidth = 0, MadeHeight = 0;
    QString ResizedFile;
    QString MadeCaption;
    double TransitionStart = 0, TransitionStop = 0;
    int TransitionId = 0;
    QString Caption;

    bool NeedsWork() const;
    void Resize(int width, int height, int imageFormat);
    void ResizeImage(const QString& source, const QString& target, int imageFormat, int width, int height);
    void AddToXML(TXMLNode& group, bool withTransition);
};

class TDxSlideshowAudio : public TDxSlideshowBase {
public:
    using TDxSlideshowBase::TDxSlideshowBase;
    QString AudioFile;
    double FadeStart = 0, FadeStop = 0;

    void AddToXML(TXMLNode& group);
    // The music's length in seconds (0 when it cannot be read).
    static double GetAudioDuration(const QString& fileName);
};

class TDxSlideshowXMLGenerator : public TDxBase {
public:
    explicit TDxSlideshowXMLGenerator(std::function<void(double)> onProgress = {});
    ~TDxSlideshowXMLGenerator() override;

    std::atomic<bool> Cancelled{false};
    std::vector<std::unique_ptr<TDxSlideshowVideo>> Videos;
    std::vector<std::unique_ptr<TDxSlideshowAudio>> Audios;
    bool TransitionToFirst = false;
    int ImageFormat = 4;
    bool DrawCaptions = false;
    TCaptionFont CaptionFont;
    int CaptionOpacity = 0;
    int CaptionLocation = 0;
    int CaptionDecoration = 0;
    int Width = 320, Height = 240;
    // Lets the user interface breathe between pictures; empty: processEvents.
    std::function<void()> PumpMessages;

    TDxSlideshowVideo* AddImage();
    TDxSlideshowAudio* AddAudio();
    void Clear();
    void SetFont(const TCaptionFont& font);
    void Cancel() { Cancelled = true; }
    void ComputeAutoDurations(double transitionDuration);
    void PrepareImages();
    QString GenerateXML();
    // The prepared files made so far are deleted (also when the generator goes).
    void DeletePreparedFiles();
    // The random generator of the random transition (seeded from the clock by default).
    static std::mt19937& Random();

private:
    friend class TDxSlideshowVideo;
    std::vector<QString> FMadeFiles;
    std::mutex FMadeLock;
};

// Times in the timeline text: up to 15 significant digits, no trailing zeros.
QString XtlTime(double seconds);
// A new empty file in the private temporary folder: prefix, a unique part and the extension.
QString NewPrivateTempFile(const QString& prefix, const QString& extension);
