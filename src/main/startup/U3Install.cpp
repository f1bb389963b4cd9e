/*
 * Writes the fixed refusal text, flushes it and returns the status.
 */
#include "main/startup/U3Install.h"

int CreateU3Package(std::FILE* out) {
    std::fputs(kNoPortablePackageText, out);
    std::fputc('\n', out);
    std::fflush(out);
    return kNoPortablePackageStatus;
}
