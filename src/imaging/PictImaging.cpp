/*
 * Wraps the image object for loading, shrinking to JPEG and rendering a PDF page, and turns
 * library failures into results or texts for callers. The loading routines share one path:
 * ApplyPictureSettings puts the global settings on the box before Load, since automatic rotation
 * acts during loading. PDF pages are rendered to bytes first and then read from memory. One
 * process-wide error box callback is shared by VerifyPolyimage and ShowPictErrorBox.
 * VerifyPolyimage also installs the raw decoder check once the library is found.
 */
#include "imaging/PictImaging.h"

#include "Library/Utils/core/LibUtils.h"
#include "Library/Utils/core/errors/DebugOutput.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/pict/PicSettings.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/PictureModule.h"
#include "imaging/LibImageBox.h"
#include "imaging/PipDLL.h"
#include "platform/pdf/PdfDocument.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <mutex>
#include <optional>

namespace {

TPictErrorBox& ErrorBox() {
    static TPictErrorBox box;
    return box;
}

// A new, empty file named after the source with ".jpg", made exclusively in a folder of its own
// inside this user's private temporary folder: nobody else can know or take the name first.
QString NewTempDestination(const QString& source) {
    QTemporaryDir folder(GetTempDirectory() + QStringLiteral("resized-XXXXXX"));
    if (!folder.isValid()) {
        throw ECvPlainError(QStringLiteral("Unable to make a temporary folder"));
    }
    // Without this the QTemporaryDir destructor would delete the folder, and the new file with it,
    // on return.
    folder.setAutoRemove(false);
    // A folder needs the execute bit too, or its owner could not open files inside it.
    QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString dest = folder.filePath(ChangeFileExt(ExtractFileName(StoredPathToOsPath(source)), ".jpg"));
    // O_EXCL makes the call fail when the name exists, and O_NOFOLLOW refuses a symbolic link. The
    // descriptor only serves to create the file; the saver later opens it by name.
    const int fd = ::open(QFile::encodeName(dest).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        throw ECvPlainError("Unable to create " + dest);
    }
    ::close(fd);
    return dest;
}

// Runs while another failure is being described, so an exception from the query becomes text and
// does not replace the first error.
QString LastError(TCvImageBox& box) {
    try {
        return " PolyImage Error: " + box.Get_LastErrorMessage();
    } catch (const std::exception& e) {
        return " Error getting last error from polyimage: " + ExceptionMessage(e);
    }
}

QString LoadFailure(TCvImageBox& box, const QString& fileName, const std::exception& e) {
    return "Load image box failed.  Filename: " + fileName + " Exception text: " + ExceptionMessage(e) +
           LastError(box);
}

} // namespace

void ApplyPictureSettings(TCvImageBox& box, bool withWicTypes) {
    if (!PicSettings) {
        return;
    }
    box.NikonUseDLLs = PicSettings->NikonUseDLLs;
    box.CanonUsingJpeg = PicSettings->CanonUsingJpeg;
    box.SetAutoRotateOnLoad(PicSettings->UseAutoRotate);
    SetPipPixelLimit(PicSettings->MaxImageMegapixels);
    if (withWicTypes && PicSettings->WICEnabled) {
        box.AddWicFileTypes(PicSettings->WICExtensions);
    }
}

void SetPictErrorBox(TPictErrorBox box) {
    ErrorBox() = std::move(box);
}

void RegisterRawDecoderCheck() {
    // The decoder's list needs the imaging library started, which a program start has no other
    // use for: it is read when a raw file first asks, from whichever thread that is.
    struct TDecoderList {
        // call_once lets one thread read the list while others asking at the same time wait for
        // it.
        std::once_flag Once;
        // Stays without a value when reading failed, which differs from a list that was read but
        // is empty.
        std::optional<QSet<QString>> Extensions;
    };
    // The stored check holds a share of the list, so it outlives this function.
    auto list = std::make_shared<TDecoderList>();
    TPict::SetRawDecoderCheck([list](const QString& ext) {
        std::call_once(list->Once, [&list] {
            try {
                QSet<QString> readable;
                for (const QString& one : TCvImageBox::GetExtraWicFileTypes().split(',')) {
                    readable.insert(one.trimmed().toUpper());
                }
                // Moved in only when complete, so a failure half-way leaves no partial list.
                list->Extensions = std::move(readable);
            } catch (const std::exception& e) {
                // The exception ends here, so call_once counts as done: a failed read is logged
                // once and not tried again.
                AddToLog("RegisterRawDecoderCheck: " + ExceptionMessage(e));
            }
        });
        if (list->Extensions) {
            return list->Extensions->contains(ext.toUpper());
        }
        // Without the decoder's list the picture settings' list answers.
        return !PicSettings || !PicSettings->WICEnabled || PicSettings->WICExtensions.contains(ext);
    });
}

bool VerifyPolyimage() {
    if (TCvImageBox::IsPolyImageSetup()) {
        RegisterRawDecoderCheck();
        return true;
    }
    const QString text =
        QStringLiteral("Unable to locate a necessary DLL (polyimagepro.dll).\r\n") +
        QStringLiteral("In order to continue, you must either install Ambrelis Pro on this PC, or ") +
        QStringLiteral("\r\n") + QStringLiteral("ensure the necessary file is available.");
    PlainGuard("VerifyPolyimage: ", [&] {
        // The box is called directly on the calling thread, without the queueing of
        // ShowPictErrorBox.
        if (ErrorBox()) {
            ErrorBox()(QStringLiteral("Error"), text);
        } else {
            OutputDebugString(text);
        }
    });
    return false;
}

bool SaveResizedImage(const QString& source, QString& dest, int largestSide, int filter, int quality,
                      int& width, int& height) {
    return CvGuard("SaveResizedImage: ", [&] {
        if (dest.isEmpty()) {
            dest = NewTempDestination(source);
        } else if (QFile::exists(dest)) {
            QFile::remove(dest);
        }
        TCvImageBox box;
        bool saved = false;
        try {
            ApplyPictureSettings(box);
            if (!box.Load(source)) {
                throw ECvException(QStringLiteral("(SaveResizedImage) Error loading image. "));
            }
            width = box.ImageWidth();
            height = box.ImageHeight();
            if (width != 0 && height != 0) {
                // With largestSide 1600 a 4000 by 3000 image is resized, while 800 by 600 keeps
                // its size. Zero or a negative value turns shrinking off.
                if (largestSide > 0 && (width > largestSide || height > largestSide)) {
                    box.OpResizeEx(largestSide, largestSide, filter, true);
                    // Read back from the box, because the resize decides the real size within the
                    // square limit.
                    width = box.ImageWidth();
                    height = box.ImageHeight();
                }
                box.Set_JPEG_SaveQuality(qint16(quality));
                saved = box.Save(dest, 4, false);
            }
        } catch (...) {
            ClearFloatExceptions();
            throw;
        }
        ClearFloatExceptions();
        return saved;
    });
}

// Each stage adds its own prefix to the exception text, and the outer handler turns whichever
// failed into errorText. On success errorText is left as it was.
bool LoadImageBox(TCvImageBox& box, const QString& fileName, QString& errorText) {
    try {
        try {
            ApplyPictureSettings(box);
            box.SetGeneralRawParams(-1, -1);
        } catch (const std::exception&) {
            // Loading goes on with the library's own settings.
        }
        try {
            if (!box.Load(fileName)) {
                // Caught just below, so a false result and a thrown error both get the "Polyimage
                // load failed: " prefix.
                throw ECvPlainError("ImgBox.Load returned false: " + box.Get_LastErrorMessage());
            }
        } catch (const std::exception& e) {
            throw ECvPlainError("Polyimage load failed: " + ExceptionMessage(e));
        }
        try {
            ClearFloatExceptions();
        } catch (const std::exception& e) {
            throw ECvPlainError("ClearFPUExceptions failed: " + ExceptionMessage(e));
        }
        return true;
    } catch (const std::exception& e) {
        errorText = LoadFailure(box, fileName, e);
        return false;
    }
}

// A file that does not open leaves width and height untouched; one that opens without a first page
// sets both to -1.
bool GetPdfPageSize(const QString& pdfFile, double& width, double& height) {
    TPdfDocument pdf;
    if (!pdf.Open(pdfFile)) {
        return false;
    }
    const bool found = pdf.FindPage(1);
    width = found ? pdf.PageWidth() : -1;
    height = found ? pdf.PageHeight() : -1;
    pdf.Close();
    return found;
}

// errorText is filled only from an exception. A file that does not open, has no first page or
// renders to nothing gives false with errorText unchanged.
bool LoadPdfPageIntoImageBox(TCvImageBox& box, const QString& pdfFile, QString& errorText, int dpi) {
    try {
        TPdfDocument pdf;
        if (!pdf.Open(pdfFile) || !pdf.FindPage(1)) {
            return false;
        }
        const QByteArray page = pdf.RenderPageToStream(dpi);
        return !page.isEmpty() && box.LoadFromStream(page);
    } catch (const std::exception& e) {
        errorText = LoadFailure(box, pdfFile, e);
        return false;
    }
}

void ShowPictErrorBox(const QString& caption, const QString& text) {
    QCoreApplication* app = QCoreApplication::instance();
    // A copy, which the queued call below can keep after this function has returned.
    const TPictErrorBox box = ErrorBox();
    if (!box || !app) {
        OutputDebugString(caption + ": " + text);
    } else if (QThread::currentThread() == app->thread()) {
        box(caption, text);
    } else {
        // With app as the context object the call runs on its thread, once its event loop gets
        // there; the worker does not wait for the box.
        QMetaObject::invokeMethod(
            app, [box, caption, text] { box(caption, text); }, Qt::QueuedConnection);
    }
}
