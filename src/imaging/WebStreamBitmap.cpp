/*
 * Rewinds the stream and reads it whole before decoding, so the position the caller left it at
 * does not matter; a refused load and a refused copy both end in the one catch that adds the
 * stream size.
 */
#include "imaging/WebStreamBitmap.h"

#include "Library/Utils/core/errors/CvException.h"
#include "imaging/LibImageBox.h"

void SetupWebStreamBitmap(QIODevice& stream, QImage& bitmap) {
    try {
        stream.seek(0);
        const QByteArray bytes = stream.readAll();
        TCvImageBox image;
        if (!image.LoadFromStream(bytes)) {
            throw ECvPlainError(QStringLiteral("the picture cannot be read"));
        }
        if (!image.CopyToBitmap(bitmap)) {
            throw ECvPlainError(QStringLiteral("the picture cannot be copied to the bitmap"));
        }
    } catch (const std::exception& e) {
        throw ECvException("SetupWebStreamBitmap: " + ExceptionMessage(e) +
                           " StrmSize=" + QString::number(stream.size()));
    }
}
