/*
 * Copies a control's settings from its Qt properties into text fields, check boxes and a combo
 * box, and back again on request. SelectionChanged remembers the first selected object and fills
 * the page; ApplyChanges writes to that same object. Both reach it through readProperty and
 * writeProperty, which look properties up by name at run time, so no control class is needed here.
 * Widgets are likewise found by object name, which ties the strings in the constructor to those in
 * the two copying methods.
 */
#include "app/about/advanced.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMetaProperty>
#include <QRegularExpression>

#include <optional>

namespace {

// The property of that name (without regard to case).
std::optional<QMetaProperty> findProperty(const QObject& object, const QString& name)
{
    // The meta object is that of the object's real class, and its property list starts with the
    // inherited ones. The first match wins, so of two names that differ only in case the one with
    // the lower index is used.
    const QMetaObject* meta = object.metaObject();
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty p = meta->property(i);
        if (QString::fromLatin1(p.name()).compare(name, Qt::CaseInsensitive) == 0)
            return p;
    }
    return std::nullopt;
}

// Gives nothing when the property is missing, unreadable or read as an invalid variant, so the
// callers leave the widget as it is.
std::optional<QVariant> readProperty(const QObject& object, const QString& name)
{
    const auto p = findProperty(object, name);
    if (!p || !p->isReadable())
        return std::nullopt;
    const QVariant v = p->read(&object);
    if (!v.isValid())
        return std::nullopt;
    return v;
}

void writeProperty(QObject& object, const QString& name, const QVariant& value)
{
    const auto p = findProperty(object, name);
    if (!p || !p->isWritable())
        return;
    QVariant converted = value;
    // Texts and numbers from the page must take the property's own type first; a value that
    // cannot, such as the text "abc" for an int, leaves the property unchanged.
    if (!converted.convert(p->metaType()))
        return;
    p->write(&object, converted);
}

std::optional<double> asNumber(const QVariant& v)
{
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? std::optional<double>(d) : std::nullopt;
}

// Fifteen significant digits keep 0.1 as "0.1"; seventeen would show 0.10000000000000001.
QString numberText(double d) { return QString::number(d, 'g', 15); }

// Check box values as stored: 0 clear, 1 ticked, 2 greyed.
Qt::CheckState toCheckState(int value)
{
    return value == 1 ? Qt::Checked : value == 2 ? Qt::PartiallyChecked : Qt::Unchecked;
}

qint16 fromCheckState(Qt::CheckState state)
{
    return state == Qt::Checked ? 1 : state == Qt::PartiallyChecked ? 2 : 0;
}

} // namespace

double Advanced::numberAtStart(const QString& text)
{
    // Leading blanks are skipped and the match ends where the number does: "12.5px" gives 12.5 and
    // ".5" gives 0.5. The exponent is optional as a whole, so "3e" gives 3.
    static const QRegularExpression number(QStringLiteral("^\\s*([+-]?(\\d+\\.?\\d*|\\.\\d+)([eEdD][+-]?\\d+)?)"));
    const QRegularExpressionMatch m = number.match(text);
    if (!m.hasMatch())
        return 0;
    QString digits = m.captured(1);
    digits.replace(QLatin1Char('d'), QLatin1Char('e')).replace(QLatin1Char('D'), QLatin1Char('e'));
    return digits.toDouble();
}

Advanced::Advanced(QWidget* parent) : QWidget(parent)
{
    setWindowTitle(QStringLiteral("Advanced"));
    auto* grid = new QGridLayout(this);
    int row = 0;
    const auto left = [&](const QString& name, const QString& caption) {
        QLineEdit* e = addText(name, caption);
        grid->addWidget(new QLabel(caption, this), row, 0);
        grid->addWidget(e, row, 1);
        ++row;
    };
    grid->addWidget(new QLabel(QStringLiteral("Text:"), this), row++, 0);
    grid->addWidget(addText(QStringLiteral("txtText"), QStringLiteral("Text:")), row++, 0, 1, 3);
    const int rightStart = row;
    left(QStringLiteral("txtSinusAdd"), QStringLiteral("SinusAdd:"));
    left(QStringLiteral("txtSinusMultiply"), QStringLiteral("SinusMultiply:"));
    left(QStringLiteral("txtSinusInterval"), QStringLiteral("SinusInterval (ms):"));
    left(QStringLiteral("txtRenderInterval"), QStringLiteral("RenderInterval (ms):"));
    left(QStringLiteral("txtMoveInterval"), QStringLiteral("MoveInterval (ms):"));
    left(QStringLiteral("txtMoveOffset"), QStringLiteral("MoveOffset (pixels):"));
    int r = rightStart;
    const struct {
        const char* name;
        const char* caption;
    } checks[] = {{"Check1", "Border"},
                  {"chkRenderTimer", "RenderTimer"},
                  {"chkScrollTimer", "ScrollTimer"},
                  {"chkSinusAddTimer", "SinusAddTimer"},
                  {"chkAutoRedraw", "AutoRedraw"},
                  {"chkStartLeft", "StartLeft"},
                  {"ChkUsePicture", "Use picture"},
                  {"ChkBitBltP", "BitBlt On Parent"},
                  {"chkRndMoves", "Render moves scroller"}};
    for (const auto& c : checks)
        grid->addWidget(addCheck(QLatin1String(c.name), QLatin1String(c.caption)), r++, 2);
    box(QStringLiteral("Check1"))->setTristate(true); // a border style of 2 shows greyed
    grid->addWidget(new QLabel(QStringLiteral("Paint Mode:"), this), r++, 2);
    CmbPMode = new QComboBox(this);
    CmbPMode->setObjectName(QStringLiteral("CmbPMode"));
    // Initialize: the three paint modes.
    CmbPMode->addItems({QStringLiteral("0 - DrawTransparent"), QStringLiteral("1 - DrawInverted"),
                        QStringLiteral("2 - DrawBehind")});
    // addItems selects the first entry by itself; -1 leaves the mode blank until a control
    // supplies one. Connecting only afterwards keeps this from counting as an edit.
    CmbPMode->setCurrentIndex(-1);
    connect(CmbPMode, &QComboBox::currentIndexChanged, this, [this] { changed_ = true; });
    grid->addWidget(CmbPMode, r++, 2);
    // The left column ends before row 8 and the right one before row 13, so row 13 takes the spare
    // height and the rest stay packed at the top.
    grid->setRowStretch(qMax(row, r), 1);
    changed_ = false;
}

QLineEdit* Advanced::addText(const QString& name, const QString& caption)
{
    auto* e = new QLineEdit(this);
    e->setObjectName(name);
    e->setAccessibleName(caption);
    connect(e, &QLineEdit::textChanged, this, [this] { changed_ = true; });
    return e;
}

QCheckBox* Advanced::addCheck(const QString& name, const QString& caption)
{
    auto* c = new QCheckBox(caption, this);
    c->setObjectName(name);
    connect(c, &QCheckBox::stateChanged, this, [this] { changed_ = true; });
    return c;
}

// The name must match one given in the constructor exactly, capitals included ("chkRndMoves" but
// "ChkBitBltP"); another name gives null, while the methods below need a widget.
QLineEdit* Advanced::field(const QString& name) const { return findChild<QLineEdit*>(name); }
QCheckBox* Advanced::box(const QString& name) const { return findChild<QCheckBox*>(name); }

void Advanced::SelectionChanged(const QList<QObject*>& selected)
{
    // selected_ is a QPointer, so it turns null by itself when the control is destroyed and
    // ApplyChanges then has nothing to write to. An empty selection also clears it but leaves the
    // fields as they were.
    selected_ = selected.isEmpty() ? nullptr : selected.front();
    if (!selected_)
        return;
    QObject& c = *selected_;
    const auto text = [&](const char* property, const char* fieldName) {
        if (const auto v = readProperty(c, QLatin1String(property)))
            field(QLatin1String(fieldName))->setText(v->toString());
    };
    // A bool is taken as it is; other types count by their lowest bit, so -1 and 1 tick the box
    // while 0 and 2 clear it. A value that is no number leaves the box alone.
    const auto flag = [&](const char* property, const char* boxName) {
        if (const auto v = readProperty(c, QLatin1String(property))) {
            bool ok = false;
            const qlonglong n = v->toLongLong(&ok);
            if (ok || v->typeId() == QMetaType::Bool)
                box(QLatin1String(boxName))->setChecked(v->typeId() == QMetaType::Bool ? v->toBool() : (n & 1) != 0);
        }
    };
    if (const auto v = readProperty(c, QStringLiteral("MoveOffset")))
        if (const auto n = asNumber(*v))
            field(QStringLiteral("txtMoveOffset"))->setText(numberText(*n));
    text("Text", "txtText");
    flag("StartLeft", "chkStartLeft");
    flag("SinusAddTimer", "chkSinusAddTimer");
    flag("ScrollTimer", "chkScrollTimer");
    flag("RenderTimer", "chkRenderTimer");
    text("RenderInterval", "txtRenderInterval");
    text("MoveInterval", "txtMoveInterval");
    text("SinusInterval", "txtSinusInterval");
    text("SinusMultiply", "txtSinusMultiply");
    text("SinusAdd", "txtSinusAdd");
    if (const auto v = readProperty(c, QStringLiteral("BorderStyle"))) {
        bool ok = false;
        const int state = v->toInt(&ok);
        if (ok && state >= 0 && state <= 2)
            box(QStringLiteral("Check1"))->setCheckState(toCheckState(state));
    }
    flag("AutoRedraw", "chkAutoRedraw");
    if (const auto v = readProperty(c, QStringLiteral("PaintMode"))) {
        bool ok = false;
        const int index = v->toInt(&ok);
        // -1 is let in as no choice and blanks the combo box; 3 is past the last entry and is
        // skipped.
        if (ok && index >= -1 && index < CmbPMode->count())
            CmbPMode->setCurrentIndex(index);
    }
    flag("BitBltOnParent", "ChkBitBltP");
    flag("UsePicture", "ChkUsePicture");
    flag("RenderMoves", "chkRndMoves");
}

void Advanced::ApplyChanges()
{
    if (!selected_)
        return;
    QObject& c = *selected_;
    // Reads a field through numberAtStart, so an empty field is written as 0. With commaIsPoint
    // "1,5" is 1.5; without it reading stops at the comma and gives 1.
    const auto number = [&](const char* fieldName, bool commaIsPoint) {
        QString t = field(QLatin1String(fieldName))->text();
        if (commaIsPoint)
            t.replace(QLatin1Char(','), QLatin1Char('.'));
        return QVariant(numberAtStart(t));
    };
    const auto flag = [&](const char* boxName) { return QVariant(box(QLatin1String(boxName))->isChecked()); };
    writeProperty(c, QStringLiteral("MoveOffset"), number("txtMoveOffset", false));
    writeProperty(c, QStringLiteral("Text"), field(QStringLiteral("txtText"))->text());
    writeProperty(c, QStringLiteral("StartLeft"), flag("chkStartLeft"));
    writeProperty(c, QStringLiteral("SinusAddTimer"), flag("chkSinusAddTimer"));
    writeProperty(c, QStringLiteral("ScrollTimer"), flag("chkScrollTimer"));
    writeProperty(c, QStringLiteral("RenderTimer"), flag("chkRenderTimer"));
    writeProperty(c, QStringLiteral("RenderInterval"), number("txtRenderInterval", false));
    writeProperty(c, QStringLiteral("MoveInterval"), number("txtMoveInterval", false));
    writeProperty(c, QStringLiteral("SinusInterval"), number("txtSinusInterval", false));
    writeProperty(c, QStringLiteral("SinusMultiply"), number("txtSinusMultiply", true));
    writeProperty(c, QStringLiteral("SinusAdd"), number("txtSinusAdd", true));
    // checkState is needed here because isChecked is also true for a greyed box and could not tell
    // 2 from 1.
    writeProperty(c, QStringLiteral("BorderStyle"), QVariant(fromCheckState(box(QStringLiteral("Check1"))->checkState())));
    writeProperty(c, QStringLiteral("AutoRedraw"), flag("chkAutoRedraw"));
    writeProperty(c, QStringLiteral("PaintMode"), QVariant(qint16(CmbPMode->currentIndex())));
    writeProperty(c, QStringLiteral("BitBltOnParent"), flag("ChkBitBltP"));
    writeProperty(c, QStringLiteral("UsePicture"), flag("ChkUsePicture"));
    writeProperty(c, QStringLiteral("RenderMoves"), flag("chkRndMoves"));
    // Cleared even if some properties were missing or refused, as writeProperty reports nothing
    // back.
    changed_ = false;
}
