/*
 * Turns the program's argument words into a CliArgs record in two passes. parseWords matches each
 * word against the option table and collects the given flags and value lists into RawArgs. parse
 * then converts those strings into typed fields, expanding the home directory in path options and
 * passing 0 and 1 as fallbacks to Utils::parseInt. Any unknown option, a value given to a flag, or
 * a value option at the end with no argument abandons the whole parse and yields the shared
 * default record. readInitFile is a separate later step that appends a size-limited regular init
 * script to initCommands.
 */
#include "models/cli_args.h"

#include <QFile>
#include <QFileInfo>
#include <optional>

#include "config.h"
#include "util/app_output.h"
#include "util/file_util.h"
#include "util/utils.h"

namespace pylon {
namespace {

// flag takes no value; single keeps only the last of repeated values (see RawArgs::single); multi
// splits each value on commas and keeps every piece.
enum class OptKind { flag, single, multi };

// One accepted option: the long name, which is also its key in RawArgs, an optional one-letter
// short form, and extra long spellings that map to the same name.
struct OptionDef {
  QString name;
  QString shortName;
  QStringList aliases;
  OptKind kind;
};

// The options in the order the parser knows them.
const std::vector<OptionDef>& optionDefs() {
  // Built once on first use. findLong and findShort return pointers into it, which stay valid
  // because the vector is static and never changes.
  static const std::vector<OptionDef> defs = {
      {"help", "h", {}, OptKind::flag},
      {"version", "v", {"ver"}, OptKind::flag},
      {"check-updates", {}, {}, OptKind::flag},
      {"update", {}, {"upgrade"}, OptKind::flag},
      {"json", {}, {}, OptKind::flag},
      {"apply-update", {}, {}, OptKind::flag},
      {"target-dir", {}, {}, OptKind::single},
      {"wait-pid", {}, {}, OptKind::single},
      {"keep-backups", {}, {}, OptKind::single},
      {"export", {}, {}, OptKind::flag},
      {"import", {}, {}, OptKind::flag},
      {"work-dir", {}, {}, OptKind::single},
      {"app-base-dir", {}, {}, OptKind::single},
      {"app-config-dir", {}, {}, OptKind::single},
      {"app-tmp-dir", {}, {}, OptKind::single},
      {"app-update-env", {}, {}, OptKind::single},
      {"app-http-allow-self-signed", {}, {}, OptKind::flag},
      {"file", {}, {}, OptKind::single},
      {"channel", {}, {}, OptKind::single},
      {"init-file", {}, {}, OptKind::single},
      {"init-cmd", {}, {}, OptKind::multi},
  };
  return defs;
}

// Matches the canonical name or an alias, so "upgrade" finds the "update" entry and everything
// after parsing sees only canonical names.
const OptionDef* findLong(const QString& name) {
  for (const auto& d : optionDefs()) {
    if (d.name == name || d.aliases.contains(name)) return &d;
  }
  return nullptr;
}

// Only help and version have short forms, so any other letter returns null; entries with an empty
// short name never equal a one-character string.
const OptionDef* findShort(QChar c) {
  for (const auto& d : optionDefs()) {
    if (d.shortName == QString(c)) return &d;
  }
  return nullptr;
}

// Raw parse: flags that were given, and every value of each value option in order.
struct RawArgs {
  // Canonical names of the flags seen; giving a flag twice has no further effect.
  QSet<QString> flags;
  // Canonical option name to every value in command-line order; a multi option adds one entry per
  // comma-separated piece.
  QMap<QString, QStringList> values;
  // The last value given wins: "--channel beta --channel nightly" gives "nightly". An option never
  // given yields an empty string.
  QString single(const QString& name) const {
    const QStringList v = values.value(name);
    return v.isEmpty() ? QString() : v.last();
  }
};

// Returns a message for the first bad word, or nullopt on success. raw may already be partly
// filled when an error returns, and parse then discards it.
std::optional<QString> parseWords(const QStringList& words, RawArgs& raw) {
  for (qsizetype i = 0; i < words.size(); ++i) {
    const QString& word = words[i];
    if (word == QLatin1String("--")) break;  // everything after it is rest words
    if (word.startsWith(QLatin1String("--"))) {
      QString name = word.mid(2);
      std::optional<QString> inlineValue;
      // "--channel=beta" splits at the first '=' into name "channel" and value "beta";
      // "--init-cmd=a=b" keeps "a=b" as the value.
      if (const qsizetype eq = name.indexOf('='); eq >= 0) {
        inlineValue = name.mid(eq + 1);
        name = name.left(eq);
      }
      const OptionDef* def = findLong(name);
      if (!def) return QStringLiteral("could not find an option named \"--%1\"").arg(name);
      if (def->kind == OptKind::flag) {
        // "--json=1" is an error rather than being read as the flag set.
        if (inlineValue) return QStringLiteral("flag option \"--%1\" does not take a value").arg(name);
        raw.flags.insert(def->name);
        continue;
      }
      QString value;
      if (inlineValue) {
        value = *inlineValue;
      } else if (i + 1 < words.size()) {
        // The next word is taken as the value even if it starts with a dash, and it is skipped so
        // it is not parsed as an option.
        value = words[++i];
      } else {
        return QStringLiteral("missing argument for \"--%1\"").arg(name);
      }
      if (def->kind == OptKind::multi) {
        // "--init-cmd 'ls,pwd'" adds two commands, "ls" and "pwd"; an empty value adds one empty
        // string because split keeps empty parts.
        raw.values[def->name] << value.split(',');
      } else {
        raw.values[def->name] << value;
      }
      continue;
    }
    // A lone "-" has size 1 and falls through as an ordinary word. Each letter of a group is
    // looked up separately, and short letters only ever set flags.
    if (word.startsWith('-') && word.size() > 1) {
      // Short flags, possibly grouped ("-hv").
      for (QChar c : word.mid(1)) {
        const OptionDef* def = findShort(c);
        if (!def) return QStringLiteral("could not find an option or flag \"-%1\"").arg(c);
        raw.flags.insert(def->name);
      }
      continue;
    }
    // Words that are not options (such as "config") are accepted and ignored.
  }
  return std::nullopt;
}

// Runs the raw text through the same Utils::parseStr(toJson(...)) step as the other text options,
// then expands the home directory. An empty result is returned unchanged.
QString homeExpandedValue(const QString& value) {
  const QString text = Utils::parseStr(toJson(value));
  return text.isEmpty() ? text : FileUtil::expandHomeDir(text);
}

// The script's text, or nothing (with the reason in error). Only a regular file of at most
// kMaxInitFileBytes is read: a device such as /dev/zero or a growing file never ends.
std::optional<QString> readInitScript(const QString& path, QString& error) {
  // A path that does not exist passes this check, so open() below fails and supplies its own error
  // text.
  const QFileInfo info(path);
  if (info.exists() && !info.isFile()) {
    error = QStringLiteral("not a regular file");
    return std::nullopt;
  }
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    error = f.errorString();
    return std::nullopt;
  }
  // Reads one byte past the limit, so a file of exactly kMaxInitFileBytes is accepted, and a
  // larger file is detected without reading all of it.
  const QByteArray bytes = f.read(CliArgs::kMaxInitFileBytes + 1);
  if (bytes.size() > CliArgs::kMaxInitFileBytes) {
    error = QStringLiteral("larger than %1 bytes").arg(CliArgs::kMaxInitFileBytes);
    return std::nullopt;
  }
  return QString::fromUtf8(bytes);
}

}  // namespace

// Does nothing without --init-file. On failure it writes one line to standard error and leaves
// initCommands as it was, so startup continues.
void CliArgs::readInitFile() {
  if (initFile.isEmpty()) return;
  QString error;
  const std::optional<QString> contents = readInitScript(initFile, error);
  if (!contents) {
    writeStderr(QStringLiteral("pylon: could not read init file \"%1\": %2").arg(initFile, error));
    return;
  }
  // The whole script becomes one entry after the --init-cmd values, so joinedInitCommand types it
  // after them; an empty file adds nothing.
  if (!contents->isEmpty()) initCommands << *contents;
}

// Only the working directory and the joined init commands are set; every other SessionSpec field
// keeps its default.
SessionSpec CliArgs::buildFirstSessionSpec() const {
  SessionSpec spec;
  spec.cwd = workDir;
  spec.initCommand = joinedInitCommand();
  return spec;
}

// A default-constructed record, built once; parse returns a copy of it on any error.
const CliArgs& CliArgs::defaults() {
  static const CliArgs d;
  return d;
}

// parse walks this list to fill dirOverrides, keyed by the option name (the first of each pair).
const std::vector<std::pair<QString, QString>>& CliArgs::dirEnvMap() {
  static const std::vector<std::pair<QString, QString>> map = {
      {QStringLiteral("app-base-dir"), QStringLiteral("PYLON_APP_BASE_DIR")},
      {QStringLiteral("app-config-dir"), QStringLiteral("PYLON_APP_CONFIG_DIR")},
      {QStringLiteral("app-tmp-dir"), QStringLiteral("PYLON_APP_TMP_DIR")},
  };
  return map;
}

CliArgs CliArgs::parse(const QStringList& words) {
  RawArgs raw;
  // One error discards every option, not just the bad one: "--json --bogus" leaves json false.
  if (auto problem = parseWords(words, raw)) {
    writeStderr(QStringLiteral("pylon: ignoring unrecognized arguments (%1)").arg(*problem));
    return defaults();
  }
  auto flag = [&](const char* name) { return raw.flags.contains(QLatin1String(name)); };
  auto text = [&](const char* name) { return Utils::parseStr(toJson(raw.single(QLatin1String(name)))); };

  CliArgs a;
  a.workDir = homeExpandedValue(raw.single(QStringLiteral("work-dir")));
  for (const auto& [option, env] : dirEnvMap()) {
    const QString dir = homeExpandedValue(raw.single(option));
    // Only non-empty directories are stored, so an option given as an empty string counts as not
    // given.
    if (!dir.isEmpty()) a.dirOverrides.insert(option, dir);
  }
  a.appUpdateEnv = text("app-update-env");
  a.channel = text("channel");
  a.targetDir = text("target-dir");
  a.allowSelfSigned = flag("app-http-allow-self-signed");
  a.exportConfig = flag("export");
  a.importConfig = flag("import");
  a.checkUpdates = flag("check-updates");
  a.update = flag("update");
  a.applyUpdate = flag("apply-update");
  a.json = flag("json");
  a.help = flag("help");
  a.version = flag("version");
  a.file = homeExpandedValue(raw.single(QStringLiteral("file")));
  a.initCommands = raw.values.value(QStringLiteral("init-cmd"));
  // Trimmed before expansion so surrounding whitespace does not end up in the path; the file
  // itself is read later by readInitFile.
  a.initFile = homeExpandedValue(raw.single(QStringLiteral("init-file")).trimmed());
  // The fallbacks 0 here and 1 below are the same as the struct's field defaults.
  a.waitPid = Utils::parseInt(toJson(raw.single(QStringLiteral("wait-pid"))), 0);
  a.keepBackups = Utils::parseInt(toJson(raw.single(QStringLiteral("keep-backups"))), 1);
  return a;
}

// Rebuilt on every call. The first line carries the version and product URL from AppConfig.
QString usageText() {
  const QStringList lines = {
      QStringLiteral("pylon %1 — %2").arg(AppConfig::version(), AppConfig::productUrl()),
      QString(),
      QStringLiteral("Usage: pylon [options]"),
      QString(),
      QStringLiteral("Options:"),
      QStringLiteral("  --work-dir DIR       Working directory for the first terminal"),
      QStringLiteral("  --app-base-dir DIR   App base dir (config+keys+logs+tmp; default ~/.pylon)"),
      QStringLiteral("  --app-config-dir DIR Config dir alone (default: under the base dir)"),
      QStringLiteral("  --app-tmp-dir DIR    Scratch dir for downloads/extraction (default: base/tmp)"),
      QStringLiteral("  --app-update-env ENV Update environment for this run: live | staging | dev"),
      QStringLiteral("  --app-http-allow-self-signed  Trust self-signed HTTPS certs (this run)"),
      QStringLiteral("  --init-cmd COMMAND   Run a command in the first terminal (repeatable)"),
      QStringLiteral("  --init-file FILE     Run a script file in the first terminal"),
      QStringLiteral("  --check-updates      Check for a newer version and exit"),
      QStringLiteral("                       (exit 0 = up to date, 10 = update available, 1 = failed)"),
      QStringLiteral("  --update, --upgrade  Download + verify the latest release for this OS"),
      QStringLiteral("  --channel CHANNEL    Release channel for the above: stable (default) /"),
      QStringLiteral("                       beta / nightly / latest"),
      QStringLiteral("  --json               Machine-readable {status,code,msg,data} on stdout"),
      QStringLiteral("                       (for --check-updates + --version; exit codes unchanged)"),
      QStringLiteral("  -v, --ver, --version Print version and exit"),
      QStringLiteral("  -h, --help           Print this help and exit"),
      QString(),
      QStringLiteral("Config (headless — runs and exits, no window):"),
      QStringLiteral("  config --export [--file FILE]   Write the config out; without --file it"),
      QStringLiteral("                                  generates ./pylon-config-<timestamp>.json"),
      QStringLiteral("  config --import --file FILE      Load config from FILE and save it"),
      QString(),
      QStringLiteral("Init commands are typed into the shell verbatim:"),
      QStringLiteral("  `cmd` runs and returns to the prompt, `cmd &` is fire-and-forget,"),
      QStringLiteral("  `exec cmd` makes the command become the terminal (e.g. exec claude --resume)."),
  };
  // Lines are joined with '\n' and no trailing newline.
  return lines.join('\n');
}

}  // namespace pylon
