#pragma once

#include <QString>
#include <QStringList>

#include "util/json.h"
#include "util/result.h"

namespace pylon {

// Cleans an imported configuration before it takes effect: the saved workspace is dropped
// (restoring it starts programs), ssh options that make ssh run a local command, load a local
// library or read or write a local file are stripped, saved hosts whose endpoint is unsafe are
// dropped, and the settings that choose where updates come from are removed.
class ConfigImportGuard {
 public:
  // "app.config.import_sanitized" with data "config" (the cleaned copy) and "removed" (a list
  // of descriptions in the order found). The input is not changed.
  static Result sanitize(const Json& config);
  // The text without its executing words; unchanged (quoting and spacing kept) when it has none.
  static QString stripExecutingSshOptions(const QString& text);
  // The words that contain an executing-option word, compared in lower case.
  static QStringList findExecutingSshOptions(const QStringList& words);
  static const QStringList& executingOptionWords();
};

}  // namespace pylon
