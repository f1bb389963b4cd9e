#pragma once
// The loaded form of a photo show: the editing layer's timeline read from the generator's text,
// with the Windows Media profile that sets the rates of a rendered file.
#include "export/photoshow/DxSlideshowGenerator.h"
#include "platform/editing/EditTimeline.h"

class TDxTimeLine;

// Loads timeline text into its timeline through a private temporary file, then checks that every
// source exists and decodes.
class TDxXML {
public:
    explicit TDxXML(TDxTimeLine& owner) : FOwner(owner) {}
    void LoadXML(const QString& text);

private:
    TDxTimeLine& FOwner;
};

class TDxTimeLine : public TDxBase {
public:
    TDxTimeLine();
    TEdTimeline Timeline;
    TDxXML Xml;
    int Width = 320, Height = 240;

    void Clear();
    void LoadFromGenerator(TDxSlideshowXMLGenerator& generator);
    void SetPreviewMode(bool on);
    bool HasAudioGroup() const;
    bool IsEmpty() const { return Timeline.Groups.empty(); }
    QString GetWMProfile() const;
};

// The profile text for a frame size, with or without its audio stream.
QString WMProfileText(int width, int height, bool audio);
