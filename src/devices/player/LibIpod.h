#pragma once
// The player models and their thumbnail formats: which screen formats a player shows photos in,
// found from its system information file, from the player's own description over SCSI, or as
// a last resort from the default model. The program-wide format list owns every format; models
// point into it.
#include "devices/player/IpodFiles.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

// The roles of a format (its FileType).
inline constexpr quint8 kFileTypeList = 0;    // the model's smallest thumbnail; slot bookkeeping
inline constexpr quint8 kFileTypeScreen = 1;  // another screen thumbnail (read back for the library)
inline constexpr quint8 kFileTypeTv = 2;      // the TV frame
inline constexpr quint8 kFileTypeSmall = 3;   // the 130 x 88 format
inline constexpr quint8 kFileTypeFullRes = 4; // the full-resolution entry: no thumbnail data
inline constexpr qint32 kFullResCorrelationId = 1;

// One thumbnail format with, on the current player, its open data files.
class TCorrelationItem {
public:
    TCorrelationItem(qint32 correlationId, qint32 width, qint32 height, quint8 pixelFormat, quint8 fileType,
                     bool builtIn);
    std::unique_ptr<TImageStreams> Streams = std::make_unique<TImageStreams>();
    bool BuiltIn = false;
    qint32 CorrelationId = 0;
    qint32 Width = 0;
    qint32 Height = 0;
    quint8 PixelFormat = 0;
    quint8 FileType = 0;

    // Every field but the open files.
    void Assign(const TCorrelationItem& other);
    qint64 SlotSize() const { return qint64(Width) * Height * 2; }
    // 0 when the slot size is 0 (the full-resolution entry).
    qint64 GetMaxSlotsPerFile() const;
    qint64 GetMaxFileSize() const;
    // The thumbnail data file of this format with that number.
    QString DataFileName(const QString& thumbsFolder, int fileNumber) const;
    QString FileReference(int fileNumber) const;
    // The summed size of this format's data files 1, 2, ... as long as they exist.
    qint64 CalculateAbsoluteFileSizes(const QString& thumbsFolder) const;
    // The first data file with room for one more slot, opened for writing; size is its size.
    int FindStreamWithWriteRoom(const QString& photosFolder, qint64& size);
    void CloseFiles();
};

class TIpodModel;

// A list of formats; the program-wide one owns them, a player's holds its own copies.
class TCorrelationItems {
public:
    void Clear() { FItems.clear(); }
    TCorrelationItem* Find(qint32 correlationId) const;
    TCorrelationItem* GetCorrelationItem(int index) const { return FItems.at(size_t(index)).get(); }
    int Count() const { return static_cast<int>(FItems.size()); }
    TCorrelationItem* Add(qint32 correlationId, qint32 width, qint32 height, quint8 pixelFormat,
                          quint8 fileType);
    TCorrelationItem* Append(std::unique_ptr<TCorrelationItem> item);
    TCorrelationItem* FindByFileType(quint8 fileType) const;
    void CloseFiles();
    // Copies of every format of the model, in its order; none for no model.
    void InitializeFromModel(const TIpodModel* model);

private:
    std::vector<std::unique_ptr<TCorrelationItem>> FItems;
};

class TIpodModel {
public:
    std::vector<TCorrelationItem*> CorrelationItems; // not owned
    QString ModelNumber;
    QString ModelNumStr; // the number as found on the player
    QString ModelName;
    bool IsDefault = false;

    void AddCorrelationItem(TCorrelationItem* item) { CorrelationItems.push_back(item); }
    int Count() const { return static_cast<int>(CorrelationItems.size()); }
    TCorrelationItem* GetCorrelationItem(int index) const { return CorrelationItems.at(size_t(index)); }
    bool HasCorrelationId(qint32 correlationId) const;
    // No format with another id has a smaller area.
    bool IsSmallest(const TCorrelationItem* item) const;
    bool IsVideo() const { return ModelName.contains(QLatin1String("Video")); }
};

class TIpodModels {
public:
    TIpodModel* Add(const QString& number, const QString& name, const std::vector<qint32>& formats,
                    bool isDefault);
    TIpodModel* Append(std::unique_ptr<TIpodModel> model);
    TIpodModel* Find(const QString& text) const;
    TIpodModel* DefaultIpodModel() const;
    // The model named by the system information file at path; see the rules in the source.
    TIpodModel* FindFromSysInfo(const QString& path, bool fallback);
    // A model built from the player's own description, or none.
    std::unique_ptr<TIpodModel> QueryGen2(const QString& path);
    int Count() const { return static_cast<int>(FItems.size()); }

    // The query of the player's description (XML) for a system information path; tests put a
    // fake in its place (nullptr restores the SCSI query).
    using TScsiQuery = std::function<QByteArray(const QString& sysInfoPath)>;
    static void SetScsiQueryForTesting(TScsiQuery query);

private:
    std::vector<std::unique_ptr<TIpodModel>> FItems;
};

// The program-wide format list and model table, built on first use in the orders of the
// built-in tables; formats and models learnt from players are added for the rest of the run.
TCorrelationItems& IpodFormats();
TIpodModels& IpodModels();

// The player's SysInfo file exists and names a known model.
bool IsIpodAtPath(const QString& root);

// Whether a format a player describes is one the program can render safely.
bool IsAcceptableDescribedFormat(qint32 width, qint32 height, quint8 pixelFormat);
