#pragma once

#include <QIcon>
#include <QList>
#include <QWidget>

class QHBoxLayout;
class QToolButton;

// The main window's drive bar: buttons of a fixed width in a row, each with a
// key, picture, caption and tool tip, removable by key; a click and a right
// click report the button's key.
class DriveBar : public QWidget {
    Q_OBJECT
public:
    enum Kind { Button = 1, Separator = 2 };

    explicit DriveBar(QWidget* parent = nullptr);

    void addButton(const QString& key, Kind kind, const QIcon& icon = {}, const QString& toolTip = {},
                   const QString& caption = {});
    // False when there is no button of that key.
    bool removeButton(const QString& key);
    QStringList keys() const;
    QToolButton* button(const QString& key) const;

    // The width of every push button, in pixels.
    int buttonWidth() const { return buttonWidth_; }
    void setButtonWidth(int pixels) { buttonWidth_ = pixels; }
    // The font captions are drawn (and measured) in.
    QFont captionFont() const;

Q_SIGNALS:
    void buttonClick(const QString& key);
    void buttonRightClick(const QString& key);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    struct Entry {
        QString key;
        QWidget* widget;
    };
    QList<Entry> entries_;
    QHBoxLayout* layout_;
    int buttonWidth_ = 80;
};
