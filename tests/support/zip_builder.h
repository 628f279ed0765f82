#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace pylon::test {

// Writes real zip files with any entries, including the hostile ones an attacker would craft.
class ZipBuilder {
 public:
  ZipBuilder& file(const QString& path, const QByteArray& data, int mode = 0644);
  ZipBuilder& dir(const QString& path, int mode = 0755);
  ZipBuilder& symlink(const QString& path, const QString& target);
  // Adds a directory tree from disk (regular files keep their permission bits).
  ZipBuilder& tree(const QString& dir, const QString& prefix = {});
  bool write(const QString& zipPath) const;

 private:
  struct Entry {
    QString path;
    QByteArray data;
    int mode;
    enum { file, dir, link } kind;
    QString linkTarget;
  };
  QList<Entry> m_entries;
};

}  // namespace pylon::test
