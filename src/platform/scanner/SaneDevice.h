#pragma once
// One opened SANE device: its options by name and the reading of a page into an image. Every
// call comes from the one thread that owns the device (the scanner's worker in the program): a
// page is cancelled by that thread between the chunks it reads, never from another one.
#include <QHash>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <atomic>
#include <optional>

struct TSaneOption {
    enum Kind { Bool, Int, Fixed, String, Button, Group };
    QString Name;
    QString Title;
    Kind Type = Int;
    bool Active = true;
    bool Settable = true;
    // The constraint: a list of texts or numbers, or a range.
    QStringList Strings;
    QList<double> Numbers;
    bool HasRange = false;
    double Min = 0;
    double Max = 0;
    double Quant = 0;
};

// A device's options and their values as read at one moment: what a window shows of a device it
// may not call itself.
struct TScanOptions {
    QString Device;
    QList<TSaneOption> Options;
    QHash<QString, QVariant> Values;
    std::optional<TSaneOption> Option(const QString& name) const;
    QVariant Value(const QString& name) const { return Values.value(name); }
};

// Keeps the SANE library initialised while any holder lives.
class TSaneSession {
public:
    TSaneSession();
    ~TSaneSession();
    TSaneSession(const TSaneSession&) = delete;
    TSaneSession& operator=(const TSaneSession&) = delete;
    bool Ok() const { return FOk; }

private:
    bool FOk = false;
};

struct TSaneDeviceName {
    QString Name;
    QString Vendor;
    QString Model;
};
// The devices SANE offers (network ones too); empty without a session.
QList<TSaneDeviceName> SaneDevices();

class TSaneDevice {
public:
    enum class TStart { Started, NoDocs, Failed };

    // Raises std::runtime_error when the device cannot be opened.
    explicit TSaneDevice(const QString& name);
    ~TSaneDevice();
    TSaneDevice(const TSaneDevice&) = delete;
    TSaneDevice& operator=(const TSaneDevice&) = delete;

    QString Name() const { return FName; }
    QList<TSaneOption> Options() const;
    std::optional<TSaneOption> Option(const QString& name) const;
    QVariant Value(const QString& name) const;
    TScanOptions Snapshot() const;
    // Numbers are brought inside the option's constraint (the nearest listed value, or the
    // range); texts must be listed. False when the option is missing or refuses.
    bool SetValue(const QString& name, const QVariant& value);
    // The current source feeds sheets: pages follow until the feeder is empty.
    bool IsFeeder() const;

    TStart Start(QString* error = nullptr);
    // The started page's size in pixels (lines -1 when the source does not know), the bits of
    // one sample and whether it comes in colour.
    bool PageSize(int& width, int& lines, int& depth, bool& colour) const;
    // Reads the started page (every frame of it); false with the reason when it failed or was
    // cancelled (cancelled set then). Setting stop cancels the page within a chunk.
    bool ReadPage(QImage& page, QString& error, bool& cancelled, const std::atomic<bool>* stop = nullptr);
    // Ends a started page.
    void Cancel();

private:
    int IndexOf(const QString& name) const;
    // sane_start's status.
    int Begin(QString* error);
    QString FName;
    void* FHandle = nullptr;
    // A page was started and nothing of it read yet (see Cancel).
    bool FFresh = false;
};
