#pragma once
// The import wizard's merge engine: TIndexMerge behind the wizard's TImportMerge. The program
// installs CreateImportMergeEngine as the wizard's ImportMergeMaker.
#include "devices/import/ImportMerge.h"

std::unique_ptr<TImportMerge> CreateImportMergeEngine();
