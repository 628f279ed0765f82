#include "util/file_util.h"

#include <QStringList>

#include "util/app_env.h"

namespace pylon {

QString FileUtil::resolveHomeDir() {
  return AppEnv::get(QStringList{QStringLiteral("HOME"), QStringLiteral("USERPROFILE")});
}

QString FileUtil::expandHomeDir(const QString& path) {
  const QString p = path.trimmed();
  if (p.isEmpty()) return p;
  if (p.startsWith(QLatin1String("$HOME"))) return resolveHomeDir() + p.mid(5);
  if (p.startsWith(QLatin1String("{HOME}"))) return resolveHomeDir() + p.mid(6);
  if (p.startsWith('~')) return resolveHomeDir() + p.mid(1);
  return p;
}

}  // namespace pylon
