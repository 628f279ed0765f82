// What the SSH dialogs reach beyond themselves: the key services, the native file and folder
// dialogs and the notices. The window passes standard(); tests replace single entries.
#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <functional>

#include "services/ssh_key_gen_service.h"
#include "util/result.h"

class QWidget;

namespace pylon {

struct SshDialogServices {
  std::function<QCoro::Task<QStringList>()> listKeys;
  std::function<QCoro::Task<Result>(QString privateKeyPath)> readPublicKey;
  std::function<QCoro::Task<Result>(QString name, QString passphrase, QString directory, SshKeyType type)> generateKey;
  // The directory a key location stands for ("" for custom).
  std::function<QString(SshKeyLocation location)> directoryFor;
  // The native open-file and choose-folder dialogs: the chosen path, "" when cancelled.
  std::function<QString(QWidget* parent)> pickFile;
  std::function<QString(QWidget* parent)> pickDirectory;
  // The error dialog without details, and the success notice.
  std::function<void(const QString& text)> showError;
  std::function<void(const QString& text)> showSuccess;

  static SshDialogServices standard();
};

}  // namespace pylon
