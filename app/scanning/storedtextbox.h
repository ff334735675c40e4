#pragma once

#include "app/scanning/diskinfo.h"

#include <QObject>

class QPlainTextEdit;

// A multi-line box (a description, a note) that hands back the text it was
// filled with by diskinfo::DescriptionText's rules: unedited, byte for byte;
// edited, every character kept (a no-break space, a line separator), the
// stored line breaks of the lines left as they were, and each line break
// typed CR LF. A line break typed with Shift is one like any other, not the
// box's own line separator.
class StoredTextBox : public QObject {
public:
    // Watches the box's keys; lives as long as the box.
    explicit StoredTextBox(QPlainTextEdit* box);

    void setText(const QString& text);
    QString text() const;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QPlainTextEdit* box_;
    tarnell::scanning::diskinfo::DescriptionText text_;
};
