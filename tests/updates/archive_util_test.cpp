/*
 * Checks ArchiveUtil::extract against zips built by ZipBuilder. A normal archive must unpack its
 * files, directories, modes and inner links. Hostile entries must write nothing outside the
 * target, and links are refused by where they really lead. Other formats and empty or corrupt zips
 * fail with their own result codes. treeOf lists what landed on disk so whole trees can be
 * compared.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "support/test_support.h"
#include "support/zip_builder.h"
#include "util/archive_util.h"

using namespace pylon;
using test::ZipBuilder;

namespace {
// Lists every entry, including hidden and system ones, relative to root and sorted so iteration
// order does not matter. Without FollowSymlinks the iterator lists a link but does not descend
// into it.
QStringList treeOf(const QString& root) {
  QStringList entries;
  QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) entries << QDir(root).relativeFilePath(it.next());
  entries.sort();
  return entries;
}
}  // namespace

TEST(ArchiveUtilTest, UnpacksFilesDirectoriesPermissionsAndInnerLinks) {
  QTemporaryDir dir;
  // The upper-case name shows that the .zip extension is matched regardless of case.
  const QString zip = dir.filePath("BUILD.ZIP");
  ASSERT_TRUE(ZipBuilder()
                  .dir("app", 0755)
                  .file("app/pylon", "#!/bin/sh\necho pylon 0.0.2\n", 0755)
                  .file("app/lib/libx.so", "lib", 0640)
                  .file("./app/./notes.txt", "n", 0600)
                  .symlink("app/current", "lib/libx.so")
                  .write(zip));
  // The target is two levels deep and does not exist yet; extract creates it. "./app/./notes.txt"
  // is expected to land as app/notes.txt.
  const QString target = dir.filePath("out/deeper");
  const Result r = test::await(ArchiveUtil::extract(zip, target));
  ASSERT_TRUE(r.success) << r.toString().toStdString();
  EXPECT_EQ(r.code, "app.archive.extracted");
  // On success the result reports the directory it extracted into.
  EXPECT_EQ(r.getText("dir"), target);
  EXPECT_EQ(treeOf(target), QStringList({"app", "app/current", "app/lib", "app/lib/libx.so", "app/notes.txt", "app/pylon"}));
  // Qt's permission flags use one hex digit per class: owner, user, group, other. Masking with
  // 0x7777 keeps all four. For a file owned by the current user, owner and user match, so mode
  // 0755 reads as 0x7755 and 0640 as 0x6640.
  EXPECT_EQ(QFileInfo(target + "/app/pylon").permissions() & 0x7777, QFileDevice::Permissions(0x7755));
  EXPECT_EQ(QFileInfo(target + "/app/lib/libx.so").permissions() & 0x7777, QFileDevice::Permissions(0x6640));
  EXPECT_TRUE(QFileInfo(target + "/app/current").isSymLink());
  // Reading through the link reaches lib/libx.so, whose content is "lib".
  EXPECT_EQ(test::readTextFile(target + "/app/current"), "lib");
}

// The entries cover parent-directory escapes, an absolute path, links pointing outside by relative
// and absolute text, and files written through links.
TEST(ArchiveUtilTest, HostileEntriesWriteNothingOutsideTheTarget) {
  QTemporaryDir dir;
  const QString outside = dir.filePath("outside");
  QDir().mkpath(outside);
  const QString zip = dir.filePath("evil.zip");
  ASSERT_TRUE(ZipBuilder()
                  .file("../escaped.txt", "x")
                  .file("ok/../../escaped2.txt", "x")
                  .file(outside + "/absolute.txt", "x")
                  .symlink("link-out", "../outside")
                  .symlink("abs-link", outside)
                  .file("link-out/through-link.txt", "x")
                  .symlink("inner", "ok")
                  .file("inner/via-inner-link.txt", "x")
                  .file("ok/kept.txt", "kept")
                  .write(zip));
  const QString target = dir.filePath("target");
  const Result r = test::await(ArchiveUtil::extract(zip, target));
  ASSERT_TRUE(r.success) << r.toString().toStdString();
  // The outside folder must stay empty: nothing may arrive through the absolute path or through
  // the link-out link.
  EXPECT_TRUE(treeOf(outside).isEmpty()) << treeOf(outside).join(',').toStdString();
  EXPECT_FALSE(QFile::exists(dir.filePath("escaped.txt")));
  EXPECT_FALSE(QFile::exists(dir.filePath("escaped2.txt")));
  EXPECT_EQ(test::readTextFile(target + "/ok/kept.txt"), "kept");
  // The link-out link is refused, so the later file entry creates link-out as an ordinary
  // directory.
  EXPECT_FALSE(QFileInfo(target + "/link-out").isSymLink());  // a plain folder of the later entry
  // A link with an absolute target is not created at all.
  EXPECT_FALSE(QFileInfo::exists(target + "/abs-link"));
  // A link inside may exist, but nothing is ever written through it.
  EXPECT_FALSE(QFile::exists(target + "/ok/via-inner-link.txt"));
}

// A link is judged by where it leads through the links written before it (and again once the
// whole archive is written), not by its text; and nobody but the owner may change what is
// installed and run.
TEST(ArchiveUtilTest, LinkChainsLeavingTheTargetAreRefusedAndWriteBitsDropped) {
  // The "late" link is fine when written, because x does not exist yet. Once x becomes a link to
  // ".", "x/.." leads above the target, so only the final pass over the whole archive can refuse
  // it.
  QTemporaryDir dir;
  const QString zip = dir.filePath("chain.zip");
  ASSERT_TRUE(ZipBuilder()
                  .dir("a/b", 0777)
                  .symlink("a/up", "..")           // the target itself: fine
                  .symlink("a/b/up2", "../up/..")  // text stays inside, the way leads above the target
                  .symlink("hop1", "a/up")         // fine
                  .symlink("hop2", "hop1/..")      // through two links, above the target
                  .symlink("late", "x/..")         // fine while x is nothing...
                  .symlink("x", ".")               // ...above the target once x is a link
                  .symlink("fine", "a/b")
                  .file("a/b/shared.txt", "w", 0666)
                  .file("a/run", "#!/bin/sh\n", 0777)
                  .write(zip));
  const QString target = dir.filePath("target");
  const Result r = test::await(ArchiveUtil::extract(zip, target));
  ASSERT_TRUE(r.success) << r.toString().toStdString();
  auto isLink = [&](const QString& p) { return QFileInfo(target + '/' + p).isSymLink(); };
  // x itself points to "." and stays; only links that lead above the target through it are
  // removed.
  for (const char* kept : {"a/up", "hop1", "x", "fine"}) EXPECT_TRUE(isLink(kept)) << kept;
  for (const char* refused : {"a/b/up2", "hop2", "late"}) {
    // A refused link must leave neither a link nor any other file at its path.
    EXPECT_FALSE(isLink(refused) || QFileInfo::exists(target + '/' + refused)) << refused;
  }
  // Group and other lose their write bits: 0666 becomes 0644 (0x6644), and 0777 becomes 0755 for
  // both the script and the a/b directory.
  EXPECT_EQ(QFileInfo(target + "/a/b/shared.txt").permissions() & 0x7777, QFileDevice::Permissions(0x6644));
  EXPECT_EQ(QFileInfo(target + "/a/run").permissions() & 0x7777, QFileDevice::Permissions(0x7755));
  EXPECT_EQ(QFileInfo(target + "/a/b").permissions() & 0x7777, QFileDevice::Permissions(0x7755));
}

TEST(ArchiveUtilTest, RefusesOtherFormatsEmptyAndCorruptArchives) {
  QTemporaryDir dir;
  // The format check goes by the extension without regard to case.
  EXPECT_TRUE(ArchiveUtil::isSupportedArchive("x/BUILD.Zip"));
  // build.tar.gz is never created, so the format is refused by its name before the file is opened.
  const Result tar = test::await(ArchiveUtil::extract(dir.filePath("build.tar.gz"), dir.filePath("t")));
  EXPECT_EQ(tar.code, "app.archive.unsupported_format");
  EXPECT_EQ(tar.getText("expected"), "zip");

  const QString empty = dir.filePath("empty.zip");
  // A zip with no entries is refused, with a reason text, rather than reported as extracted.
  ASSERT_TRUE(ZipBuilder().write(empty));
  const Result none = test::await(ArchiveUtil::extract(empty, dir.filePath("e")));
  EXPECT_EQ(none.code, "app.archive.extract_failed");
  EXPECT_EQ(none.getText("reason"), "archive produced no entries");

  // The file starts like a zip entry header but the rest is junk. Extraction fails and carries a
  // non-empty error text.
  const QString corrupt = test::writeTextFile(dir.filePath("corrupt.zip"), "PK\x03\x04 this is not really a zip");
  const Result bad = test::await(ArchiveUtil::extract(corrupt, dir.filePath("c")));
  EXPECT_EQ(bad.code, "app.archive.extract_failed");
  EXPECT_FALSE(bad.getText("error").isEmpty());
}
