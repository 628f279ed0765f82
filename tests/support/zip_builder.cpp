/*
 * Builds zip archives entry by entry for tests, including entries with any path, mode or symlink
 * target. file, dir, symlink and tree only append to an in-memory list and return the builder, so
 * calls chain; nothing touches disk until write. write hands the entries to libarchive in the
 * order they were added, with paths exactly as given, duplicates included.
 */
#include "support/zip_builder.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <archive.h>
#include <archive_entry.h>

namespace pylon::test {

ZipBuilder& ZipBuilder::file(const QString& path, const QByteArray& data, int mode) {
  m_entries << Entry{path, data, mode, Entry::file, {}};
  return *this;
}
ZipBuilder& ZipBuilder::dir(const QString& path, int mode) {
  m_entries << Entry{path, {}, mode, Entry::dir, {}};
  return *this;
}
ZipBuilder& ZipBuilder::symlink(const QString& path, const QString& target) {
  // Symlinks always get mode 0777 and carry only their target text.
  m_entries << Entry{path, {}, 0777, Entry::link, target};
  return *this;
}

// Only regular files are added, hidden ones included; directories get no entries of their own, and
// unreadable files are skipped. Example: root/bin/run with the owner execute bit and prefix "app"
// becomes "app/bin/run" with mode 0755; other files get 0644.
ZipBuilder& ZipBuilder::tree(const QString& root, const QString& prefix) {
  QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) continue;
    const QString relative = QDir(root).relativeFilePath(path);
    const int mode = int(QFileInfo(path).permissions() & QFileDevice::ExeUser ? 0755 : 0644);
    file(prefix.isEmpty() ? relative : prefix + '/' + relative, f.readAll(), mode);
  }
  return *this;
}

bool ZipBuilder::write(const QString& zipPath) const {
  archive* a = archive_write_new();
  archive_write_set_format_zip(a);
  // An archive that cannot be created gives false before any entry is written.
  if (archive_write_open_filename(a, QFile::encodeName(zipPath).constData()) != ARCHIVE_OK) {
    archive_write_free(a);
    return false;
  }
  for (const Entry& e : m_entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.path.toUtf8().constData());
    archive_entry_set_perm(entry, mode_t(e.mode));
    if (e.kind == Entry::file) {
      archive_entry_set_filetype(entry, AE_IFREG);
      // libarchive needs the size in the header before the data is written.
      archive_entry_set_size(entry, e.data.size());
    } else if (e.kind == Entry::dir) {
      archive_entry_set_filetype(entry, AE_IFDIR);
    } else {
      archive_entry_set_filetype(entry, AE_IFLNK);
      archive_entry_set_symlink(entry, e.linkTarget.toUtf8().constData());
    }
    archive_write_header(a, entry);
    // Empty files and non-file entries are header only.
    if (e.kind == Entry::file && !e.data.isEmpty()) archive_write_data(a, e.data.constData(), size_t(e.data.size()));
    archive_entry_free(entry);
  }
  // The result rests on closing the archive; per-entry header and data calls are not checked.
  const bool ok = archive_write_close(a) == ARCHIVE_OK;
  archive_write_free(a);
  return ok;
}

}  // namespace pylon::test
