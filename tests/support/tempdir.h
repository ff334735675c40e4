#pragma once

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <filesystem>
#include <system_error>

namespace tarnell::test {

// A temporary folder that goes away even when it holds names that are no
// UTF-8: QTemporaryDir cannot remove what it cannot name, so the tree is
// removed by its bytes first.
class TempDir : public QTemporaryDir {
public:
    using QTemporaryDir::QTemporaryDir;
    ~TempDir()
    {
        if (isValid() && autoRemove()) {
            std::error_code ignored;
            std::filesystem::remove_all(QFile::encodeName(path()).toStdString(), ignored);
        }
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
};

// Every entry of the folder, hidden ones too, by name.
inline QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace tarnell::test
