/*
 * Reads a timeline from XML text into groups, tracks, clips, transitions and volume envelopes, and
 * answers simple questions about it. ReadXtlFile passes its text to ReadXtl, which runs the parser
 * once over it; a malformed value, an unknown group type, transition or effect, or an XML error
 * ends the reading with EEditingError, while unknown elements are skipped. Parsing does not touch
 * the media files: ValidateSourceNames is the separate step that checks them.
 */
#include "platform/editing/EditTimeline.h"

#include "platform/editing/AudioSource.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>

// The first video group, or null. The pointer leads into Groups and is valid only as long as that
// list is not changed.
const TEdGroup* TEdTimeline::VideoGroup() const {
    for (const TEdGroup& g : Groups) {
        if (g.Type == TEdGroupType::Video) {
            return &g;
        }
    }
    return nullptr;
}

const TEdGroup* TEdTimeline::AudioGroup() const {
    for (const TEdGroup& g : Groups) {
        if (g.Type == TEdGroupType::Audio) {
            return &g;
        }
    }
    return nullptr;
}

void TEdTimeline::SetPreviewMode(bool on) {
    for (TEdGroup& g : Groups) {
        g.PreviewMode = on;
    }
}

// The latest stop of any clip in any group; transitions and envelopes do not lengthen the
// timeline, and one without clips lasts 0.
double TEdTimeline::Duration() const {
    double end = 0;
    for (const TEdGroup& g : Groups) {
        for (const TEdTrack& t : g.Tracks) {
            for (const TEdClip& c : t.Clips) {
                end = std::max(end, c.Stop);
            }
        }
    }
    return end;
}

namespace {

[[noreturn]] void Fail(const QString& text) {
    throw EEditingError(text.toStdString());
}

// The fallback only stands in for a missing attribute. One that is present but malformed fails
// even when it is optional.
double Number(const QXmlStreamAttributes& attrs, const char* name, double fallback, bool required) {
    if (!attrs.hasAttribute(QLatin1String(name))) {
        if (required) {
            Fail(QStringLiteral("missing attribute \"%1\"").arg(QLatin1String(name)));
        }
        return fallback;
    }
    bool ok = false;
    const double value = attrs.value(QLatin1String(name)).toDouble(&ok);
    // Qt reads "inf" and "nan" as numbers, so they are refused here; a NaN would pass the
    // comparisons in CheckSpan.
    if (!ok || !std::isfinite(value)) {
        Fail(QStringLiteral("attribute \"%1\" is not a number: %2")
                 .arg(QLatin1String(name), attrs.value(QLatin1String(name)).toString()));
    }
    return value;
}

// A span of no length is allowed: 2 to 2 passes, 2 to 1 does not.
void CheckSpan(double start, double stop, const char* what) {
    if (start < 0 || stop < start) {
        Fail(QStringLiteral("%1 from %2 to %3 is not a valid span")
                 .arg(QLatin1String(what))
                 .arg(start)
                 .arg(stop));
    }
}

// Recursive descent over a forward-only reader. Each element method is entered with the reader on
// its start tag and leaves it on the matching end tag; the loops over NextChildStart depend on
// this to stay at their own level.
class TXtlParser {
public:
    explicit TXtlParser(const QString& text) : FXml(text) {}

    TEdTimeline Parse() {
        TEdTimeline timeline;
        if (!NextStart() || FXml.name() != QLatin1String("timeline")) {
            Fail(QStringLiteral("the text is not a timeline"));
        }
        while (NextChildStart()) {
            if (FXml.name() == QLatin1String("group")) {
                // Group reads up to its own end tag, so only the elements not handled need
                // skipping.
                timeline.Groups.push_back(Group());
            } else {
                FXml.skipCurrentElement();
            }
        }
        Check();
        if (!timeline.VideoGroup() && !timeline.AudioGroup()) {
            Fail(QStringLiteral("the timeline has no group"));
        }
        return timeline;
    }

private:
    TEdGroup Group() {
        TEdGroup group;
        // Taken before the children are read, because the reader's attributes change with each new
        // element.
        const QXmlStreamAttributes a = FXml.attributes();
        const QString type = a.value(QLatin1String("type")).toString();
        if (type == QLatin1String("video")) {
            group.Type = TEdGroupType::Video;
            group.Width = int(Number(a, "width", 320, false));
            group.Height = int(Number(a, "height", 240, false));
            group.FrameRate = Number(a, "framerate", 29.97, false);
            group.BitDepth = int(Number(a, "bitdepth", 24, false));
            // Both limits are allowed sizes: 16 and 4096 pass, 15 and 4097 fail.
            if (group.Width < 16 || group.Height < 16 || group.Width > 4096 || group.Height > 4096) {
                Fail(QStringLiteral("frame size %1 x %2 is out of range").arg(group.Width).arg(group.Height));
            }
        } else if (type == QLatin1String("audio")) {
            group.Type = TEdGroupType::Audio;
        } else {
            Fail("unknown group type \"" + type + "\"");
        }
        while (NextChildStart()) {
            if (FXml.name() == QLatin1String("track")) {
                group.Tracks.push_back(Track());
            } else {
                FXml.skipCurrentElement();
            }
        }
        return group;
    }

    TEdTrack Track() {
        TEdTrack track;
        while (NextChildStart()) {
            const QXmlStreamAttributes a = FXml.attributes();
            if (FXml.name() == QLatin1String("clip")) {
                TEdClip clip;
                clip.Start = Number(a, "start", 0, true);
                clip.Stop = Number(a, "stop", 0, true);
                clip.MediaStart = Number(a, "mstart", 0, false);
                clip.Source = a.value(QLatin1String("src")).toString();
                CheckSpan(clip.Start, clip.Stop, "clip");
                if (clip.Source.isEmpty()) {
                    Fail(QStringLiteral("a clip has no source"));
                }
                track.Clips.push_back(clip);
                // Moves to the clip's end tag; otherwise the next search would go into the clip
                // and stop at its end instead of the track's. Transition and Envelope do this
                // themselves.
                FXml.skipCurrentElement();
            } else if (FXml.name() == QLatin1String("transition")) {
                track.Transitions.push_back(Transition(a));
            } else if (FXml.name() == QLatin1String("effect")) {
                track.Envelopes.push_back(Envelope(a));
            } else {
                FXml.skipCurrentElement();
            }
        }
        return track;
    }

    // The class id decides between fade and wipe, in either letter case. An unknown one fails
    // rather than being shown as something else.
    TEdTransition Transition(const QXmlStreamAttributes& a) {
        TEdTransition t;
        t.Start = Number(a, "start", 0, true);
        t.Stop = Number(a, "stop", 0, true);
        CheckSpan(t.Start, t.Stop, "transition");
        const QString clsid = a.value(QLatin1String("clsid")).toString();
        if (clsid.compare(QLatin1String(FadeClsid), Qt::CaseInsensitive) == 0) {
            t.Fade = true;
        } else if (clsid.compare(QLatin1String(WipeClsid), Qt::CaseInsensitive) == 0) {
            t.Fade = false;
        } else {
            Fail("unknown transition " + clsid);
        }
        while (NextChildStart()) {
            const QXmlStreamAttributes p = FXml.attributes();
            if (FXml.name() == QLatin1String("param") &&
                p.value(QLatin1String("name")) == QLatin1String("MaskNum")) {
                // Without this parameter MaskNum keeps its default; when it is given several
                // times, the last one counts.
                t.MaskNum = int(Number(p, "value", 1, true));
            }
            FXml.skipCurrentElement();
        }
        return t;
    }

    TEdVolumeEnvelope Envelope(const QXmlStreamAttributes& a) {
        TEdVolumeEnvelope e;
        e.Start = Number(a, "start", 0, true);
        e.Stop = Number(a, "stop", 0, true);
        CheckSpan(e.Start, e.Stop, "effect");
        const QString clsid = a.value(QLatin1String("clsid")).toString();
        if (clsid.compare(QLatin1String(VolumeClsid), Qt::CaseInsensitive) != 0) {
            Fail("unknown effect " + clsid);
        }
        while (NextChildStart()) {
            const QXmlStreamAttributes p = FXml.attributes();
            if (FXml.name() == QLatin1String("param") &&
                p.value(QLatin1String("name")) == QLatin1String("vol")) {
                e.Volume = Number(p, "value", 1.0, false);
                // The ramp starts out flat, so a volume without a "linear" child gives the same
                // gain all along. With a volume of 0 and a linear of time 2 and value 1, Gain
                // gives 0.5 after one second.
                e.RampValue = e.Volume;
                while (NextChildStart()) {
                    if (FXml.name() == QLatin1String("linear")) {
                        const QXmlStreamAttributes l = FXml.attributes();
                        // A negative time becomes 0, which makes the ramp value hold from the
                        // start.
                        e.RampTime = std::max(0.0, Number(l, "time", 0, true));
                        e.RampValue = Number(l, "value", e.Volume, true);
                    }
                    FXml.skipCurrentElement();
                }
            } else {
                FXml.skipCurrentElement();
            }
        }
        return e;
    }

    // Goes to the first start tag of the text, past the XML declaration and comments; used for the
    // root only.
    bool NextStart() {
        while (!FXml.atEnd()) {
            if (FXml.readNext() == QXmlStreamReader::StartElement) {
                Count();
                return true;
            }
        }
        Check();
        return false;
    }

    bool NextChildStart() {
        const bool found = FXml.readNextStartElement();
        if (found) {
            Count();
        }
        // The reader also returns false on an error. Checking here means that false tells callers
        // just one thing: the current element has ended.
        Check();
        return found;
    }

    void Count() {
        // Called for each element the parser steps onto, so the limit holds for the whole text and
        // not per group or track.
        if (++FElements > MaxXtlElements) {
            Fail(QStringLiteral("the timeline has too many elements"));
        }
    }

    void Check() {
        if (FXml.hasError()) {
            Fail(QStringLiteral("XML error at line %1: %2").arg(FXml.lineNumber()).arg(FXml.errorString()));
        }
    }

    QXmlStreamReader FXml;
    int FElements = 0;
};

} // namespace

TEdTimeline ReadXtl(const QString& text) {
    // Checked here as well as in ReadXtlFile, because text can also come in directly.
    if (text.size() > MaxXtlBytes) {
        Fail(QStringLiteral("the timeline text is too long"));
    }
    return TXtlParser(text).Parse();
}

TEdTimeline ReadXtlFile(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        Fail("unable to read " + fileName + ": " + file.errorString());
    }
    // Checked before reading, so that an oversized file is not loaded into memory first.
    if (file.size() > MaxXtlBytes) {
        Fail(QStringLiteral("the timeline text is too long"));
    }
    return ReadXtl(QString::fromUtf8(file.readAll()));
}

// Stops at the first clip that fails, with its name in the error. Relative names are looked up
// from the current folder.
void ValidateSourceNames(const TEdTimeline& timeline) {
    for (const TEdGroup& g : timeline.Groups) {
        for (const TEdTrack& t : g.Tracks) {
            for (const TEdClip& c : t.Clips) {
                if (!QFileInfo(c.Source).isFile()) {
                    Fail("Source file not found: " + c.Source);
                }
                if (g.Type == TEdGroupType::Video) {
                    QImageReader reader(c.Source);
                    // Asks for format and size only, without decoding the pixels, which keeps the
                    // check quick for many pictures. A picture damaged further in can still pass.
                    if (!reader.canRead() || !reader.size().isValid()) {
                        Fail("Source file cannot be decoded: " + c.Source);
                    }
                } else {
                    QString why;
                    if (!CanDecodeAudio(c.Source, why)) {
                        Fail("Source file cannot be decoded: " + c.Source + " (" + why + ")");
                    }
                }
            }
        }
    }
}
