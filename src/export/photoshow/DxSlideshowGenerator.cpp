/*
 * Prepares the pictures of a show and describes the show as XML. Once clips are added and timed,
 * GenerateXML runs PrepareImages, where a pool of threads writes pictures, fitted to the frame and
 * captioned, to temporary files; then each clip writes a track of its own that names its source
 * file. The prepared files belong to the generator: FMadeFiles lists them, and Clear and the
 * destructor delete them. The XML refers to them by name, so it is of use only while they exist.
 */
#include "export/photoshow/DxSlideshowGenerator.h"

#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/objects/LibXML.h"
#include "export/slideshow/TransitionTable.h"
#include "imaging/PipDLL.h"
#include "platform/editing/AudioSource.h"

#include <QCoreApplication>
#include <QFile>
#include <QSize>
#include <QTemporaryFile>

#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

void TDxBase::ReportProgress(double percent) {
    if (!OnProgress) {
        return;
    }
    try {
        OnProgress(percent);
    } catch (const std::exception&) {
        throw std::runtime_error("failed to report progress");
    }
}

QString XtlTime(double seconds) {
    // Fifteen significant digits hide the noise of binary fractions: 0.1 + 0.2 is written as 0.3.
    // The decimal point does not depend on the user's language.
    return QString::number(seconds, 'g', 15);
}

QString NewPrivateTempFile(const QString& prefix, const QString& extension) {
    // Created exclusively in this user's own folder, so no one else can plant or read it.
    QTemporaryFile file(ForceTempDirectory() + prefix + "XXXXXX" + extension);
    // The file must outlive this local object, whose destructor would otherwise delete it. It is
    // left empty on disk, and the caller takes over filling and deleting it.
    file.setAutoRemove(false);
    if (!file.open()) {
        throw std::runtime_error(("Unable to create a temporary file: " + file.errorString()).toStdString());
    }
    return file.fileName();
}

// ---- picture clips ----------------------------------------------------------------------------

bool TDxSlideshowVideo::NeedsWork() const {
    // A prepared file counts only while it matches the current frame size and caption text.
    // DeletePreparedFiles empties ResizedFile, which makes a clip due again.
    return ResizedFile.isEmpty() || MadeWidth != Generator->Width || MadeHeight != Generator->Height ||
           MadeCaption != Caption;
}

void TDxSlideshowVideo::Resize(int width, int height, int imageFormat) {
    PlainGuard("TDxSlideshowVideo.Resize failed: ", [&] {
        if (!NeedsWork()) {
            return;
        }
        const QString target = NewPrivateTempFile("amv", imageFormat == 4 ? ".jpg" : ".bmp");
        {
            // The name is listed before the picture is made, so the file is cleaned up even if the
            // work fails half way. Several pool threads add names at once, hence the lock.
            std::lock_guard lock(Generator->FMadeLock);
            Generator->FMadeFiles.push_back(target);
        }
        if (!ResizedFile.isEmpty()) {
            QFile::remove(ResizedFile);
        }
        ResizedFile = target;
        ResizeImage(FileName, target, imageFormat, width, height);
        MadeWidth = width;
        MadeHeight = height;
        MadeCaption = Caption;
    });
}

namespace {

void PipCheck(qint32 session, PipInt result, const char* what) {
    if (result <= 0) {
        QString text;
        try {
            text = TakePipText(PIP_CALL(LastErrorMessage)(session));
        } catch (const std::exception&) {
            // Without the library's own text the step's name still says what failed.
        }
        throw std::runtime_error(std::string(what) + text.toStdString());
    }
}

} // namespace

void TDxSlideshowVideo::ResizeImage(const QString& source, const QString& target, int imageFormat, int width,
                                    int height) {
    PlainGuard("TDxSlideshowVideo.ResizeImage failed: ", [&] {
        const qint32 session = NewPipSession();
        struct Destroy {
            qint32 S;
            ~Destroy() { DestroyPipSession(S); }
        } destroy{session};
        try {
            TPipFloatGuard fpu;
            PIP_CALL(SetJPEGParams)(session, 90, 0.1, -1, 0);
            // Decoded straight to the frame's size (shrink-on-load, then a high-quality fit), never
            // enlarged: a camera picture is never held whole.
            if (!LoadPipSessionThumbnail(session, source, qint16(width), qint16(height), false, true, 6)) {
                throw std::runtime_error("Unable to load image box: " + source.toStdString());
            }
            qint32 w = 0, h = 0;
            GetPipSessionDimensions(session, w, h);
            if (width < w || height < h) {
                PlainGuard("Resize failed: ", [&] {
                    PipCheck(session, PIP_CALL(OpResizeEx)(session, width, height, 6, 1), "");
                });
                // The black border below is computed from w and h, so they must hold the size
                // after shrinking.
                GetPipSessionDimensions(session, w, h);
            }
            if (Generator->DrawCaptions && !Caption.isEmpty()) {
                // Captions are drawn before the border is added, so they are placed on the picture
                // itself and not on the black bars.
                try {
                    DrawCaptionOnPipSession(session, Caption, Generator->CaptionFont,
                                            Generator->CaptionOpacity, Generator->CaptionDecoration,
                                            Generator->CaptionLocation);
                } catch (const std::exception& e) {
                    throw std::runtime_error(std::string("Error drawing captions during resize: ") +
                                             e.what());
                }
            }
            if (w != width || h != height) {
                // Centred on a black frame of the full size.
                PIP_CALL(SetBackgroundColor)(session, 0);
                // Halving can lose a pixel, so right and bottom take what is left: a picture 361
                // wide in a frame of 640 gets 139 on the left and 140 on the right.
                const int left = (width - w) / 2, top = (height - h) / 2;
                PipCheck(session,
                         PIP_CALL(EnlargeImage)(session, left, top, width - w - left, height - h - top),
                         "Enlarge failed: ");
            }
            PlainGuard("SavePipSession failed: ", [&] {
                if (!SavePipSession(session, target, imageFormat)) {
                    throw std::runtime_error("Error saving PipSession");
                }
            });
        } catch (const std::exception& e) {
            QFile::remove(target);
            throw std::runtime_error(std::string("Resizing image failed: ") + e.what());
        }
    });
}

void TDxSlideshowVideo::AddToXML(TXMLNode& group, bool withTransition) {
    PlainGuard("TDxSlideshowVideo.AddToXML failed: ", [&] {
        TXMLNode* track = group.AddChild("track");
        TXMLNode* clip = track->AddChild("clip");
        // A clip without a prepared file falls back to its original picture.
        QString src = ResizedFile.isEmpty() ? FileName : ResizedFile;
        clip->AddAttribute("start", XtlTime(StartTime));
        clip->AddAttribute("stop", XtlTime(StopTime));
        clip->AddAttribute("src", src);
        clip->AddAttribute("stretchmode", "PreserveAspectRatio");
        if (!withTransition || TransitionId == 0) {
            return;
        }
        // 1 asks for a random transition. The pick, from 2 to 134 with both ends included, is
        // stored in TransitionId, so writing the same clip again gives the same transition.
        if (TransitionId == 1) {
            TransitionId = std::uniform_int_distribution<int>(2, 134)(TDxSlideshowXMLGenerator::Random());
        }
        TXMLNode* transition = track->AddChild("transition");
        transition->AddAttribute("start", XtlTime(TransitionStart));
        transition->AddAttribute("stop", XtlTime(TransitionStop));
        if (TransitionId == 2) {
            transition->AddAttribute("clsid", "{16B280C5-EE70-11D1-9066-00C04FD9189D}");
            return;
        }
        transition->AddAttribute("clsid", "{dE75D012-7A65-11D2-8CEA-00A0C9441E20}");
        TXMLNode* param = transition->AddChild("param");
        param->AddAttribute("name", "MaskNum");
        param->AddAttribute("value", QString::number(GetTransitionMaskNum(TransitionId)));
    });
}

// ---- music clips ------------------------------------------------------------------------------

void TDxSlideshowAudio::AddToXML(TXMLNode& group) {
    PlainGuard("TDxSlideshowAudio.AddToXML failed: ", [&] {
        TXMLNode* track = group.AddChild("track");
        TXMLNode* clip = track->AddChild("clip");
        QString src = AudioFile;
        clip->AddAttribute("start", XtlTime(StartTime));
        clip->AddAttribute("stop", XtlTime(StopTime));
        clip->AddAttribute("src", src);
        clip->AddAttribute("mstart", "0");
        // Zero in either field means no fade; ComputeAutoDurations sets both to zero.
        if (FadeStart == 0 || FadeStop == 0) {
            return;
        }
        TXMLNode* effect = track->AddChild("effect");
        effect->AddAttribute("start", XtlTime(FadeStart));
        effect->AddAttribute("stop", XtlTime(FadeStop));
        effect->AddAttribute("clsid", "{036A9790-C153-11D2-9EF7-006008039E37}");
        TXMLNode* param = effect->AddChild("param");
        param->AddAttribute("name", "vol");
        param->AddAttribute("value", "1.0");
        TXMLNode* linear = param->AddChild("linear");
        // The ramp ends with the fade, so the music reaches silence as the show ends.
        linear->AddAttribute("time", XtlTime(FadeStop - FadeStart));
        linear->AddAttribute("value", "0.0");
    });
}

double TDxSlideshowAudio::GetAudioDuration(const QString& fileName) {
    return MediaDurationSeconds(fileName);
}

// ---- the generator ----------------------------------------------------------------------------

TDxSlideshowXMLGenerator::TDxSlideshowXMLGenerator(std::function<void(double)> onProgress) {
    OnProgress = std::move(onProgress);
    CaptionFont.Font = QFont("Arial Black", 10);
    CaptionFont.Font.setBold(true);
    CaptionFont.Color = QColor(255, 255, 0);
}

TDxSlideshowXMLGenerator::~TDxSlideshowXMLGenerator() {
    DeletePreparedFiles();
}

std::mt19937& TDxSlideshowXMLGenerator::Random() {
    // Shared by all generators and seeded once from the clock. Draws take no lock; GenerateXML
    // reaches them only after the pool has been joined.
    static std::mt19937 random(unsigned(std::chrono::steady_clock::now().time_since_epoch().count()));
    return random;
}

TDxSlideshowVideo* TDxSlideshowXMLGenerator::AddImage() {
    return PlainGuard("XMLGenerator.AddImage failed: ", [&] {
        // The generator owns the clip. The returned pointer stays valid while more clips are
        // added, because a growing vector moves only the owning pointers; Clear ends it.
        Videos.push_back(std::make_unique<TDxSlideshowVideo>(this));
        return Videos.back().get();
    });
}

TDxSlideshowAudio* TDxSlideshowXMLGenerator::AddAudio() {
    return PlainGuard("XMLGenerator.AddAudio failed: ", [&] {
        Audios.push_back(std::make_unique<TDxSlideshowAudio>(this));
        return Audios.back().get();
    });
}

void TDxSlideshowXMLGenerator::Clear() {
    PlainGuard("XMLGenerator.Clear failed: ", [&] {
        Audios.clear();
        // No clip is left to use the prepared files: they go too, so rebuilding a show again and
        // again never fills the temporary folder.
        DeletePreparedFiles();
        Videos.clear();
    });
}

void TDxSlideshowXMLGenerator::SetFont(const TCaptionFont& font) {
    CaptionFont = font;
}

void TDxSlideshowXMLGenerator::DeletePreparedFiles() {
    // No lock is taken here, so this must not run while the pool of PrepareImages is adding names.
    for (const QString& file : FMadeFiles) {
        QFile::remove(file); // removes the file itself, never what a link points to
    }
    FMadeFiles.clear();
    for (auto& v : Videos) {
        v->ResizedFile.clear();
    }
}

// Splits the music's total length evenly over the pictures and lets neighbours overlap by the
// transition time. With 60 s of music, 4 pictures and a transition of 2 s, a slot is 15 s: the
// first clip runs from 0 to 16, the second from 14 to 31 with its transition from 14 to 16, and
// the last from 44 to 60. Without music the total is 0 and the clips get no length, so the audio
// must be added first.
void TDxSlideshowXMLGenerator::ComputeAutoDurations(double transitionDuration) {
    const double t = transitionDuration;
    double total = 0;
    for (auto& a : Audios) {
        const double d = TDxSlideshowAudio::GetAudioDuration(a->AudioFile);
        a->StartTime = 0;
        a->StopTime = d;
        a->FadeStart = 0;
        a->FadeStop = 0;
        total += d;
    }
    if (Videos.empty()) {
        return;
    }
    const double slot = total / double(Videos.size());
    for (size_t i = 0; i < Videos.size(); ++i) {
        TDxSlideshowVideo& v = *Videos[i];
        v.StartTime = std::max(0.0, double(i) * slot - t / 2);
        v.StopTime = std::min(total, double(i + 1) * slot + t / 2);
        v.TransitionStart = std::max(0.0, double(i) * slot - t / 2);
        v.TransitionStop = v.TransitionStart + t;
    }
}

void TDxSlideshowXMLGenerator::PrepareImages() {
    Cancelled = false;
    std::vector<TDxSlideshowVideo*> work;
    for (const auto& v : Videos) {
        if (v->NeedsWork()) {
            work.push_back(v.get());
        }
    }
    // The early return also keeps the clamp below valid, since its upper bound must be at least 1.
    if (work.empty()) {
        return;
    }
    // A bounded pool prepares the pictures, each in its own imaging session; this thread reports
    // progress (over the pictures being prepared only) and keeps the user interface alive.
    const int threads = std::clamp(QThread::idealThreadCount(), 1, std::min(8, int(work.size())));
    std::atomic<size_t> next{0};
    std::atomic<int> done{0};
    std::atomic<int> running{threads};
    std::mutex lock;
    std::condition_variable wake;
    std::exception_ptr failure;
    // Copied because event handlers run during the wait and could change the fields; the pool is
    // given one size and format throughout.
    const int width = Width, height = Height, format = ImageFormat;
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&] {
            for (;;) {
                const size_t i = next++;
                if (i >= work.size() || Cancelled) {
                    break;
                }
                try {
                    work[i]->Resize(width, height, format);
                } catch (...) {
                    // An exception that left the thread function would end the program, so the
                    // first one is kept here and rethrown by the calling thread after the join.
                    std::lock_guard guard(lock);
                    if (!failure) {
                        failure = std::current_exception();
                    }
                    Cancelled = true; // the others stop after their current picture
                }
                // Counted after a failure too, and before running goes down: once running is 0,
                // done is final and the loop below can report the last pictures.
                ++done;
                wake.notify_one();
            }
            --running;
            wake.notify_one();
        });
    }
    int reported = 0;
    try {
        while (running > 0 || reported < done) {
            {
                std::unique_lock guard(lock);
                // The notifications are sent without the lock, so one can slip past the wait. The
                // 50 ms limit covers that and keeps events flowing during a slow picture.
                wake.wait_for(guard, std::chrono::milliseconds(50),
                              [&] { return reported < done || running == 0; });
            }
            while (reported < done) {
                ++reported;
                ReportProgress(double(reported) / double(work.size()) * 100.0);
            }
            // User interface handlers can run in here. They must not clear the generator, because
            // the pool holds plain pointers to its clips.
            PumpMessages ? PumpMessages() : QCoreApplication::processEvents();
        }
    } catch (...) {
        // The threads must be joined before the exception leaves: they use this function's locals,
        // and destroying a joinable std::thread ends the program.
        Cancelled = true;
        for (std::thread& t : pool) {
            t.join();
        }
        throw;
    }
    for (std::thread& t : pool) {
        t.join();
    }
    // If Cancelled was set without a failure, the method returns normally and clips not yet
    // reached stay unprepared.
    if (failure) {
        std::rethrow_exception(failure);
    }
}

QString TDxSlideshowXMLGenerator::GenerateXML() {
    return PlainGuard("Error generating xml video definition: ", [&] {
        PrepareImages();
        TXML xml;
        TXMLNode* root = xml.Root();
        root->SetName("timeline");
        TXMLNode* video = root->AddChild("group");
        video->AddAttribute("type", "video");
        video->AddAttribute("bitdepth", "24");
        video->AddAttribute("framerate", "29.97");
        video->AddAttribute("width", QString::number(Width));
        video->AddAttribute("height", QString::number(Height));
        for (size_t i = 0; i < Videos.size(); ++i) {
            // Tracks follow the order in which the clips were added. The first clip has no picture
            // before it, so it gets a transition only when TransitionToFirst asks for one.
            Videos[i]->AddToXML(*video, i > 0 || TransitionToFirst);
        }
        if (!Audios.empty()) {
            TXMLNode* audio = root->AddChild("group");
            audio->AddAttribute("type", "audio");
            for (auto& a : Audios) {
                a->AddToXML(*audio);
            }
        }
        return EncodeHighChars(xml.GetString());
    });
}
