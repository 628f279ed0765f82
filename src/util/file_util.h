#pragma once

#include <QString>

namespace pylon {

// Where the program keeps its files and how it writes them.
class FileUtil {
 public:
  // The first non-empty of HOME and USERPROFILE (overrides first); empty when neither is set.
  static QString resolveHomeDir();
  // "$HOME", "{HOME}" or "~" at the start becomes the home directory; the text is trimmed.
  static QString expandHomeDir(const QString& path);
};

}  // namespace pylon
