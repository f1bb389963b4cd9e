#pragma once
// Asking a newer player for its system information: the player answers a vital-product-data
// INQUIRY with pages of XML (a property list) that name its serial number and describe its
// photo formats. On Linux the query is an SG_IO ioctl on the whole-disk block device behind
// the player's mount; a user who may not open that device simply gets no answer.
#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

class TIpodModel;

class TIpodGen2 {
public:
    // path: any file on the player (its system information file).
    explicit TIpodGen2(const QString& path);
    ~TIpodGen2();
    TIpodGen2(const TIpodGen2&) = delete;
    TIpodGen2& operator=(const TIpodGen2&) = delete;

    // Collects the XML; it stays empty when the device cannot be opened or does not answer.
    void QueryScsi();
    const QByteArray& Xml() const { return FXml; }
    // The model the collected XML describes, or none.
    std::unique_ptr<TIpodModel> GetModel() const { return BuildModel(FXml); }

    // The whole query for a path: the XML the player gave (empty when none).
    static QByteArray QueryXml(const QString& path);
    // A model from a player's XML: its serial number names it, its image specifications give
    // its formats (formats not yet known join the program-wide list). None for empty or
    // unreadable XML.
    static std::unique_ptr<TIpodModel> BuildModel(const QByteArray& xml);
    // The whole-disk block device (such as "/dev/sdb") that holds the file at path.
    static QString BlockDeviceOf(const QString& path);

private:
    // 255 bytes of answer to an INQUIRY of a vital-product-data page; none on failure.
    std::optional<QByteArray> DoScsiInquiry(quint8 page);
    QByteArray GetXMLCodePageList();

    QString FPath;
    int FHandle = -1;
    QByteArray FXml;
};
