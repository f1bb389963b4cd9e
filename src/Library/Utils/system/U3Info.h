#pragma once
// The paths that a U3 portable-drive platform hands to a program it starts, read from its
// environment variables; each is empty when its variable is not set.
#include <QString>

class TU3Info {
public:
    QString HostExecPath;       // U3_HOST_EXEC_PATH
    QString DeviceExecPath;     // U3_DEVICE_EXEC_PATH
    QString DevicePath;         // U3_DEVICE_PATH
    QString AppDataPath;        // U3_APP_DATA_PATH
    QString DeviceDocumentPath; // U3_DEVICE_DOCUMENT_PATH

    // Fills the five paths. Failure: plain exception "U3Info.GetEnvVariables: " + message.
    void GetEnvVariables();
};

// The program-wide instance; the main program fills it during start-up.
TU3Info& U3Info();
