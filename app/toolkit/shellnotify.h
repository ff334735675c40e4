#pragma once

// Media notifications for the main window and the size limit of the main and
// disk index windows, in the program's long-standing module names.
//
// A notification travels as an event posted to the registered window, so it
// is handled in order with the window's other events (also inside modal
// loops). The notification filter that SubclassWindow installs hands it to the
// window's HandleShellNotify before the window's own event handling sees it.

#include <QEvent>
#include <QString>

class QWidget;

namespace mShellDefs {

// What stands for a shell item list: the changed item, for a medium its drive.
struct ItemIdList {
    QString path; // the file-system path ("E:\")
};

// The item's display name ("MOVIES (E:)"), read from the drive when asked;
// empty for none.
QString GetPidlDisplayName(const ItemIdList* pidl);
// The item's file-system path; empty for none or an item without one.
QString GetPidlPath(const ItemIdList* pidl);
QString StripNull(const QString& text);

} // namespace mShellDefs

namespace mShellNotify {

inline constexpr int kNotifyMessage = 1025;
inline constexpr qint32 SHCNE_MEDIAINSERTED = 0x20;
inline constexpr qint32 SHCNE_MEDIAREMOVED = 0x40;

// Implemented by the window that receives the notifications (the main window).
class ShellNotifyHandler {
public:
    virtual ~ShellNotifyHandler() = default;
    // items points to the two changed items (the second may be null); both are
    // valid only during the call. event is the change's code (0x20, 0x40).
    virtual void HandleShellNotify(const mShellDefs::ItemIdList* const* items, qint32 event) = 0;
};

// The posted notification.
class ShellNotifyEvent : public QEvent {
public:
    ShellNotifyEvent(const mShellDefs::ItemIdList& first, qint32 event);
    static QEvent::Type eventType();

    mShellDefs::ItemIdList first;
    qint32 code;
};

// Registers the window for media notifications once: false when a
// registration is already held (it stays in force) or there is no window.
bool RegisterShellNotify(QWidget* window);
// Ends the registration; false when there was none.
bool UnregisterShellNotify();
// Installs the notification filter on the window (which should implement
// ShellNotifyHandler). True on success and when already installed; without a
// window it shows "Error subclassing window &H..." and gives false.
bool SubclassWindow(QWidget* window);

} // namespace mShellNotify

namespace mWndProc {

// Removes the notification filter; false when the window had none.
bool UnsubclassWindow(QWidget* window);

} // namespace mWndProc

namespace RestrictSize {

inline constexpr int kMinWidth = 720;
inline constexpr int kMinHeight = 579;
inline constexpr int kMaxSize = 100000;

// Keeps the window, frame included, within 720 x 579 and 100000 x 100000
// pixels, remembering its own limits; a larger own minimum or a smaller own
// maximum stays in force. True when installed (or already was).
bool Install(QWidget* window);
// Puts the window's own limits back; false when the limit was not installed.
bool Remove(QWidget* window);
bool IsInstalled(const QWidget* window);

} // namespace RestrictSize
