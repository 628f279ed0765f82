#pragma once

#include <QCoro/QCoroTask>
#include <QString>

namespace pylon {

// Permission modes set with the system's chmod program. Failures are logged, never raised.
class SecurePerms {
 public:
  static QCoro::Task<void> secureDir(QString dir);        // 700
  static QCoro::Task<void> secureFile(QString file);      // 600
  static QCoro::Task<void> setPublicFile(QString file);   // 644 (public keys)

  // Makes the directory owner-only once per run, then the default base directory ~/.pylon
  // (also when the base directory is overridden). A directory that does not exist is left
  // for a later call.
  static QCoro::Task<void> secureTree(QString dir);
  static QCoro::Task<void> secureDirOnce(QString dir);

  // Tests only: forget which directories were already made owner-only.
  static void resetForTest();
};

}  // namespace pylon
