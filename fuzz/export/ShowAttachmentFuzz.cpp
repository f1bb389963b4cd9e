// Fuzz target of the slide-show reader: random tails behind a small player file are searched,
// indexed and extracted without crashing, hanging or taking memory without bound, and a show
// read from them loads its settings or fails with an error.
#include "common/FuzzTarget.h"
#include "export/slideshow/CvSlideshow.h"
#include "export/slideshow/SfxAttTools.h"
#include "export/slideshow/SfxExeAttachment.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

namespace {

constexpr int StubSize = 3000;

const QTemporaryDir& Folder() {
    static QTemporaryDir dir;
    return dir;
}

QString ShowFile() {
    return Folder().path() + "/show.run";
}

void WriteShow(const QByteArray& tail) {
    QFile file(ShowFile());
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(QByteArray(StubSize, 'E'));
    file.write(tail);
}

} // namespace

std::vector<std::string> FuzzSeeds() {
    WriteShow({});
    QByteArray slide(600, 'j');
    QBuffer stream(&slide);
    stream.open(QIODevice::ReadOnly);
    AttachStreamToExe(ShowFile(), "slide0", stream);
    AttachStringsToExe(ShowFile(), "ssinfo", {"filecount=1", "captioncount=1", "SlideDuration=2.5"});
    AttachStringsToExe(ShowFile(), "caption0", {"A caption"});
    QFile file(ShowFile());
    file.open(QIODevice::ReadOnly);
    const QByteArray whole = file.readAll();
    const QByteArray tail = whole.mid(StubSize);
    return {tail.toStdString(), tail.left(tail.size() / 2).toStdString(), std::string(300, '\0')};
}

std::vector<std::string> FuzzDictionary() {
    return {"\xA3\x61\x4A\x6A", "\x0D\xBF\xF9\x8C", "Stream:slide0", "Strings:ssinfo", "\x78\x9C"};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    WriteShow(QByteArray(reinterpret_cast<const char*>(data), int(size)));
    TSfxSessionIndex index;
    index.Open(ShowFile());
    for (const char* name : {"Stream:slide0", "Strings:ssinfo", "Strings:caption0"}) {
        try {
            QBuffer out;
            out.open(QIODevice::ReadWrite);
            TSfxExeAttachment sfx;
            sfx.SetExeFile(ShowFile());
            sfx.Stream = &out;
            if (const TSfxTrailer* trailer = index.Find(name)) {
                sfx.ExtractSession(index.File(), *trailer);
            }
            sfx.Extract(name);
        } catch (const std::exception&) {
            // Damaged input: an error is the expected answer.
        }
    }
    TCvSlideshow show;
    show.ExeFile = ShowFile();
    try {
        show.LoadFromEXE();
    } catch (const std::exception&) {
        // A show without readable settings fails to load; nothing else may happen.
    }
    return 0;
}
