/*
 * Holds a loaded photo show and writes the Windows Media profile that fits it. LoadFromGenerator
 * takes over the generator's frame size and passes its text to LoadXML, which sends it through a
 * temporary file to the timeline reader, checks the sources and only then replaces Timeline.
 * GetWMProfile builds on that state: the stored width picks a row of rates, and the audio group
 * decides whether an audio stream is written. Before a load it answers for the default 320 by 240.
 */
#include "export/photoshow/DxTimeLine.h"

#include "Library/Utils/core/errors/CvException.h"

#include <QFile>
#include <QStringList>

void TDxXML::LoadXML(const QString& text) {
    PlainGuard("TdxXML.LoadXML failed: ", [&] {
        const QString file = NewPrivateTempFile("cvss", ".xtl");
        // Deletes the temporary file on each way out, a throw included. It is declared before the
        // QFile, and locals are destroyed in reverse order, so the file is closed before it is
        // removed; some systems refuse to delete an open one.
        struct Remove {
            QString F;
            ~Remove() { QFile::remove(F); }
        } remove{file};
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(text.toUtf8()) < 0) {
            throw std::runtime_error(("Unable to write " + file).toStdString());
        }
        // QFile buffers its writes, and the reader opens the file by name; without this close it
        // could find the text cut short or missing.
        out.close();
        // Reading and checking work on a local timeline. When either throws, the move below is not
        // reached and the owner keeps the timeline it had.
        TEdTimeline timeline = ReadXtlFile(file);
        ValidateSourceNames(timeline);
        FOwner.Timeline = std::move(timeline);
    });
}

TDxTimeLine::TDxTimeLine() : Xml(*this) {}

void TDxTimeLine::Clear() {
    PlainGuard("Error clearing timeline: ", [&] { Timeline.ClearAllGroups(); });
}

void TDxTimeLine::LoadFromGenerator(TDxSlideshowXMLGenerator& generator) {
    PlainGuard("Error loading definition from string: ", [&] {
        generator.OnProgress = OnProgress;
        Width = generator.Width;
        Height = generator.Height;
        Xml.LoadXML(generator.GenerateXML());
    });
}

void TDxTimeLine::SetPreviewMode(bool on) {
    PlainGuard("Error chainging group visibility: ", [&] { Timeline.SetPreviewMode(on); });
}

bool TDxTimeLine::HasAudioGroup() const {
    return Timeline.HasAudioGroup();
}

namespace {

// One profile's values as WMProfileText places them: A, S, R, B and C go into the audio stream, V,
// K, X and Y into the video stream. B is A in bytes, so change them together: 32000 / 8 = 4000 and
// 128040 / 8 = 16005.
struct TProfileRow {
    const char* Name;
    const char* Guid;
    bool Streaming;
    int A, S, R, B;
    const char* C;
    int V, K, X, Y;
};

const char* const D1 =
    "Use when streaming from a Web server using HTTP protocol. Encodes a single video bit rate.";
const char* const D2 =
    "Use for high-quality video and audio content, or with content intended for local playback "
    "or download and play. Target audience has a LAN,  cable modem, or xDSL connection.";

// Chooses by width alone, with exclusive upper bounds: 319 gets the first row, 320 the second, 640
// the third and 800 the last. The first three rows bring their own frame size, so a 400 by 300
// show gets a profile for 320 by 240.
TProfileRow RowFor(int width, int height) {
    if (width < 320) {
        return {"Video for Web servers (28.8 Kbps)",
                "{70A32E2B-E2DF-4EBD-9105-D9CA194A2D50}",
                true,
                32000,
                768,
                32000,
                4000,
                "008800001700001E0000",
                96000,
                40000000,
                160,
                120};
    }
    if (width < 640) {
        return {"Video for broadband NTSC (384 Kbps)",
                "{AE89F7F7-F6E3-4822-AACF-F3A2CFF927D2}",
                false,
                32000,
                768,
                32000,
                4000,
                "008800001700001E0000",
                314000,
                40000000,
                320,
                240};
    }
    if (width < 800) {
        return {"Video for broadband NTSC (1500 Kbps total)",
                "{0B89164A-5490-4686-9E37-5A80884E5146}",
                false,
                128040,
                2973,
                44100,
                16005,
                "008800000F00E95C0000",
                1368000,
                30000000,
                640,
                480};
    }
    return {"Video for broadband NTSC (1500 Kbps total)",
            "{D8A98237-7C12-4AFF-BE5B-0046DA67E28A}",
            false,
            128040,
            2973,
            44100,
            16005,
            "008800000F00E95C0000",
            1368000,
            30000000,
            width,
            height};
}

// Writes elements with the first attribute on the element's line and each further one on a line
// of its own, lined up under the first.
class TProfileWriter {
public:
    // Needs at least one attribute, since the bracket that ends the tag is written with the last
    // one. An element opened with empty false stays on the name stack until its Close; an empty
    // one ends itself and leaves the depth alone. Values are written unescaped, so they must hold
    // no XML special characters.
    void Open(const QString& name, const QList<QPair<QString, QString>>& attrs, bool empty) {
        const QString indent(FDepth * 4, ' ');
        const QString head = indent + "<" + name + " ";
        // At depth 1, streamconfig gives 4 + 1 + 12 + 1 = 18 columns, so its further attributes
        // start after 18 spaces.
        const QString pad(head.size(), ' ');
        for (int i = 0; i < attrs.size(); ++i) {
            const QString line = (i == 0 ? head : pad) + attrs[i].first + "=\"" + attrs[i].second + "\"";
            FText += line + (i + 1 == attrs.size() ? (empty ? "/>" : ">") : "") + "\r\n";
        }
        if (!empty) {
            FNames << name;
            ++FDepth;
        }
    }
    void Close() {
        // The depth drops first so that the end tag lines up with its start tag. The name stack
        // must not be empty here.
        --FDepth;
        FText += QString(FDepth * 4, ' ') + "</" + FNames.takeLast() + ">\r\n";
    }
    QString Text() const { return FText; }

private:
    QString FText;
    QStringList FNames;
    int FDepth = 0;
};

QString N(qint64 v) {
    return QString::number(v);
}

} // namespace

QString WMProfileText(int width, int height, bool audio) {
    const TProfileRow r = RowFor(width, height);
    TProfileWriter w;
    w.Open(
        "profile",
        {{"version", "458752"}, {"name", r.Name}, {"guid", r.Guid}, {"description", r.Streaming ? D1 : D2}},
        false);
    if (audio) {
        w.Open("streamconfig",
               {{"majortype", "{73647561-0000-0010-8000-00AA00389B71}"},
                {"streamnumber", "1"},
                {"streamname", "Audio Stream"},
                {"inputname", "Audio"},
                {"bitrate", N(r.A)},
                {"bufferwindow", "-1"}},
               false);
        w.Open("wmmediatype",
               {{"subtype", "{00000161-0000-0010-8000-00AA00389B71}"},
                {"bfixedsizesamples", "1"},
                {"btemporalcompression", "0"},
                {"lsamplesize", N(r.S)}},
               false);
        w.Open("waveformatex",
               {{"wFormatTag", "353"},
                {"nChannels", "2"},
                {"nSamplesPerSec", N(r.R)},
                {"nAvgBytesPerSec", N(r.B)},
                {"nBlockAlign", N(r.S)},
                {"wBitsPerSample", "16"},
                {"codecdata", r.C}},
               true);
        w.Close();
        w.Close();
    }
    // Stream numbers run from 1 without a gap, so the video stream is 2 behind audio and 1 on its
    // own.
    w.Open("streamconfig",
           {{"majortype", "{73646976-0000-0010-8000-00AA00389B71}"},
            {"streamnumber", audio ? "2" : "1"},
            {"streamname", "Video Stream"},
            {"inputname", "Video"},
            {"bitrate", N(r.V)},
            {"bufferwindow", "-1"}},
           false);
    w.Open("videomediaprops", {{"maxkeyframespacing", N(r.K)}, {"quality", "0"}}, true);
    w.Open("wmmediatype",
           {{"subtype", "{31564D57-0000-0010-8000-00AA00389B71}"},
            {"bfixedsizesamples", "0"},
            {"btemporalcompression", "1"},
            {"lsamplesize", "0"}},
           false);
    w.Open("videoinfoheader", {{"dwbitrate", N(r.V)}, {"dwbiterrorrate", "0"}, {"avgtimeperframe", "333333"}},
           false);
    for (const char* rect : {"rcsource", "rctarget"}) {
        w.Open(rect, {{"left", "0"}, {"top", "0"}, {"right", N(r.X)}, {"bottom", N(r.Y)}}, true);
    }
    w.Open("bitmapinfoheader",
           {{"biwidth", N(r.X)},
            {"biheight", N(r.Y)},
            {"biplanes", "1"},
            {"bibitcount", "24"},
            {"bicompression", "WMV1"},
            {"bisizeimage", "0"},
            {"bixpelspermeter", "0"},
            {"biypelspermeter", "0"},
            {"biclrused", "0"},
            {"biclrimportant", "0"}},
           true);
    w.Close(); // videoinfoheader
    w.Close(); // wmmediatype
    w.Close(); // streamconfig
    w.Close(); // profile
    return w.Text();
}

QString TDxTimeLine::GetWMProfile() const {
    return WMProfileText(Width, Height, HasAudioGroup());
}
