#include "services/config_import_guard.h"

#include "models/ssh_host.h"
#include "util/utils.h"

namespace pylon {

const QStringList& ConfigImportGuard::executingOptionWords() {
  // ProxyCommand, LocalCommand (with PermitLocalCommand), KnownHostsCommand, Match exec and
  // XAuthLocation (the xauth program ssh runs for X11 forwarding) run commands;
  // PKCS11Provider and SecurityKeyProvider load a library named by the option, which runs its
  // code just the same.
  static const QStringList words = {
      QStringLiteral("proxycommand"),      QStringLiteral("localcommand"), QStringLiteral("permitlocalcommand"),
      QStringLiteral("knownhostscommand"), QStringLiteral("match"),        QStringLiteral("pkcs11provider"),
      QStringLiteral("securitykeyprovider"), QStringLiteral("xauthlocation"),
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

namespace {

enum class FlagRisk { none, withValueAttached, withValueNext };

// ssh's own flags that read a file or a library named by their value: -F (a configuration
// file, whose ProxyCommand runs), -I (a PKCS#11 library, loaded) and -E (a log file, written).
// A word such as "-vF" or "-Ffile" is a cluster of short flags as getopt reads it: flags until
// the first one that takes a value, whose value is the rest of the word or else the next word.
FlagRisk riskOfFlagWord(const QString& word) {
  static const QString takesValue = QStringLiteral("BbcDEeFIiJLlmOoPpQRSWw");
  static const QString risky = QStringLiteral("FIE");
  if (word.size() < 2 || word[0] != '-' || word[1] == '-') return FlagRisk::none;
  for (qsizetype i = 1; i < word.size(); ++i) {
    if (!takesValue.contains(word[i])) continue;
    if (!risky.contains(word[i])) return FlagRisk::none;
    return i + 1 < word.size() ? FlagRisk::withValueAttached : FlagRisk::withValueNext;
  }
  return FlagRisk::none;
}

}  // namespace

QString ConfigImportGuard::stripExecutingSshOptions(const QString& text) {
  const QStringList words = Utils::tokenizeArgs(text);
  QStringList kept;
  bool changed = false;
  for (qsizetype i = 0; i < words.size(); ++i) {
    const FlagRisk risk = riskOfFlagWord(words[i]);
    if (risk != FlagRisk::none || !findExecutingSshOptions({words[i]}).isEmpty()) {
      changed = true;
      if (risk == FlagRisk::withValueNext) ++i;  // the flag's value goes with it
      continue;
    }
    kept << words[i];
  }
  return changed ? kept.join(' ') : text;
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
      // The host and user go onto ssh's command line: a host that fails the check (an
      // endpoint such as "-oProxyCommand=...", or no host at all) is not imported.
      if (const Result safe = SshHost::fromMap(host).checkEndpointIsSafe(); !safe.success) {
        removed.push_back(QStringLiteral("ssh host \"%1\" (%2)")
                              .arg(jsonText(host.value("host", Json())), safe.code)
                              .toStdString());
        continue;
      }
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

// Settings that decide where the program's own code comes from, or whether the server that
// delivers it must prove who it is. A shared file must not point updates at its author's server.
struct UpdateSourceKey {
  const char* section;
  const char* key;
  const char* why;
};
constexpr UpdateSourceKey kUpdateSourceKeys[] = {
    {"updates", "environment", "chooses where updates are downloaded from"},
    {"updates", "env_urls", "chooses where updates are downloaded from"},
    {"advanced", "allow_self_signed_ssl", "turns off the certificate check of update downloads"},
};

void dropUpdateSourceKeys(Json& config, Json& removed) {
  for (const UpdateSourceKey& k : kUpdateSourceKeys) {
    auto section = config.find(k.section);
    if (section == config.end() || !section->is_object() || !section->contains(k.key)) continue;
    section->erase(k.key);
    removed.push_back(std::string(k.section) + '.' + k.key + " (" + k.why + ')');
  }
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
  dropUpdateSourceKeys(copy, removed);
  return Result::ok(QStringLiteral("app.config.import_sanitized"),
                    Json{{"config", std::move(copy)}, {"removed", std::move(removed)}});
}

}  // namespace pylon
