#pragma once
// The program's bitmap resources by name: the indicators and placeholders that thumbnail
// drawing uses. The artwork is drawn in code at the size the thumbnail layout assumes, so the
// program needs no image files beside it.
#include <QImage>
#include <QString>
#include <QStringList>

// Whether a resource of that name exists.
bool FindBitmapResource(const QString& name);
// The resource's bitmap; raises ECvException "Bitmap resource not found: " + name when missing.
QImage LoadBitmapResource(const QString& name);
// Every resource name.
QStringList BitmapResourceNames();

// Tests take resources away to see how their users cope; an empty list restores them all.
void HideBitmapResourcesForTesting(const QStringList& names);
