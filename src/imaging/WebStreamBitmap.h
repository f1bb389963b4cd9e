#pragma once
// A picture the online service sent (held in a stream) turned into a bitmap, through the image
// object so every format the imaging library reads is understood.
#include <QIODevice>
#include <QImage>

// Raises "SetupWebStreamBitmap: " + the reason + " StrmSize=" + the stream's size.
void SetupWebStreamBitmap(QIODevice& stream, QImage& bitmap);
