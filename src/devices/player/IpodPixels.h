#pragma once
// The pixel layouts of a thumbnail slot, by the format's pixel format code: 1 UYVY 4:2:2 with
// interlaced rows, 2 and 3 RGB 5-6-5 turned a quarter counter-clockwise (low, high byte first),
// 4 and 5 RGB 5-6-5 in row order (low, high byte first), 0 read and written as 4. A slot holds
// exactly width x height x 2 bytes; nothing is read or written past it.
#include <QByteArray>
#include <QImage>

// The 24-bit picture a slot holds. slot must hold width x height x 2 bytes.
QImage DecodeSlot(QByteArrayView slot, int width, int height, quint8 code);

// A slot of width x height x 2 bytes holding bitmap, centred; the area it leaves is black.
QByteArray EncodeSlot(const QImage& bitmap, int width, int height, quint8 code);

// A UYVY component as the player's converter stores it: values of 101 and above are cut to
// their whole part, lower ones rounded to the nearest (ties to even); then kept in 0..255.
int UyvyComponent(double value);
