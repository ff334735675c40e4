#pragma once

#include <QString>

#include <exception>

namespace tarnell {

// The one error type of the project: an error number and a description, as the
// program's messages show them ("<description>\nCode <number>"). Library
// boundaries throw it; windows catch it where they report failures.
class Error : public std::exception {
public:
    Error(qint32 number, QString description, QString source = {});

    qint32 number() const noexcept { return number_; }
    const QString& description() const noexcept { return description_; }
    const QString& source() const noexcept { return source_; }
    const char* what() const noexcept override { return what_.constData(); }

    // The standard error box text: description, a line break, "Code " and the number.
    QString boxText() const;

    // A file-system failure as the program's error numbers know it
    // (53 file not found, 76 path not found, 75 path/file access error, ...).
    static Error fromErrno(int err, const QString& path = {});

private:
    qint32 number_;
    QString description_;
    QString source_;
    QByteArray what_;
};

} // namespace tarnell
