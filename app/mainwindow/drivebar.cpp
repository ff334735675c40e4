/*
 * Builds a row of tool buttons and separators, looked up by a string key. Each added widget goes
 * into both the layout and entries_, and removal takes it out of both, so the two stay in step. A
 * normal click reaches the owner through buttonClick; the release of the right button is caught by
 * the event filter and sent as buttonRightClick, both with the key.
 */
#include "app/mainwindow/drivebar.h"

#include "app/controls/plainlabel.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QToolButton>

DriveBar::DriveBar(QWidget* parent) : QWidget(parent), layout_(new QHBoxLayout(this))
{
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    // The stretch stays the last layout item, and addButton counts on that.
    layout_->addStretch(1);
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSizeF(8.25);
    setFont(f);
}

QFont DriveBar::captionFont() const
{
    return font();
}

void DriveBar::addButton(const QString& key, Kind kind, const QIcon& icon, const QString& toolTip, const QString& caption)
{
    QWidget* w = nullptr;
    if (kind == Separator) {
        auto* line = new QFrame(this);
        line->setFrameShape(QFrame::VLine);
        line->setFrameShadow(QFrame::Sunken);
        line->setFixedWidth(8);
        w = line;
    } else {
        auto* b = new QToolButton(this);
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setAutoRaise(true);
        b->setIcon(icon);
        b->setIconSize(QSize(24, 24));
        b->setText(caption);
        b->setToolTip(tarnell::controls::plainToolTip(toolTip)); // volume labels and mount points are no markup
        // The width is read here, so a later setButtonWidth changes only the buttons added after
        // it.
        b->setFixedWidth(buttonWidth_);
        // The key doubles as the object name, from which eventFilter reads it back.
        b->setObjectName(key);
        b->installEventFilter(this);
        connect(b, &QToolButton::clicked, this, [this, key] { Q_EMIT buttonClick(key); });
        w = b;
    }
    // count() includes the stretch: with two buttons it is 3, and the new widget goes in at index
    // 2, after both.
    layout_->insertWidget(layout_->count() - 1, w);
    entries_.append({key, w});
}

bool DriveBar::removeButton(const QString& key)
{
    for (qsizetype i = 0; i < entries_.size(); ++i) {
        if (entries_[i].key == key) {
            // A button may be removed from inside its own click (Refresh rebuilds the bar).
            entries_[i].widget->hide();
            layout_->removeWidget(entries_[i].widget);
            entries_[i].widget->deleteLater();
            entries_.removeAt(i);
            return true;
        }
    }
    return false;
}

QStringList DriveBar::keys() const
{
    QStringList out;
    for (const Entry& e : entries_)
        out << e.key;
    return out;
}

QToolButton* DriveBar::button(const QString& key) const
{
    for (const Entry& e : entries_) {
        // A separator's key gives null as well, since its QFrame is no QToolButton.
        if (e.key == key)
            return qobject_cast<QToolButton*>(e.widget);
    }
    return nullptr;
}

bool DriveBar::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(e)->button() == Qt::RightButton) {
        if (auto* b = qobject_cast<QToolButton*>(watched)) {
            Q_EMIT buttonRightClick(b->objectName());
            return true;
        }
    }
    return QWidget::eventFilter(watched, e);
}
