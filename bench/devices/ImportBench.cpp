// Importing 2,000 distinct camera JPEGs (1200 x 900, EXIF dates and an embedded thumbnail, 10
// folders of 200) through the import wizard, driven offscreen from GO to the finish page, followed by the
// album view's save: every picture then has its record and thumbnail in the library. The
// reference copies the tree with cp -r and makes the thumbnails with vipsthumbnail at the
// library's thumbnail size on all cores. Also printed: the longest gap between two ticks of a
// 5 ms timer on the user-interface thread while the wizard ran.
#include "common/BenchCard.h"
#include "common/RatioReporter.h"

#include "Library/Utils/core/LibUtilsSystem.h"
#include "Library/Utils/db/AmDB.h"
#include "Library/Utils/db/LibDB.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/library/WatchFolders.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/PictureModule.h"
#include "Library/Utils/pict/list/PictList.h"
#include "Library/Utils/system/PictureDirectory.h"
#include "admin/AmPrefs.h"
#include "devices/import/ImportWizard.h"
#include "main/albumview/AlbumView.h"
#include "main/frame/FormMainFrm.h"
#include "platform/registry/RegistryStore.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

namespace {

constexpr int kFolders = 10;
constexpr int kPerFolder = 200;

class TQuietPrompter : public TLibraryPrompter {
public:
    bool ShowMessage(const QString&, const QString& text, bool, bool) override {
        std::fprintf(stderr, "%s\n", qPrintable(text));
        return true;
    }
    bool AskYesNo(const QString&, const QString&) override { return true; }
    bool AskLocateAnother(const QString&) override { return false; }
    std::optional<QString> SelectFolder(const QString&) override { return std::nullopt; }
    bool AskCreateHere(const QString&) override { return false; }
};

// Whether the card below root still holds exactly the pictures the manifest lists, each at the
// size it was made with.
bool CardIntact(const QString& root, const QString& manifest) {
    QFile list(manifest);
    if (!list.open(QIODevice::ReadOnly)) {
        return false;
    }
    int listed = 0;
    for (const QByteArray& line : list.readAll().split('\n')) {
        const int space = line.lastIndexOf(' ');
        if (space <= 0) {
            continue;
        }
        const QFileInfo file(root + "/" + QString::fromUtf8(line.left(space)));
        if (!file.isFile() || file.size() != line.mid(space + 1).toLongLong()) {
            return false;
        }
        ++listed;
    }
    int present = 0;
    for (QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();
         it.next()) {
        ++present;
    }
    return listed == kFolders * kPerFolder && present == listed;
}

// The camera card: 10 folders of 200 distinct pictures, each with its EXIF date and embedded
// thumbnail. Made once into a folder beside the benchmark and reused by later runs, since making
// it takes longer than importing it; a card found changed is made again.
const QString& Card() {
    static const QString card = [] {
        const QString cache = QCoreApplication::applicationDirPath() + "/bench-cache";
        const QString root = cache + "/import-card";
        const QString manifest = cache + "/import-card.made";
        if (CardIntact(root, manifest)) {
            return root;
        }
        QFile::remove(manifest);
        QDir(root).removeRecursively();
        std::printf("making the camera card of %d pictures in %s\n", kFolders * kPerFolder, qPrintable(root));
        QByteArray lines;
        for (const QString& path : MakeBenchCard(root, {.Folders = kFolders, .PerFolder = kPerFolder})) {
            lines += QDir(root).relativeFilePath(path).toUtf8() + ' ' +
                     QByteArray::number(QFileInfo(path).size()) + '\n';
        }
        QFile list(manifest);
        if (!list.open(QIODevice::WriteOnly) || list.write(lines) != lines.size()) {
            std::fprintf(stderr, "unable to write %s: the card is made again next time\n",
                         qPrintable(manifest));
        }
        return root;
    }();
    return card;
}

struct Library {
    QTemporaryDir dir;
    TQuietPrompter prompter;
    std::unique_ptr<TFormAlbumView> view;

    Library() {
        RegistryStore::SetDefaultFiles(dir.path() + "/user.ini", dir.path() + "/machine.ini");
        InitializePictureDirectory();
        InitializeAmPrefs();
        AmPrefs->PhysicalMemoryMB = [] { return 4096; };
        AmPrefs->ImportFixedPart = dir.path() + "/pics/Imported";
        AmPrefs->ImportDynamicFilename = QString();
        QDir().mkpath(dir.path() + "/lib");
        LibraryDb = std::make_unique<TAmDB>(dbSQLite);
        LibraryDb->ConnectToDatabases(dir.path() + "/lib", false);
        view = std::make_unique<TFormAlbumView>();
        view->IsWatchDirAvail = [] { return true; };
        view->IsReadOnly = [] { return false; };
        view->Prompter = [this] { return &prompter; };
        view->Initialize();
        TPicDir* watch = view->IndexFile()->GetPicDirs().AddPicDir(QStringLiteral("P1"), ComputerName);
        watch->FPath = dir.path() + "/pics/";
        watch->FScanHost = ComputerName;
        watch->FOnline = true;
        watch->FAutoScan = false;
        QDir().mkpath(watch->FPath);
        watch->AddToDb(*LibraryDb->NdxDb);
    }
    ~Library() {
        view.reset();
        LibraryDb.reset();
    }
};

double gLongestGapMs = 0;

void Import_ours(benchmark::State& state) {
    Card();
    for (auto _ : state) {
        state.PauseTiming();
        auto lib = std::make_unique<Library>();
        ImportDestMemory() = {};
        QString finished;
        QElapsedTimer sinceTick;
        double longest = 0;
        QTimer ticker;
        ticker.setInterval(5);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            longest = std::max(longest, double(sinceTick.nsecsElapsed()) / 1e6);
            sinceTick.restart();
        });
        QTimer::singleShot(0, [&] {
            TFormImportWizard* form = FormImportWizard();
            if (!form) {
                return;
            }
            form->cbRecursiveAll->click();
            form->BtnNextClick();
            sinceTick.start();
            ticker.start();
            form->BtnNextClick();
            ticker.stop();
            finished = form->lbFinishedMsg->text();
            form->BtnNextClick();
        });
        state.ResumeTiming();
        StartImportWizardForPath(*lib->view, lib->prompter, Card(), {}, nullptr);
        lib->view->SaveChanges();
        state.PauseTiming();
        gLongestGapMs = std::max(gLongestGapMs, longest);
        const QString thumbnails =
            GetStrValFromSQL(LibraryDb->ThumbsDb.get(), "select count(*) from thumbnails");
        if (thumbnails.toInt() != kFolders * kPerFolder) {
            state.SkipWithError(("thumbnails stored: " + thumbnails).toStdString().c_str());
        }
        if (finished !=
            QString("Copied: %1 images successfully. ").arg(kFolders * kPerFolder).replace("2000", "2,000")) {
            state.SkipWithError(("unexpected end: " + finished).toStdString().c_str());
        }
        lib.reset();
        // A skipped run stops here: the library aborts on timing resumed after an error.
        if (state.error_occurred()) {
            break;
        }
        state.ResumeTiming();
    }
    state.counters["longest_ui_gap_ms"] = gLongestGapMs;
}

void Import_reference(benchmark::State& state) {
    Card();
    // The library's thumbnail size.
    const int size = AmPrefs ? AmPrefs->ThumbSize : 180;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        state.ResumeTiming();
        QProcess::execute("cp", {"-r", Card(), dir.path() + "/copy"});
        // Every copy through vipsthumbnail, one process per core over its share of the folders.
        const int cores = std::max(1, QThread::idealThreadCount());
        std::vector<std::unique_ptr<QProcess>> runs;
        QStringList files;
        for (const QString& sub : QDir(dir.path() + "/copy").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            for (const QString& name : QDir(dir.path() + "/copy/" + sub).entryList(QDir::Files)) {
                files << dir.path() + "/copy/" + sub + "/" + name;
            }
        }
        for (int c = 0; c < cores; ++c) {
            QStringList share;
            for (int i = c; i < files.size(); i += cores) {
                share << files[i];
            }
            auto run = std::make_unique<QProcess>();
            run->start("vipsthumbnail", QStringList{"-s", QString::number(size), "-o", "tn_%s.jpg"} + share);
            runs.push_back(std::move(run));
        }
        for (auto& run : runs) {
            run->waitForFinished(-1);
        }
    }
}

} // namespace

BENCHMARK(Import_ours)->Name("Import2000/ours")->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(Import_reference)
    ->Name("Import2000/reference")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    const TPictureModule pictures;
    const int result = RunRatioBenchmarks(argc, argv);
    std::printf("longest user-interface gap during the import: %.1f ms\n", gLongestGapMs);
    LibraryDb.reset();
    return result;
}
