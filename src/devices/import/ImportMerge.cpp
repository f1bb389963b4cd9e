/*
 * Holds the process-wide merge maker, which is created empty on first use.
 */
#include "devices/import/ImportMerge.h"

TImportMergeMaker& ImportMergeMaker() {
    static TImportMergeMaker maker;
    return maker;
}
