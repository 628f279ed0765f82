/*
 * Reads and writes saved SSH hosts, checks that the host and user are fit to go on an ssh command
 * line, and builds this host's ssh arguments. The three whole-text patterns are compiled once as
 * function-local statics and shared by the checks and by sshDestination. The identity file is
 * expanded from its portable form on load, written back in that form by toMap, and expanded again
 * when the arguments are built. Callers check with checkEndpointIsSafe or isConnectable before
 * using buildArgs, since fromMap validates nothing.
 */
#include "models/ssh_host.h"

#include <QRegularExpression>
#include <algorithm>
#include <limits>

#include "util/file_util.h"
#include "util/utils.h"

namespace pylon {

namespace {

// The patterns must match the whole text. anchoredPattern keeps "$" from also matching
// before a final line feed, which would let "example.com\n" through.
QRegularExpression wholeText(const char* pattern) {
  return QRegularExpression(QRegularExpression::anchoredPattern(QString::fromLatin1(pattern)));
}

const QRegularExpression& hostNameRegex() {
  // Each dot-separated label has 1 to 63 letters, digits or hyphens and does not start or end with
  // a hyphen. The lookahead caps the whole name at 253 characters, and a dotted IPv4 address
  // passes as all-digit labels.
  static const QRegularExpression re = wholeText(
      R"(^(?=.{1,253}$)[a-zA-Z\d](?:[a-zA-Z\d\-]{0,61}[a-zA-Z\d])?(?:\.[a-zA-Z\d](?:[a-zA-Z\d\-]{0,61}[a-zA-Z\d])?)*$)");
  return re;
}

const QRegularExpression& ipv6LiteralRegex() {
  // Only the brackets and the character set are checked, 2 to 45 hex digits, colons or dots
  // inside, not the structure of the address.
  static const QRegularExpression re = wholeText(R"(^\[[\dA-Fa-f:.]{2,45}\]$)");
  return re;
}

const QRegularExpression& userNameRegex() {
  // 1 to 64 word characters, dots or hyphens. A leading hyphen is refused separately in
  // checkEndpointIsSafe.
  static const QRegularExpression re = wholeText(R"(^[\w.\-]{1,64}$)");
  return re;
}

}  // namespace

SshHost SshHost::fromMap(const Json& map) {
  const Json m = Utils::parseMap(map);
  const auto at = [&](const char* key) {
    const auto it = m.find(key);
    return it == m.end() ? Json() : *it;
  };
  const auto text = [&](const char* key) { return Utils::parseStr(at(key)); };
  SshHost h;
  h.id = text("id");
  h.name = text("name");
  h.user = text("user");
  h.host = text("host");
  // parseInt gives a 64-bit value with 22 as default. Clamping before the cast keeps a stored
  // 5000000000 from wrapping; it becomes INT_MAX.
  h.port = int(std::clamp<qint64>(Utils::parseInt(at("port"), 22), std::numeric_limits<int>::min(),
                                  std::numeric_limits<int>::max()));
  // Undoes the portable home form written by toMap, so the path held in memory points into this
  // account's home.
  h.identityFile = FileUtil::expandHomeDir(text("identity_file"));
  h.extraArgs = text("extra_args");
  h.profileId = text("profile_id");
  h.forwardAgent = Utils::parseBool(at("forward_agent"), false);
  return h;
}

Json SshHost::toMap() const {
  // Every field is written, empty ones included, in the key order the stored format uses.
  return Json{{"id", id.toStdString()},
              {"name", name.toStdString()},
              {"user", user.toStdString()},
              {"host", host.toStdString()},
              {"port", port},
              {"identity_file", FileUtil::toPortableFsEntry(identityFile).toStdString()},
              {"extra_args", extraArgs.toStdString()},
              {"profile_id", profileId.toStdString()},
              {"forward_agent", forwardAgent}};
}

SshHost SshHost::copyWith(const Changes& c) const {
  // Starting from a full copy is what carries profileId over, since Changes has no entry for it.
  SshHost h = *this;
  h.id = c.id.value_or(id);
  h.name = c.name.value_or(name);
  h.user = c.user.value_or(user);
  h.host = c.host.value_or(host);
  h.port = c.port.value_or(port);
  h.identityFile = c.identityFile.value_or(identityFile);
  h.extraArgs = c.extraArgs.value_or(extraArgs);
  h.forwardAgent = c.forwardAgent.value_or(forwardAgent);
  return h;
}

QString SshHost::displayEndpoint() const { return user.isEmpty() ? host : user + '@' + host; }

QString SshHost::sshDestination() const {
  QString target = host;
  // Strips the brackets of an IPv6 literal. For example, user "me" and host "[::1]" give "me@::1".
  if (ipv6LiteralRegex().match(host).hasMatch()) target = host.mid(1, host.size() - 2);
  return user.isEmpty() ? target : user + '@' + target;
}

QString SshHost::label() const { return name.isEmpty() ? displayEndpoint() : name; }

bool SshHost::isValidHostName(const QString& text) {
  // A bracketed literal can never match the host-name pattern, so it needs its own test.
  return ipv6LiteralRegex().match(text).hasMatch() || hostNameRegex().match(text).hasMatch();
}

Result SshHost::checkEndpointIsSafe() const {
  if (host.isEmpty()) return Result::error(QStringLiteral("app.ssh.host.empty"));
  if (!isValidHostName(host)) {
    return Result::error(QStringLiteral("app.ssh.host.unsafe_endpoint"),
                         {.data = Json{{"host", host.toStdString()}, {"reason", "not a valid hostname"}}});
  }
  // The pattern allows a hyphen anywhere, so the separate leading-hyphen test keeps a user such as
  // "-oX" from being read by ssh as an option.
  if (!user.isEmpty() && (!userNameRegex().match(user).hasMatch() || user.startsWith('-'))) {
    return Result::error(QStringLiteral("app.ssh.host.unsafe_user"),
                         {.data = Json{{"user", user.toStdString()}, {"reason", "not a valid username"}}});
  }
  return Result::ok(QStringLiteral("app.ssh.host.valid"));
}

std::vector<AppArg> SshHost::buildArgs() const {
  std::vector<AppArg> args;
  // Port 22, 0 and negative ports add nothing and leave ssh at its default.
  if (port > 0 && port != 22) {
    args.push_back(AppArg::option(QStringLiteral("-p")));
    args.push_back(AppArg::flagValue(QString::number(port)));
  }
  if (!identityFile.isEmpty()) {
    args.push_back(AppArg::option(QStringLiteral("-i")));
    // Expanded again here, so ssh gets an expanded path whatever form the field holds.
    args.push_back(AppArg::flagValue(FileUtil::expandHomeDir(identityFile)));
  }
  if (forwardAgent) args.push_back(AppArg::option(QStringLiteral("-A")));
  if (!extraArgs.isEmpty()) {
    // The extra text is split into tokens, and each token is appended as an option, after the
    // built-in ones and before the destination.
    for (const AppArg& a : AppArg::options(Utils::tokenizeArgs(extraArgs))) args.push_back(a);
  }
  // The destination comes last, so every option before it is taken by ssh itself.
  args.push_back(AppArg::value(sshDestination()));
  return args;
}

}  // namespace pylon
