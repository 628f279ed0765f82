#include "services/config_import_guard.h"

#include "util/utils.h"

namespace pylon {

const QStringList& ConfigImportGuard::executingOptionWords() {
  // ProxyCommand, LocalCommand (with PermitLocalCommand), KnownHostsCommand and Match exec
  // run commands; PKCS11Provider and SecurityKeyProvider load a library named by the option,
  // which runs its code just the same.
  static const QStringList words = {
      QStringLiteral("proxycommand"),      QStringLiteral("localcommand"), QStringLiteral("permitlocalcommand"),
      QStringLiteral("knownhostscommand"), QStringLiteral("match"),        QStringLiteral("pkcs11provider"),
      QStringLiteral("securitykeyprovider"),
  };
  return words;
}

QStringList ConfigImportGuard::findExecutingSshOptions(const QStringList& words) {
  QStringList found;
  for (const QString& word : words) {
    const QString lower = word.toLower();
    for (const QString& bad : executingOptionWords()) {
      if (lower.contains(bad)) {
        found << word;
        break;
      }
    }
  }
  return found;
}

QString ConfigImportGuard::stripExecutingSshOptions(const QString& text) {
  const QStringList words = Utils::tokenizeArgs(text);
  const QStringList executing = findExecutingSshOptions(words);
  if (executing.isEmpty()) return text;
  QStringList kept;
  for (const QString& word : words) {
    if (!findExecutingSshOptions({word}).isEmpty()) continue;
    kept << word;
  }
  return kept.join(' ');
}

namespace {

Json cleanSshSection(const Json& ssh, Json& removed) {
  Json copy = ssh;
  const QString defaults = Utils::parseStr(copy.value("default_args", Json()));
  if (!defaults.isEmpty()) {
    const QString stripped = ConfigImportGuard::stripExecutingSshOptions(defaults);
    if (stripped != defaults) {
      copy["default_args"] = stripped.toStdString();
      removed.push_back("ssh.default_args (an option that executes a command)");
    }
  }
  if (copy.contains("hosts") && copy["hosts"].is_array()) {
    Json hosts = Json::array();
    for (const Json& entry : copy["hosts"]) {
      Json host = entry.is_object() ? entry : Json::object();
      const Json extra = host.value("extra_args", Json());
      if (Utils::isNotEmpty(extra)) {
        const QString before = jsonText(extra);
        const QString stripped = ConfigImportGuard::stripExecutingSshOptions(before);
        if (stripped != before) {
          host["extra_args"] = stripped.toStdString();
          removed.push_back(QStringLiteral("ssh host \"%1\" extra_args (executes a command)")
                                .arg(jsonText(host.value("host", Json())))
                                .toStdString());
        }
      }
      hosts.push_back(std::move(host));
    }
    copy["hosts"] = std::move(hosts);
  }
  return copy;
}

}  // namespace

Result ConfigImportGuard::sanitize(const Json& config) {
  Json copy = config.is_object() ? config : Json::object();
  Json removed = Json::array();
  if (copy.contains("workspace")) {
    copy.erase("workspace");
    removed.push_back("workspace (machine-local state; can run programs on restore)");
  }
  if (copy.contains("ssh") && copy["ssh"].is_object()) copy["ssh"] = cleanSshSection(copy["ssh"], removed);
  return Result::ok(QStringLiteral("app.config.import_sanitized"),
                    Json{{"config", std::move(copy)}, {"removed", std::move(removed)}});
}

}  // namespace pylon
