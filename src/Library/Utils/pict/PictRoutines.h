#pragma once
// Free routines of the picture module that many units share: the metadata text parser, the
// pick lists of sort orders, resize methods, JPEG qualities and sizes with their index
// mappings, the marker file name of watch folders, and the compare routines that sort picture
// lists. The routines that load, shrink and save images through the image object are in
// imaging/PictImaging.h.
#include "Library/Utils/pict/PictTypes.h"

#include <QString>
#include <QStringList>

class TPict;

// Turns the imaging library's metadata text ("name::value", "name: value" or "name= value" per
// line, continuation lines without a separator) into metadata lines.
void ParsePictureMetaData(TPicMetaDataList& list, const QString& text, const QString& label);

void LoadItemsWithSortOrders(QStringList& list);
TPictAttrType SortIndexToPictAttrType(int index);
int PictAttrTypeToSortIndex(TPictAttrType attr);
void LoadListWithReduceMethods(QStringList& list);
int ReduceMethodIndexToFilter(int index);
void LoadListWithCompressions(QStringList& list);
int CompressionIndexToQuality(int index);
void LoadListWithReduceSizes(QStringList& list);
// Leaves width and height unchanged for an index outside the list.
void ReduceSizeIndexToDimensions(int index, int& width, int& height);
int RatingToIptcUrgency(int rating);
// Copies source to dest, which must not exist yet (a file made meanwhile is never replaced): the
// way backups of unchanged files are made. Raises with the reason.
void CopyFileNoReplace(const QString& source, const QString& dest);

// Resets the thumbnail display slots 4 and 5 that dialogs and wizards use.
void InitDialogThumbnailDisplays();

// The marker file kept in each watch folder.
QString GetPicDirIdFileName(const QString& folder);

// The picture lists' sort order: by the owner's CurSortOrder and CurSortAsc. Both pictures must
// belong to the same list.
int PictSortInList(const TPict* a, const TPict* b);
// The orders of the duplicate search; file names compare by character codes.
int PictCRCCompare(const TPict* a, const TPict* b);
int PictImageCRCCompare(const TPict* a, const TPict* b);
int PictFileSizeCompare(const TPict* a, const TPict* b);
int PictFilenameCompare(const TPict* a, const TPict* b);
int PictDateCompare(const TPict* a, const TPict* b);
