/*
 * Chooses between a linked-in engine and the loadable module, and makes players from whichever it
 * gets.
 */
#include "platform/modules/ProgramModule.h"
#include "platform/movieengine/MovieEngine.h"

#include <QtMultimedia/qtmultimediaversion.h>

#include <atomic>

namespace {
std::atomic<const TMovieEngine*> gLinked{nullptr};
}

void UseLinkedMovieEngine(const TMovieEngine* engine) {
    gLinked = engine;
}

const TMovieEngine* MovieEngine(QString* error) {
    // A linked engine wins, and the module is then not touched; *error stays as it was.
    if (const TMovieEngine* linked = gLinked) {
        return linked;
    }
    auto entry = reinterpret_cast<TMovieEngineFn>(
        ProgramModuleEntry(QString::fromLatin1(kMovieEngineModule), kMovieEngineEntry, error));
    // On null, ProgramModuleEntry has already put the reason in *error.
    return entry ? entry() : nullptr;
}

std::unique_ptr<TMoviePlayback> NewMoviePlayback(bool withSound, QString* error) {
    const TMovieEngine* engine = MovieEngine(error);
    return std::unique_ptr<TMoviePlayback>(engine ? engine->NewPlayback(withSound) : nullptr);
}

QString MovieEngineVersionText() {
    return QStringLiteral("Qt Multimedia " QTMULTIMEDIA_VERSION_STR);
}
