#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Making test media with Debian's own tools (scripts/setup.sh installs them).
namespace tarnell::test::images {

// Runs a tool with an argument list; false (and a test failure naming it)
// when the tool is missing, and false when it fails. Its output goes to *out.
bool run(const QString& program, const QStringList& args, QByteArray* out = nullptr);
// A value libblkid finds on an image ("UUID", "LABEL", "TYPE"), by blkid's own probe.
QString blkidValue(const QString& path, const QString& tag);
// A sparse file of that size.
bool makeSparseFile(const QString& path, qint64 size);

} // namespace tarnell::test::images
