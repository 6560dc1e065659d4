// `zem render IN... --out-dir DIR`: many files through the effect at once, each in a render
// of its own (a child zem), several at a time.
#pragma once

#include <string>
#include <vector>

#include "tools/zem/render.h"

// The output a batch writes for `input`: DIR/<input's name without its extension>.<the
// format's extension>, .wav unless --format names another.
std::string batchOutputPath(const std::string& input, const std::string& outDir,
                            const std::string& format);

// The command line of a single render of `input` into `output` with the batch's settings.
std::vector<std::string> singleRenderArguments(const RenderOptions& options,
                                               const std::string& input, const std::string& output);

// Renders every file named or found in the folders named into options.outDir, `jobs` at a
// time; prints a progress line and a summary on stderr. Returns the number of files that
// failed; each failure is reported without stopping the others.
int runBatchRender(const RenderOptions& options);
