#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace tarnell::ini {

// An INI text with the Windows profile rules: section and key names match
// without regard to case, the first matching section and the first matching key
// in it win, names and values are trimmed and one pair of enclosing quotes is
// taken off a value. Writing keeps every other line as it was.
class IniDocument {
public:
    IniDocument() = default;
    explicit IniDocument(const QString& text);

    std::optional<QString> value(const QString& section, const QString& key) const;
    // The value as the file holds it: trimmed, but with its quotes.
    std::optional<QString> rawValue(const QString& section, const QString& key) const;
    // Replaces the first matching key, or adds it at the end of the first matching
    // section, or adds the section at the end.
    void setValue(const QString& section, const QString& key, const QString& value);
    // Removes the first matching key; true when there was one.
    bool removeKey(const QString& section, const QString& key);
    // The key names of the first matching section, in file order.
    QStringList keys(const QString& section) const;

    QString toText() const;

private:
    struct Span { qsizetype header = -1; qsizetype end = -1; };
    Span findSection(const QString& section) const;
    qsizetype findKey(const Span& span, const QString& key) const;

    QStringList lines_;
    QString eol_ = QStringLiteral("\n");
};

// File-level profile calls. A missing file reads as empty; any other read
// failure throws tarnell::Error, so a load-change-save never replaces a file it
// could not read. Writes are atomic (temporary file and rename) and throw
// tarnell::Error on failure.
IniDocument load(const QString& path);
void save(const QString& path, const IniDocument& doc);
// For readers that fall back to defaults: any read failure gives an empty document.
IniDocument loadOrEmpty(const QString& path);

// GetPrivateProfileString's 2048-character buffer: values come back cut to 2047.
inline constexpr qsizetype kMaxValueLength = 2047;

} // namespace tarnell::ini
