#pragma once
// The log of the library integrity check (TCvIndexFileBC::CheckIntegry): lines joined by
// CR LF. Past kMaxLogLength characters it is cut once, and from then on keeps only the lines
// of repairs that change where a picture belongs.
#include <QString>

class TIntegrityLog {
public:
    static constexpr int kMaxLogLength = 30000;
    inline static const QString kCrLf = QStringLiteral("\r\n");

    explicit TIntegrityLog(QString& text) : FText(text) {}
    // A report of lines (which may start with a line break) joins the log.
    void AddReport(const QString& report);
    void Add(const QString& line);
    // A line of lesser weight, dropped once the log was cut.
    void AddMinor(const QString& line);
    // Cuts the log when it has grown too long (once).
    void CheckLength();
    bool Truncated() const { return FTruncated; }

private:
    QString& FText;
    bool FTruncated = false;
};
