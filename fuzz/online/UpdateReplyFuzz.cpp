// Fuzz target of what the update check reads from the service: the checkver reply's tags, and a
// ".minisig" signature with its trusted comment. Any bytes read without harm; a signature that
// does not verify is never accepted, and an accepted version must be newer than the running one.
#include "common/FuzzCheck.h"
#include "common/FuzzTarget.h"
#include "online/UpdateSignature.h"
#include "online/VersionReply.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

// A throwaway key (minisign's base64 public key line): nothing the fuzzer makes is signed by it.
constexpr char kKey[] = "RWQBBdgUf8Qcf2Urldg+2c/kKyP/bhA5Lb2LYaJdpylKVBUJmATB8gzy";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const TVersionReply reply = ParseVersionReply(QString::fromUtf8(bytes));
    FuzzCheck(!reply.Url.contains(u'>'), "an address with the tag's end in it", data, size);
    static QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("update.bin"));
    QFile out(file);
    if (out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        out.write("update");
        out.close();
    }
    FuzzCheck(!VerifyUpdateSignature(file, bytes, kKey).isEmpty(), "an unsigned file was accepted", data,
              size);
    const QString version = SignedUpdateVersion(bytes);
    const QString refusal = UpdateVersionRefusal(bytes, QStringLiteral("7.1.0.0"));
    FuzzCheck(refusal.isEmpty() || !version.isEmpty() || refusal.contains(QLatin1String("no version")),
              "a refusal that names neither version", data, size);
    return 0;
}

std::vector<std::string> FuzzSeeds() {
    return {
        "<UPGRADE><URL=https://example.invalid/AM_Update.cmp><COMPRESSED><WHATSNEW=https://x/"
        "new><MSG>Version 8",
        "<URL=unterminated",
        "untrusted comment: signature from minisign secret key\n"
        "RUQBBdgUf8Qcf2Ur5m5r0Q7b0y2m3cHq0bU4p8Ck5m5r0Q7b0y2m3cHq0bU4p8Ck5m5r0Q7b0y2m3cHq0bU4p8Ck5m5r0Q7b0y2m"
        "3cHq0b==\n"
        "trusted comment: timestamp:1700000000\tfile:AM_Update.cmp\tversion:8.0.0.0\n"
        "5m5r0Q7b0y2m3cHq0bU4p8Ck5m5r0Q7b0y2m3cHq0bU4p8Ck5m5r0Q7b0y2m3cHq0bU4p8Ck5m5r0Q7b0y2m3cHq0bU4p8==\n",
        "untrusted comment: x\nAAAA\ntrusted comment: version:\n\n",
    };
}

std::vector<std::string> FuzzDictionary() {
    return {"<UPGRADE>",
            "<URL=",
            "<RUNSETUP>",
            "<WHATSNEW=",
            "<COMPRESSED",
            "<MSG>",
            ">",
            "untrusted comment: ",
            "trusted comment: ",
            "version:",
            "\t",
            "\n",
            "\r\n",
            "RUQ",
            "ED",
            "==",
            "7.1.0.0",
            "8.0.0.0",
            "99999999999999999999"};
}
