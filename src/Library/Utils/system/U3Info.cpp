/*
 * Reads the U3 platform's environment variables into one shared object. Its paths are empty until
 * GetEnvVariables runs, and a further call overwrites all five.
 */
#include "Library/Utils/system/U3Info.h"

#include "Library/Utils/core/errors/CvException.h"

#include <QtGlobal>

void TU3Info::GetEnvVariables() {
    PlainGuard("U3Info.GetEnvVariables: ", [this] {
        HostExecPath = qEnvironmentVariable("U3_HOST_EXEC_PATH");
        DeviceExecPath = qEnvironmentVariable("U3_DEVICE_EXEC_PATH");
        DevicePath = qEnvironmentVariable("U3_DEVICE_PATH");
        AppDataPath = qEnvironmentVariable("U3_APP_DATA_PATH");
        DeviceDocumentPath = qEnvironmentVariable("U3_DEVICE_DOCUMENT_PATH");
    });
}

TU3Info& U3Info() {
    static TU3Info info;
    return info;
}
