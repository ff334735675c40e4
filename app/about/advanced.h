#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLineEdit;

// "Advanced": a page of seventeen settings of a scroller control with sinus,
// render and move settings, read from the first selected control by property
// name and written back by name. A property the control lacks, or a value it
// refuses, is skipped without a message; the others still work. The program's
// own credits scroller has only Text and BorderStyle of them.
class Advanced : public QWidget {
    Q_OBJECT
public:
    explicit Advanced(QWidget* parent = nullptr);

    // Fills the fields from the first selected control.
    void SelectionChanged(const QList<QObject*>& selected);
    // Writes the fields to the first selected control.
    void ApplyChanges();
    // Set by every edit (filling the fields too); cleared by ApplyChanges.
    bool Changed() const { return changed_; }

    // A number as a plain numeric parse reads it: the number at the start of the
    // text, "." as the decimal point; 0 when the text does not begin with one.
    static double numberAtStart(const QString& text);

    QLineEdit* field(const QString& name) const;
    QCheckBox* box(const QString& name) const;
    QComboBox* paintMode() const { return CmbPMode; }

private:
    QLineEdit* addText(const QString& name, const QString& caption);
    QCheckBox* addCheck(const QString& name, const QString& caption);

    QPointer<QObject> selected_;
    QComboBox* CmbPMode = nullptr;
    bool changed_ = false;
};
